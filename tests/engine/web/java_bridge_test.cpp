/*
 * Checks both directions of the Java bridge: static calls that reach functions registered under a
 * class name, and messages sent to a named game object. Messages may come from another thread;
 * they are held until the installed player runs a frame and then handed to the object's receiver
 * component.
 */
#include "engine/web/java_bridge.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"

using namespace Engine;

namespace {

class Receiver final : public Component, public JavaMessageReceiver {
public:
    std::vector<std::string> received;
    void OnJavaMessage(const std::string& method, const std::string& message) override {
        received.push_back(method + ":" + message);
    }
};

TEST(JavaBridgeTest, StaticCallsReachTheRegisteredClassOnly) {
    // any_cast needs the exact stored type, so the argument has to arrive as an int and the result
    // is read back as one.
    JavaBridge::RegisterClass("com.x.Tool", {{"twice", [](const std::vector<std::any>& args) {
                                                  return std::any(std::any_cast<int>(args.at(0)) * 2);
                                              }}});
    EXPECT_EQ(std::any_cast<int>(AndroidJavaClass("com.x.Tool").CallStatic("twice", {21})), 42);
    // An unknown method and an unknown class both throw instead of giving an empty result.
    EXPECT_THROW(JavaBridge::CallStatic("com.x.Tool", "thrice", {}), JavaException);
    EXPECT_THROW(JavaBridge::CallStatic("com.x.None", "twice", {}), JavaException);
    JavaBridge::UnregisterClass("com.x.Tool");
    EXPECT_FALSE(JavaBridge::HasClass("com.x.Tool"));
}

TEST(JavaBridgeTest, MessagesFromAnotherThreadArriveInOrderOnTheMainThread) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    JavaBridge::Install(player);
    auto* receiver = GameObject::Create("SdkCallback")->AddComponent<Receiver>();
    std::vector<std::string> warnings;
    Debug::LogListener listener = [&](const std::string& message, const std::string&, LogType type) {
        if (type == LogType::Warning) warnings.push_back(message);
    };
    Debug::AddLogListener(listener);

    std::thread java([] {
        JavaBridge::SendMessage("SdkCallback", "OnLogin", "{\"uid\":1}");
        JavaBridge::SendMessage("Nobody", "OnLogin", "x");
        JavaBridge::SendMessage("SdkCallback", "OnPay", "ok");
    });
    java.join();
    // The thread has been joined, so all three messages are already sent and only the missing
    // frame holds them back.
    EXPECT_TRUE(receiver->received.empty()) << "delivered outside a frame";
    player.RunFrames(1);
    EXPECT_EQ(receiver->received, (std::vector<std::string>{"OnLogin:{\"uid\":1}", "OnPay:ok"}));
    // A message to an object that does not exist costs one warning, and the message after it still
    // arrives.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Nobody"), std::string::npos);
    Debug::RemoveLogListener(listener);
}

}  // namespace
