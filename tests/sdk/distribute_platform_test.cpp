// The distribution platform on both kinds of channel: the distributor SDK's answers turned into
// events (one table), the facade's calls through the SDK stand-in on the Java bridge, and the
// maker's channel with the local platform and the maker's SDK start-up.
#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/platform/application.hpp"
#include "engine/player.hpp"
#include "engine/web/java_bridge.hpp"
#include "framework/event/event_center.hpp"
#include "framework/log/rd.hpp"
#include "framework/net/jni.hpp"
#include "framework/net/net_work_util.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "launcher/game.hpp"
#include "sdk/distribute_platform.hpp"
#include "sdk/qx_sdk_manage.hpp"
#include "sdk/sdk_api_manager.hpp"
#include "sdk/varn_callback_listerner.hpp"
#include "sdk/varn_sdk_center_stand_in.hpp"
#include "sdk/varn_sdk_interface.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using Framework::Event::EventCenter;
using E = DownloadEventDefinition;

// The platform events raised, each as "ID" or "ID:ARG,ARG" (a JSON object argument as "{...}").
class PlatformEvents {
public:
    // Each id is observed in both listener shapes, because an event may be raised with or without
    // arguments. The listeners capture this object's address, so it must stay where it was built
    // for as long as they are registered.
    PlatformEvents() {
        for (std::uint32_t id : {E::OnPermissionGranted, E::OnSDKInitComplete, E::OnDistributePlatformLogin,
                                 E::UserLogout, E::ListenerPayCallback}) {
            _plain.push_back([this, id] { seen.push_back(std::to_string(id)); });
            _withArgs.push_back([this, id](const Framework::Event::ObjectArray& args) {
                std::string line = std::to_string(id) + ":";
                for (std::size_t i = 0; i < args.size(); ++i) {
                    if (i) line += ",";
                    // The pointer form of any_cast gives null on another type instead of throwing.
                    // An argument that is neither a string nor a DataNode therefore leaves its
                    // place between the commas empty.
                    if (auto* text = std::any_cast<std::string>(&args[i])) line += *text;
                    if (auto* node = std::any_cast<Framework::Data::DataNode>(&args[i])) line += Framework::Data::WriteJson(*node);
                }
                seen.push_back(line);
            });
            EventCenter::Observe(id, _plain.back());
            EventCenter::Observe(id, _withArgs.back());
        }
    }
    std::vector<std::string> seen;

private:
    // Dispatch calls the listeners of the argument shape, then the plain ones: keep one line each.
    std::vector<Framework::Event::Callback> _plain;
    std::vector<Framework::Event::CallbackWithParams> _withArgs;
};

// Reduces the two lines of one dispatch to the fuller one: "10011:u1,tk,nm" followed by "10011"
// leaves only the first.
std::vector<std::string> Once(std::vector<std::string> lines) {
    // A dispatch with arguments reaches both shapes; the plain line after an argument line is the same event.
    std::vector<std::string> out;
    // Only the last kept line is compared, and the added colon keeps an id from matching a longer
    // one. Two plain "10012" lines in a row both stay, since they are two events.
    for (const auto& line : lines)
        if (out.empty() || !(out.back().starts_with(line + ":"))) out.push_back(line);
    return out;
}

