/*
 * Checks a store that keeps named secrets encrypted in a values file, with the key in a second
 * file beside it. Most tests write through one store, let it go, change the files or their modes
 * directly, and then open a second store on the same directory, so answers must come from disk.
 * Damage to one value costs only that value, a key file with loose permissions disables the whole
 * store, and a values file that cannot be parsed is moved aside. Log output is captured to see
 * that problems are reported without the secret.
 */
#include "engine/platform/credential_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "engine/platform/files.hpp"
#include "tests/engine/platform/platform_test_support.hpp"

using Engine::CredentialStore;
using Engine::Files;
using PlatformTest::LogCapture;
using PlatformTest::TempDir;

namespace {

// The tests search files and log for "horse", so that word must not turn up in any expected
// message.
const std::string kSecret = "correct horse battery staple";

// Together with WriteValues this goes around the store, so a test can alter the stored text
// itself.
nlohmann::json ReadValues(const TempDir& dir) {
    return nlohmann::json::parse(*Files::ReadAllText(dir / std::string(CredentialStore::ValuesFileName())));
}

// ASSERT_TRUE returns from the function it stands in, which works only where the return type is
// void.
void WriteValues(const TempDir& dir, const nlohmann::json& document) {
    ASSERT_TRUE(Files::WriteAllText(dir / std::string(CredentialStore::ValuesFileName()), document.dump()));
}

}  // namespace

TEST(CredentialStore, KeepsSecretsEncryptedAcrossAReopen) {
    TempDir dir;
    LogCapture log;
    {
        CredentialStore store(dir.path());
        ASSERT_TRUE(store.available());
        EXPECT_TRUE(store.Set("sdkPassword", kSecret));
        // An empty secret is a value of its own: it reads back as "" below, unlike a removed or
        // unknown name, which reads as absent.
        EXPECT_TRUE(store.Set("other", ""));
        EXPECT_TRUE(store.Set("removed", "x"));
        EXPECT_TRUE(store.Delete("removed"));
    }
    struct stat info {};
    ASSERT_EQ(::stat((dir / std::string(CredentialStore::KeyFileName())).c_str(), &info), 0);
    // The key file must have exactly mode 0600. For the values file it is enough that group and
    // others have no bits: 0600 & 077 is 0, while 0640 & 077 would be 040.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir / std::string(CredentialStore::ValuesFileName())).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
    EXPECT_EQ(Files::ReadAllText(dir / std::string(CredentialStore::ValuesFileName()))->find("horse"), std::string::npos);

    CredentialStore store(dir.path());
    EXPECT_EQ(store.Get("sdkPassword"), kSecret);
    EXPECT_EQ(store.Get("other"), "");
    EXPECT_FALSE(store.Get("removed"));
    EXPECT_FALSE(store.Get("never"));
    EXPECT_FALSE(log.Contains("horse"));
}

// Every kind of damage to a stored value makes it read as absent, with a warning that does not
// give the secret away; the other entries stay readable.
TEST(CredentialStore, DamagedValuesReadAsAbsent) {
    using Damage = void (*)(nlohmann::json& entries);
    // The flipped and shortened texts stand for altered data, and "%%%%" is outside the base64
    // alphabet. The last case copies an intact value from "keep": it must still be refused, so a
    // stored value has to be bound to its name as well as to the key.
    const std::pair<const char*, Damage> cases[] = {
        {"flipped byte", [](nlohmann::json& e) {
             auto text = e["sdkPassword"].get<std::string>();
             // Swapping in a different letter guarantees a change and keeps the text within the
             // base64 alphabet, so decoding alone would not notice it.
             text[20] = text[20] == 'A' ? 'B' : 'A';
             e["sdkPassword"] = text;
         }},
        {"truncated", [](nlohmann::json& e) { e["sdkPassword"] = e["sdkPassword"].get<std::string>().substr(0, 16); }},
        {"not base64", [](nlohmann::json& e) { e["sdkPassword"] = "%%%%"; }},
        {"moved from another name", [](nlohmann::json& e) { e["sdkPassword"] = e["keep"]; }},
    };
    for (const auto& [name, damage] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        {
            CredentialStore store(dir.path());
            ASSERT_TRUE(store.Set("sdkPassword", kSecret));
            ASSERT_TRUE(store.Set("keep", "kept value"));
        }
        // The first store is gone by now, and the next one opens after the damage is written, so
        // neither works from values loaded earlier.
        auto document = ReadValues(dir);
        damage(document["entries"]);
        WriteValues(dir, document);

        LogCapture log;
        CredentialStore store(dir.path());
        EXPECT_FALSE(store.Get("sdkPassword"));
        EXPECT_EQ(store.Get("keep"), "kept value");
        EXPECT_TRUE(log.Contains("sdkPassword"));
        EXPECT_FALSE(log.Contains("horse"));
        // A damaged entry does not block its name: setting it again replaces it.
        EXPECT_TRUE(store.Set("sdkPassword", "again"));
        EXPECT_EQ(store.Get("sdkPassword"), "again");
    }
}

TEST(CredentialStore, RefusesAKeyFileOthersCanRead) {
    TempDir dir;
    {
        CredentialStore store(dir.path());
        ASSERT_TRUE(store.Set("sdkPassword", kSecret));
    }
    auto keyFile = dir / std::string(CredentialStore::KeyFileName());
    // Mode 0644 lets group and others read the key. The store then refuses to work at all, for
    // reading as well as writing, and the warning quotes the mode.
    ASSERT_EQ(::chmod(keyFile.c_str(), 0644), 0);

    LogCapture log;
    CredentialStore store(dir.path());
    EXPECT_FALSE(store.available());
    EXPECT_FALSE(store.Get("sdkPassword"));
    EXPECT_FALSE(store.Set("sdkPassword", "x"));
    EXPECT_TRUE(log.Contains("0644"));

    ASSERT_EQ(::chmod(keyFile.c_str(), 0600), 0);
    // The original secret comes back once the mode is right, so the refused Set above changed
    // nothing on disk.
    EXPECT_EQ(CredentialStore(dir.path()).Get("sdkPassword"), kSecret) << "the refusal destroyed nothing";
}

TEST(CredentialStore, AnUnreadableValuesFileIsSetAsideNotOverwritten) {
    TempDir dir;
    auto values = dir / std::string(CredentialStore::ValuesFileName());
    ASSERT_TRUE(Files::WriteAllText(values, "{not json"));
    LogCapture log;
    CredentialStore store(dir.path());
    ASSERT_TRUE(store.available());
    // Setting a value succeeds even though the old file was unusable, because the store starts
    // again with an empty set.
    EXPECT_TRUE(store.Set("a", "b"));
    // The original bytes survive under the added ".corrupt" suffix, so whatever they held can
    // still be recovered by hand.
    EXPECT_EQ(Files::ReadAllText(dir / (std::string(CredentialStore::ValuesFileName()) + ".corrupt")), "{not json");
    EXPECT_TRUE(log.Contains("moved aside"));
}
