/*
 * Turns the text of a Range header into a plan for the answer. The part after "bytes=" is split at
 * commas, each element is parsed into a Spec and then resolved against the file size into
 * inclusive positions. The resulting parts are sorted and merged before they are counted against
 * the limit. A syntax error anywhere gives up the whole header, while a well-formed range outside
 * the file is merely dropped.
 */
#include "apps/hotboot/byte_range_plan.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace Hotboot {
namespace {

// Ranges closer than this are sent as one part: a part header costs about as much.
constexpr std::uint64_t kMergeGap = 80;

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Setting bit 0x20 maps 'B' (0x42) to 'b' (0x62). This folds letters only, which is enough because
// the text compared against is "bytes".
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

// Decimal digits only; a value beyond 64 bits saturates (it lies past the end of any file).
std::optional<std::uint64_t> ParsePosition(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // The limit is tested before multiplying, so nothing wraps. With 1844674407370955161 read
        // so far, a next digit 5 still fits and gives the 64-bit maximum, while a 6 saturates.
        // Once saturated, the value stays there for further digits.
        value = value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10 ? std::numeric_limits<std::uint64_t>::max()
                                                                                  : value * 10 + digit;
    }
    return value;
}

// ParseSpec returns at least one of the two set.
struct Spec {
    std::optional<std::uint64_t> first;  // absent: a suffix range "-N"
    std::optional<std::uint64_t> last;   // absent: "A-" (to the end), or the suffix length for "-N"
};

// "-500" sets only `last`, "500-" only `first`. "5-3" fails as reversed, and "1-2-3" fails because
// the split is at the first dash and "2-3" is not a number.
std::optional<Spec> ParseSpec(std::string_view text) {
    auto dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    auto firstText = text.substr(0, dash), lastText = text.substr(dash + 1);
    Spec spec;
    if (firstText.empty()) {
        spec.last = ParsePosition(lastText);
        if (!spec.last) return std::nullopt;
        return spec;
    }
    spec.first = ParsePosition(firstText);
    if (!spec.first) return std::nullopt;
    if (!lastText.empty()) {
        spec.last = ParsePosition(lastText);
        if (!spec.last || *spec.last < *spec.first) return std::nullopt;
    }
    return spec;
}

}  // namespace

ByteRangePlan PlanByteRanges(std::string_view rangeHeader, std::uint64_t size, std::size_t maxParts) {
    const ByteRangePlan whole;
    auto equals = rangeHeader.find('=');
    if (equals == std::string_view::npos || !EqualsIgnoringCase(TrimSpaces(rangeHeader.substr(0, equals)), "bytes"))
        return whole;

    std::vector<ByteRangePlan::Part> parts;
    bool anySpec = false;
    std::string_view list = rangeHeader.substr(equals + 1);
    while (true) {
        auto comma = list.find(',');
        auto element = TrimSpaces(list.substr(0, comma));
        if (!element.empty()) {  // empty list elements are allowed and mean nothing
            auto spec = ParseSpec(element);
            if (!spec) return whole;
            anySpec = true;
            if (!spec->first) {
                // With a size of 1000, "-200" gives 800 to 999 and "-5000" is capped to 0 to 999.
                // "-0" or an empty file adds no part.
                if (*spec->last > 0 && size > 0) parts.push_back({size - std::min(*spec->last, size), size - 1});
            } else if (*spec->first < size) {
                // `first` is below `size` here, so `size` is at least 1 and `size - 1` cannot
                // wrap.
                parts.push_back({*spec->first, spec->last ? std::min(*spec->last, size - 1) : size - 1});
            }
        }
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    // A list of nothing but commas asks for nothing and gets the whole file; real ranges that all
    // miss the file get Unsatisfiable.
    if (!anySpec) return whole;
    if (parts.empty()) return {ByteRangePlan::Kind::Unsatisfiable, {}};

    // Once sorted by start, each part needs comparing only with the last merged one.
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ByteRangePlan::Part> merged;
    for (const auto& part : parts) {
        // After 0-99, a part 150-199 merges into 0-199 (150 <= 179), while one from 180 stays
        // separate. The max keeps the longer end when a part lies inside the previous one.
        if (!merged.empty() && part.first <= merged.back().last + kMergeGap)
            merged.back().last = std::max(merged.back().last, part.last);
        else
            merged.push_back(part);
    }
    if (merged.size() > maxParts) return whole;
    return {ByteRangePlan::Kind::Partial, std::move(merged)};
}

}  // namespace Hotboot
