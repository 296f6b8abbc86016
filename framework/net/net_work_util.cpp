/*
 * Sends HTTP requests as routines on one shared component and passes each finished request to a
 * callback. The GET, POST and JSON calls go through Run, which sets headers and starts Send; Send
 * waits and then calls the result handler, which decides whether the success action runs. HEAD and
 * PUT use SendReleasing, which reports errors and disposes of the request after the callback.
 * CommonUWRBack is the handler for service answers and reads requestApi, a static shared by all
 * components, to choose the message it shows.
 */
#include "framework/net/net_work_util.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/reset_registry.hpp"
#include "framework/event/event_center.hpp"

namespace Framework::Networking {
namespace {

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

// Session cookies and credentials a server sends back stay out of the log.
bool CarriesCredentials(std::string_view header) {
    // Entries must be lower case because only the header's letters are lowered: "Set-Cookie"
    // matches "set-cookie".
    constexpr std::array<std::string_view, 4> names{"set-cookie", "set-cookie2", "authorization",
                                                    "proxy-authorization"};
    return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
        return name.size() == header.size() &&
               std::equal(name.begin(), name.end(), header.begin(), [](char a, char b) {
                   return a == std::tolower(static_cast<unsigned char>(b));
               });
    });
}

// Tells whether the callback ran. An empty one, or one whose receiver has died during the request,
// is skipped.
template <class F>
bool CallIfAlive(const F& callback, auto&&... args) {
    if (!callback || callback.IsDead()) return false;
    callback(args...);
    return true;
}

}  // namespace

Engine::Handle<NetWorkUtil> NetWorkUtil::_instance;

// This only offers CommonUWRBack as a ready handler; a request uses it when the caller passes
// commonUWRBack, as an empty handler stays empty.
NetWorkUtil::NetWorkUtil() : commonUWRBack(&NetWorkUtil::CommonUWRBack) {}

void NetWorkUtil::Awake() {
    // A copy, so androidConfig must be filled before this runs; later changes to it do not reach
    // sdkConfig.
    sdkConfig = androidConfig;
    _instance = this;
}

void NetWorkUtil::OnDestroy() {
    // A component that has since been replaced as the instance must not clear its successor's
    // handle.
    if (_instance.Get() == this) _instance = Engine::Handle<NetWorkUtil>();
}

NetWorkUtil* NetWorkUtil::Instance() {
    if (auto* living = _instance.Get()) return living;
    auto* component = Engine::GameObject::Create("NetWorkUtil")->AddComponent<NetWorkUtil>();
    _instance = component;
    return component;
}

bool NetWorkUtil::DtctInvalidUri(const std::optional<std::string>& uri) {
    // An absent address gives false just like a non-empty one, so callers have to test for absence
    // themselves.
    if (!uri || !uri->empty()) return false;
    Engine::Debug::LogError("NetWorkUtil DtctInvalidUri Invalid url " + *uri);
    return true;
}

bool NetWorkUtil::ReportUWRException(const Request& request, const std::optional<std::string>& extraLogStr) {
    if (!request) return false;
    bool failed = !request->error().empty() || request->isNetworkError() || request->isHttpError();
    if (!failed) return false;
    Engine::Debug::LogError("commonUWRBack error " + request->error());
    Engine::Debug::LogError("commonUWRBack url " + request->url());
    Engine::Debug::LogError(std::string("uwr.isNetworkError ") + TrueFalse(request->isNetworkError()));
    Engine::Debug::LogError(std::string("uwr.isHttpError ") + TrueFalse(request->isHttpError()));
    Engine::Debug::LogError("uwr.responseCode " + std::to_string(request->responseCode()));
    if (extraLogStr) Engine::Debug::LogError(*extraLogStr);
    return true;
}

void NetWorkUtil::LogUwrAllResponseHeader(const Request& request) {
    if (!request) return;
    for (const auto& [name, value] : request->GetResponseHeaders())
        Engine::Debug::LogError("LoadFromNetMgr LogUwrAllResponseHeader key " + name + " dic[key]  " +
                                (CarriesCredentials(name) ? std::string("(hidden)") : value));
}

