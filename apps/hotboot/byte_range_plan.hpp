#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Hotboot {

// What a GET with a Range header gets: the whole file (no header, a unit other than bytes, a
// header that does not parse, or more parts than allowed), the listed parts, or 416.
struct ByteRangePlan {
    enum class Kind { Whole, Partial, Unsatisfiable };
    struct Part {
        std::uint64_t first = 0;
        std::uint64_t last = 0;  // inclusive
        bool operator==(const Part&) const = default;
    };
    Kind kind = Kind::Whole;
    std::vector<Part> parts;  // ascending, neither overlapping nor nearly adjacent
};

// Parts that overlap or lie closer together than a multipart part header would cost are merged
// (whatever order the client listed them in), so that an answer never carries a byte twice and
// is never much larger than the file. More than `maxParts` parts after merging is answered with
// the whole file.
ByteRangePlan PlanByteRanges(std::string_view rangeHeader, std::uint64_t size, std::size_t maxParts);

}  // namespace Hotboot
