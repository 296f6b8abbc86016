// Feeds arbitrary text to the readers of the archive answer's Content-Length and Content-Range.
// A start read from a Content-Range is the decimal before its dash; and a well-formed header built
// from the input's first eight bytes is always read back to the number it was built from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "launcher/update/response_header.hpp"

namespace {

// The number a Content-Range's first field spells, read without the reader under test.
bool SpellsNumber(std::string_view field, std::uint64_t number) {
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\r')) field.remove_suffix(1);
    while (field.size() > 1 && field.front() == '0') field.remove_prefix(1);
    return field == std::to_string(number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto length = ResponseHeader::Unsigned(text); length && !SpellsNumber(text, *length)) std::abort();
    if (const auto start = ResponseHeader::RangeStart(text)) {
        const std::string_view rest = std::string_view(text).substr(6);
        if (!text.starts_with("bytes ") || !SpellsNumber(rest.substr(0, rest.find('-')), *start)) std::abort();
    }
    if (size >= 8) {
        std::uint64_t number = 0;
        std::memcpy(&number, data, sizeof number);
        const std::string tail(reinterpret_cast<const char*>(data) + 8, size - 8);
        if (ResponseHeader::RangeStart("bytes " + std::to_string(number) + "-" + tail) != number) std::abort();
        if (ResponseHeader::Unsigned(std::to_string(number) + "\r") != number) std::abort();
    }
    return 0;
}