// A failed request is logged and its body still searched for a message; one without error but with
// a status other than 200, such as 204, ends silently. With status 200, JSON without a "code"
// member or with the integer 200 there runs the success action. Any other code is an error:
// {"code": 401, "msg": "expired"} logs 401 and dispatches "expired" as a floating message.
void NetWorkUtil::CommonUWRBack(const Request& request, const SuccessAction& a, const std::optional<std::string>& extraLogStr) {
    const bool failed = ReportUWRException(request, extraLogStr);
    if (failed) {
        Engine::Debug::LogError("url Code " + std::to_string(request->responseCode()));
        Engine::Debug::LogError("url text " + request->text());
        Engine::Debug::LogError("requestUrl:" + request->url());
    } else if (request->responseCode() != 200) {
        return;
    }
    // With exceptions switched off, text that is not JSON gives a discarded value, so an HTML
    // error page ends here without success action or message.
    nlohmann::json answer = nlohmann::json::parse(request->text(), nullptr, false);
    if (answer.is_discarded()) return;
    if (!failed) {
        if (!answer.is_object() || !answer.contains("code")) {
            CallIfAlive(a, request);
            return;
        }
        // The answer comes from outside: a code that is not an integer is an error code, not a crash.
        const nlohmann::json& code = answer["code"];
        if (code.is_number_integer() && code.get<std::int64_t>() == 200) {
            CallIfAlive(a, request);
            return;
        }
        Engine::Debug::LogError("errorCode:" + (code.is_number_integer() ? std::to_string(code.get<std::int64_t>()) : code.dump()));
        Engine::Debug::LogError("requestUrl:" + request->url());
    }
    if (answer.is_object() && answer.contains("msg")) {
        const nlohmann::json& msg = answer["msg"];
        // For registerByPhone the fixed text replaces msg, whatever its type, but msg must still
        // be present. For other APIs the string test keeps get from throwing.
        if (requestApi != "registerByPhone" && !msg.is_string()) return;  // nothing to show
        std::string message = requestApi == "registerByPhone" ? kAlreadyRegistered : msg.get<std::string>();
        Event::EventCenter::Dispatch(kPopupFloat, Event::ObjectArray{std::any(message)});
    }
}

void NetWorkUtil::ApplyHeaders(Engine::WebRequest& request, const std::optional<HeaderTable>& headers) {
    if (!headers) return;
    for (const auto& [name, value] : *headers) request.SetRequestHeader(name, value.value_or(""));
}

// The parameters are taken by value because the routine outlives the call that started it, and
// references could dangle after the wait.
Engine::Routine NetWorkUtil::Send(Request request, ActionResult actionResult, SuccessAction a,
                                  std::optional<std::string> extraLogStr, bool logAddress) {
    co_await request->SendWebRequest();
    // Tested after the wait because the handler's receiver may die during the request. Without a
    // handler the outcome is dropped, errors included, and the success action is not called.
    if (!actionResult || actionResult.IsDead()) co_return;
    if (logAddress) Engine::Debug::Log(request->url());
    actionResult(request, a, extraLogStr);
}

Engine::RoutineHandle NetWorkUtil::Run(Request request, std::optional<HeaderTable> headers, ActionResult actionResult,
                                       SuccessAction a, std::optional<std::string> extraLogStr, bool logAddress) {
    ApplyHeaders(*request, headers);
    return StartCoroutine(Send(std::move(request), std::move(actionResult), std::move(a), std::move(extraLogStr), logAddress));
}

void NetWorkUtil::Get(const std::string& url, const ActionResult& actionResult, const SuccessAction& a,
                      const std::optional<HeaderTable>& headerTbl, const std::optional<std::string>& extraLogStr) {
    Run(Engine::WebRequest::Get(url), headerTbl, actionResult, a, extraLogStr);
}

