#pragma once

#include <optional>
#include <string>

#include "engine/delegate.hpp"
#include "sdk/account_data.hpp"

namespace NetWork::SDK {

// The last answer of each kind from the account service, with the game code's change callbacks.
// Setting a value calls its callback when one is set; nothing clears the values. Main thread only.
class SdkCallbackData {
public:
    using Action = Engine::Delegate<void()>;

    static SdkCallbackData& Instance();

    Action tokenChange, userChange, accessKeyChange, codeChange, RealStageChange, bindBuidChange;

    const std::optional<AccountTokenData>& tokenData() const { return _tokenData; }
    void SetTokenData(AccountTokenData value);
    const std::optional<UserInfo>& userInfo() const { return _userInfo; }
    void SetUserInfo(UserInfo value);
    const std::optional<std::string>& accessKey() const { return _accessKey; }
    void SetAccessKey(std::string value);
    const std::optional<EmailCodeData>& EmailCode() const { return _emailCode; }
    void SetEmailCode(EmailCodeData value);
    const std::optional<PhoneCodeData>& PhoneCode() const { return _phoneCode; }
    void SetPhoneCode(PhoneCodeData value);

    void RealIDStageChange();
    void BindBuidChange();

    // Back to a fresh process (values and callbacks).
    static void Reset();

private:
    std::optional<AccountTokenData> _tokenData;
    std::optional<UserInfo> _userInfo;
    std::optional<std::string> _accessKey;
    std::optional<EmailCodeData> _emailCode;
    std::optional<PhoneCodeData> _phoneCode;
};

}  // namespace NetWork::SDK