// Feeds raw callback messages straight to the listener, without the Java bridge, and checks for
// each which events are raised and whether the application is asked to quit.
TEST(VarnCallbackTest, AnswersBecomeEventsOrQuit) {
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    auto* listener = Engine::GameObject::Create(VarnCallbackListerner::ObjectName)->AddComponent<VarnCallbackListerner>();
    // The flag manualLogout is an input: the same logout message raises 10012 when the player
    // asked for the logout, and quits when the SDK did it on its own.
    struct Case {
        const char* name;
        std::string message;
        bool manualLogout;
        std::vector<std::string> events;
        bool quits;
    };
    // The data member is itself JSON packed into a string, hence the escaped quotes. It is parsed
    // in a second step that can fail on its own, which the broken login rows cover.
    const std::string login = R"({"callbackType":"login","code":10010,"data":"{\"uid\":\"u1\",\"access_token\":\"tk\",\"username\":\"nm\"}"})";
    // What counts as success depends on the type. For init, login and logout it is 10010, but
    // permissionGranted wants 0 and quits on anything else here, even on 10010. A payment answer
    // is passed on whole with code 200, so its receiver has to judge the code. Type names are
    // case-sensitive: "accountInvalid" does nothing where "AccountInvalid" raises 10012.
    const Case cases[] = {
        {"init", R"({"callbackType":"init","code":10010})", false, {"10010"}, false},
        {"init failed", R"({"callbackType":"init","code":200})", false, {}, false},
        {"permission granted", R"({"callbackType":"permissionGranted","code":0})", false, {"10009"}, false},
        {"permission with the success code", R"({"callbackType":"permissionGranted","code":10010})", false, {}, true},
        {"permission refused", R"({"callbackType":"permissionGranted","code":1})", false, {}, true},
        {"login", login, false, {"10011:u1,tk,nm"}, false},
        {"login with a numeric uid", R"({"callbackType":"login","code":10010,"data":"{\"uid\":7,\"access_token\":\"tk\",\"username\":\"nm\"}"})",
         false, {"10011:7,tk,nm"}, false},
        {"login failed", R"({"callbackType":"login","code":200,"data":"{\"uid\":\"u1\",\"access_token\":\"tk\",\"username\":\"nm\"}"})",
         false, {}, false},
        {"login data not JSON", R"({"callbackType":"login","code":10010,"data":"uid=u1"})", false, {}, false},
        {"login data broken JSON", R"({"callbackType":"login","code":10010,"data":"{uid"})", false, {}, false},
        {"login without a user name", R"({"callbackType":"login","code":10010,"data":"{\"uid\":\"u1\",\"access_token\":\"tk\"}"})",
         false, {}, false},
        {"logout asked for", R"({"callbackType":"logout","code":10010})", true, {"10012"}, false},
        {"logout by the SDK", R"({"callbackType":"logout","code":10010})", false, {}, true},
        {"logout failed", R"({"callbackType":"logout","code":200})", false, {}, false},
        {"account invalid", R"({"callbackType":"AccountInvalid","code":10010})", false, {"10012"}, false},
        {"account invalid in lower case", R"({"callbackType":"accountInvalid","code":10010})", false, {}, false},
        {"account unregistered", R"({"callbackType":"accountUnregister","code":10010})", false, {"10012"}, false},
        {"pay", R"({"callbackType":"pay","code":200,"data":"{\"out_trade_no\":\"T\"}"})", false,
         {R"(10013:{"callbackType":"pay","code":200,"data":"{\"out_trade_no\":\"T\"}"})"}, false},
        {"exit", R"({"callbackType":"exit","code":10010})", false, {}, true},
        {"quit", R"({"callbackType":"quit","code":0})", false, {}, true},
        {"log only", R"({"callbackType":"getUserInfo","code":10010,"data":"{\"access_token\":\"secret-tk\"}"})", false, {}, false},
        {"unknown type", R"({"callbackType":"dance","code":10010})", false, {}, false},
        {"no type", R"({"code":10010})", false, {}, false},
        {"not JSON", "callbackType=init", false, {}, false},
    };
    // Collects the log over the whole table, so that the checks after the loop cover every row at
    // once.
    std::vector<std::string> logs;
    Engine::Debug::LogListener logListener = [&](const std::string& message, const std::string&, Engine::LogType) {
        logs.push_back(message);
    };
    Engine::Debug::AddLogListener(logListener);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformEvents events;
        Game::isManuallyLogout = c.manualLogout;
        // Clears the quit request of the row before; otherwise a row that quits would make the
        // next one appear to quit as well.
        Engine::Application::ResetConfiguration();
        listener->OnVarnSdkCallback(c.message);
        // Login and pay are raised with arguments and so leave two lines each, which Once folds
        // into the one expected.
        EXPECT_EQ(Once(events.seen), c.events);
        EXPECT_EQ(Engine::Application::quitRequested(), c.quits);
        // The listeners point into this turn's recorder, so they are dropped before it is
        // destroyed at the end of the turn.
        EventCenter::Reset();
    }
    Engine::Debug::RemoveLogListener(logListener);
    // Tokens must stay out of the log: "secret-tk" comes from the getUserInfo row, the quoted "tk"
    // from the login rows. Type and code may be logged, as the expected lines below show.
    for (const auto& line : logs) EXPECT_EQ(line.find("secret-tk"), std::string::npos) << line;
    for (const auto& line : logs) EXPECT_EQ(line.find("\"tk\""), std::string::npos) << line;
    EXPECT_NE(std::find(logs.begin(), logs.end(), "OnGetUserInfoCallback code 10010"), logs.end());
    EXPECT_NE(std::find(logs.begin(), logs.end(), "SdkCallback message jsonstr:login code 10010"), logs.end());
    const auto runLog = Framework::Log::RD::GetLog().value_or("");
    EXPECT_NE(runLog.find("OnVarnSdkCallback message: jsonstr=pay code 200"), std::string::npos);
    // Stricter than the check on the debug log: the bare letters may occur nowhere in the run log,
    // so a new log text with "tk" inside a word would fail here too.
    EXPECT_EQ(runLog.find("tk"), std::string::npos);
}

