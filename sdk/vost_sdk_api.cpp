#include "sdk/vost_sdk_api.hpp"

#include <memory>

#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"
#include "sdk/common_utility.hpp"
#include "sdk/local_platform_impl.hpp"
#include "sdk/sdk_callback_data.hpp"
#include "sdk/vost_requests.hpp"

namespace NetWork::SDK {

void VostSdkApi::Init() { LocalPlatformImpl::Init(); }

void VostSdkApi::Register(const std::string& account, const std::string& password) {
    VostRequest::Send(std::make_shared<VostRegisterRequest>("registerEx", account, password));
}
void VostSdkApi::RegisterByMailCode(const std::string& account, const std::string& password) {
    VostRequest::Send(std::make_shared<VostRegisterRequest>("registerByMail", account, password));
}
void VostSdkApi::RegisterByPhoneCode(const std::string& account, const std::string& password) {
    VostRequest::Send(std::make_shared<VostRegisterRequest>("registerByPhone", account, password));
}
void VostSdkApi::Login(const std::string& account, const std::string& password) {
    VostRequest::Send(std::make_shared<VostLoginRequest>("login", account, password));
}
void VostSdkApi::LoginByMailCode(const std::string& account, const std::string& password) {
    VostRequest::Send(std::make_shared<VostLoginRequest>("loginByMail", account, password));
}
void VostSdkApi::LoginByPhoneCode(const std::string& account, const std::string& password) {
    VostRequest::Send(std::make_shared<VostLoginRequest>("loginByPhone", account, password));
}
void VostSdkApi::MailCode(const std::string& account) {
    VostRequest::Send(std::make_shared<VostMailCodeRequest>(account));
}
void VostSdkApi::PhoneCode(const std::string& account) {
    VostRequest::Send(std::make_shared<VostPhoneCodeRequest>(account));
}
void VostSdkApi::RefreshToken(const std::string& token) {
    const auto& user = SdkCallbackData::Instance().userInfo();
    VostRequest::Send(std::make_shared<VostRefreshTokenRequest>(token, user ? user->id : 0));
}
void VostSdkApi::GetToken(const std::string& token) { VostRequest::Send(std::make_shared<VostGetTokenRequest>(token)); }
void VostSdkApi::UserDetail(const std::string& token) {
    VostRequest::Send(std::make_shared<VostUserDetailRequest>(token));
}

void VostSdkApi::CheckRealIdentifier(const std::string& name, const std::string& identifier,
                                     const std::string& accessToken) {
    if (!CommonUtility::CheckIdentifire(identifier)) {
        Engine::Debug::Log("identifier error");
        return;
    }
    if (!CommonUtility::CheckName(name)) {
        Engine::Debug::Log("name error");
        return;
    }
    VostRequest::Send(std::make_shared<VostRealNameCheckRequest>(name, identifier, accessToken));
}

void VostSdkApi::BindAccount(BindBuidType op, const std::string& openid, const std::string& accessToken) {
    VostRequest::Send(std::make_shared<VostBindUserInfo>(op, openid, accessToken));
}

void VostSdkApi::DeleateUser(const std::string& account, const std::string& password, const std::string& accessToken) {
    VostRequest::Send(std::make_shared<VostDeleateUser>(account, password, accessToken));
}

void VostSdkApi::androidPay(PayType payType, const std::string& subject, const std::string& gameid,
                            const std::string& productId, const std::string& trade_no, const std::string& extension_info,
                            const std::string& order_sign, std::int32_t game_money, std::int32_t money,
                            std::int32_t paymoney, const std::string& jwt, const std::string& notifyUrl) {
    std::string api;
    if (payType == PayType::WechatPay) {
        api = "wxPay";
    } else if (payType == PayType::AliPay) {
        api = "alipay";
    } else {
        // The service has no payment without a provider: posting to the bare address helps no one.
        Engine::Debug::LogError("androidPay: unknown payment type " + std::to_string(static_cast<std::int32_t>(payType)) +
                                ", nothing sent");
        return;
    }
    PaymentReq body;
    body.subject = subject;
    body.product_id = productId;
    body.game_id = gameid;
    body.out_trade_no = trade_no;
    body.extension_info = extension_info;
    body.order_sign = order_sign;
    body.game_money = game_money;
    body.pay_money = paymoney;
    body.money = money;
    body.notify_url = notifyUrl;
    VostRequest::Send(std::make_shared<VostRequestPayment>(api, payType, std::move(body), jwt));
}

void VostSdkApi::Logout() { LocalPlatformImpl::Logout(); }

void VostSdkApi::QuitGame() { Engine::Application::Quit(0); }

}  // namespace NetWork::SDK
