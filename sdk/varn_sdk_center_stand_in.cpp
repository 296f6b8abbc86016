#include "sdk/varn_sdk_center_stand_in.hpp"

#include <nlohmann/json.hpp>

#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "engine/connection.hpp"
#include "engine/lifetime.hpp"
#include "engine/player.hpp"
#include "engine/reset_registry.hpp"
#include "engine/web/java_bridge.hpp"
#include "framework/net/jni.hpp"
#include "sdk/qx_sdk_manage.hpp"
#include "sdk/varn_callback_listerner.hpp"

namespace {

using Json = nlohmann::json;

struct StandInState {
    std::mutex mutex;
    VarnSdkScript script;
    std::vector<std::string> calls;
    std::vector<std::string> qxCalls;
};

StandInState& State() {
    static StandInState state;
    return state;
}

// Holds the answers until their frame, then hands them to the bridge for delivery; a service of the
// player's context, so it goes with the player.
class VarnSdkAnswers {
public:
    explicit VarnSdkAnswers(Engine::Player& player)
        : _player(player),
          _hook(player.AddFrameHook(Engine::Action(_lifetime.token(), [this] { Deliver(); }))) {}
    ~VarnSdkAnswers() { _hook.Disconnect(); }
    VarnSdkAnswers(const VarnSdkAnswers&) = delete;
    VarnSdkAnswers& operator=(const VarnSdkAnswers&) = delete;

    void Queue(std::string message, int delayFrames) {
        _pending.push_back({_player.frameCount() + std::max(delayFrames, 1), std::move(message)});
        _player.wakeHandle()->RequestFrame();
    }

private:
    void Deliver() {
        while (!_pending.empty() && _pending.front().frame <= _player.frameCount()) {
            Engine::JavaBridge::SendMessage(VarnCallbackListerner::ObjectName, VarnCallbackListerner::MessageMethod,
                                            _pending.front().text);
            _pending.pop_front();
        }
        if (!_pending.empty()) _player.wakeHandle()->RequestFrame();
    }

    struct Pending {
        long long frame;
        std::string text;
    };
    Engine::Player& _player;
    std::deque<Pending> _pending;
    Engine::Lifetime _lifetime;
    Engine::Connection _hook;
};

std::string MessageText(const VarnSdkScript::Answer& answer) {
    Json message{{"callbackType", answer.callbackType}, {"code", answer.code}};
    if (answer.data) message["data"] = *answer.data;
    return message.dump();
}

std::vector<std::string> Texts(const std::vector<std::any>& args) {
    std::vector<std::string> texts;
    for (const auto& arg : args) texts.push_back(Framework::Networking::JNI::ArgumentText(arg));
    return texts;
}

}  // namespace