// The distributor's channel: the facade and the SDK calls go through the stand-in, whose answers
// arrive as messages a few frames later.
class DistributorChannelTest : public ::testing::Test {
protected:
    // The package name is set before ClassName is called, because the Java class name is made from
    // it, as in com.example.varn.VarnSdkCenter. The player and the event recorder are members and
    // so exist before this body runs.
    DistributorChannelTest() {
        Game::isPelcar = false;
        DistributePlatform::packageName = "com.example.varn";
        // The script sets a delay of 3 frames, the identity that login answers with and a payment
        // answer of 10010. The null for checkLogin means the call is recorded but never answered.
        VarnSdkCenterStandIn::Install(VarnSdkInterface::ClassName(),
                                      VarnSdkScript::Parse(R"({"delayFrames": 3, "login": {"uid": "501", "token": "tok-501", "name": "Li"},
                                                               "answers": {"pay": {"code": 10010}, "checkLogin": null}})"));
        Engine::JavaBridge::Install(player);
        // The answers come back as messages to the game object of this name, so it has to exist
        // before the first call.
        Engine::GameObject::Create(VarnCallbackListerner::ObjectName)->AddComponent<VarnCallbackListerner>();
    }
    // Frames until `count` events arrived; answers how many frames it took.
    int FramesUntil(std::size_t count) {
        for (int frame = 1; frame <= 20; ++frame) {
            player.Advance(1.0 / 60);
            // The count is compared with all lines seen so far, old ones included, so callers
            // either clear the list first or ask for the running total. An event with arguments
            // adds two lines, but the first is enough for a count of 1.
            if (events.seen.size() >= count) return frame;
        }
        // Nothing came within 20 frames. As -1 it fails both the lower bounds and the
        // greater-than-zero checks of the callers.
        return -1;
    }

    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    PlatformEvents events;
};

TEST_F(DistributorChannelTest, CallsReachTheSdkAndItsAnswersArriveFramesLater) {
    DistributePlatform::Init();
    EXPECT_EQ(events.seen, std::vector<std::string>{"10010"}) << "raised at once";
    EXPECT_TRUE(VarnSdkCenterStandIn::calls().empty()) << "init makes no Java call";
    // The SDK grants the permissions: nothing is granted before its answer.
    DistributePlatform::RequestPermissions();
    EXPECT_EQ(events.seen.size(), 1u);
    EXPECT_EQ(VarnSdkCenterStandIn::calls(), std::vector<std::string>{"requestPermissions"});
    // Asks for 2 because the line raised by Init is still in the list.
    EXPECT_GE(FramesUntil(2), 2);
    EXPECT_EQ(events.seen.back(), "10009");
    events.seen.clear();

    VarnSdkInterface::login();
    EXPECT_TRUE(events.seen.empty()) << "the SDK answers later";
    // The scripted delay is 3 frames, so an answer before the third would mean that the delay is
    // ignored.
    EXPECT_GE(FramesUntil(1), 3);
    EXPECT_EQ(Once(events.seen), std::vector<std::string>{"10011:501,tok-501,Li"});

    events.seen.clear();
    VarnSdkInterface::androidPay(501, "Li", "role", "s1", 600, 60, "T-77", "gems", "60 gems", "ext", "http://n/", "osig", true);
    ASSERT_GT(FramesUntil(1), 0);
    // The first line is the one with arguments, "10013:" and the answer as JSON. It has to carry
    // the order number given to the call, by which a payment can be matched to its order.
    EXPECT_NE(events.seen.at(0).find(R"("callbackType":"pay")"), std::string::npos) << events.seen.at(0);
    EXPECT_NE(events.seen.at(0).find("T-77"), std::string::npos);

    events.seen.clear();
    VarnSdkInterface::androidCheckLogin();  // scripted to stay silent
    DistributePlatform::Logout();
    EXPECT_TRUE(events.seen.empty()) << "logout waits for the SDK's answer";
    EXPECT_FALSE(Game::WhetherTryToReconnect);
    ASSERT_GT(FramesUntil(1), 0);
    EXPECT_EQ(events.seen, std::vector<std::string>{"10012"});
    // A logout through the facade counts as one the player asked for, so the SDK's answer raises
    // 10012 and does not quit, unlike an unprompted logout.
    EXPECT_FALSE(Engine::Application::quitRequested());

    // The device id is the return value of the Java call itself, so no frames have to run for it.
    EXPECT_EQ(DistributePlatform::GetDeivceId(), "varn-device-0001");
    VarnSdkInterface::createRole("Li", "r-1");
    VarnSdkInterface::getUserInfo("access-key-secret");
    // The list covers the whole test in call order. It holds checkLogin although that got no
    // answer, and has no entry for Init.
    EXPECT_EQ(VarnSdkCenterStandIn::calls(),
              (std::vector<std::string>{"requestPermissions", "login", "pay", "checkLogin", "logout", "getDeviceId", "createRole",
                                        "getUserInfo"}));
    const auto runLog = Framework::Log::RD::GetLog().value_or("");
    // The run log gives the number of arguments and not their values, which keeps the order
    // signature and the access key out of it, as the last checks confirm.
    EXPECT_NE(runLog.find("SDK com.example.varn.VarnSdkCenter.pay.(13 arguments)"), std::string::npos) << runLog;
    EXPECT_EQ(runLog.find("getDeviceId"), std::string::npos) << "the device id call is not logged";
    EXPECT_EQ(runLog.find("osig"), std::string::npos);
    EXPECT_EQ(runLog.find("access-key-secret"), std::string::npos);
}

