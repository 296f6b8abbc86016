/*
 * Exercises a settings file on disk, first through SettingsStore and then through PlayerPrefs,
 * which keeps its settings.db in the application's data directory. Values are written, the store
 * is closed or its writer killed, and a fresh open has to find them in the file. The two layers
 * differ on damage: SettingsStore throws OpenError, while PlayerPrefs moves the file aside and
 * carries on with a new one.
 */
#include "engine/platform/settings_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "engine/platform/files.hpp"
#include "engine/platform/player_prefs.hpp"
#include "tests/engine/platform/platform_test_support.hpp"

using Engine::SettingsStore;
using PlatformTest::TempDir;

TEST(SettingsStore, ValuesSurviveAReopenWithTheirTypes) {
    TempDir dir;
    // Used as both key and value below, this comes back whole only if the store treats it as data
    // and not as part of an SQL statement.
    const std::string injection = "x'); DROP TABLE settings; --";
    {
        // The inner scope closes this store before the second one opens, so the later reads cannot
        // be served from its memory.
        SettingsStore store(dir / "settings.db");
        EXPECT_TRUE(store.SetInt("login.islogin", 1));
        EXPECT_TRUE(store.SetFloat("setting.music_volume", 0.25f));
        EXPECT_TRUE(store.SetString("login.uid", "u-42"));
        EXPECT_TRUE(store.SetString(injection, injection));
        EXPECT_TRUE(store.SetString("empty", ""));
        EXPECT_TRUE(store.SetInt("gone", 7));
        EXPECT_TRUE(store.DeleteKey("gone"));
        // Overwrites the 1 stored above. The read after the reopen passes -1 as default, so a lost
        // key cannot pass for the stored 0.
        EXPECT_TRUE(store.SetInt("login.islogin", 0));
    }
    SettingsStore store(dir / "settings.db");
    EXPECT_EQ(store.GetInt("login.islogin", -1), 0);
    EXPECT_FLOAT_EQ(store.GetFloat("setting.music_volume", -1), 0.25f);
    EXPECT_EQ(store.GetString("login.uid"), "u-42");
    EXPECT_EQ(store.GetString(injection), injection);
    EXPECT_TRUE(store.HasKey("empty"));
    EXPECT_EQ(store.GetString("empty", "default"), "");
    EXPECT_FALSE(store.HasKey("gone"));

    // A getter of another type, or a missing key, answers the caller's default.
    EXPECT_EQ(store.GetInt("login.uid", -5), -5);
    EXPECT_EQ(store.GetString("login.islogin", "d"), "d");
    EXPECT_FLOAT_EQ(store.GetFloat("login.islogin", 2.5f), 2.5f);
    EXPECT_EQ(store.GetInt("missing", 9), 9);

    EXPECT_TRUE(store.DeleteAll());
    EXPECT_FALSE(store.HasKey("login.uid"));
    EXPECT_TRUE(store.Save());
}

TEST(SettingsStore, AFileThatIsNotAStoreIsRefused) {
    TempDir dir;
    ASSERT_TRUE(Engine::Files::WriteAllText(dir / "settings.db", std::string(4096, 'x')));
    try {
        SettingsStore store(dir / "settings.db");
        FAIL() << "opened a file that is not a store";
    } catch (const SettingsStore::OpenError& error) {
        EXPECT_TRUE(error.corrupt());
    }
}

