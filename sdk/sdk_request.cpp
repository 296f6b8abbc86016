/*
 * Forwards account, login and payment calls to SdkApiManager, after storing the credentials that
 * some of them carry. Init has to run first, since it gives the manager the API object. Most
 * methods take their token from the caller, while DeleateUser and RetryiOSPay read it from
 * SdkCallbackData and do nothing until one has been stored there. The build data comes in through
 * two static fields that a reset clears.
 */
#include "sdk/sdk_request.hpp"

#include <memory>

#include "engine/reset_registry.hpp"
#include "framework/net/net_work_util.hpp"
#include "sdk/common_utility.hpp"
#include "sdk/qx_sdk_manage.hpp"
#include "sdk/sdk_api_manager.hpp"
#include "sdk/sdk_callback_data.hpp"
#include "sdk/vost_sdk_api.hpp"

namespace NetWork::SDK {
namespace {
SdkApiManager& Manager() { return SdkApiManager::Instance(); }
}  // namespace

void SDKRequest::Init() {
    auto* util = Framework::Networking::NetWorkUtil::Instance();
    // An empty game_id is taken as "not configured". Both the general and the Android
    // configuration then receive the same build data; a configuration that already has a game_id
    // is left alone.
    if (buildConfig && util->sdkConfig.game_id.empty()) util->sdkConfig = util->androidConfig = *buildConfig;
    // Ownership of the API object passes to the manager.
    Manager().Init(std::make_unique<VostSdkApi>());
    QXSDkManage::Instance().StartUp();
}

// Account and password are stored before the request goes out, so they are kept whatever the
// service answers. DeleateUser later reads the account back from CommonUtility.
void SDKRequest::Register(const std::string& account, const std::string& password) {
    CommonUtility::SetAccount(account);
    CommonUtility::SetPassWord(password);
    Manager().Register(account, password);
}

void SDKRequest::Login(const std::string& account, const std::string& password) {
    CommonUtility::SetAccount(account);
    CommonUtility::SetPassWord(password);
    Manager().Login(account, password);
}

// The calls that work with a code store only the account; a password stored by an earlier Register
// or Login is not touched.
void SDKRequest::GetEmailCode(const std::string& account) {
    CommonUtility::SetAccount(account);
    Manager().GetEmailCode(account);
}

void SDKRequest::EmailLogin(const std::string& account, const std::string& code) {
    CommonUtility::SetAccount(account);
    Manager().LoginByMail(account, code);
}

void SDKRequest::EmailRegister(const std::string& account, const std::string& code) {
    CommonUtility::SetAccount(account);
    Manager().RegisterByMail(account, code);
}

void SDKRequest::GetPhoneCode(const std::string& account) {
    CommonUtility::SetAccount(account);
    Manager().GetPhoneCode(account);
}

void SDKRequest::PhoneLogin(const std::string& account, const std::string& code) {
    CommonUtility::SetAccount(account);
    Manager().LoginByPhone(account, code);
}

void SDKRequest::PhoneRegister(const std::string& account, const std::string& code) {
    CommonUtility::SetAccount(account);
    Manager().RegisterByPhone(account, code);
}

void SDKRequest::Logout() { Manager().Logout(); }
void SDKRequest::RefreshTonek(const std::string& token) { Manager().RefreshToken(token); }
void SDKRequest::GetToken(const std::string& token) { Manager().GetToken(token); }
void SDKRequest::UserDetail(const std::string& token) { Manager().UserDetail(token); }

void SDKRequest::CheckRealIdentifier(const std::string& name, const std::string& identifier,
                                     const std::string& accessToken) {
    Manager().CheckRealIdentifier(name, identifier, accessToken);
}

void SDKRequest::BindBuid(BindBuidType bindType, const std::string& openid, const std::string& accessToken) {
    Manager().BindBuid(bindType, openid, accessToken);
}

void SDKRequest::QuitGame() { Manager().QuitGame(); }
void SDKRequest::iOSPay(const std::string& jsonData) { Manager().iOSPay(jsonData); }

// Several neighbouring parameters share a type, among them the three amounts game_money, money and
// paymoney, so swapped arguments would still compile. Keep the order here, in the header and in
// the manager's call the same.
void SDKRequest::androidPay(PayType payType, const std::string& subject, const std::string& gameid,
                            const std::string& productId, const std::string& trade_no, const std::string& extension_info,
                            const std::string& order_sign, std::int32_t game_money, std::int32_t money,
                            std::int32_t paymoney, const std::string& jwt, const std::string& notifyUrl) {
    Manager().androidPay(payType, subject, gameid, productId, trade_no, extension_info, order_sign, game_money, money,
                         paymoney, jwt, notifyUrl);
}

void SDKRequest::DeleateUser() {
    const auto& token = SdkCallbackData::Instance().tokenData();
    // Without a token the call ends silently: no request is made and the caller gets no sign of
    // it.
    if (!token) return;
    // The account is the one stored by the latest call that set it, which need not be the one the
    // token was issued for.
    Manager().DeleateUser(CommonUtility::GetAccount(), deletePlaceholderPassword, token->accessToken);
}

void SDKRequest::RetryiOSPay(const std::string& jsonData, const std::string& transactionid) {
    const auto& token = SdkCallbackData::Instance().tokenData();
    // Returns without a request or a notice, so the caller has to keep the receipt data if it
    // wants to try again.
    if (!token) return;
    Manager().RetryiOSPay(jsonData, transactionid, token->accessToken);
}

namespace {
// After a reset ApplySdkBuild has to fill both fields again before Init, otherwise Init finds no
// build configuration to hand over.
const Engine::ResetRegistration kReset{"SDKRequest", [] {
    SDKRequest::deletePlaceholderPassword.clear();
    SDKRequest::buildConfig.reset();
}};
}  // namespace

}  // namespace NetWork::SDK
