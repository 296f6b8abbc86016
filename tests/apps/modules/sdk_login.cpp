// A game-code module for the run command's tests that logs in on the build's kind of channel with
// the framework's platform API, one step on each answer, and ends the run with status 0 only when
// every answer arrived as expected.
//
// The splash has initialised the platform before the entry scene opens. On the maker's channel
// (Game::isPelcar) the entry component "SdkLogin" registers an account, logs in, reads the user
// detail, refreshes the token, asks for an access key, checks the real name, binds the
// distributor's id and pays with WeChat (type 2). On the distributor's channel it logs in, pays
// and logs out through the SDK.
// The developer log is switched on. Each step prints "SdkLogin: STEP" on standard output; a floating message (10014) or an unexpected
// answer prints "SdkLogin: failed: WHY" and ends the run with status 3. The values a log must never
// show (password, account, tokens, access key, encrypted payload, identity data, order signature,
// answer body) are written, one a line, to the file "sdk-secrets" of the persistent data directory.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/code/hotboot_module.h"
#include "engine/platform/application.hpp"
#include "framework/core/data_reflection.hpp"
#include "framework/event/event_center.hpp"
#include "framework/log/d.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "launcher/game.hpp"
#include "sdk/account_data.hpp"
#include "sdk/distribute_platform.hpp"
#include "sdk/sdk_callback_data.hpp"
#include "sdk/sdk_request.hpp"
#include "sdk/varn_sdk_interface.hpp"

namespace {

using namespace NetWork::SDK;
using Framework::Event::EventCenter;
using Framework::Event::ObjectArray;
using E = DownloadEventDefinition;

constexpr const char* kAccount = "13800000001";
constexpr const char* kPassword = "pass-Secret-1";
constexpr const char* kName = "张三";
constexpr const char* kIdentity = "11010519491231002X";
constexpr const char* kOrderSign = "order-sign-Secret";

const HotbootHost* host = nullptr;
bool finished = false;

void Say(const std::string& text) {
    std::printf("SdkLogin: %s\n", text.c_str());
    std::fflush(stdout);
}

void Secret(const std::string& value) {
    std::ofstream(Engine::Application::persistentDataPath() + "/sdk-secrets", std::ios::app) << value << "\n";
}

void Fail(const std::string& why) {
    if (finished) return;
    finished = true;
    Say("failed: " + why);
    host->quit(3);
}

void Done(const std::string& what) {
    if (finished) return;
    finished = true;
    Say(what);
    host->quit(0);
}

std::string Text(const ObjectArray& args, std::size_t index) {
    const auto* text = index < args.size() ? std::any_cast<std::string>(&args[index]) : nullptr;
    return text ? *text : "";
}

std::string Token() {
    const auto& token = SdkCallbackData::Instance().tokenData();
    return token ? token->accessToken : "";
}

// The listeners live for the run; the event center holds copies.
std::vector<Framework::Event::CallbackWithParams> argumentListeners;
std::vector<Framework::Event::Callback> plainListeners;

void On(std::uint32_t id, Framework::Event::CallbackWithParams listener) {
    argumentListeners.push_back(std::move(listener));
    EventCenter::Observe(id, argumentListeners.back());
}
void On(std::uint32_t id, Framework::Event::Callback listener) {
    plainListeners.push_back(std::move(listener));
    EventCenter::Observe(id, plainListeners.back());
}

void MakersChannel() {
    auto& data = SdkCallbackData::Instance();
    int tokens = 0;
    data.tokenChange = [tokens]() mutable {
        Secret(Token());
        switch (++tokens) {
            case 1:
                Say("registered");
                SDKRequest::Login(kAccount, kPassword);
                break;
            case 2:
                Say("logged in");
                SDKRequest::UserDetail(Token());
                break;
            case 3:
                Say("token refreshed");
                SDKRequest::GetToken(Token());
                break;
            default: Fail("a token more than asked for");
        }
    };
    data.userChange = [] {
        const auto& user = SdkCallbackData::Instance().userInfo();
        if (!user || user->mobile != kAccount) return Fail("the detail is not the account's");
        Say("detail read");
        SDKRequest::RefreshTonek(Token());
    };
    data.accessKeyChange = [] {
        Secret(SdkCallbackData::Instance().accessKey().value_or(""));
        Say("access key read");
        SDKRequest::CheckRealIdentifier(kName, kIdentity, Token());
    };
    data.RealStageChange = [] {
        Say("real name checked");
        SDKRequest::BindBuid(BindBuidType::Accept, "700123", Token());
    };
    data.bindBuidChange = [] {
        Say("bound");
        SDKRequest::androidPay(PayType::WechatPay, "60 gems", "g7", "gems-60", "T-0001", "ext", kOrderSign, 60, 6, 6,
                               Token(), "http://127.0.0.1:1/notify");
    };
    On(E::ListenerPelcarPayCallback, [](const ObjectArray& args) {
        Secret(Text(args, 0));
        if (Text(args, 1) != "2" || Text(args, 2) != "T-0001" || Text(args, 3) != "6")
            return Fail("the payment answer is not the order's");
        Done("paid with type 2");
    });
    // The splash initialised the platform before the entry scene.
    Say("platform ready");
    SDKRequest::Register(kAccount, kPassword);
    // The encrypted payload of the login (the configuration is in place once the platform is),
    // which a log must not show either.
    Secret(LoginReq(kAccount, kPassword).data);
}

void DistributorsChannel() {
    On(E::OnDistributePlatformLogin, [](const ObjectArray& args) {
        Secret(Text(args, 1));
        Say("login uid=" + Text(args, 0) + " name=" + Text(args, 2));
        VarnSdkInterface::androidPay(std::stoll(Text(args, 0)), Text(args, 2), "role-1", "s9", 600, 60, "T-0002",
                                     "60 gems", "60 gems for the test", "ext", "http://127.0.0.1:1/notify", kOrderSign, true);
    });
    On(E::ListenerPayCallback, [](const ObjectArray& args) {
        const auto* message = args.empty() ? nullptr : std::any_cast<Framework::Data::DataNode>(&args[0]);
        const auto* type = message ? message->Find("callbackType") : nullptr;
        if (!type || Framework::Data::WriteJson(*type) != "\"pay\"") return Fail("the payment answer is not a pay message");
        Say("paid");
        DistributePlatform::Logout();
    });
    On(E::UserLogout, Framework::Event::Callback([] { Done("logged out"); }));
    // The splash initialised the platform before the entry scene.
    Say("platform ready");
    VarnSdkInterface::login();
}

void* CreateEntry(void* user) { return user; }

void StartEntry(void*) {
    // The developer log too goes to the platform log, where the test looks for secrets.
    Framework::Log::D::enable = true;
    On(E::PopupFloat, [](const ObjectArray& args) { Fail("message " + Text(args, 0)); });
    if (Game::isPelcar) {
        MakersChannel();
    } else {
        DistributorsChannel();
    }
}

void UpdateEntry(void*, double) {}
void DestroyEntry(void*) {}

}  // namespace

extern "C" int HotbootModuleInit(const HotbootHost* h) {
    if (!h || h->abiVersion < 1) return 1;
    host = h;
    static int state = 0;
    const HotbootComponentType entry = {CreateEntry, StartEntry, UpdateEntry, DestroyEntry, &state};
    return h->registerComponent("SdkLogin", &entry) == 0 ? 0 : 2;
}
