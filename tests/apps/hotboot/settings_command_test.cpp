/*
 * Runs the hotboot settings commands against a temporary data directory and opens the same
 * settings.db through Engine::SettingsStore, to seed it beforehand or to inspect it afterwards.
 * Each store opened here sits in a block of its own, so it is destroyed before the program next
 * works on the file. One test follows values through list, get, set and delete. The other checks
 * that a refused command exits with 1, prints one line of error and leaves the stored data alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/platform/settings_store.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using TestSupport::RunHotboot;

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// directory and sees nothing another one stored.
class SettingsCommand : public ::testing::Test {
protected:
    std::string Data() const { return dir.path().string(); }
    TestSupport::TempDir dir;
};

TEST_F(SettingsCommand, ReadsWhatTheClientStoredAndWritesWhatItReads) {
    {
        Engine::SettingsStore store(dir.path() / "settings.db");
        store.SetInt("downloadZipFinish", 1);
        store.SetString("AppVersion", "2.3.0");
        store.SetFloat("volume", 0.5f);
        store.SetString("note", "line one\nline\ttwo\\end\x01");
    }
    auto list = RunHotboot({"settings", "list", "--data", Data()});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // The list is in key order, not in the order stored. Escaping keeps each setting on one line:
    // the newline, tab and backslash in note are printed as \n, \t and \\, and byte 1 as \x01.
    EXPECT_EQ(list.out, "AppVersion=2.3.0\ndownloadZipFinish=1\nnote=line one\\nline\\ttwo\\\\end\\x01\nvolume=0.5\n");

    auto get = RunHotboot({"settings", "get", "downloadZipFinish", "--data", Data()});
    EXPECT_EQ(get.exitCode, 0);
    EXPECT_EQ(get.out, "1\n");

    // A key keeps its type; a new key is an integer when its text is one, else a string.
    ASSERT_EQ(RunHotboot({"settings", "set", "downloadZipFinish", "0", "--data", Data()}).exitCode, 0);
    ASSERT_EQ(RunHotboot({"settings", "set", "AppVersion", "7", "--data", Data()}).exitCode, 0);
    ASSERT_EQ(RunHotboot({"settings", "set", "fresh", "42", "--data", Data()}).exitCode, 0);
    // 2.3 is not an integer, so label becomes a string and not a float; a new float needs --type,
    // as ratio shows.
    ASSERT_EQ(RunHotboot({"settings", "set", "label", "2.3", "--data", Data()}).exitCode, 0);
    ASSERT_EQ(RunHotboot({"settings", "set", "ratio", "2", "--type", "float", "--data", Data()}).exitCode, 0);
    ASSERT_EQ(RunHotboot({"settings", "delete", "note", "--data", Data()}).exitCode, 0);
    {
        Engine::SettingsStore store(dir.path() / "settings.db");
        // The default of -1 differs from the expected 0, so a lost key cannot pass for a stored
        // zero.
        EXPECT_EQ(store.GetInt("downloadZipFinish", -1), 0);
        EXPECT_EQ(store.GetString("AppVersion"), "7");
        EXPECT_EQ(store.GetInt("fresh", -1), 42);
        EXPECT_EQ(store.GetString("label"), "2.3");
        EXPECT_EQ(store.GetFloat("ratio"), 2.0f);
        EXPECT_FALSE(store.HasKey("note"));
    }
}

TEST_F(SettingsCommand, ErrorsAreOneLineAndChangeNothing) {
    {
        Engine::SettingsStore store(dir.path() / "settings.db");
        store.SetInt("count", 3);
    }
    TestSupport::WriteFile(dir / "damaged/settings.db", std::string(4096, 'x'));
    // This directory exists but has no store. The "=" case runs in it, and the emptiness check
    // further down shows that the key is refused before a store is created.
    std::filesystem::create_directories(dir / "fresh");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"settings", "get", "absent", "--data", Data()}, "no setting absent"},
        {{"settings", "delete", "absent", "--data", Data()}, "no setting absent"},
        {{"settings", "set", "count", "many", "--data", Data()}, "count holds an integer"},
        // Keys that `list` could not print readably, and numbers no reader can use.
        {{"settings", "set", "", "v", "--data", Data()}, "the key is empty"},
        {{"settings", "set", "a=b", "v", "--data", Data()}, "the key a=b holds \"=\""},
        {{"settings", "set", "=", "v", "--data", dir / "fresh"}, "holds \"=\""},
        {{"settings", "set", "ratio", "nan", "--type", "float", "--data", Data()}, "\"nan\" is not a finite one"},
        {{"settings", "set", "ratio", "inf", "--type", "float", "--data", Data()}, "\"inf\" is not a finite one"},
        {{"settings", "get", "count", "--data", dir / "missing"}, "not a directory"},
        {{"settings", "list", "--data", dir / "damaged"}, "settings.db"},
    };
    for (const auto& c : cases) {
        auto result = RunHotboot(c.args);
        EXPECT_EQ(result.exitCode, 1) << c.args[1];
        EXPECT_TRUE(result.out.empty()) << result.out;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        // Exactly one newline means that the message is both terminated and not spread over
        // several lines.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    EXPECT_EQ(RunHotboot({"settings", "list", "--data", Data()}).out, "count=3\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "fresh")) << "a refused key made a store";
    // Output that cannot be written is a failure too.
    TestSupport::ProcessOptions full;
    // Writes to /dev/full fail as if the disk were full, so the command has to notice the failed
    // write to exit with 1.
    full.output = TestSupport::ProcessOptions::Output::DevFull;
    auto unwritten = RunHotboot({"settings", "list", "--data", Data()}, full);
    EXPECT_EQ(unwritten.exitCode, 1);
    EXPECT_EQ(std::count(unwritten.err.begin(), unwritten.err.end(), '\n'), 1) << unwritten.err;
    // Reading a data directory without a store leaves it without one.
    std::filesystem::create_directories(dir / "empty");
    auto list = RunHotboot({"settings", "list", "--data", dir / "empty"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "empty"));
}

}  // namespace
