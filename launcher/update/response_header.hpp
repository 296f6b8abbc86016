#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Numbers read from the headers of a server's answer.
namespace ResponseHeader {

// A decimal count such as Content-Length's, blanks around it allowed; none for anything else.
std::optional<std::uint64_t> Unsigned(std::string_view text);

// The first byte of a Content-Range "bytes FIRST-LAST/TOTAL"; none when absent or of another form.
std::optional<std::uint64_t> RangeStart(const std::optional<std::string>& contentRange);

}  // namespace ResponseHeader