// In test mode the facade raises the logout event itself, with no Java call and no frames to wait
// for.
TEST_F(DistributorChannelTest, TestModeLogsOutLocally) {
    Game::SetIsTestMode(true);
    DistributePlatform::Logout();
    EXPECT_EQ(events.seen, std::vector<std::string>{"10012"});
    EXPECT_TRUE(VarnSdkCenterStandIn::calls().empty());
}

// Each call reaches its Java method with the arguments in the Java order.
TEST(VarnSdkInterfaceTest, EveryCallMapsToItsJavaMethod) {
    DistributePlatform::packageName = "com.example.varn";
    std::vector<std::string> seen;
    // The bridge finds a method by its Java name, so each name the interface may call needs an
    // entry here.
    std::map<std::string, Engine::JavaBridge::StaticMethod> methods;
    for (const char* name : {"login", "logout", "checkLogin", "exit", "getFingerprint", "getSdkType", "getChannelId",
                             "isRealNameAuth", "getUserInfo", "accountProtect", "showAgreementWithLicence",
                             "showAgreementWithPrivacy", "showGeetestView", "start", "stop", "notifyZone", "createRole",
                             "pay", "accountUnregister", "aiHelpRegister", "getDeviceId"})
        methods[name] = [&seen, method = std::string(name)](const std::vector<std::any>& args) -> std::any {
            // Writes the method and its arguments as one line, so that order and text form are
            // both compared: the number 600 becomes "600" and the boolean true becomes "True".
            std::string line = method;
            for (const auto& arg : args) line += " " + Framework::Networking::JNI::ArgumentText(arg);
            seen.push_back(line);
            // Only the device id call has a result that is read; the others answer with an empty
            // value.
            return method == "getDeviceId" ? std::any(std::string("dev-9")) : std::any();
        };
    // The class must be registered under the package name set above plus ".VarnSdkCenter", or the
    // calls would not reach these methods.
    Engine::JavaBridge::RegisterClass("com.example.varn.VarnSdkCenter", methods);
    VarnSdkInterface::login();
    VarnSdkInterface::logout();
    VarnSdkInterface::androidCheckLogin();
    VarnSdkInterface::androidExit();
    VarnSdkInterface::androidFingerprint();
    VarnSdkInterface::getSdkType();
    VarnSdkInterface::getChannelId();
    VarnSdkInterface::isRealNameAuth();
    VarnSdkInterface::getUserInfo("key");
    VarnSdkInterface::accountProtect();
    VarnSdkInterface::showAgreementWithLicence();
    VarnSdkInterface::showAgreementWithPrivacy();
    VarnSdkInterface::showGeetestView();
    VarnSdkInterface::startHeartbeat();
    VarnSdkInterface::stopHeartbeat();
    VarnSdkInterface::notifyZone("s1", "区一", "r1", "Li");
    // The interface takes the name first but the Java method takes the role id first: ("Li", "r1")
    // has to arrive as "r1 Li". Both are strings, so a mix-up would compile.
    VarnSdkInterface::createRole("Li", "r1");
    VarnSdkInterface::androidPay(7, "Li", "role", "s1", 600, 60, "T-1", "gems", "body", "ext", "http://n/", "osig", true);
    VarnSdkInterface::AccountUnregister("info");
    // The Java name can differ from the C++ one: openAIHelp arrives as aiHelpRegister, and
    // startHeartbeat above as start.
    VarnSdkInterface::openAIHelp("r1", "Li", "s1", "custom", "https://help/");
    EXPECT_EQ(VarnSdkInterface::GetDeviceID(), "dev-9");
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "login", "logout", "checkLogin", "exit", "getFingerprint", "getSdkType", "getChannelId",
                        "isRealNameAuth", "getUserInfo", "accountProtect", "showAgreementWithLicence",
                        "showAgreementWithPrivacy", "showGeetestView", "start", "stop", "notifyZone s1 区一 r1 Li",
                        "createRole r1 Li", "pay 7 Li role s1 600 60 T-1 gems body ext http://n/ osig True",
                        "accountUnregister info", "aiHelpRegister r1 Li s1 custom https://help/", "getDeviceId"}));
    Game::isPelcar = false;
    // On this kind of channel the facade takes its id from the SDK too. The call comes after the
    // comparison of the list, so it does not count there.
    EXPECT_EQ(DistributePlatform::GetDeivceId(), "dev-9");
}

