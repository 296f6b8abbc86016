/*
 * Feeds hand-made download states to a RunProgress and compares the exact text it writes to a
 * string stream. Time comes from a lambda over a local variable, so each test sets the clock
 * before it calls Observe, and speeds and remaining time follow from round numbers. One test uses
 * plain log lines, another the terminal line that is rewritten in place.
 */
#include "apps/hotboot/run_progress.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Hotboot::RunProgress;
using Phase = AssetsController::Phase;

TEST(RunProgress, HumanUnits) {
    // Units are decimal, and the step up happens where rounding would show four digits: 999499 is
    // still 999 KB, while 999500 would round to 1000 KB and so becomes 1.0 MB.
    const std::vector<std::pair<std::uint64_t, std::string>> bytes = {
        {0, "0 B"},          {999, "999 B"},         {1000, "1 KB"},           {623400, "623 KB"},
        {999499, "999 KB"},  {999500, "1.0 MB"},     {1048576, "1.0 MB"},      {999949999, "999.9 MB"},
        {999950000, "1.00 GB"}, {1503238553, "1.50 GB"}};
    for (const auto& [value, text] : bytes) EXPECT_EQ(Hotboot::HumanBytes(value), text) << value;
    EXPECT_EQ(Hotboot::HumanSeconds(7.4), "7 s");
    EXPECT_EQ(Hotboot::HumanSeconds(125), "2 min 5 s");
}

AssetsController::Display Files(std::uint64_t done, std::uint64_t total, std::uint64_t speed, int doneFiles) {
    return {.phase = Phase::UpdatingFiles,
            .doneBytes = done,
            .totalBytes = total,
            .speed = speed,
            .fraction = static_cast<float>(doneFiles) / 4,
            .doneFiles = doneFiles,
            .totalFiles = 4};
}

TEST(RunProgress, TheLastLineOfATransferGivesItsAverageSpeedAndTheFetchedFilesAddUp) {
    std::ostringstream out;
    double now = 10;
    RunProgress progress(out, false, [&now] { return now; });
    progress.Observe(Files(0, 4096, 0, 0));
    now = 12;
    progress.Observe(Files(2048, 4096, 2048, 2));
    now = 14;
    progress.Observe(Files(4096, 4096, 0, 4));  // the last second's sample is 0
    // The final 1024 B/s is 4096 bytes over the 4 seconds from 10 to 14, not the sample of 0
    // passed in.
    EXPECT_EQ(out.str(),
              "progress: files 0% 0/4096 bytes 0 B/s 0/4 files\n"
              "progress: files 50% 2048/4096 bytes 2048 B/s 2/4 files\n"
              "progress: files 100% 4096/4096 bytes 1024 B/s 4/4 files\n");
    progress.Observe({.phase = Phase::DownloadingArchive, .doneBytes = 500, .totalBytes = 500, .fraction = 1});
    progress.Observe({.phase = Phase::Unpacking, .fraction = 0.5f});
    // Four files plus the archive counted as one make 5, and 4096 + 500 bytes make 4596; unpacking
    // adds nothing.
    EXPECT_EQ(progress.fetched().files, 5);
    EXPECT_EQ(progress.fetched().bytes, 4596u);
}

TEST(RunProgress, OnATerminalTheLineShowsHumanUnitsAndTheTimeLeftAndMakesRoomForLogLines) {
    std::ostringstream out;
    double now = 0;
    RunProgress progress(out, true, [&now] { return now; });
    progress.Observe(Files(0, 4 << 20, 0, 0));
    now = 2;
    // 1048576 bytes in 2 s average 524288 B/s, so the remaining 3145728 bytes take 6 s.
    progress.Observe(Files(1 << 20, 4 << 20, 1 << 19, 1));
    EXPECT_NE(out.str().find("\rfiles 25%  1.0 MB of 4.2 MB (1/4 files)  524 KB/s, average 524 KB/s, 6 s left\x1b[K"),
              std::string::npos)
        << out.str();
    out.str("");
    progress.Clear();
    progress.Redraw();
    EXPECT_EQ(out.str(), "\r\x1b[K\rfiles 25%  1.0 MB of 4.2 MB (1/4 files)  524 KB/s, average 524 KB/s, 6 s left\x1b[K");
}

}  // namespace
