#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/component.hpp"
#include "engine/web/java_bridge.hpp"
#include "framework/core/data_reflection.hpp"

// Receives the distributor SDK's answers (JSON messages to its scene object, method
// "OnVarnSdkCallback") and turns them into events of the event center. Its object must exist, carry
// ObjectName and survive scene changes for as long as answers can arrive: the launcher puts it on
// its persistent object "DontDestroy".
class VarnCallbackListerner : public Engine::Component, public Engine::JavaMessageReceiver {
public:
    static constexpr const char* ObjectName = "DontDestroy";
    static constexpr const char* MessageMethod = "OnVarnSdkCallback";

    static constexpr std::int32_t StatusCode_Success = 10010;
    static constexpr std::int32_t StatusCode_Failure = 200;
    static constexpr std::int32_t StatusCode_Star = 100;

    static constexpr const char* CALLBACKTYPE_INIT = "init";
    static constexpr const char* CALLBACKTYPE_PAY = "pay";
    static constexpr const char* CALLBACKTYPE_SDKTYPE = "sdkType";
    static constexpr const char* CALLBACKTYPE_CHANNELID = "channelId";
    static constexpr const char* CALLBACKTYPE_FINGERPRINT = "fingerprint";
    static constexpr const char* CALLBACKTYPE_ISLOGIN = "isLogin";
    static constexpr const char* CALLBACKTYPE_LOGIN = "login";
    static constexpr const char* CALLBACKTYPE_LOGOUT = "logout";
    static constexpr const char* CALLBACKTYPE_GETUSERINFO = "getUserInfo";
    static constexpr const char* CALLBACKTYPE_ACCOUNTPROTECT = "accountProtect";
    static constexpr const char* CALLBACKTYPE_AGREEMENTWITHLICENCE = "agreementWithLicence";
    static constexpr const char* CALLBACKTYPE_AGREEMENTWITHPRIVACY = "agreementWithPrivacy";
    static constexpr const char* CALLBACKTYPE_GEETESTVIEW = "geetestView";
    static constexpr const char* CALLBACKTYPE_ACCOUNTINVALID = "AccountInvalid";
    static constexpr const char* CALLBACKTYPE_ISREALNAMEAUTH = "isRealNameAuth";
    static constexpr const char* CALLBACKTYPE_EXIT = "exit";
    static constexpr const char* CALLBACKTYPE_QUIT = "quit";
    static constexpr const char* CALLBACKTYPE_PERMISSION_GRANTED = "permissionGranted";
    static constexpr const char* CALLBACKTYPE_ACCOUNTUNREGISTER = "accountUnregister";

    using Data = Framework::Data::DataNode;

    void OnJavaMessage(const std::string& method, const std::string& message) override;
    // One SDK answer: logs its type and code, then dispatches it by type. Text that is not JSON is
    // dropped.
    void OnVarnSdkCallback(const std::string& jsonstr);
    // For the game code; does nothing.
    void TrackMessage(std::int32_t, const std::optional<Data>&) {}

protected:
    virtual void OnInitCallback(std::int32_t code, const std::optional<Data>& data);
    virtual void OnExitCallback(std::int32_t code, const std::optional<Data>& data);

private:
    void OnPermissionGranted(std::int32_t code);
    void OnLoginCallback(std::int32_t code, const std::optional<Data>& data);
    void OnLogoutCallback(std::int32_t code);
    void OnAccountInvalidCallback(std::int32_t code);
    void OnAccountUnregister(std::int32_t code);
    void OnPayCallback(const Data& message);
    void OnQuitCallback();
    // The log-only answers: the handler's name and the code (their data can carry a token).
    void LogOnly(const char* handler, std::int32_t code);
};
