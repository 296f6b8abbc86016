#pragma once

#include "sdk/i_sdk_api.hpp"

namespace NetWork::SDK {

// The maker's account service over HTTP: one request object per call (sdk/vost_requests.hpp).
class VostSdkApi final : public ISdkApi {
public:
    void Init() override;
    void Register(const std::string& account, const std::string& password) override;
    void RegisterByMailCode(const std::string& account, const std::string& password) override;
    void RegisterByPhoneCode(const std::string& account, const std::string& password) override;
    void Login(const std::string& account, const std::string& password) override;
    void LoginByMailCode(const std::string& account, const std::string& password) override;
    void LoginByPhoneCode(const std::string& account, const std::string& password) override;
    void MailCode(const std::string& account) override;
    void PhoneCode(const std::string& account) override;
    void RefreshToken(const std::string& token) override;
    void GetToken(const std::string& token) override;
    void UserDetail(const std::string& token) override;
    void CheckRealIdentifier(const std::string& name, const std::string& identifier,
                             const std::string& accessToken) override;
    void BindAccount(BindBuidType op, const std::string& openid, const std::string& accessToken) override;
    void DeleateUser(const std::string& account, const std::string& password, const std::string& accessToken) override;
    // An unknown payment type sends nothing and writes an error line.
    void androidPay(PayType payType, const std::string& subject, const std::string& gameid, const std::string& productId,
                    const std::string& trade_no, const std::string& extension_info, const std::string& order_sign,
                    std::int32_t game_money, std::int32_t money, std::int32_t paymoney, const std::string& jwt,
                    const std::string& notifyUrl) override;
    void iOSPay(const std::string&) override {}
    void RetryiOSPay(const std::string&, const std::string&, const std::string&) override {}
    void Logout() override;
    void QuitGame() override;
};

}  // namespace NetWork::SDK
