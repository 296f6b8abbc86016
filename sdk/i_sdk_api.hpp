/*
 * Declares the operations an account-service back end has to provide. Callers reach them through
 * SdkApiManager, which owns the implementation and forwards its arguments unchanged. No operation
 * returns a value, so a result has to travel another way. Strings arrive by reference, so an
 * implementation that finishes its work after the call returns must copy them first.
 */
#pragma once

#include <cstdint>
#include <string>

#include "sdk/account_data.hpp"

namespace NetWork::SDK {

// The account service as the client sees it: one operation per call of the service. The
// implementation is pluggable (SdkApiManager holds one).
class ISdkApi {
public:
    // Virtual because SdkApiManager destroys the implementation through a pointer to this
    // interface.
    virtual ~ISdkApi() = default;

    // Called by SdkApiManager::Init after the implementation has been stored there.
    virtual void Init() = 0;
    virtual void Register(const std::string& account, const std::string& password) = 0;
    virtual void RegisterByMailCode(const std::string& account, const std::string& password) = 0;
    virtual void RegisterByPhoneCode(const std::string& account, const std::string& password) = 0;
    virtual void Login(const std::string& account, const std::string& password) = 0;
    virtual void LoginByMailCode(const std::string& account, const std::string& password) = 0;
    virtual void LoginByPhoneCode(const std::string& account, const std::string& password) = 0;
    // Reached through SdkApiManager::GetEmailCode; PhoneCode is reached through GetPhoneCode.
    virtual void MailCode(const std::string& account) = 0;
    virtual void PhoneCode(const std::string& account) = 0;
    // SdkApiManager passes this on only once SdkCallbackData holds user info.
    virtual void RefreshToken(const std::string& token) = 0;
    virtual void GetToken(const std::string& token) = 0;
    virtual void UserDetail(const std::string& token) = 0;
    virtual void CheckRealIdentifier(const std::string& name, const std::string& identifier,
                                     const std::string& accessToken) = 0;
    // Reached through SdkApiManager::BindBuid.
    virtual void BindAccount(BindBuidType op, const std::string& openid, const std::string& accessToken) = 0;
    virtual void DeleateUser(const std::string& account, const std::string& password, const std::string& accessToken) = 0;
    // The three neighbouring amounts share one type, so swapped arguments still compile; keep the
    // order game_money, money, paymoney.
    virtual void androidPay(PayType payType, const std::string& subject, const std::string& gameid,
                            const std::string& productId, const std::string& trade_no, const std::string& extension_info,
                            const std::string& order_sign, std::int32_t game_money, std::int32_t money,
                            std::int32_t paymoney, const std::string& jwt, const std::string& notifyUrl) = 0;
    virtual void iOSPay(const std::string& jsonData) = 0;
    virtual void RetryiOSPay(const std::string& jsonData, const std::string& transactionid,
                             const std::string& accessToken) = 0;
    virtual void Logout() = 0;
    virtual void QuitGame() = 0;
};

}  // namespace NetWork::SDK
