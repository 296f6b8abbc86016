// Feeds arbitrary bytes to the serve command's request reading: the head scanner (in pieces, as
// they come off a socket), the head parser and the range planner. Whatever the input, the head
// found lies within it and within the limits, and a range plan never sends a byte twice or one
// past the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "apps/hotboot/byte_range_plan.hpp"
#include "apps/hotboot/http_request_head.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Hotboot::RequestHeadLimits limits{.maxRequestLineBytes = 256, .maxHeadBytes = 1024, .maxHeaderFields = 8};
    Hotboot::RequestHeadScanner scanner(limits);
    std::string input;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        input.append(bytes.substr(at, piece));
        auto result = scanner.Scan(input);
        if (result == Hotboot::RequestHeadScanner::Result::Incomplete) continue;
        if (result != Hotboot::RequestHeadScanner::Result::Complete) break;
        if (scanner.headLength() > input.size() || scanner.headLength() > limits.maxHeadBytes) std::abort();
        bool unsupportedVersion = false;
        auto head = Hotboot::ParseRequestHead(std::string_view(input).substr(0, scanner.headLength()), unsupportedVersion);
        if (!head) break;
        const std::uint64_t fileSize = input.size() * 7;
        for (auto range : head->Values("range")) {
            auto plan = Hotboot::PlanByteRanges(range, fileSize, 4);
            if (plan.kind != Hotboot::ByteRangePlan::Kind::Partial) continue;
            if (plan.parts.empty() || plan.parts.size() > 4) std::abort();
            for (std::size_t i = 0; i < plan.parts.size(); ++i) {
                const auto& part = plan.parts[i];
                if (part.first > part.last || part.last >= fileSize) std::abort();
                if (i > 0 && part.first <= plan.parts[i - 1].last) std::abort();
            }
        }
        break;
    }
    return 0;
}
