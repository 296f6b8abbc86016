#include "sdk/vost_requests.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <exception>
#include <utility>

#include "engine/debug_log.hpp"
#include "framework/event/event_center.hpp"
#include "framework/net/net_work_util.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "launcher/download_language.hpp"
#include "sdk/sdk_api_manager.hpp"
#include "sdk/sdk_callback_data.hpp"

namespace NetWork::SDK {
namespace {

using Framework::Networking::NetWorkUtil;

std::atomic<int> liveRequests{0};

template <class Body>
std::string Json(const Body& body) {
    return Framework::Data::ToJsonText(body);
}

// The answer's data, or none (with an error line naming the call) when the body cannot be read.
template <class T>
std::optional<T> ReadData(const std::string& api, const std::string& answer) {
    try {
        return Framework::Data::FromJsonText<RequestData<T>>(answer).data;
    } catch (const std::exception&) {
        Engine::Debug::LogError("SDK answer of " + api + " cannot be read");
        return std::nullopt;
    }
}

// Whether the common handler showed a message for a failed answer: a JSON object with "msg" (any
// "msg" after "registerByPhone", whose text it replaces).
bool ShowedMessage(const std::string& api, const std::string& answer) {
    const auto json = nlohmann::json::parse(answer, nullptr, false);
    if (!json.is_object() || !json.contains("msg")) return false;
    return api == "registerByPhone" || json["msg"].is_string();
}

}  // namespace

VostRequest::VostRequest(std::string url, std::string api, std::string body, std::optional<std::string> authorization)
    : _url(std::move(url)), _api(std::move(api)), _body(std::move(body)), _authorization(std::move(authorization)) {
    ++liveRequests;
}

VostRequest::~VostRequest() { --liveRequests; }

int VostRequest::liveCount() { return liveRequests.load(); }

void VostRequest::Send(std::shared_ptr<VostRequest> request) {
    // The body carries digests and encrypted data, but also identifiers a log should not keep:
    // only its length is written.
    Engine::Debug::Log("SDK request " + request->_api + " body " + std::to_string(request->_body.size()) + " bytes");
    NetWorkUtil::HeaderTable headers;
    if (!request->_body.empty()) headers.emplace_back("Content-Type", "application/json");
    if (request->_authorization) headers.emplace_back("Authorization", *request->_authorization);
    auto* util = NetWorkUtil::Instance();
    auto answered = std::make_shared<bool>(false);
    // Both callbacks hold the request; the routine drops them once the handler has run, so the
    // request goes after its answer whatever the answer was.
    NetWorkUtil::ActionResult handler([request, answered, util = Engine::Handle<NetWorkUtil>(util)](
                                          const NetWorkUtil::Request& answer, const NetWorkUtil::SuccessAction& a,
                                          const std::optional<std::string>& extra) {
        // The common handler's "already registered" text belongs to this request's answer, not to
        // whichever API was posted last.
        {
            // Put back even when a callback of the answer throws.
            struct RestoreApi {
                std::string last;
                ~RestoreApi() { NetWorkUtil::requestApi = std::move(last); }
            } restore{std::exchange(NetWorkUtil::requestApi, request->_api)};
            if (auto* living = util.Get(); living && living->commonUWRBack) {
                living->commonUWRBack(answer, a, extra);
            } else {
                NetWorkUtil::CommonUWRBack(answer, a, extra);
            }
        }
        if (!*answered && !ShowedMessage(request->_api, answer->text()))
            Framework::Event::EventCenter::Dispatch(
                NetWorkUtil::kPopupFloat, Framework::Event::ObjectArray{std::any(std::string(DownloadLanguage::NetworkError))});
    });
    NetWorkUtil::SuccessAction success([request, answered](const NetWorkUtil::Request& answer) {
        *answered = true;
        request->OnAnswer(answer->text());
    });
    util->Post(request->_url, request->_api, request->_body, handler, success, std::move(headers));
}

VostRegisterRequest::VostRegisterRequest(std::string api, const std::string& account, const std::string& password)
    : VostRequest(SdkApiManager::GetUrl(), std::move(api), Json(RegisterExReq(account, password)), std::nullopt) {}

void VostRegisterRequest::OnAnswer(const std::string& answer) {
    if (auto data = ReadData<AccountTokenData>(api(), answer)) SdkCallbackData::Instance().SetTokenData(std::move(*data));
}

VostLoginRequest::VostLoginRequest(std::string api, const std::string& account, const std::string& password)
    : VostRequest(SdkApiManager::GetUrl(), std::move(api), Json(LoginReq(account, password)), std::nullopt) {}

void VostLoginRequest::OnAnswer(const std::string& answer) {
    if (auto data = ReadData<AccountTokenData>(api(), answer)) SdkCallbackData::Instance().SetTokenData(std::move(*data));
}

VostMailCodeRequest::VostMailCodeRequest(const std::string& account)
    : VostRequest(SdkApiManager::GetUrl(), "mailCode", Json(EmailReq(account)), std::nullopt) {}

void VostMailCodeRequest::OnAnswer(const std::string& answer) {
    if (auto data = ReadData<EmailCodeData>(api(), answer)) SdkCallbackData::Instance().SetEmailCode(std::move(*data));
}

VostPhoneCodeRequest::VostPhoneCodeRequest(const std::string& account)
    : VostRequest(SdkApiManager::GetUrl(), "phoneCode", Json(PhoneReq(account)), std::nullopt) {}

void VostPhoneCodeRequest::OnAnswer(const std::string& answer) {
    if (auto data = ReadData<PhoneCodeData>(api(), answer)) SdkCallbackData::Instance().SetPhoneCode(std::move(*data));
}

VostRefreshTokenRequest::VostRefreshTokenRequest(const std::string& token, std::int64_t uid)
    : VostRequest(SdkApiManager::GetUrl(), "refreshToken", Json(TokenReq(uid)), token) {}

void VostRefreshTokenRequest::OnAnswer(const std::string& answer) {
    if (auto data = ReadData<AccountTokenData>(api(), answer)) SdkCallbackData::Instance().SetTokenData(std::move(*data));
}

VostGetTokenRequest::VostGetTokenRequest(const std::string& token)
    : VostRequest(SdkApiManager::GetUrl(), "token", "", token) {}

void VostGetTokenRequest::OnAnswer(const std::string& answer) {
    if (auto data = ReadData<AccessKeyData>(api(), answer)) SdkCallbackData::Instance().SetAccessKey(std::move(data->accessKey));
}

VostUserDetailRequest::VostUserDetailRequest(const std::string& token)
    : VostRequest(SdkApiManager::GetUrl(), "detail", "", token) {}

void VostUserDetailRequest::OnAnswer(const std::string& answer) {
    if (auto data = ReadData<UserData>(api(), answer)) SdkCallbackData::Instance().SetUserInfo(std::move(data->userInfo));
}

VostRealNameCheckRequest::VostRealNameCheckRequest(const std::string& name, const std::string& identifier,
                                                   const std::string& accessToken)
    : VostRequest(SdkApiManager::GetUrl(), "realNameCheck", Json(RealNameCheckReq(name, identifier)), accessToken) {}

void VostRealNameCheckRequest::OnAnswer(const std::string&) { SdkCallbackData::Instance().RealIDStageChange(); }

VostBindUserInfo::VostBindUserInfo(BindBuidType op, const std::string& openid, const std::string& accessToken)
    : VostRequest(SdkApiManager::GetUrl(), "bindBuid", Json(BindBuidReq(op, openid)), accessToken) {}

void VostBindUserInfo::OnAnswer(const std::string&) { SdkCallbackData::Instance().BindBuidChange(); }

VostDeleateUser::VostDeleateUser(const std::string& account, const std::string& password, const std::string& accessToken)
    : VostRequest(SdkApiManager::GetUrl(), "deleteUser", Json(LoginReq(account, password)), accessToken) {}

VostRequestPayment::VostRequestPayment(std::string api, PayType payType, PaymentReq body, const std::string& jwt)
    : VostRequest(SdkApiManager::GetPaymentUrl(), std::move(api), Json(body), jwt),
      _payType(payType),
      _tradeNo(body.out_trade_no),
      _paid(body.pay_money) {}

void VostRequestPayment::OnAnswer(const std::string& answer) {
    Framework::Event::EventCenter::Dispatch(
        DownloadEventDefinition::ListenerPelcarPayCallback,
        Framework::Event::ObjectArray{std::any(answer), std::any(std::to_string(static_cast<std::int32_t>(_payType))),
                                      std::any(_tradeNo), std::any(std::to_string(_paid))});
}

}  // namespace NetWork::SDK
