/*
 * Parses numbers out of HTTP header values strictly, answering nullopt for anything malformed.
 */
#include "launcher/update/response_header.hpp"

#include <charconv>
#include <system_error>

namespace ResponseHeader {

std::optional<std::uint64_t> Unsigned(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: " 512 \r" gives 512, while "12a", "-1", an empty text and a
    // number beyond 64 bits give nullopt.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> RangeStart(const std::optional<std::string>& contentRange) {
    if (!contentRange) return std::nullopt;
    std::string_view text = *contentRange;
    if (!text.starts_with("bytes ")) return std::nullopt;
    text.remove_prefix(6);
    const auto dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    return Unsigned(text.substr(0, dash));
}

}  // namespace ResponseHeader
