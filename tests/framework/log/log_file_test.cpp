/*
 * Checks the buffered log file and the usage trace against real files in a temporary directory.
 * Both collect text in memory first; the file object writes it on Flush or Close, the trace on
 * SaveToFile.
 */
#include <gtest/gtest.h>

#include "engine/platform/files.hpp"
#include "framework/log/log_file.hpp"
#include "framework/log/usage_statistic.hpp"
#include "tests/support/temp_dir.hpp"

using namespace Framework::Log;

TEST(LogFileTest, FlushTwiceWritesTheTextTwiceAndKeepsIt) {
    TestSupport::TempDir dir;
    auto file = LogFile::Builder::Build(dir / "logs/run.log");
    EXPECT_EQ(file->Append("ab"), "ab");
    EXPECT_EQ(file->AppendLine(7), "7\n");
    file->Flush();
    // Flush writes the whole text and does not empty it, so the second call puts the same "ab7\n"
    // behind the first.
    file->Flush();
    file->Close();
    EXPECT_EQ(Engine::Files::ReadAllText(dir / "logs/run.log").value_or("?"), "ab7\nab7\n");
    EXPECT_EQ(file->text(), "ab7\n");
    // Reading the text still works after Close, but logging throws.
    EXPECT_THROW(file->Log("x"), std::runtime_error);
}

TEST(LogFileTest, ExistingFileIsWrittenFromItsStartWithoutTruncation) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(Engine::Files::WriteAllText(dir / "old.log", "0123456789"));
    auto file = LogFile::Builder::Build(dir / "old.log");
    // No Flush is needed, since Close writes what is pending. The four characters "abcd" cover
    // "0123" and the remaining six stay.
    file->Log("ab").Log("cd");
    file->Close();
    EXPECT_EQ(Engine::Files::ReadAllText(dir / "old.log").value_or("?"), "abcd456789");
}

TEST(LogFileTest, ReplaceAndFormatWorkOnTheInternalText) {
    TestSupport::TempDir dir;
    auto file = LogFile::Builder::Build(dir / "f.log");
    const std::any args[] = {std::any(1.5), std::any(std::string("x"))};
    EXPECT_EQ(file->AppendFormat("{0:0.#}|{1}|{1}", args), "1.5|x|x");
    file->Replace("x", "yy");
    EXPECT_EQ(file->text(), "1.5|yy|yy");
    // The path cannot be created under /proc, and the error already comes from Build, not from the
    // first write.
    EXPECT_THROW(LogFile::Builder::Build("/proc/none/f.log"), std::runtime_error);
}

TEST(UsageStatisticTest, TracesOneValuePerLine) {
    auto stats = UsageStatistic::Builder::Build();
    stats->Trace(1).Trace("a");
    EXPECT_EQ(stats->String(), "1\na\n");
    // Clear drops the two earlier lines, so the text starts again at 2.5.
    stats->Clear().Trace(2.5f).Trace(std::int64_t{-3}).Trace(std::uint32_t{4}).Trace(std::any(true));
    EXPECT_EQ(stats->String(), "2.5\n-3\n4\nTrue\n");
    TestSupport::TempDir dir;
    ASSERT_TRUE(stats->SaveToFile(dir / "stats.txt"));
    EXPECT_EQ(Engine::Files::ReadAllText(dir / "stats.txt").value_or("?"), stats->String());
}
