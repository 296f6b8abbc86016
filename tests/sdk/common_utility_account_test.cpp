/*
 * Checks where the account name and the password are stored, using a settings store and a
 * credential store that work in a temporary directory. Set-up points the application's data path
 * at that directory and starts collecting log messages; tear-down closes both stores before the
 * configuration is reset. The tests compare the helper's answers with the stores' own contents,
 * and search the files and the log for the password.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/credential_store.hpp"
#include "engine/platform/player_prefs.hpp"
#include "sdk/common_utility.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using Engine::Credentials;
using Engine::PlayerPrefs;
using NetWork::SDK::CommonUtility;

constexpr const char* Secret = "Pw-7c1e-secret";

class AccountStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ApplicationConfig config;
        config.persistentDataPath = dir.path().string();
        Engine::Application::Configure(config);
        Engine::Debug::AddLogListener(_listener);
    }
    void TearDown() override {
        // The listener captures the fixture, so it has to be removed before the fixture is
        // destroyed.
        Engine::Debug::RemoveLogListener(_listener);
        PlayerPrefs::Close();
        Credentials::Close();
        Engine::Application::ResetConfiguration();
    }

    // Every byte written under the data directory.
    std::string AllFiles() const {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
            if (entry.is_regular_file()) {
                // Binary mode keeps the bytes unchanged. Files are joined without a separator,
                // which suits a search for absence: text held in one file cannot be missed.
                std::ifstream in(entry.path(), std::ios::binary);
                all.append(std::istreambuf_iterator<char>(in), {});
            }
        return all;
    }

    TestSupport::TempDir dir;
    std::string logged;

private:
    // Declared after logged, so the string exists before the listener that appends to it. Only the
    // message is kept; the second text and the type are ignored.
    Engine::Debug::LogListener _listener{[this](const std::string& message, const std::string&, Engine::LogType) {
        logged += message + "\n";
    }};
};

TEST_F(AccountStorageTest, AccountLivesInTheSettingsStore) {
    EXPECT_EQ(CommonUtility::GetAccount(), "");
    CommonUtility::SetAccount("player@example");
    CommonUtility::SetPassWord(Secret);
    EXPECT_EQ(PlayerPrefs::GetString("sdkAccount"), "player@example");
    EXPECT_EQ(CommonUtility::GetAccount(), "player@example");
    // Removes the account alone: the password set above is still returned afterwards.
    CommonUtility::DeleateAccount();
    EXPECT_EQ(CommonUtility::GetAccount(), "");
    EXPECT_EQ(CommonUtility::GetPassWord(), Secret);
}

TEST_F(AccountStorageTest, PasswordIsKeptOnlyInTheCredentialStore) {
    EXPECT_EQ(CommonUtility::GetPassWord(), "");
    CommonUtility::SetPassWord(Secret);
    EXPECT_FALSE(PlayerPrefs::HasKey("sdkPassword"));
    EXPECT_EQ(Credentials::Get("sdkPassword"), Secret);
    EXPECT_EQ(CommonUtility::GetPassWord(), Secret);
    // Written out first, so that the search below covers the settings on disk as well.
    PlayerPrefs::Save();
    EXPECT_EQ(AllFiles().find(Secret), std::string::npos);
    EXPECT_EQ(logged.find(Secret), std::string::npos);
}

TEST_F(AccountStorageTest, PlainPasswordOfAnEarlierInstallationMovesOnFirstRead) {
    PlayerPrefs::SetString("sdkPassword", Secret);
    EXPECT_EQ(CommonUtility::GetPassWord(), Secret);
    EXPECT_FALSE(PlayerPrefs::HasKey("sdkPassword"));
    EXPECT_EQ(Credentials::Get("sdkPassword"), Secret);
    // Still there after both stores are reopened.
    PlayerPrefs::Close();
    // With both stores closed, the next reads have to come from what was saved, not from memory.
    Credentials::Close();
    EXPECT_FALSE(PlayerPrefs::HasKey("sdkPassword"));
    EXPECT_EQ(CommonUtility::GetPassWord(), Secret);
    EXPECT_EQ(logged.find(Secret), std::string::npos);
}

TEST_F(AccountStorageTest, NewerProtectedPasswordWinsOverALeftoverPlainOne) {
    CommonUtility::SetPassWord("newer");
    // The plain value is written last, so the protected one wins by where it is kept and not by
    // age. The read then removes the plain entry.
    PlayerPrefs::SetString("sdkPassword", "older");
    EXPECT_EQ(CommonUtility::GetPassWord(), "newer");
    EXPECT_FALSE(PlayerPrefs::HasKey("sdkPassword"));
}

TEST_F(AccountStorageTest, UnavailableCredentialStoreKeepsThePlainPasswordAndLogsNoSecret) {
    // A key file readable by others is refused, so the store stays unavailable.
    std::filesystem::path key = dir.path() / "credential.key";
    // The temporary stream is closed at the end of this statement, before the permissions change.
    std::ofstream(key) << "not a key";
    std::filesystem::permissions(key, std::filesystem::perms::all);
    // Makes the next access open the store again and meet the bad key file.
    Credentials::Close();
    PlayerPrefs::SetString("sdkPassword", Secret);
    EXPECT_EQ(CommonUtility::GetPassWord(), Secret);
    EXPECT_TRUE(PlayerPrefs::HasKey("sdkPassword"));
    // With no credential store the new password is not saved in plain form either: the old entry
    // stays, and the log names the key but neither value.
    CommonUtility::SetPassWord("another");
    EXPECT_EQ(PlayerPrefs::GetString("sdkPassword"), Secret);
    EXPECT_NE(logged.find("sdkPassword"), std::string::npos);
    EXPECT_EQ(logged.find(Secret), std::string::npos);
    EXPECT_EQ(logged.find("another"), std::string::npos);
}

}  // namespace
