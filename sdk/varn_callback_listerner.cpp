#include "sdk/varn_callback_listerner.hpp"

#include <stdexcept>

#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"
#include "framework/event/event_center.hpp"
#include "framework/log/rd.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "launcher/game.hpp"

namespace {

using Framework::Data::DataNode;
using Framework::Event::EventCenter;

std::optional<std::string> StringMember(const DataNode& node, std::string_view key) {
    const auto* member = node.Find(key);
    if (!member) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&member->value)) return *text;
    // A number or another value as its JSON text (the SDK may send the user id as a number).
    return Framework::Data::WriteJson(*member);
}

std::int32_t IntMember(const DataNode& node, std::string_view key) {
    const auto* member = node.Find(key);
    if (!member) return 0;
    if (const auto* value = std::get_if<std::int64_t>(&member->value)) return static_cast<std::int32_t>(*value);
    if (const auto* value = std::get_if<std::uint64_t>(&member->value)) return static_cast<std::int32_t>(*value);
    return 0;
}

void Quit() { Engine::Application::Quit(0); }

}  // namespace

void VarnCallbackListerner::OnJavaMessage(const std::string& method, const std::string& message) {
    if (method == MessageMethod) OnVarnSdkCallback(message);
}

void VarnCallbackListerner::OnVarnSdkCallback(const std::string& jsonstr) {
    DataNode message;
    try {
        message = Framework::Data::ParseJson(jsonstr);
    } catch (const std::invalid_argument&) {
        Engine::Debug::LogWarning("SdkCallback message is not JSON; dropped");
        return;
    }
    if (!std::holds_alternative<DataNode::Object>(message.value)) {
        Engine::Debug::LogWarning("SdkCallback message is not a JSON object; dropped");
        return;
    }
    const std::string type = [&] {
        const auto* member = message.Find("callbackType");
        const auto* text = member ? std::get_if<std::string>(&member->value) : nullptr;
        return text ? *text : std::string();
    }();
    const std::int32_t code = IntMember(message, "code");
    // Type and code only: the data can carry an access token.
    Engine::Debug::Log("SdkCallback message jsonstr:" + type + " code " + std::to_string(code));
    Framework::Log::RD::Log("OnVarnSdkCallback message: jsonstr=" + type + " code " + std::to_string(code));

    std::optional<DataNode> data;
    if (const auto* member = message.Find("data")) {
        const auto* text = std::get_if<std::string>(&member->value);
        if (text && text->find('{') != std::string::npos) {
            try {
                data = Framework::Data::ParseJson(*text);
            } catch (const std::invalid_argument&) {
                data.reset();
            }
        }
    }

    if (type == CALLBACKTYPE_INIT) OnInitCallback(code, data);
    else if (type == CALLBACKTYPE_PERMISSION_GRANTED) OnPermissionGranted(code);
    else if (type == CALLBACKTYPE_LOGIN) OnLoginCallback(code, data);
    else if (type == CALLBACKTYPE_LOGOUT) OnLogoutCallback(code);
    else if (type == CALLBACKTYPE_ACCOUNTINVALID) OnAccountInvalidCallback(code);
    else if (type == CALLBACKTYPE_ACCOUNTUNREGISTER) OnAccountUnregister(code);
    else if (type == CALLBACKTYPE_PAY) OnPayCallback(message);
    else if (type == CALLBACKTYPE_EXIT) OnExitCallback(code, data);
    else if (type == CALLBACKTYPE_QUIT) OnQuitCallback();
    else if (type == CALLBACKTYPE_SDKTYPE) LogOnly("OnSdkTypeCallback", code);
    else if (type == CALLBACKTYPE_CHANNELID) LogOnly("OnChannelIdCallback", code);
    else if (type == CALLBACKTYPE_FINGERPRINT) LogOnly("OnFingerprintCallback", code);
    else if (type == CALLBACKTYPE_ISLOGIN) LogOnly("OnIsLoginCallback", code);
    else if (type == CALLBACKTYPE_ISREALNAMEAUTH) LogOnly("OnIsRealNameAuthCallback", code);
    else if (type == CALLBACKTYPE_GETUSERINFO) LogOnly("OnGetUserInfoCallback", code);
    else if (type == CALLBACKTYPE_ACCOUNTPROTECT) LogOnly("OnAccountProtectCallback", code);
    else if (type == CALLBACKTYPE_AGREEMENTWITHLICENCE) LogOnly("OnAgreementWithLicenceCallback", code);
    else if (type == CALLBACKTYPE_AGREEMENTWITHPRIVACY) LogOnly("OnAgreementWithPrivacyCallback", code);
    else if (type == CALLBACKTYPE_GEETESTVIEW) LogOnly("OnGeetestViewCallback", code);
}

void VarnCallbackListerner::OnInitCallback(std::int32_t code, const std::optional<Data>&) {
    if (code == StatusCode_Success) EventCenter::Dispatch(DownloadEventDefinition::OnSDKInitComplete);
}

void VarnCallbackListerner::OnExitCallback(std::int32_t, const std::optional<Data>&) { Quit(); }

void VarnCallbackListerner::OnPermissionGranted(std::int32_t code) {
    if (code == 0) {
        EventCenter::Dispatch(DownloadEventDefinition::OnPermissionGranted);
    } else {
        Quit();
    }
}

void VarnCallbackListerner::OnLoginCallback(std::int32_t code, const std::optional<Data>& data) {
    if (code != StatusCode_Success || !data) return;
    const auto uid = StringMember(*data, "uid");
    const auto token = StringMember(*data, "access_token");
    const auto name = StringMember(*data, "username");
    if (!uid || !token || !name) return;
    EventCenter::Dispatch(DownloadEventDefinition::OnDistributePlatformLogin,
                          Framework::Event::ObjectArray{std::any(*uid), std::any(*token), std::any(*name)});
}

void VarnCallbackListerner::OnLogoutCallback(std::int32_t code) {
    if (code != StatusCode_Success) return;
    if (Game::isManuallyLogout) {
        EventCenter::Dispatch(DownloadEventDefinition::UserLogout);
    } else {
        Quit();
    }
}

void VarnCallbackListerner::OnAccountInvalidCallback(std::int32_t code) {
    if (code == StatusCode_Success) EventCenter::Dispatch(DownloadEventDefinition::UserLogout);
}

void VarnCallbackListerner::OnAccountUnregister(std::int32_t code) {
    if (code == StatusCode_Success) EventCenter::Dispatch(DownloadEventDefinition::UserLogout);
}

void VarnCallbackListerner::OnPayCallback(const Data& message) {
    EventCenter::Dispatch(DownloadEventDefinition::ListenerPayCallback, Framework::Event::ObjectArray{std::any(message)});
}

void VarnCallbackListerner::OnQuitCallback() { Quit(); }

void VarnCallbackListerner::LogOnly(const char* handler, std::int32_t code) {
    Engine::Debug::Log(std::string(handler) + " code " + std::to_string(code));
}
