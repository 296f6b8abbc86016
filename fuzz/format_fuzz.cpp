// Feeds arbitrary format texts to composite formatting and the escape resolution of the launcher's
// texts: each either answers a text or fails with FormatError, never anything else.
#include <any>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/text/composite_format.hpp"
#include "framework/text/format_error.hpp"
#include "framework/text/regex_unescape.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::any args[] = {std::any(1.5), std::any(-42), std::any(std::string("text")), std::any(true),
                             std::any(123456789.125f), std::any(std::uint64_t{18446744073709551615ull})};
    std::string out;
    try {
        Framework::AppendComposite(out, text, args);
    } catch (const Framework::FormatError&) {
    }
    try {
        (void)Framework::RegexUnescape(text);
    } catch (const Framework::FormatError&) {
    }
    return 0;
}