void NetWorkUtil::Post(const std::string& serverURL, const Engine::WWWForm& wwwform, const ActionResult& actionResult,
                       const SuccessAction& a, const std::optional<HeaderTable>& headerTable,
                       const std::optional<std::string>& extraLogStr) {
    Run(Engine::WebRequest::Post(serverURL, wwwform), headerTable, actionResult, a, extraLogStr);
}

void NetWorkUtil::Post(const std::string& serverURL, const std::string& api, const std::string& data,
                       const ActionResult& actionResult, const SuccessAction& a, const std::optional<HeaderTable>& headerTable,
                       const std::optional<std::string>& extraLogStr) {
    requestApi = api;
    auto request = std::make_shared<Engine::WebRequest>("POST", serverURL + api);
    request->SetUploadBody(data, data.empty() ? "" : "application/octet-stream");
    Run(std::move(request), headerTable, actionResult, a, extraLogStr, true);
}

Engine::Routine NetWorkUtil::PostRoutine(std::string serverURL, Engine::WWWForm wwwform, ActionResult actionResult,
                                         SuccessAction a, std::optional<HeaderTable> headerTable,
                                         std::optional<std::string> extraLogStr) {
    // The request runs as its own routine on this component; waiting on its handle makes this one
    // end after the result handler has returned.
    auto handle = Run(Engine::WebRequest::Post(serverURL, wwwform), headerTable, actionResult, a, extraLogStr);
    co_await handle;
}

void NetWorkUtil::UploadJson(const std::string& serverURL, const std::string& jsonStr, const ActionResult& actionResult,
                             const SuccessAction& a, const std::optional<HeaderTable>& headerTable,
                             const std::optional<std::string>& extraLogStr) {
    Run(Engine::WebRequest::PostRaw(serverURL, jsonStr), headerTable, actionResult, a, extraLogStr);
}

Engine::Routine NetWorkUtil::SendReleasing(Request request, RequestCallback actionResult, bool onlyWithoutError) {
    co_await request->SendWebRequest();
    bool failed = ReportUWRException(request, std::nullopt);
    // Runs before Dispose, so the callback has to copy what it needs from the request and not keep
    // it for later.
    if (!(onlyWithoutError && failed)) CallIfAlive(actionResult, request);
    request->Dispose();
}

void NetWorkUtil::UploadByPut(const std::string& url, std::string contentBytes, const RequestCallback& actionResult,
                              const std::optional<HeaderTable>& headerParams) {
    auto request = Engine::WebRequest::Put(url, std::move(contentBytes));
    ApplyHeaders(*request, headerParams);
    request->SetRequestHeader("extName", "jpeg");
    StartCoroutine(SendReleasing(std::move(request), actionResult, true));
}

void NetWorkUtil::SendUWRHead(const std::string& uri, const RequestCallback& actionResult) {
    StartCoroutine(SendReleasing(Engine::WebRequest::Head(uri), actionResult, true));
}

Engine::Routine NetWorkUtil::SendUWRHead2(std::optional<std::string> url, RequestCallback actionResult) {
    if (DtctInvalidUri(url) || !url) co_return;
    auto handle = StartCoroutine(SendReleasing(Engine::WebRequest::Head(*url), actionResult, true));
    co_await handle;
}

void NetWorkUtil::DownloadFile(const std::string& url, const std::string& downloadFilePathAndName, const RequestCallback& actionResult) {
    auto request = Engine::WebRequest::Download(url, downloadFilePathAndName);
    // The lambda captures nothing: a routine's captures live in the temporary closure, which is
    // gone after this statement, whereas parameters are kept in the routine itself. Errors are not
    // reported here, so the callback must check the request.
    StartCoroutine([](Request r, RequestCallback callback) -> Engine::Routine {
        co_await r->SendWebRequest();
        CallIfAlive(callback, r);
    }(std::move(request), actionResult));
}

namespace {
// A static outlives the components, so a reset has to empty it, or the name of an old API would
// still steer the message choice.
const Engine::ResetRegistration kReset{"NetWorkUtil", [] { NetWorkUtil::requestApi.clear(); }};
}  // namespace

}  // namespace Framework::Networking