VarnSdkScript VarnSdkScript::Parse(std::string_view text) {
    VarnSdkScript script;
    const Json section = Json::parse(text, nullptr, false);
    auto fail = [](const std::string& member, const std::string& problem) {
        throw std::invalid_argument("member \"distributor." + member + "\": " + problem);
    };
    if (!section.is_object()) fail("", "expected an object");
    if (auto it = section.find("delayFrames"); it != section.end()) {
        if (!it->is_number_integer() || it->get<std::int64_t>() < 1 || it->get<std::int64_t>() > 600)
            fail("delayFrames", "expected a whole number of frames from 1 to 600");
        script.delayFrames = it->get<int>();
    }
    if (auto it = section.find("deviceId"); it != section.end()) {
        if (!it->is_string()) fail("deviceId", "expected a string");
        script.deviceId = it->get<std::string>();
    }
    if (auto it = section.find("login"); it != section.end()) {
        if (!it->is_object()) fail("login", "expected an object with \"uid\", \"token\" and \"name\"");
        for (auto [key, target] : {std::pair{"uid", &script.uid}, {"token", &script.accessToken}, {"name", &script.username}}) {
            if (auto member = it->find(key); member != it->end()) {
                if (!member->is_string()) fail(std::string("login.") + key, "expected a string");
                *target = member->get<std::string>();
            }
        }
    }
    if (auto it = section.find("answers"); it != section.end()) {
        if (!it->is_object()) fail("answers", "expected an object of Java method names");
        for (const auto& [method, value] : it->items()) {
            const std::string member = "answers." + method;
            if (value.is_null()) {
                script.answers[method] = std::nullopt;
                continue;
            }
            if (!value.is_object()) fail(member, "expected an object or null");
            Change change;
            if (auto type = value.find("callbackType"); type != value.end()) {
                if (!type->is_string()) fail(member + ".callbackType", "expected a string");
                change.callbackType = type->get<std::string>();
            }
            if (auto code = value.find("code"); code != value.end()) {
                if (!code->is_number_integer()) fail(member + ".code", "expected a whole number");
                change.code = code->get<std::int32_t>();
            }
            if (auto data = value.find("data"); data != value.end()) {
                if (!data->is_string() && !data->is_null()) fail(member + ".data", "expected a string or null");
                change.data = data->is_string() ? std::optional(data->get<std::string>()) : std::nullopt;
            }
            if (!change.callbackType && !script.DefaultAnswer(method, {}))
                fail(member + ".callbackType", "missing (the method has no default answer)");
            script.answers[method] = change;
        }
    }
    return script;
}

std::optional<VarnSdkScript::Answer> VarnSdkScript::AnswerFor(const std::string& method,
                                                              const std::vector<std::string>& args) const {
    auto it = answers.find(method);
    if (it == answers.end()) return DefaultAnswer(method, args);
    if (!it->second) return std::nullopt;
    Answer answer = DefaultAnswer(method, args).value_or(Answer{});
    const Change& change = *it->second;
    if (change.callbackType) answer.callbackType = *change.callbackType;
    if (change.code) answer.code = *change.code;
    if (change.data) answer.data = *change.data;
    return answer;
}

std::optional<VarnSdkScript::Answer> VarnSdkScript::DefaultAnswer(const std::string& method,
                                                                  const std::vector<std::string>& args) const {
    auto answer = [](std::string type, std::optional<std::string> data = std::nullopt) {
        return std::optional(Answer{std::move(type), 10010, std::move(data)});
    };
    if (method == "login")
        return answer("login", Json{{"uid", uid}, {"access_token", accessToken}, {"username", username}}.dump());
    if (method == "logout") return answer("logout");
    if (method == "checkLogin") return answer("isLogin", Json{{"isLogin", true}}.dump());
    if (method == "exit") return answer("exit");
    if (method == "isRealNameAuth") return answer("isRealNameAuth", Json{{"isRealNameAuth", true}}.dump());
    if (method == "getSdkType") return answer("sdkType", Json{{"sdkType", "varn"}}.dump());
    if (method == "getChannelId") return answer("channelId", Json{{"channelId", "varn"}}.dump());
    if (method == "getFingerprint") return answer("fingerprint", Json{{"fingerprint", deviceId}}.dump());
    if (method == "getUserInfo") return answer("getUserInfo", Json{{"uid", uid}, {"username", username}}.dump());
    if (method == "accountProtect") return answer("accountProtect");
    if (method == "showAgreementWithLicence") return answer("agreementWithLicence");
    if (method == "showAgreementWithPrivacy") return answer("agreementWithPrivacy");
    if (method == "showGeetestView") return answer("geetestView");
    if (method == "accountUnregister") return answer("accountUnregister");
    // The permission answer grants with 0, not with the success code of the other answers.
    if (method == "requestPermissions") return std::optional(Answer{"permissionGranted", 0, std::nullopt});
    if (method == "pay") {
        Json data{{"uid", uid}};
        if (args.size() == 13) {
            data["out_trade_no"] = args[6];
            data["total_fee"] = args[4];
        }
        return answer("pay", data.dump());
    }
    return std::nullopt;  // start, stop, notifyZone, createRole, aiHelpRegister, getDeviceId
}

