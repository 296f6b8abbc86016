/*
 * Checks the peak disk space computed for a transfer against a table of small cases.
 */
#include "launcher/update/disk_space.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DiskSpace, ATransferNeedsItsNewFilesTheGrowthOfReplacedOnesAndTheBodiesInFlight) {
    using W = DiskSpace::Write;
    const struct {
        const char* what;
        // A pair holds the new size and the size on disk, empty for a new file. {500, 100} grows
        // by 400 and has 500 in flight, 900 together; the shrinking {50, 80} takes nothing off.
        std::vector<W> writes;
        std::size_t inFlight;
        std::uint64_t peak;
    } cases[] = {
        {"nothing", {}, 7, 0},
        {"new files, all of them", {{100, {}}, {200, {}}}, 7, 300},
        {"replaced in place: the largest body in flight", {{100, 100}, {300, 300}, {200, 200}}, 1, 300},
        {"replaced in place: the bodies in flight", {{100, 100}, {300, 300}, {200, 200}}, 2, 500},
        {"a replaced file that grows keeps its growth", {{500, 100}, {50, 80}}, 1, 400 + 500},
        {"new and replaced", {{1000, {}}, {100, 100}, {100, 100}}, 7, 1200},
    };
    for (const auto& c : cases) EXPECT_EQ(DiskSpace::TransferPeak(c.writes, c.inFlight), c.peak) << c.what;
}

}  // namespace
