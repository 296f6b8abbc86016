#pragma once

#include <cstdint>
#include <string>

// The calls of the distributor SDK's Java bridge class (DistributePlatform::packageName +
// ".VarnSdkCenter"), each through JNI.Call. Every call returns at once; the SDK answers later with
// a message to the callback listener. A Java exception reaches the caller.
class VarnSdkInterface {
public:
    static std::string ClassName();

    static void login();
    static void logout();
    static void androidCheckLogin();
    static void androidExit();
    static void androidFingerprint();
    static void getSdkType();
    static void getChannelId();
    static void isRealNameAuth();
    // Asks for the device permissions the SDK needs; answered with "permissionGranted" (0 grants).
    static void requestPermissions();
    // The access key is not passed on.
    static void getUserInfo(const std::string& accesskey);
    static void accountProtect();
    static void showAgreementWithLicence();
    static void showAgreementWithPrivacy();
    static void showGeetestView();
    static void startHeartbeat();
    static void stopHeartbeat();
    static void notifyZone(const std::string& server_id, const std::string& server_name, const std::string& role_id,
                           const std::string& role_name);
    // Passed on as role id, role name.
    static void createRole(const std::string& role_name, const std::string& role_id);
    static void androidPay(std::int64_t uid, const std::string& username, const std::string& role,
                           const std::string& serverId, std::int32_t total_fee, std::int32_t game_money,
                           const std::string& out_trade_no, const std::string& subject, const std::string& body,
                           const std::string& extension_info, const std::string& notify_url,
                           const std::string& order_sign, bool isfirst);
    static void AccountUnregister(const std::string& accountInfo);
    static void openAIHelp(const std::string& roleId, const std::string& roleName, const std::string& cpSever,
                           const std::string& customeData, const std::string& helpUrl);
    // "getDeviceId", answered at once; not written to the run log.
    static std::string AndroidGetDeviceId();
    static std::string GetDeviceID() { return AndroidGetDeviceId(); }

    // Nothing beyond what DistributePlatform does.
    static void init(const std::string&, const std::string&, const std::string&, const std::string&,
                     const std::string&) {}
    static void iOSPay(const std::string&) {}
    static std::string iOSSdkVersion() { return ""; }
    static void showToast(const std::string&) {}
};