void VarnSdkCenterStandIn::Install(const std::string& className, VarnSdkScript script) {
    {
        std::lock_guard lock(State().mutex);
        State().script = std::move(script);
        State().calls.clear();
    }
    static const char* const methods[] = {"login", "logout", "checkLogin", "exit", "isRealNameAuth", "getSdkType",
                                          "getChannelId", "getFingerprint", "getUserInfo", "accountProtect",
                                          "showAgreementWithLicence", "showAgreementWithPrivacy", "showGeetestView",
                                          "start", "stop", "notifyZone", "createRole", "pay", "accountUnregister",
                                          "aiHelpRegister", "requestPermissions"};
    std::map<std::string, Engine::JavaBridge::StaticMethod> table;
    for (const char* name : methods) {
        table[name] = [method = std::string(name)](const std::vector<std::any>& args) -> std::any {
            std::optional<VarnSdkScript::Answer> answer;
            int delay = 1;
            {
                std::lock_guard lock(State().mutex);
                State().calls.push_back(method);
                answer = State().script.AnswerFor(method, Texts(args));
                delay = State().script.delayFrames;
            }
            if (!answer) return {};
            auto* player = Engine::Player::Current();
            if (!player) {
                Engine::JavaBridge::SendMessage(VarnCallbackListerner::ObjectName, VarnCallbackListerner::MessageMethod,
                                                MessageText(*answer));
                return {};
            }
            auto* answers = player->context().Find<VarnSdkAnswers>();
            if (!answers) answers = &player->context().Emplace<VarnSdkAnswers>(*player);
            answers->Queue(MessageText(*answer), delay);
            return {};
        };
    }
    table["getDeviceId"] = [](const std::vector<std::any>&) -> std::any {
        std::lock_guard lock(State().mutex);
        State().calls.push_back("getDeviceId");
        return State().script.deviceId;
    };
    Engine::JavaBridge::RegisterClass(className, std::move(table));
}

std::vector<std::string> VarnSdkCenterStandIn::calls() {
    std::lock_guard lock(State().mutex);
    return State().calls;
}

void VarnSdkCenterStandIn::Reset() {
    std::lock_guard lock(State().mutex);
    State().script = VarnSdkScript();
    State().calls.clear();
    State().qxCalls.clear();
}

void QXSdkStandIn::Install() {
    Engine::JavaBridge::SetStaticField(NetWork::SDK::QXSDkManage::PlayerClass, "currentContext",
                                       std::string("hotboot-application-context"));
    auto record = [](std::string method) {
        return [method = std::move(method)](const std::vector<std::any>& args) -> std::any {
            std::string line = method;
            for (const auto& arg : args) line += " " + Framework::Networking::JNI::ArgumentText(arg);
            std::lock_guard lock(State().mutex);
            State().qxCalls.push_back(line);
            return std::string("QXSDK " + method + " ok");
        };
    };
    auto instance = std::make_shared<Engine::JavaObject>(
        NetWork::SDK::QXSDkManage::JavaClass,
        std::map<std::string, Engine::JavaObject::Method>{{"InitSDK", record("InitSDK")},
                                                          {"OnEventRegister", record("OnEventRegister")},
                                                          {"OnEventPurchase", record("OnEventPurchase")},
                                                          {"OnGameAddiction", record("OnGameAddiction")}});
    Engine::JavaBridge::RegisterClass(NetWork::SDK::QXSDkManage::JavaClass,
                                      {{"GetInstance", [instance](const std::vector<std::any>&) -> std::any {
                                            return std::shared_ptr<Engine::JavaObject>(instance);
                                        }}});
}

std::vector<std::string> QXSdkStandIn::calls() {
    std::lock_guard lock(State().mutex);
    return State().qxCalls;
}

namespace {
const Engine::ResetRegistration kReset{"VarnSdkCenterStandIn", [] { VarnSdkCenterStandIn::Reset(); }};
}  // namespace
