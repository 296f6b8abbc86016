#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/i_sdk_api.hpp"

namespace NetWork::SDK {

// Holds the one account-service implementation for the process and forwards to it. Operations
// before Init, and a token refresh before any user detail arrived, send nothing and write an error
// line.
class SdkApiManager {
public:
    static SdkApiManager& Instance();

    // A second Init keeps the first implementation.
    void Init(std::unique_ptr<ISdkApi> api);
    ISdkApi* api() const { return _api.get(); }

    // The user-centre and payment addresses, each followed directly by the API name.
    static std::string GetUrl();
    static std::string GetPaymentUrl();

    void Register(const std::string& account, const std::string& password);
    void GetEmailCode(const std::string& account);
    void RegisterByMail(const std::string& account, const std::string& password);
    void LoginByMail(const std::string& account, const std::string& password);
    void GetPhoneCode(const std::string& account);
    void RegisterByPhone(const std::string& account, const std::string& password);
    void LoginByPhone(const std::string& account, const std::string& password);
    void Login(const std::string& account, const std::string& password);
    void RefreshToken(const std::string& token);
    void GetToken(const std::string& token);
    void UserDetail(const std::string& token);
    void CheckRealIdentifier(const std::string& name, const std::string& identifier, const std::string& accessToken);
    void BindBuid(BindBuidType op, const std::string& openid, const std::string& accessToken);
    void DeleateUser(const std::string& account, const std::string& password, const std::string& accessToken);
    void androidPay(PayType payType, const std::string& subject, const std::string& gameid, const std::string& productId,
                    const std::string& trade_no, const std::string& extension_info, const std::string& order_sign,
                    std::int32_t game_money, std::int32_t money, std::int32_t paymoney, const std::string& jwt,
                    const std::string& notifyUrl);
    void iOSPay(const std::string& jsonData);
    void RetryiOSPay(const std::string& jsonData, const std::string& transactionid, const std::string& accessToken);
    void Logout();
    void QuitGame();

    static void Reset();

private:
    // The implementation, or none after the "not initialised" error line.
    ISdkApi* Ready() const;

    std::unique_ptr<ISdkApi> _api;
};

}  // namespace NetWork::SDK
