/*
 * Exercises the bridge that forwards a named call to a registered Java class, and the parser that
 * turns the SDK's JSON asset into a config. The first test registers a lambda as the class, so a
 * call is seen from both ends: the arguments that arrive and the text left in the run log. The
 * second feeds the parser good and bad JSON and checks what its error texts contain.
 */
#include "framework/net/jni.hpp"

#include <gtest/gtest.h>

#include "engine/web/java_bridge.hpp"
#include "framework/log/rd.hpp"
#include "framework/net/sdk_config.hpp"

using Framework::Log::RD;
using Framework::Networking::JNI;

namespace {

TEST(JNITest, LogsTheCallAndReachesTheRegisteredClass) {
    RD::Clear();
    std::vector<std::any> seen;
    Engine::JavaBridge::RegisterClass("com.game.Sdk", {{"login", [&](const std::vector<std::any>& args) {
                                                            seen = args;
                                                            return std::any{};
                                                        }}});
    // The empty any is passed on as a real argument, so the class sees two and the log says "2
    // arguments".
    JNI::Call("com.game.Sdk", "login", {5, std::any{}});
    EXPECT_EQ(seen.size(), 2u);
    JNI::Call("com.game.Sdk", "login");
    auto log = RD::GetLog().value_or("");
    EXPECT_NE(log.find("SDK com.game.Sdk.login.(2 arguments)"), std::string::npos) << log;
    EXPECT_EQ(log.find("5, null"), std::string::npos) << "the arguments reached the run log: " << log;
    // The first call's line is still in the log and does hold a closing parenthesis, so only the
    // text from the last "SDK" on is examined. A call without an argument list leaves its
    // parenthesis open.
    auto last = log.substr(log.rfind("SDK"));
    EXPECT_TRUE(last.starts_with("SDK com.game.Sdk.login.(") && last.find(')') == std::string::npos) << last;

    EXPECT_THROW(JNI::Call("com.game.Sdk", "pay", {}), Engine::JavaException);
    EXPECT_THROW(JNI::Call("com.game.None", "login", {}), Engine::JavaException);
    EXPECT_EQ(Engine::AndroidJavaClass::openCount(), 0) << "the class handle was not released";
    // The registered lambda refers to the local vector seen, so the registration must not outlive
    // this test.
    Engine::JavaBridge::UnregisterClass("com.game.Sdk");
}

TEST(SdkConfigTest, ReadsTheAssetAndNamesBadFields) {
    auto config = Framework::Networking::SdkConfig::Parse(
        R"({"platform":"Android","game_id":"g1","merchant_id":"m","app_id":"a","app_key":"k","secretKey":"s"})");
    EXPECT_EQ(config.platform, Framework::Networking::SdkConfig::Platform::Android);
    EXPECT_EQ(config.game_id, "g1");
    EXPECT_EQ(config.secretKey, "s");
    EXPECT_EQ(Framework::Networking::SdkConfig::Parse(R"({"platform":2})").platform,
              Framework::Networking::SdkConfig::Platform::iOS);
    // 4294967297 is 2^32 + 1 and would pass as platform 1 if it were cut to 32 bits. The app_key
    // text ends inside its last string, where a parser's message could quote the secret.
    for (const char* bad : {"[]", "{", R"({"game_id":5})", R"({"app_key":"k","secretKey":"s3cr3t)", R"({"platform":"Linux"})", R"({"platform":4294967297})",
                            R"({"platform":-1})", R"({"colour":"x"})"}) {
        try {
            Framework::Networking::SdkConfig::Parse(bad, "t.json");
            ADD_FAILURE() << bad;
        } catch (const Framework::Networking::SdkConfigError& error) {
            EXPECT_NE(std::string(error.what()).find("t.json"), std::string::npos);
            EXPECT_EQ(std::string(error.what()).find("s3cr3t"), std::string::npos) << error.what();
        }
    }
}

}  // namespace