// Each script breaks one rule: a delay below one frame, a number where text is wanted, text where
// a number is wanted, and an unknown answer type. The error must give the path of the member, so
// that whoever wrote the script can find it.
TEST(VarnSdkScriptTest, BadScriptsNameTheMember) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"delayFrames": 0})", "distributor.delayFrames"},
        {R"({"login": {"uid": 5}})", "distributor.login.uid"},
        {R"({"answers": {"login": {"code": "x"}}})", "distributor.answers.login.code"},
        {R"({"answers": {"dance": {"code": 1}}})", "distributor.answers.dance.callbackType"},
    };
    for (const auto& [text, member] : cases) {
        try {
            VarnSdkScript::Parse(text);
            // Reached only if Parse accepted the script. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(member), std::string::npos) << error.what();
        }
    }
}

TEST(MakerChannelTest, InitStartsTheAccountServiceAndTheMakersSdk) {
    TestSupport::TempDir dir;
    // Points the persistent data at the scratch directory before the player and the platform
    // start, so that whatever they store lands there.
    Engine::ApplicationConfig config;
    config.persistentDataPath = dir.path().string();
    Engine::Application::Configure(config);
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    // This flag makes the facade use the local platform in place of the Java SDK.
    Game::isPelcar = true;
    QXSdkStandIn::Install();
    // Both values go out during Init, in the InitSDK and OnEventRegister calls expected below, so
    // they have to be set before it.
    NetWork::SDK::QXSDkManage::appId = "200321";
    NetWork::SDK::QXSDkManage::registrationName = "注册";
    PlatformEvents events;
    DistributePlatform::Init();
    EXPECT_EQ(events.seen, std::vector<std::string>{"10010"});
    EXPECT_NE(NetWork::SDK::SdkApiManager::Instance().api(), nullptr);
    // Init alone makes these three calls, in this order: the SDK is started before the
    // registration and purchase events are reported to it.
    EXPECT_EQ(QXSdkStandIn::calls(),
              (std::vector<std::string>{"InitSDK hotboot-application-context 200321 dou_yin", "OnEventRegister 注册 True",
                                        "OnEventPurchase gift flower 008 1 wechat ¥ True 1"}));
    DistributePlatform::RequestPermissions();
    EXPECT_EQ(events.seen.back(), "10009") << "granted at once on the maker's channels";
    DistributePlatform::Logout();
    EXPECT_EQ(events.seen.back(), "10012") << "the local logout raises it at once";
    EXPECT_FALSE(DistributePlatform::GetDeivceId().empty());
    Engine::Application::ResetConfiguration();
}

}  // namespace
