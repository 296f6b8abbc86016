#pragma once

#include <string>

namespace NetWork::SDK {

// The distribution platform of the maker's channels and of test mode: login from the settings
// store or the account dialog, and the platform events raised directly.
class LocalPlatformImpl {
public:
    static constexpr const char* LoginFlagKey = "login.islogin";
    static constexpr const char* LoginUidKey = "login.uid";

    // Raises OnSDKInitComplete (10010).
    static void Init();
    // With "login.islogin" 1: raises OnDistributePlatformLogin (10011) with the stored "login.uid"
    // and "". Otherwise opens the dialog "InputAccount" of the UI package "login".
    static void Login();
    // Raises UserLogout (10012).
    static void Logout();
    static std::string GetDeviceId() { return ""; }
    static void OpenUri(const std::string& uri);
    static void Pay() {}
    static void ShowAgreementWithLicence();
    static void ShowAgreementWithPrivacy();
};

}  // namespace NetWork::SDK
