/*
 * Checks how a range header and a file size become a plan: parts to send, an unsatisfiable
 * request, or the whole file. A single table holds the cases, and each row is planned with a limit
 * of four parts and compared by kind and by exact parts.
 */
#include "apps/hotboot/byte_range_plan.hpp"

#include <gtest/gtest.h>

using Hotboot::ByteRangePlan;
using Hotboot::PlanByteRanges;
using Kind = ByteRangePlan::Kind;
using Parts = std::vector<ByteRangePlan::Part>;

namespace {

// Lists count one-byte ranges, step bytes apart: Scattered(2, 200) gives "bytes=0-0,200-200,". The
// trailing comma stays, so its rows also cover an empty list element.
std::string Scattered(int count, int step) {
    std::string header = "bytes=";
    for (int i = 0; i < count; ++i) header += std::to_string(i * step) + "-" + std::to_string(i * step) + ",";
    return header;
}

TEST(ByteRangePlan, MergesCapsAndIgnoresWhatItCannotRead) {
    struct Case {
        std::string header;
        std::uint64_t size;
        Kind kind;
        Parts parts;
    };
    // Both ends are inclusive, so 1000 bytes end at 999 and "-100" means 900 to 999. Ranges 0-9
    // and 50-59 merge across their 40-byte gap, while 0-99 and 500-599 stay apart. The limit
    // counts parts after merging: 1300 adjacent ranges pass as one part, but five scattered ones
    // do not.
    const Case cases[] = {
        {"bytes=0-99", 1000, Kind::Partial, {{0, 99}}},
        {"bytes=900-", 1000, Kind::Partial, {{900, 999}}},
        {"bytes=-100", 1000, Kind::Partial, {{900, 999}}},
        {"bytes=-5000", 1000, Kind::Partial, {{0, 999}}},
        {"bytes=500-5000", 1000, Kind::Partial, {{500, 999}}},
        {"BYTES = 0-9", 1000, Kind::Partial, {{0, 9}}},
        {"bytes=0-99999999999999999999999", 1000, Kind::Partial, {{0, 999}}},
        // Past the end, alone or all together: 416; beside a satisfiable one it is dropped.
        {"bytes=1000-", 1000, Kind::Unsatisfiable, {}},
        {"bytes=-0", 1000, Kind::Unsatisfiable, {}},
        {"bytes=1000-,2000-3000", 1000, Kind::Unsatisfiable, {}},
        {"bytes=99999999999999999999999-", 1000, Kind::Unsatisfiable, {}},
        {"bytes=0-", 0, Kind::Unsatisfiable, {}},
        {"bytes=-1", 0, Kind::Unsatisfiable, {}},
        {"bytes=0-0,1000-", 1000, Kind::Partial, {{0, 0}}},
        // Overlapping and nearly adjacent ranges become one part, in ascending order.
        {"bytes=0-,0-,0-,5-", 1000, Kind::Partial, {{0, 999}}},
        {"bytes=500-599, ,0-99", 1000, Kind::Partial, {{0, 99}, {500, 599}}},
        {"bytes=0-9,50-59", 1000, Kind::Partial, {{0, 59}}},
        {"bytes=-10,0-9", 1000, Kind::Partial, {{0, 9}, {990, 999}}},
        {Scattered(4, 200), 1000, Kind::Partial, {{0, 0}, {200, 200}, {400, 400}, {600, 600}}},
        {Scattered(1300, 1), 1000, Kind::Partial, {{0, 999}}},
        // More parts than allowed, an unknown unit or a header that does not parse: the whole file.
        {Scattered(5, 200), 1000, Kind::Whole, {}},
        {"items=0-9", 1000, Kind::Whole, {}},
        {"bytes=9-0", 1000, Kind::Whole, {}},
        {"bytes=0-9,x", 1000, Kind::Whole, {}},
        {"bytes=", 1000, Kind::Whole, {}},
        {"bytes=, ,", 1000, Kind::Whole, {}},
        {"bytes=1-2-3", 1000, Kind::Whole, {}},
        {"bytes=+1-2", 1000, Kind::Whole, {}},
        {"0-9", 1000, Kind::Whole, {}},
    };
    for (const auto& c : cases) {
        // The header is cut because the row with 1300 ranges would flood the trace.
        SCOPED_TRACE(c.header.substr(0, 60) + " of " + std::to_string(c.size));
        auto plan = PlanByteRanges(c.header, c.size, 4);
        EXPECT_EQ(plan.kind, c.kind);
        EXPECT_EQ(plan.parts, c.parts);
    }
}

}  // namespace
