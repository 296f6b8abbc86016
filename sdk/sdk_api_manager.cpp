/*
 * Guards and forwards account-service calls to the single implementation held in _api. Init has to
 * come first; after that each operation asks Ready for the implementation and passes its arguments
 * on. Ready answers null while the slot is empty, and the operation then ends after the error line
 * without throwing. Reset empties the slot, which makes a new Init possible.
 */
#include "sdk/sdk_api_manager.hpp"

#include "engine/debug_log.hpp"
#include "engine/reset_registry.hpp"
#include "launcher/game.hpp"
#include "sdk/sdk_callback_data.hpp"

namespace NetWork::SDK {

SdkApiManager& SdkApiManager::Instance() {
    // Built on the first call and kept until the process ends; Reset empties its slot but does not
    // replace the object.
    static SdkApiManager instance;
    return instance;
}

void SdkApiManager::Init(std::unique_ptr<ISdkApi> api) {
    // The rejected implementation is still owned by the parameter, so it is destroyed without its
    // Init having run.
    if (_api) {
        Engine::Debug::LogError("sdk不能多次初始化");
        return;
    }
    // Stored before its Init runs, so an implementation that calls back into this manager from
    // there already finds itself in place.
    _api = std::move(api);
    // A null argument leaves the slot empty: Ready keeps refusing, and a later Init is still
    // accepted.
    if (_api) _api->Init();
    Engine::Debug::Log("sdk初始化完成");
}

// The parts are joined without a separator, so the slash before "usercenter" has to come from
// sdkRequestUrl. The trailing slash lets the API name follow directly.
std::string SdkApiManager::GetUrl() { return Game::sdkRequestUrl() + "usercenter/v1/user/"; }

std::string SdkApiManager::GetPaymentUrl() { return Game::sdkRequestUrl() + "payment/v1/thirdPayment/"; }

ISdkApi* SdkApiManager::Ready() const {
    if (!_api) Engine::Debug::LogError("sdk未能初始化");
    // A borrowed pointer: ownership stays with _api, and the pointer is valid only until Reset.
    return _api.get();
}

void SdkApiManager::Register(const std::string& account, const std::string& password) {
    if (auto* api = Ready()) api->Register(account, password);
}
// The names differ across the interface: this one forwards to MailCode, and GetPhoneCode to
// PhoneCode.
void SdkApiManager::GetEmailCode(const std::string& account) {
    if (auto* api = Ready()) api->MailCode(account);
}
void SdkApiManager::RegisterByMail(const std::string& account, const std::string& password) {
    if (auto* api = Ready()) api->RegisterByMailCode(account, password);
}
void SdkApiManager::LoginByMail(const std::string& account, const std::string& password) {
    if (auto* api = Ready()) api->LoginByMailCode(account, password);
}
void SdkApiManager::GetPhoneCode(const std::string& account) {
    if (auto* api = Ready()) api->PhoneCode(account);
}
void SdkApiManager::RegisterByPhone(const std::string& account, const std::string& password) {
    if (auto* api = Ready()) api->RegisterByPhoneCode(account, password);
}
void SdkApiManager::LoginByPhone(const std::string& account, const std::string& password) {
    if (auto* api = Ready()) api->LoginByPhoneCode(account, password);
}
void SdkApiManager::Login(const std::string& account, const std::string& password) {
    if (auto* api = Ready()) api->Login(account, password);
}
void SdkApiManager::RefreshToken(const std::string& token) {
    // The implementation is tested before the user info, so a call made too early writes one error
    // line, not two.
    auto* api = Ready();
    if (!api) return;
    // The token passed in does not replace this condition: even a non-empty one is not sent while
    // userInfo() is empty.
    if (!SdkCallbackData::Instance().userInfo()) {
        Engine::Debug::LogError("刷新token需要先获取用户信息");
        return;
    }
    api->RefreshToken(token);
}
void SdkApiManager::GetToken(const std::string& token) {
    if (auto* api = Ready()) api->GetToken(token);
}
void SdkApiManager::UserDetail(const std::string& token) {
    if (auto* api = Ready()) api->UserDetail(token);
}
void SdkApiManager::CheckRealIdentifier(const std::string& name, const std::string& identifier,
                                        const std::string& accessToken) {
    if (auto* api = Ready()) api->CheckRealIdentifier(name, identifier, accessToken);
}
// Forwards to BindAccount; op selects the kind of binding and is passed on unchecked.
void SdkApiManager::BindBuid(BindBuidType op, const std::string& openid, const std::string& accessToken) {
    if (auto* api = Ready()) api->BindAccount(op, openid, accessToken);
}
void SdkApiManager::DeleateUser(const std::string& account, const std::string& password, const std::string& accessToken) {
    if (auto* api = Ready()) api->DeleateUser(account, password, accessToken);
}
// Twelve arguments go through in the interface's order; a change to either list has to be made in
// both.
void SdkApiManager::androidPay(PayType payType, const std::string& subject, const std::string& gameid,
                               const std::string& productId, const std::string& trade_no,
                               const std::string& extension_info, const std::string& order_sign,
                               std::int32_t game_money, std::int32_t money, std::int32_t paymoney,
                               const std::string& jwt, const std::string& notifyUrl) {
    if (auto* api = Ready())
        api->androidPay(payType, subject, gameid, productId, trade_no, extension_info, order_sign, game_money, money,
                        paymoney, jwt, notifyUrl);
}
void SdkApiManager::iOSPay(const std::string& jsonData) {
    if (auto* api = Ready()) api->iOSPay(jsonData);
}
void SdkApiManager::RetryiOSPay(const std::string& jsonData, const std::string& transactionid,
                                const std::string& accessToken) {
    if (auto* api = Ready()) api->RetryiOSPay(jsonData, transactionid, accessToken);
}
void SdkApiManager::Logout() {
    if (auto* api = Ready()) api->Logout();
}
void SdkApiManager::QuitGame() {
    if (auto* api = Ready()) api->QuitGame();
}

// Destroys the implementation, so pointers obtained earlier from api() must not be used
// afterwards.
void SdkApiManager::Reset() { Instance()._api.reset(); }

namespace {
// Registered during static initialisation; the manager itself is first created when something
// calls Instance.
const Engine::ResetRegistration kReset{"SdkApiManager", [] { SdkApiManager::Reset(); }};
}  // namespace

}  // namespace NetWork::SDK
