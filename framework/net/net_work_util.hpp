#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/component.hpp"
#include "engine/delegate.hpp"
#include "engine/object.hpp"
#include "engine/routine.hpp"
#include "engine/web/web_request.hpp"
#include "framework/net/sdk_config.hpp"

namespace Framework::Networking {

// The component through which the account-service client and the game code send HTTP requests.
// Each request runs as a routine on the component and ends by handing the finished request to a
// result handler; commonUWRBack turns service answers into the success action or a floating
// message (event 10014).
class NetWorkUtil final : public Engine::Component {
public:
    using Request = std::shared_ptr<Engine::WebRequest>;
    using SuccessAction = Engine::Delegate<void(const Request&)>;
    using ActionResult =
        Engine::Delegate<void(const Request&, const SuccessAction& a, const std::optional<std::string>& extraLogStr)>;
    using RequestCallback = Engine::Delegate<void(const Request&)>;
    // Request headers in order; an absent value is sent as "".
    using HeaderTable = std::vector<std::pair<std::string, std::optional<std::string>>>;

    static constexpr std::uint32_t kPopupFloat = 10014;
    static constexpr const char* kAlreadyRegistered = "该账户已注册过了，请登录";

    NetWorkUtil();

    SdkConfig androidConfig;
    SdkConfig iosConfig;
    SdkConfig pcConfig;
    SdkConfig sdkConfig;
    ActionResult commonUWRBack;

    // The API name of the last raw-body POST made with an API name.
    static inline std::string requestApi;

    // The living component; created on a new scene object when there is none.
    static NetWorkUtil* Instance();

    // True exactly for an empty (present) address, logged as an error.
    static bool DtctInvalidUri(const std::optional<std::string>& uri);
    // True for a failed request (error text, network or HTTP error), after its error lines.
    static bool ReportUWRException(const Request& request, const std::optional<std::string>& extraLogStr);
    static void LogUwrAllResponseHeader(const Request& request);

    void Get(const std::string& url, const ActionResult& actionResult = {}, const SuccessAction& a = {},
             const std::optional<HeaderTable>& headerTbl = std::nullopt, const std::optional<std::string>& extraLogStr = std::nullopt);
    void Post(const std::string& serverURL, const Engine::WWWForm& wwwform, const ActionResult& actionResult = {},
              const SuccessAction& a = {}, const std::optional<HeaderTable>& headerTable = std::nullopt,
              const std::optional<std::string>& extraLogStr = std::nullopt);
    // POST to serverURL + api with `data` as the raw body (none when empty); remembers `api`.
    void Post(const std::string& serverURL, const std::string& api, const std::string& data,
              const ActionResult& actionResult = {}, const SuccessAction& a = {},
              const std::optional<HeaderTable>& headerTable = std::nullopt,
              const std::optional<std::string>& extraLogStr = std::nullopt);
    // Runs the form Post and completes when it has completed.
    Engine::Routine PostRoutine(std::string serverURL, Engine::WWWForm wwwform, ActionResult actionResult = {},
                                SuccessAction a = {}, std::optional<HeaderTable> headerTable = std::nullopt,
                                std::optional<std::string> extraLogStr = std::nullopt);
    void UploadJson(const std::string& serverURL, const std::string& jsonStr, const ActionResult& actionResult = {},
                    const SuccessAction& a = {}, const std::optional<HeaderTable>& headerTable = std::nullopt,
                    const std::optional<std::string>& extraLogStr = std::nullopt);
    // PUT of the bytes with the headers and "extName: jpeg"; the callback only for a request without error.
    void UploadByPut(const std::string& url, std::string contentBytes, const RequestCallback& actionResult = {},
                     const std::optional<HeaderTable>& headerParams = std::nullopt);
    // HEAD; the callback only for a request without error.
    void SendUWRHead(const std::string& uri, const RequestCallback& actionResult = {});
    Engine::Routine SendUWRHead2(std::optional<std::string> url, RequestCallback actionResult = {});
    // GET straight into a file; the callback whatever the outcome.
    void DownloadFile(const std::string& url, const std::string& downloadFilePathAndName, const RequestCallback& actionResult = {});

    // The common result handler behind commonUWRBack.
    static void CommonUWRBack(const Request& request, const SuccessAction& a, const std::optional<std::string>& extraLogStr);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    Engine::RoutineHandle Run(Request request, std::optional<HeaderTable> headers, ActionResult actionResult,
                              SuccessAction a, std::optional<std::string> extraLogStr, bool logAddress = false);
    Engine::Routine Send(Request request, ActionResult actionResult, SuccessAction a,
                         std::optional<std::string> extraLogStr, bool logAddress);
    Engine::Routine SendReleasing(Request request, RequestCallback actionResult, bool onlyWithoutError);
    static void ApplyHeaders(Engine::WebRequest& request, const std::optional<HeaderTable>& headers);

    static Engine::Handle<NetWorkUtil> _instance;
};

}  // namespace Framework::Networking
