/*
 * Asks a version service for the latest application version and runs `selectAssets` only if the
 * answer equals the locally stored one. A connection error or a differing version ends the routine
 * with a log line and without the callback, so a host waiting for it gets no other signal.
 */
#include "launcher/update/simple_app_version_checker.hpp"

#include "engine/platform/files.hpp"
#include "engine/web/web_request.hpp"
#include "framework/core/exec.hpp"
#include "framework/text/strings.hpp"
#include "framework/log/d.hpp"
#include "launcher/game.hpp"
#include "launcher/update/download_utility.hpp"

Engine::Routine SimpleAppVersionChecker::Check() {
    using Framework::Log::D;
    if (Game::disableAppCheck()) {
        Framework::Exec::Ex(selectAssets);
        co_return;
    }
    const auto* config = Game::runtimeConfiguration();
    Engine::WWWForm form;
    form.AddField("k", config ? config->GetString("AppVersionKey", "").value_or("") : "");
    auto request = Engine::WebRequest::Post(config && config->versionUrl ? *config->versionUrl : "", form);
    co_await request->SendWebRequest();
    if (request->result() == Engine::WebRequestResult::ConnectionError) {
        D::LogError(request->error());
        co_return;
    }
    // The answer is compared as exact text, so a trailing newline on one side alone counts as a
    // new version. An unreadable local file counts as empty.
    const std::string latest = request->text();
    D::LogError("最新版本号 " + latest);
    const std::string local = Engine::Files::ReadAllText(std::string(DownloadUtility::AppVersionFile)).value_or("");
    if (latest != local) {
        D::LogError(Framework::Strings::Format("检测到新版本，请及时更新！最新版本 {0} 当前版本 {1}", latest, local));
        co_return;
    }
    Framework::Exec::Ex(selectAssets);
}
