/*
 * Checks the text of the static run log: plain lines, time stamps, scrambled lines, and the answer
 * before anything was written. Its switches and its content are shared by the whole process, so
 * the fixture sets them before a test and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>

#include "framework/log/rd.hpp"

using Framework::Log::RD;

namespace {

struct RDTest : ::testing::Test {
    void SetUp() override {
        RD::Clear();
        RD::logTime = false;
        RD::safeMode = false;
    }
    void TearDown() override {
        RD::logTime = true;
        RD::safeMode = false;
        RD::Clear();
    }
};

TEST_F(RDTest, LinesWithoutStampsCarryNoLevel) {
    RD::Log("a");
    RD::LogError(std::string("b"));
    RD::LogWarningFormat("{0}-{1}", 1, 2);
    // A null message still takes a line, an empty one.
    RD::Log(nullptr);
    EXPECT_EQ(RD::GetLog(), "a\nb\n1-2\n\n");
    RD::Clear();
    // After a write, Clear leaves an empty log, not a missing one.
    EXPECT_EQ(RD::GetLog(), "");
}

TEST_F(RDTest, StampsAreInUtcPlusEightWhateverTheLocalZone) {
    ::setenv("TZ", "America/Los_Angeles", 1);
    using namespace std::chrono;
    // 23:30 UTC plus eight hours is 07:30 on the next day, so day, month and year all have to roll
    // over.
    const auto newYearsEve = sys_days{year{2023} / December / 31} + hours(23) + minutes(30);
    EXPECT_EQ(RD::TimeStamp(newYearsEve), "2024-01-01 07:30:00");
    EXPECT_EQ(RD::TimeStamp(sys_days{year{2024} / May / 1} + hours(5) + minutes(45) + seconds(10)), "2024-05-01 13:45:10");
    ::unsetenv("TZ");

    RD::logTime = true;
    RD::Log("asset ready");
    RD::Log(nullptr);
    const std::regex line("\u3010\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\u3011asset ready\n\u3010[^\u3011]+\u3011\n");
    // The whole log must match, so there are exactly two lines. The null message leaves a stamp
    // with nothing behind it.
    EXPECT_TRUE(std::regex_match(*RD::GetLog(), line)) << *RD::GetLog();
}

TEST_F(RDTest, SafeModeScramblesEachLineReversibly) {
    RD::safeMode = true;
    RD::Log("\u4e0b\u8f7d ok");
    RD::Log("line\nbreak");
    const std::string log = *RD::GetLog();
    EXPECT_EQ(log.find("ok"), std::string::npos);
    // The second message contains a line feed itself, yet two messages give two line ends, so
    // lines can be split before they are unscrambled.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);  // scrambled text never holds a line feed
    EXPECT_EQ(RD::Descramble(log), "\u4e0b\u8f7d ok\nline\nbreak\n");
}

// Every test starts with the process reset, so the run log is not written yet.
TEST(RDFirstUseTest, NothingWrittenYetAnswersNothing) {
    EXPECT_EQ(RD::GetLog(), std::nullopt);
    RD::Clear();
    // Clearing a log that was not written yet must not create it.
    EXPECT_EQ(RD::GetLog(), std::nullopt);
}

}  // namespace