// Each write is committed on its own: a writer killed in the middle of a stream of writes leaves a
// store that opens and holds exactly a prefix of the stream, including every acknowledged write.
TEST(SettingsStore, KilledWriterLeavesAReadablePrefix) {
    TempDir dir;
    auto file = dir / "settings.db";
    // The child sends each index i through this pipe once its writes for i have returned, which
    // tells the parent what must survive the kill.
    int acks[2];
    ASSERT_EQ(::pipe(acks), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(acks[0]);
        // An exception that got out of here would run the rest of the test program in the child as
        // well, so it is swallowed and the child leaves through _exit.
        try {
            SettingsStore store(file);
            for (int i = 0;; ++i) {
                // Two separate writes per step: the kill may fall between them, leaving k<i>
                // stored while "last" still names i - 1.
                if (!store.SetInt("k" + std::to_string(i), i) || !store.SetString("last", std::to_string(i))) break;
                if (::write(acks[1], &i, sizeof i) != sizeof i) break;
            }
        } catch (...) {
        }
        ::_exit(1);
    }
    ::close(acks[1]);
    // Waiting for index 300 makes sure the stream is well under way when the child is killed.
    int acknowledged = -1;
    while (acknowledged < 300) ASSERT_EQ(::read(acks[0], &acknowledged, sizeof acknowledged), sizeof acknowledged);
    PlatformTest::KillAndReap(child);
    // Acknowledgements sent before the kill may still sit in the pipe. Reading on to the end of
    // file finds the newest one; the end comes because the parent closed its own write end.
    for (int later; ::read(acks[0], &later, sizeof later) == sizeof later;) acknowledged = later;
    ::close(acks[0]);

    SettingsStore store(file);
    int count = 0;
    while (store.HasKey("k" + std::to_string(count))) {
        ASSERT_EQ(store.GetInt("k" + std::to_string(count), -1), count);
        ++count;
    }
    // Keys count from 0, so an acknowledged index of 300 needs at least 301 keys.
    EXPECT_GT(count, acknowledged);
    // A key beyond the first missing one would mean a later write survived an earlier one that was
    // lost.
    for (int i = count; i < count + 20; ++i) EXPECT_FALSE(store.HasKey("k" + std::to_string(i)));
    int last = std::stoi(store.GetString("last", "-1"));
    // With 305 keys, k0 to k304, "last" is 304, or 303 if the kill came before the second write of
    // that step.
    EXPECT_TRUE(last == count - 1 || last == count - 2) << "last " << last << ", count " << count;
}

TEST(PlayerPrefs, UsesTheDataDirectoryAndSetsAsideAnUnreadableStore) {
    PlatformTest::TempApplication app;
    PlatformTest::LogCapture log;
    ASSERT_EQ(Engine::Application::persistentDataPath(), app.data().string());
    ASSERT_TRUE(Engine::Files::WriteAllText(app.data() / "settings.db", std::string(4096, 'x')));

    // No Open came before this, so the first use opens the store, meets the damaged file and still
    // has to keep the value.
    Engine::PlayerPrefs::SetString("AppVersion", "1.2.3");
    EXPECT_TRUE(Engine::Files::Exists(app.data() / "settings.db.corrupt"));
    EXPECT_TRUE(log.Contains("moved aside"));

    // After Close the next read has to open the replacement file again, which shows that the value
    // reached the disk.
    Engine::PlayerPrefs::Close();
    EXPECT_EQ(Engine::PlayerPrefs::GetString("AppVersion"), "1.2.3");
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("downloadZipFinish", 0), 0);
}

// An I/O error is not damage: nothing is moved aside, and the host learns of it from Open.
TEST(PlayerPrefs, AStoreThatCannotBeOpenedIsNoStoreAndOpenSaysWhy) {
    PlatformTest::TempApplication app;
    PlatformTest::LogCapture log;
    // A directory in the place of the file makes the open fail without there being any damaged
    // content.
    std::filesystem::create_directories(app.data() / "settings.db");
    Engine::PlayerPrefs::SetString("AppVersion", "1.2.3");
    EXPECT_EQ(Engine::PlayerPrefs::GetString("AppVersion", "none"), "none");
    EXPECT_FALSE(Engine::Files::Exists(app.data() / "settings.db.corrupt"));
    EXPECT_TRUE(log.Contains("the settings are not kept"));
    std::string problem;
    EXPECT_FALSE(Engine::PlayerPrefs::Open(&problem));
    EXPECT_NE(problem.find("settings store " + (app.data() / "settings.db").string() + ": cannot open"),
              std::string::npos)
        << problem;

    Engine::PlayerPrefs::Close();
    // The directory is empty, so remove() takes it away and leaves the path free for a new store.
    std::filesystem::remove(app.data() / "settings.db");
    EXPECT_TRUE(Engine::PlayerPrefs::Open(&problem));
    Engine::PlayerPrefs::Close();
    ASSERT_TRUE(Engine::Files::WriteAllText(app.data() / "settings.db", std::string(4096, 'x')));
    EXPECT_TRUE(Engine::PlayerPrefs::Open(&problem)) << "a damaged store is set aside and replaced";
}
