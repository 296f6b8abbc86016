#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/net/sdk_config.hpp"

#include "sdk/account_data.hpp"

namespace NetWork::SDK {

// The static entry to the account service for the distribution platform and the game code.
// Account names go to the settings store and passwords to the credential store before a call is
// forwarded to SdkApiManager.
class SDKRequest {
public:
    // Build data: the password sent with an account deletion in place of the real one (six digits).
    static inline std::string deletePlaceholderPassword;
    // Build data: the account-service configuration, used where the scene set none.
    static inline std::optional<Framework::Networking::SdkConfig> buildConfig;

    // Holds a new VostSdkApi (which raises OnSDKInitComplete), then starts the maker's Java SDK.
    // The web-request helper takes the build's configuration unless its scene gave it one.
    static void Init();
    static void Register(const std::string& account, const std::string& password);
    static void Login(const std::string& account, const std::string& password);
    static void GetEmailCode(const std::string& account);
    static void EmailLogin(const std::string& account, const std::string& code);
    static void EmailRegister(const std::string& account, const std::string& code);
    static void GetPhoneCode(const std::string& account);
    static void PhoneLogin(const std::string& account, const std::string& code);
    static void PhoneRegister(const std::string& account, const std::string& code);
    static void Logout();
    static void RefreshTonek(const std::string& token);
    static void GetToken(const std::string& token);
    static void UserDetail(const std::string& token);
    static void CheckRealIdentifier(const std::string& name, const std::string& identifier, const std::string& accessToken);
    static void BindBuid(BindBuidType bindType, const std::string& openid, const std::string& accessToken);
    static void QuitGame();
    static void iOSPay(const std::string& jsonData);
    static void androidPay(PayType payType, const std::string& subject, const std::string& gameid,
                           const std::string& productId, const std::string& trade_no, const std::string& extension_info,
                           const std::string& order_sign, std::int32_t game_money, std::int32_t money,
                           std::int32_t paymoney, const std::string& jwt, const std::string& notifyUrl);
    // Only with a stored token: the stored account, the placeholder password and the token.
    static void DeleateUser();
    // Only with a stored token.
    static void RetryiOSPay(const std::string& jsonData, const std::string& transactionid);
};

}  // namespace NetWork::SDK
