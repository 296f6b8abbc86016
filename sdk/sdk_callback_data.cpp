/*
 * Keeps the latest account-service answers in one process-wide object and tells the game code
 * about changes. Setters store first and notify second, so a callback that reads the object
 * already sees the new value. Email and phone codes share one callback, which is not told which of
 * them changed.
 */
#include "sdk/sdk_callback_data.hpp"

#include "engine/reset_registry.hpp"

namespace NetWork::SDK {
namespace {

void Notify(const SdkCallbackData::Action& callback) {
    if (callback && !callback.IsDead()) callback();
}

}  // namespace

SdkCallbackData& SdkCallbackData::Instance() {
    static SdkCallbackData instance;
    return instance;
}

void SdkCallbackData::SetTokenData(AccountTokenData value) {
    _tokenData = std::move(value);
    Notify(tokenChange);
}

void SdkCallbackData::SetUserInfo(UserInfo value) {
    _userInfo = std::move(value);
    Notify(userChange);
}

void SdkCallbackData::SetAccessKey(std::string value) {
    _accessKey = std::move(value);
    Notify(accessKeyChange);
}

void SdkCallbackData::SetEmailCode(EmailCodeData value) {
    _emailCode = std::move(value);
    Notify(codeChange);
}

void SdkCallbackData::SetPhoneCode(PhoneCodeData value) {
    _phoneCode = std::move(value);
    Notify(codeChange);
}

void SdkCallbackData::RealIDStageChange() { Notify(RealStageChange); }

void SdkCallbackData::BindBuidChange() { Notify(bindBuidChange); }

// Assigns into the existing object, so references obtained from Instance() remain valid.
void SdkCallbackData::Reset() { Instance() = SdkCallbackData(); }

namespace {
const Engine::ResetRegistration kReset{"SdkCallbackData", [] { SdkCallbackData::Reset(); }};
}  // namespace

}  // namespace NetWork::SDK
