// The fetches of the launch controller: the remote configuration over the three lines, the
// fallback resource version of debug builds, and the announcement.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <memory>

#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"
#include "engine/routine.hpp"
#include "engine/trace.hpp"
#include "engine/web/web_request.hpp"
#include "framework/event/event_center.hpp"
#include "framework/log/d.hpp"
#include "launcher/dialog_question.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "launcher/download_language.hpp"
#include "launcher/game.hpp"
#include "launcher/game_requests.hpp"
#include "launcher/launch_failure.hpp"
#include "launcher/network_lines.hpp"
#include "launcher/remote_configuration.hpp"
#include "launcher/update/release_signature.hpp"

namespace {

using Engine::Debug;
using Framework::Log::D;
using Framework::Event::EventCenter;

// Accepts digits alone, so "1024" passes while an empty text, "-1", "1.5" or "1024" with a
// trailing line break fails. The lambda takes unsigned char because std::isdigit is undefined for
// negative values, which plain char can produce from a non-ASCII body.
bool IsDecimal(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// An absent list and a present but empty one count the same for IsComplete.
bool IsEmpty(const std::optional<std::vector<std::string>>& list) { return !list || list->empty(); }

// Debug builds may take the resource version from the version service. Only a 2xx answer whose
// body is a decimal number replaces the value from "resv".
Engine::Routine FallbackResourceVersion() {
    const auto* config = Game::runtimeConfiguration();
    Engine::WWWForm form;
    form.AddField("k", "andresv");
    // Without a runtime configuration or a version address, the form is posted to an empty URL
    // rather than skipped.
    auto request = Engine::WebRequest::Post(config && config->versionUrl ? *config->versionUrl : "", form);
    GameRequests::Bound(*request);
    co_await request->SendWebRequest();
    const long code = request->responseCode();
    // The result is tested before the status and the body: a lost connection logs its own error,
    // while an answer of 404 with the body "123" is turned down by its status. Either way
    // Game::assetVersion keeps what TakeVersions put there.
    if (request->result() != Engine::WebRequestResult::Success) {
        D::LogError(request->error());
    } else if (code < 200 || code > 299 || !IsDecimal(request->text())) {
        D::LogError("resource version answer " + std::to_string(code) + " is not a decimal number (" +
                    GameRequests::Excerpt(request->text()) + "); keeping " +
                    Game::assetVersion.value_or(""));
    } else {
        // Stored as received, so leading zeros survive, unlike the value TakeVersions formats from
        // an integer.
        Game::assetVersion = request->text();
    }
}

// Takes what the fetch reads from the entry; a member of the wrong JSON type is the reader's error.
void TakeVersions(const RemoteConfiguration& config) {
    // An assets version sets both numbers. An entry that has it but no zip version therefore ends
    // with zipVersion "0", from the fallback passed to GetInt.
    if (config.Contains(std::string(Game::AssetsKey))) {
        Game::assetVersion = std::to_string(config.GetInt(std::string(Game::AssetsKey), 0));
        Game::zipVersion = std::to_string(config.GetInt(std::string(Game::ZipKey), 0));
        Debug::Log("assetVersion: " + *Game::assetVersion);
    }
    // Covers an entry that has a zip version without an assets version; when both are there it
    // writes the same number again and logs it.
    if (config.Contains(std::string(Game::ZipKey))) {
        Game::zipVersion = std::to_string(config.GetInt(std::string(Game::ZipKey), 0));
        Debug::Log("zipVersion: " + *Game::zipVersion);
    }
    if (config.Contains("zipSize")) {
        Game::zipSize = config.GetString("zipSize", std::nullopt);
        Debug::Log("zipSize: " + Game::zipSize.value_or(""));
    }
}

// Step 7: the entry names servers, download servers and a resource version. `missing` names what
// it lacks.
bool IsComplete(std::string& missing) {
    // Judges the state held by Game, not a document, so it must run after TakeVersions and
    // FallbackResourceVersion have done their writing. Text is appended to `missing` for each gap,
    // so the caller hands in an empty string.
    const auto& config = Game::remoteConfiguration();
    if (!config) {
        D::LogError("rc is null");
        missing = "no entry";
        return false;
    }
    std::vector<std::string> lacks;
    if (IsEmpty(config->apis())) {
        Debug::LogError("获取服务器列表失败");
        lacks.push_back("\"api\"");
    }
    if (IsEmpty(config->cdns())) {
        Debug::LogError("获取资源服务器列表失败");
        lacks.push_back("\"cdn\"");
    }
    // Looks at Game::assetVersion instead of the entry, so a number from the version service can
    // complete an entry that has none.
    if (!Game::assetVersion || Game::assetVersion->empty()) {
        Debug::LogError("获取资源版本号失败");
        lacks.push_back("\"resv\"");
    }
    // Joins the gaps into a phrase: one gives "api", two give "api" or "cdn", three give "api",
    // "cdn" or "resv". The word "or" goes before the last item only.
    for (std::size_t i = 0; i < lacks.size(); ++i)
        missing += (i == 0 ? "" : i + 1 == lacks.size() ? " or " : ", ") + lacks[i];
    return lacks.empty();
}

// A signed release older than the one taken before is not taken (an old document replayed).
std::optional<std::string> RolledBack(const nlohmann::json& entry) {
    // Reads the number through a temporary configuration, so an entry can be turned down before
    // Game holds any of it. An entry without an assets version has nothing to compare and passes.
    const RemoteConfiguration config(entry);
    if (!config.Contains(std::string(Game::AssetsKey))) return std::nullopt;
    return ReleaseSignature::Rollback(config.GetInt(std::string(Game::AssetsKey), 0));
}

// Makes at most NetworkLines::Count() requests, whatever mix of failed lines and incomplete
// entries they meet. It ends either by dispatching OnGetRemoteConfiguration or by asking the user,
// whose retry starts a new routine with a fresh counter.
Engine::Routine RemoteConfigurationFetch() {
    // Starting with nothing held keeps IsComplete from passing on the entry or version of an
    // earlier fetch.
    Game::SetRemoteConfiguration(nullptr);
    Game::assetVersion.reset();
    const std::string key = std::string(Game::Prefix) + Game::version().value_or("");
    std::int32_t counter = 0;
    Engine::TraceSpan fetch("remote configuration");
    while (counter < NetworkLines::Count()) {
        // Counted before the request, so the `continue` of a failed line and the repeat after an
        // incomplete entry both use up an attempt and the loop must end.
        ++counter;
        const std::string url = NetworkLines::GetVersionUrl().value_or("");
        Engine::TraceSpan line("line", {{"line", NetworkLines::index}, {"url", url}}, "line");
        auto request = Engine::WebRequest::Get(url);
        // A server that never answers or sends without end fails the line like a lost connection.
        GameRequests::Bound(*request);
        co_await request->SendWebRequest();
        // The result, error and body are copied out because the request is released before the
        // signature check and the pause, both of which suspend this routine.
        const bool failed = request->result() != Engine::WebRequestResult::Success;
        const std::string error = request->error();
        const std::string body = request->text();
        request.reset();
        // A signed release: a document its signature does not vouch for is a failed line.
        std::string signatureProblem;
        // Only an answer with a body is worth verifying. The shared string is where the awaited
        // routine leaves its verdict, and an empty one means the document is accepted.
        if (!failed && !body.empty() && ReleaseSignature::enabled()) {
            auto problem = std::make_shared<std::string>();
            co_await ReleaseSignature::Verify(url, body, problem);
            signatureProblem = std::move(*problem);
        }

        // A failed line: logged, a pause, the next line; it used one attempt.
        bool lineFailed = false;
        std::string reason;
        // A successful request with an empty body is a failed line too, with the reason "empty
        // answer" if the request gave no error text.
        if (failed || body.empty()) {
            if (!error.empty()) Debug::Log(error);
            if (body.empty()) Debug::Log("获取远程配置文件失败");
            lineFailed = true;
            reason = !error.empty() ? error : "empty answer";
        } else if (!signatureProblem.empty()) {
            Debug::LogError("versions.json from " + url + " is refused: " + signatureProblem);
            lineFailed = true;
            reason = "refused: " + signatureProblem;
        } else {
            Debug::Log(GameRequests::Excerpt(body));
            // The try block spans parsing, both checks and TakeVersions, so a JSON exception from
            // any of them becomes a failed line. The handler only notes the reason, since C++
            // forbids co_await inside a catch block; the pause follows further down.
            try {
                const auto document = nlohmann::json::parse(body);
                // The key must be known to exist before document[key] is used below, because
                // operator[] on a const JSON object has undefined behaviour for a missing key.
                if (!document.is_object() || !document.contains(key)) {
                    Debug::Log("没有符合的版本号：" + key);
                    lineFailed = true;
                    reason = "no entry \"" + key + "\"";
                } else if (const auto refusal = RemoteConfiguration::Refusal(document[key])) {
                    // Checked now rather than by a getter later, inside a listener, where the start
                    // would idle; it is not held, like an entry that cannot be read.
                    Debug::LogError("versions.json entry \"" + key + "\" is refused: " + *refusal);
                    // This document has set nothing yet, but an incomplete entry from an earlier
                    // attempt in the same fetch may still be held; it is dropped here.
                    Game::SetRemoteConfiguration(nullptr);
                    Game::assetVersion.reset();
                    lineFailed = true;
                    reason = "entry \"" + key + "\" is refused: " + *refusal;
                } else if (const auto rollback = RolledBack(document[key])) {
                    Debug::LogError("versions.json entry \"" + key + "\" is refused: " + *rollback);
                    lineFailed = true;
                    reason = "entry \"" + key + "\" is refused: " + *rollback;
                } else {
                    auto config = std::make_shared<RemoteConfiguration>(document[key]);
                    Game::SetRemoteConfiguration(config);
                    TakeVersions(*config);
                }
            } catch (const nlohmann::json::exception& e) {
                // An entry that cannot be read is not held, so the bound stays that of no entry.
                Debug::Log(std::string("versions.json cannot be read: ") + e.what());
                // If TakeVersions threw, the new entry is already held by Game and has to be taken
                // back.
                Game::SetRemoteConfiguration(nullptr);
                Game::assetVersion.reset();
                lineFailed = true;
                reason = std::string("not readable: ") + e.what();
            }
        }
        // Ended before the pause, so the traced time of a line does not include the one-second
        // wait.
        line.End({{"failed", lineFailed}});
        if (lineFailed) {
            LaunchFailure::Record("read", "the remote configuration", url, reason);
            // The wait also follows the last attempt: with three lines that all fail, three
            // seconds of pauses pass before the user is asked.
            co_await Engine::WaitForSeconds{1.0};
            NetworkLines::NextLine();
            continue;
        }

        const auto* runtime = Game::runtimeConfiguration();
        // Runs before the completeness check so that its number can replace a version from the
        // entry or supply one that is absent.
        if (runtime && runtime->debugable) co_await FallbackResourceVersion();
        std::string missing;
        if (IsComplete(missing)) {
            // Hands on the entry's own number, not Game::assetVersion, which may have come from
            // the version service. It waits for IsComplete, so an incomplete entry is not recorded
            // as taken.
            if (Game::remoteConfiguration()->Contains(std::string(Game::AssetsKey)))
                ReleaseSignature::Taken(Game::remoteConfiguration()->GetInt(std::string(Game::AssetsKey), 0));
            Debug::Log(*Game::assetVersion);
            D::Log("获取远程配置完成");
            fetch.End();
            EventCenter::Dispatch(DownloadEventDefinition::OnGetRemoteConfiguration);
            co_return;
        }
        // Incomplete: at once again on the same line.
        LaunchFailure::Record("read", "the remote configuration", url, "entry \"" + key + "\" has no " + missing);
    }
    Debug::Log("NetworkLines.Count：" + std::to_string(NetworkLines::Count()));
    Debug::Log("retryCount：" + std::to_string(counter));
    AskUser({std::string(DownloadLanguage::NetworkError), std::string(DownloadLanguage::Retry),
             Engine::Action([] { Game::GetRemoteConfiguration(); }), Engine::Action([] { Engine::Application::Quit(); })});
}

// Listeners get exactly one argument: an empty std::any when there is no announcement, otherwise
// one that holds the parsed JSON.
void RaiseAnnouncement(std::any value) {
    EventCenter::Dispatch(DownloadEventDefinition::OnGetAnnouncementConfig, std::vector<std::any>{std::move(value)});
}

// Each way out raises the event once, and nothing is retried. The address is taken by value
// because the routine outlives the caller's local copy.
Engine::Routine AnnouncementFetch(std::string url) {
    Debug::Log("announcementUrl :" + url);
    auto request = Engine::WebRequest::Get(url);
    GameRequests::Bound(*request);
    co_await request->SendWebRequest();
    if (request->result() != Engine::WebRequestResult::Success) {
        Debug::LogWarning("announcement request failed: " + request->error());
        RaiseAnnouncement({});
        co_return;
    }
    const std::string body = request->text();
    request.reset();
    Debug::Log("announcement Request:" + GameRequests::Excerpt(body));
    // Declared outside the try block so that the event is raised after it; an exception from a
    // listener is then not taken for a parse error. A body of "null" is valid JSON and arrives as
    // a JSON null, not as an empty std::any.
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        Debug::LogWarning(std::string("announcement is not JSON: ") + e.what());
        RaiseAnnouncement({});
        co_return;
    }
    RaiseAnnouncement(std::move(value));
}

}  // namespace

void Game::GetRemoteConfiguration() {
    auto* game = instance();
    // The routine needs the Game object as its host. Without one the call only logs: no event is
    // dispatched and the user is not asked.
    if (!game) {
        Debug::LogError("GetRemoteConfiguration: no Game to run the fetch on");
        return;
    }
    game->StartCoroutine(RemoteConfigurationFetch());
}

// Answers through the event even when no request can be made, so a listener is not left waiting
// for lack of an address or a Game object.
void Game::GetAnnouncementConfig() {
    const auto url = announcementUrl();
    if (!url || url->empty()) {
        RaiseAnnouncement({});
        return;
    }
    auto* game = instance();
    if (!game) {
        Debug::LogError("GetAnnouncementConfig: no Game to run the fetch on");
        RaiseAnnouncement({});
        return;
    }
    game->StartCoroutine(AnnouncementFetch(*url));
}
