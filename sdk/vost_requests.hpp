#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sdk/account_data.hpp"

namespace NetWork::SDK {

// One call of the account service: its address, API name, body and token, posted through the
// web-request helper with the common result handler. The answer callback reads a successful answer
// into SdkCallbackData; the request is released once its answer arrived, error or not.
class VostRequest : public std::enable_shared_from_this<VostRequest> {
public:
    virtual ~VostRequest();
    VostRequest(const VostRequest&) = delete;
    VostRequest& operator=(const VostRequest&) = delete;

    // Posts the request; it lives until its answer has been handled.
    static void Send(std::shared_ptr<VostRequest> request);
    // Requests built and not yet released, across the process.
    static int liveCount();

    const std::string& api() const { return _api; }
    const std::string& body() const { return _body; }

protected:
    // `authorization`: the token sent as the "Authorization" header, when the call takes one.
    VostRequest(std::string url, std::string api, std::string body, std::optional<std::string> authorization);
    virtual void OnAnswer(const std::string& answer) = 0;

private:
    std::string _url, _api, _body;
    std::optional<std::string> _authorization;
};

// "registerEx", "registerByMail", "registerByPhone": the answer's token is stored.
class VostRegisterRequest final : public VostRequest {
public:
    VostRegisterRequest(std::string api, const std::string& account, const std::string& password);

private:
    void OnAnswer(const std::string& answer) override;
};

// "login", "loginByMail", "loginByPhone": the answer's token is stored.
class VostLoginRequest final : public VostRequest {
public:
    VostLoginRequest(std::string api, const std::string& account, const std::string& password);

private:
    void OnAnswer(const std::string& answer) override;
};

class VostMailCodeRequest final : public VostRequest {
public:
    explicit VostMailCodeRequest(const std::string& account);

private:
    void OnAnswer(const std::string& answer) override;
};

class VostPhoneCodeRequest final : public VostRequest {
public:
    explicit VostPhoneCodeRequest(const std::string& account);

private:
    void OnAnswer(const std::string& answer) override;
};

// Signed for the user `uid` with the HMAC key.
class VostRefreshTokenRequest final : public VostRequest {
public:
    VostRefreshTokenRequest(const std::string& token, std::int64_t uid);

private:
    void OnAnswer(const std::string& answer) override;
};

// No body: only the token.
class VostGetTokenRequest final : public VostRequest {
public:
    explicit VostGetTokenRequest(const std::string& token);

private:
    void OnAnswer(const std::string& answer) override;
};

// No body: only the token.
class VostUserDetailRequest final : public VostRequest {
public:
    explicit VostUserDetailRequest(const std::string& token);

private:
    void OnAnswer(const std::string& answer) override;
};

class VostRealNameCheckRequest final : public VostRequest {
public:
    VostRealNameCheckRequest(const std::string& name, const std::string& identifier, const std::string& accessToken);

private:
    void OnAnswer(const std::string& answer) override;
};

class VostBindUserInfo final : public VostRequest {
public:
    VostBindUserInfo(BindBuidType op, const std::string& openid, const std::string& accessToken);

private:
    void OnAnswer(const std::string& answer) override;
};

class VostDeleateUser final : public VostRequest {
public:
    VostDeleateUser(const std::string& account, const std::string& password, const std::string& accessToken);

private:
    void OnAnswer(const std::string&) override {}
};

// On the payment address; raises ListenerPelcarPayCallback (10015) with the answer.
class VostRequestPayment final : public VostRequest {
public:
    VostRequestPayment(std::string api, PayType payType, PaymentReq body, const std::string& jwt);

private:
    void OnAnswer(const std::string& answer) override;
    PayType _payType;
    std::string _tradeNo;
    std::int32_t _paid;
};

}  // namespace NetWork::SDK
