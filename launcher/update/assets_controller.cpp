/*
 * Runs the update scene from extraction to login. A ready signal leads to CheckAssets, which
 * extracts the database and asks for the remote configuration; its event calls CheckApp, which
 * compares versions and enters UpdateProcess. That step either updates files straight away or
 * first downloads and unpacks the first-package archive. The updator's progress events then end in
 * GotoLogin. Waits are bridged by callbacks, so control returns to the frame loop between steps.
 * _display mirrors the progress, and download and unpacking failures go through AskUser, offering
 * a retry or quitting.
 */
#include "launcher/update/assets_controller.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/files.hpp"
#include "engine/platform/player_prefs.hpp"
#include "engine/reset_registry.hpp"
#include "engine/scene.hpp"
#include "engine/scene_manager.hpp"
#include "engine/trace.hpp"
#include "engine/ui/rect_transform.hpp"
#include "framework/asset/asset_loader.hpp"
#include "framework/core/invocation.hpp"
#include "framework/text/strings.hpp"
#include "framework/event/event_center.hpp"
#include "framework/locale/language_manager.hpp"
#include "framework/log/d.hpp"
#include "framework/log/rd.hpp"
#include "launcher/dialog_question.hpp"
#include "launcher/dont_destroy.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "launcher/download_language.hpp"
#include "launcher/game.hpp"
#include "launcher/global_info.hpp"
#include "launcher/launch_failure.hpp"
#include "launcher/remote_configuration.hpp"
#include "launcher/scene_manager.hpp"
#include "launcher/update/disk_space.hpp"
#include "launcher/update/download_utility.hpp"
#include "launcher/update/extractor.hpp"
#include "launcher/update/updator.hpp"

namespace {

using Engine::Debug;
using Engine::PlayerPrefs;
using Framework::Event::EventCenter;
using Framework::Log::D;
using Framework::Log::RD;
using Framework::RuntimeConfiguration;

std::string SearchPath() { return Framework::Asset::AssetLoader::assetConfiguration.searchPath; }

// Both flags are static and outlive a controller. Initialize clears StartZipFile but not
// ArchiveUnpacked, which therefore holds over scene reloads until this reset.
const Engine::ResetRegistration kReset{"AssetsController", [] {
                                           AssetsController::StartZipFile = false;
                                           AssetsController::ArchiveUnpacked = false;
                                       }};

void LogBoth(const std::string& text) {
    RD::Log(text);
    D::Log(text);
}

}  // namespace

// Switches unit at one Mb and never shows less than 1: a speed of half a Kb gives max(1.0, 0.5),
// printed as 1, so a stalled download also reads 1. The Kb figure is cut to a whole number.
std::string AssetsController::SpeedLine(double speed) {
    if (speed < DownloadUtility::Mb)
        return Framework::Strings::Format(DownloadLanguage::UpdatingKb,
                                          static_cast<std::int64_t>(std::max(1.0, speed / DownloadUtility::Kb)));
    return Framework::Strings::Format(DownloadLanguage::UpdatingMb, std::max(1.0, speed / DownloadUtility::Mb));
}

std::string AssetsController::SizeLine(double done, double total) {
    return Framework::Strings::Format(DownloadLanguage::DownloadSizeInfo, done / DownloadUtility::Mb,
                                      total / DownloadUtility::Mb);
}

AssetsController::AssetsController() = default;
AssetsController::~AssetsController() = default;

void AssetsController::Initialize() {
    AssetsBase::Initialize();
    StartZipFile = false;
    // Taken before anything scales the bar: SetBar treats this as the full width.
    if (auto* image = progressImage.Get())
        if (auto* rect = image->gameObject()->GetComponent<Engine::RectTransform>()) sizeDelta = rect->sizeDelta;
    // Uses the scene's extractor, else one on this object, else a new one; ExtractProcess relies
    // on the handle being set.
    if (!extractor) {
        extractor = gameObject()->GetComponent<Extractor>();
        if (!extractor) extractor = gameObject()->AddComponent<Extractor>();
    }
    EventCenter::Observe(DownloadEventDefinition::ReadyToUpdate,
                         Framework::Event::Callback::Bind<&AssetsController::CheckAssets>(this));
    EventCenter::Observe(DownloadEventDefinition::OnGetRemoteConfiguration,
                         Framework::Event::Callback::Bind<&AssetsController::CheckApp>(this));
    // The ready signal may have gone out before this observer existed; the flag stands in for the
    // missed event.
    if (GlobalInfo::IsReadyToUpdate) StartCoroutine(CheckAssetsNextFrame());
    ChangeBackground();
    ScheduleChangeBackground();
}

// Undoes Initialize and CheckAssets. Each binding is rebuilt from the same method and object to
// match the one registered, and the timers are cancelled because they would call into a destroyed
// controller.
void AssetsController::CleanUp() {
    EventCenter::Ignore(DownloadEventDefinition::ReadyToUpdate,
                        Framework::Event::Callback::Bind<&AssetsController::CheckAssets>(this));
    EventCenter::Ignore(DownloadEventDefinition::UpdatorProgress,
                        Framework::Event::CallbackWithIntParams::Bind<&AssetsController::OnUpdatorProgressChanged>(this));
    EventCenter::Ignore(DownloadEventDefinition::OnGetRemoteConfiguration,
                        Framework::Event::Callback::Bind<&AssetsController::CheckApp>(this));
    if (auto* e = extractor.Get()) e->onProgressChanged = {};
    Framework::Invocation::Cancel(speedInvokeID);
    Framework::Invocation::Cancel(changeBackgroundInvokeID);
    AssetsBase::CleanUp();
}

// Restarting the timer gives the tapped picture a full interval before the next change.
void AssetsController::OnClickFullScreen() {
    ChangeBackground();
    ScheduleChangeBackground();
}

// Shows the current texture, then advances: three textures run 0, 1, 2, 0. The range check also
// covers an empty list, where index 0 is out of range and the remainder would divide by zero.
void AssetsController::ChangeBackground() {
    if (texIndex < 0 || texIndex >= static_cast<std::int32_t>(textures.size())) return;
    if (auto* image = bgRawImage.Get()) image->texture = textures[static_cast<std::size_t>(texIndex)];
    texIndex = (texIndex + 1) % static_cast<std::int32_t>(textures.size());
}

// Cancels the running timer first, otherwise each tap would add another one.
void AssetsController::ScheduleChangeBackground() {
    Framework::Invocation::Cancel(changeBackgroundInvokeID);
    changeBackgroundInvokeID = Framework::Invocation::InvokeRepeating(
        Engine::Action::Bind<&AssetsController::ChangeBackground>(this), interval, interval);
}

// Loads the asset information before the language is applied. Failed language tables are logged
// and the start continues; exceptions from the asset loader are not caught here.
void AssetsController::LoadInfoAndLanguage() {
    using Framework::Asset::AssetLoader;
    using Framework::Locale::LanguageManager;
    if (!AssetLoader::isWorking()) AssetLoader::Initialize();
    AssetLoader::LoadInfo();
    LanguageManager::SetCurrentLanguage(LanguageManager::Language::ZH_CN);
    try {
        LanguageManager::Apply();
    } catch (const std::exception& e) {
        Debug::LogError(std::string("language tables not loaded: ") + e.what());
    }
}

// On the next frame itself: the scheduler's next-frame calls come a tenth of a second later, an
// idle wait at every start.
Engine::Routine AssetsController::CheckAssetsNextFrame() {
    co_await Engine::NextFrame{};
    CheckAssets();
}

// Chooses the route: streaming assets go straight to login, skipExtract moves on to the remote
// configuration, and otherwise extraction comes first. The first two load the asset information
// here, the last when extraction ends.
void AssetsController::CheckAssets() {
    if (Game::useStreamingAssets()) {
        LoadInfoAndLanguage();
        GotoLogin();
        return;
    }
    // The ready event can arrive more than once; the flag keeps the progress handler from being
    // registered twice.
    if (!_observing) {
        _observing = true;
        EventCenter::Observe(DownloadEventDefinition::UpdatorProgress,
                             Framework::Event::CallbackWithIntParams::Bind<&AssetsController::OnUpdatorProgressChanged>(this));
    }
    const auto* config = Game::runtimeConfiguration();
    if (config && config->skipExtract) {
        LoadInfoAndLanguage();
        Game::GetRemoteConfiguration();
        return;
    }
    ExtractProcess();
}

void AssetsController::ExtractProcess() {
    const auto* config = Game::runtimeConfiguration();
    if (!config || config->assetEnv != RuntimeConfiguration::AssetEnv::Bundles) {
        GotoLogin();
        return;
    }
    _display.phase = Phase::Extracting;
    Changed();
    auto* e = extractor.Get();
    e->content = Extractor::Content::OnlyDb;
    e->platform = config->platform;
    e->destination = SearchPath();
    e->versionFile = config->dbFile.value_or("");
    // Both callbacks are set before Extract runs, so no early report is lost. The trace begun
    // below is closed in OnExtractComplete.
    e->onProgressChanged = Engine::Delegate<void(std::int32_t, std::int32_t)>::Bind<&AssetsController::OnExtractProgressChanged>(this);
    e->complete = Engine::Action::Bind<&AssetsController::OnExtractComplete>(this);
    Engine::Trace::Begin("extraction");
    e->Extract();
}

// A total of 0 keeps the panel hidden, so a start with nothing to extract does not flash it.
void AssetsController::OnExtractProgressChanged(std::int32_t, std::int32_t total) {
    if (total != 0 && !PanelShown()) ShowPanel(true);
}

// Loads the asset information only now, when the extractor has finished with the search path. The
// remote configuration's event then leads to CheckApp.
void AssetsController::OnExtractComplete() {
    Engine::Trace::End("extraction");
    LoadInfoAndLanguage();
    ShowPanel(false);
    _display.phase = Phase::Idle;
    Changed();
    Game::GetRemoteConfiguration();
}

// Compares for plain equality, not for newer or older: running 1.2.0 with 1.1.9 published also
// asks for the download. An absent own version counts as different.
void AssetsController::CheckApp() {
    const auto latest = Game::latestAppVersion();
    Engine::TraceSpan check("version check", {{"version", Game::version().value_or("")}, {"published", latest.value_or("")}});
    if (!latest || latest->empty()) {
        D::LogError("获取版本号失败");
        Debug::LogError("获取版本号失败");
        LaunchFailure::Record("read", "the remote configuration", "", "its entry has no \"appver\"");
        AskUser({std::string(DownloadLanguage::NetworkError), std::string(DownloadLanguage::Retry),
                 Engine::Action([] { Game::GetRemoteConfiguration(); }), Engine::Action(&AssetsController::QuitGame)});
        return;
    }
    check.End({{"same", Game::version() == latest}});
    // Must precede UpdateProcess, which uses zipAssets without a test.
    InitZipUtility();
    if (Game::version() == latest) {
        UpdateProcess();
        return;
    }
    AskNewVersion();
}

void AssetsController::AskNewVersion() {
    AskUser({std::string(DownloadLanguage::UpdateAppDesc), std::string(DownloadLanguage::Download),
             Engine::Action::Bind<&AssetsController::GotoDownloadPage>(this), Engine::Action(&AssetsController::QuitGame)});
}

void AssetsController::GotoDownloadPage() {
    Engine::Application::OpenURL(Game::latestAppUri().value_or(""));
    // The old version cannot go on: the question stays until the new one is installed.
    AskNewVersion();
}

// Creates each helper once, though CheckApp may run again after a retry; the handlers are added at
// creation, so they are not doubled.
void AssetsController::InitZipUtility() {
    if (!zipHelper) {
        zipHelper = std::make_unique<ZipHelper>();
        // One entry a frame would take thousands of frames, and work within frames leaves the
        // rest of each frame idle: a worker unpacks while the frames go on.
        zipHelper->onWorkerThread = true;
        zipHelper->ProgressChanged.Add(
            Engine::Delegate<void(const ZipHelper::ProgressEventArgs&)>::Bind<&AssetsController::UpdateProgress>(this));
        zipHelper->progressCompleted.Add(Engine::Action::Bind<&AssetsController::OnUnpacked>(this));
        zipHelper->progressFailed.Add(
            Engine::Delegate<void(const std::string&)>::Bind<&AssetsController::OnUnpackFailed>(this));
    }
    if (!zipAssets) {
        std::vector<std::string> cdns;
        // A missing configuration or CDN list leaves the list empty; the object is still made, as
        // UpdateProcess reads its savePath.
        if (const auto& remote = Game::remoteConfiguration(); remote && remote->cdns()) cdns = *remote->cdns();
        zipAssets = std::make_unique<CheckZipAssets>(SearchPath(), std::move(cdns), Game::zipVersion.value_or(""));
        zipAssets->concurrency = Game::updateConcurrency;
        zipAssets->DownloadProgressChanged.Add(
            Engine::Delegate<void(const CheckZipAssets::DownloadProgressEventArgs&)>::Bind<
                &AssetsController::RefreshDownLoadSpeed>(this));
        zipAssets->DownloadProgressCompleted.Add(Engine::Action::Bind<&AssetsController::OnZipDownloaded>(this));
        zipAssets->DownloadFailed.Add(
            Engine::Delegate<void(const std::string&)>::Bind<&AssetsController::OnZipDownloadFailed>(this));
        zipAssets->NotEnoughSpace.Add(
            Engine::Delegate<void(std::uint64_t)>::Bind<&AssetsController::OnZipNotEnoughSpace>(this));
    }
}

// Decides what stands between the player and the login: nothing when updates are off, a file
// update when the archive's release is in place, and otherwise the archive first.
void AssetsController::UpdateProcess() {
    const auto* config = Game::runtimeConfiguration();
    if (!config || config->updateMethod == RuntimeConfiguration::UpdateMethod::None || !Game::updateEnabled()) {
        GotoLogin();
        return;
    }
    // Made before the archive branch as well, because OnUnpacked starts this same object's check
    // once the archive is installed.
    updator = std::make_shared<Updator>();
    const std::string zipVersion = PlayerPrefs::GetString(DownloadZipVersionKey);
    const std::string appVersion = PlayerPrefs::GetString(AppVersionKey);
    const std::string zipVersionFile = (std::filesystem::path(SearchPath()) / CheckZipAssets::ArchiveManifestName).string();
    Debug::Log("DownlodaZipVersion:" + zipVersion);
    Debug::Log("zipVersionFile:" + zipVersionFile);
    Debug::Log("Game.zipVersion:" + Game::zipVersion.value_or(""));
    Debug::Log("解压完成的App版本:" + appVersion);

    const std::string prefix =
        config->GetString(std::string(ZipAppVersionPrefixKey), std::string(DefaultZipAppVersionPrefix))
            .value_or(std::string(DefaultZipAppVersionPrefix));
    const bool unpacked = Engine::Files::Exists(zipVersionFile);
    // With a prefix of "1.", a stored "1.4.0" counts and "2.0.0" does not; an empty stored version
    // fails even against an empty prefix.
    const bool stillCounts = !appVersion.empty() && appVersion.starts_with(prefix);
    // The archive manifest is written only after an unpacking under a stored version: without the
    // entry the settings were lost, and the release on disk is installed all the same.
    const bool settingsLost = !PlayerPrefs::HasKey(AppVersionKey);
    // The manifest on disk is required in each case; one of three reasons must then vouch for it:
    // a matching version, a missing version entry, or an unpacking in this run.
    if (unpacked && (stillCounts || settingsLost || ArchiveUnpacked)) {
        if (!stillCounts && ArchiveUnpacked)
            Debug::LogWarning("the archive unpacked in this run counts as installed until the next start only: the "
                              "application version \"" + appVersion + "\" does not begin with " +
                              std::string(ZipAppVersionPrefixKey) + " \"" + prefix + "\"");
        if (!ArchiveUnpacked) TidyInstalledArchive();
        // True here keeps OnUpdatorProgressChanged from reporting AllFinish, a stage reported
        // after the archive route.
        Game::CompressZipFileFinish = true;
        _display.phase = Phase::UpdatingFiles;
        Changed();
        updator->CheckUpdate();
        return;
    }
    Game::CompressZipFileFinish = false;
    if (ArchiveUnpacked) {
        // Fetching it again would end here again.
        Debug::LogError("the first-package archive unpacked in this run is gone (" + zipVersionFile +
                        " is missing): stopping instead of fetching it again");
        Engine::Application::Quit(1);
        return;
    }
    // An archive on disk without the finish mark comes from a download already begun, so it is
    // started again without asking. One marked finished but not installed goes to the question
    // below.
    if (Engine::Files::Exists(zipAssets->savePath) && PlayerPrefs::GetInt(DownloadZipFinishKey, 0) != 1) {
        ReStartDownloadZipFile();
        Game::FirstDownload(DownloadStage::RestartDownload);
        return;
    }
    const auto text = DownloadUtility::FormatUnescape(DownloadLanguage::ZipSizeDesc, Game::zipSize.value_or(""));
    AskUser({text.value_or(""), std::string(DownloadLanguage::Confirm),
             Engine::Action::Bind<&AssetsController::StartDownloadZipFile>(this),
             Engine::Action(&AssetsController::QuitGame)});
}

// The player's first confirmation; retries call ReStartDownloadZipFile directly, so StartDownload
// is not reported for them.
void AssetsController::StartDownloadZipFile() {
    Game::FirstDownload(DownloadStage::StartDownload);
    ReStartDownloadZipFile();
}

void AssetsController::ReStartDownloadZipFile() {
    StartZipFile = true;
    // A fresh Display drops the bytes, speed and fraction of an earlier attempt.
    _display = Display{.phase = Phase::DownloadingArchive};
    ShowPanel(true);
    Changed();
    StartCoroutine(zipAssets->DownloadFile());
}

void AssetsController::OnZipDownloadFailed(const std::string& error) {
    Debug::LogError("archive download failed: " + error);
    LaunchFailure::Record("download", std::string(CheckZipAssets::ArchiveName), "", error);
    AskUser({std::string(DownloadLanguage::UpdateFailed), std::string(DownloadLanguage::Retry),
             Engine::Action::Bind<&AssetsController::ReStartDownloadZipFile>(this),
             Engine::Action(&AssetsController::QuitGame)});
}

void AssetsController::OnZipNotEnoughSpace(std::uint64_t bytes) {
    LaunchFailure::Record("store", std::string(CheckZipAssets::ArchiveName), "",
                          "not enough free space for " + std::to_string(bytes) + " bytes in " + SearchPath());
    AskUser({std::string(DiskSpace::StorageFull), std::string(DownloadLanguage::Retry),
             Engine::Action::Bind<&AssetsController::ReStartDownloadZipFile>(this),
             Engine::Action(&AssetsController::QuitGame)});
}

void AssetsController::OnZipDownloaded() {
    Engine::Trace::Begin("unpacking");
    LogBoth("下载完成");
    // AppVersionKey is what UpdateProcess tests against the prefix on a later start; the finish
    // mark tells a complete archive from a partial one.
    PlayerPrefs::SetString(DownloadZipVersionKey, Game::zipVersion.value_or(""));
    PlayerPrefs::SetString(AppVersionKey, Game::version().value_or(""));
    PlayerPrefs::SetInt(DownloadZipFinishKey, 1);
    // Only what the archive's manifest lists is unpacked, each file bounded by its size and
    // checked against its digest; the manifest itself is written once the rest is in place.
    std::string problem;
    // An unreadable manifest takes the same way out as a failed unpacking, so the archive is
    // deleted and can be fetched again.
    if (!zipAssets->ReadArchiveManifest(&problem)) {
        OnUnpackFailed(problem);
        return;
    }
    zipHelper->listedEntries = zipAssets->ListedEntries();
    zipHelper->skippedEntries = {std::string(CheckZipAssets::ArchiveManifestName)};
    ShowPanel(true);
    SetSize("");
    _display.phase = Phase::Unpacking;
    _display.fraction = 0;
    Changed();
    StartCoroutine(zipHelper->DecompressFileAsync(zipAssets->savePath, SearchPath()));
    Game::FirstDownload(DownloadStage::CompressZipFile);
}

// Unpacking is not success yet: InstallUnpacked must accept the written files first.
// ArchiveUnpacked is set after that, so a failed install still allows another download.
void AssetsController::OnUnpacked() {
    LogBoth("解压完成");
    ShowPanel(false);
    std::string error;
    if (!zipAssets->InstallUnpacked(zipHelper->writtenEntries(), &error)) {
        OnUnpackFailed(error);
        return;
    }
    Engine::Trace::End("unpacking", {{"files", zipHelper->writtenEntries().size()}});
    ArchiveUnpacked = true;
    SelectAssets();
    if (Engine::Files::Exists(zipAssets->savePath)) {
        DeleteArchive();
        LogBoth("压缩包已经删除");
    } else {
        LogBoth("压缩包不存在");
    }
    Debug::Log("解压完成的ZIP版本:" + PlayerPrefs::GetString(DownloadZipVersionKey));
    Debug::Log("解压完成的App版本:" + PlayerPrefs::GetString(AppVersionKey));
    // Ties the call to this updator without owning it: the action carries a weak reference and the
    // lambda a raw pointer, so a pending call does not prolong its life.
    if (auto current = updator)
        Framework::Invocation::InvokeNextFrame(Engine::Action(std::weak_ptr<Updator>(current), [raw = current.get()] {
            raw->CheckUpdate();
        }));
}

// For a release installed in an earlier run; an archive left over from, for instance, a stop
// between installing and deleting is removed here.
void AssetsController::TidyInstalledArchive() {
    zipAssets->RecordUnpackedFiles();
    // Nothing reads an archive once its release is installed.
    if (Engine::Files::Exists(zipAssets->savePath)) {
        Debug::LogWarning("deleting " + zipAssets->savePath + ": its release is installed");
        Engine::Files::Delete(zipAssets->savePath);
    }
}

// Freeing the blocks of an archive of some hundred megabytes holds an unlink for tens of
// milliseconds, while the manifest of the update is on its way. Held open, the file only loses its
// name now; its blocks go when it is closed, a tenth of a second later (or with the controller).
void AssetsController::DeleteArchive() {
    _deletedArchive.reset(std::fopen(zipAssets->savePath.c_str(), "rbe"));  // e: close on exec
    Engine::Files::Delete(zipAssets->savePath);
    if (_deletedArchive)
        Framework::Invocation::InvokeNextFrame(Engine::Action::Bind<&AssetsController::CloseDeletedArchive>(this));
}

// Also reached from a bad manifest and a refused installation. Deleting the archive and clearing
// the finish mark make the retry start from nothing instead of reusing bad data.
void AssetsController::OnUnpackFailed(const std::string& error) {
    Engine::Trace::End("unpacking", {{"failed", true}});
    Debug::LogError("archive not unpacked, deleted: " + error);
    LaunchFailure::Record("unpack", std::string(CheckZipAssets::ArchiveName), "", error);
    Engine::Files::Delete(zipAssets->savePath);
    PlayerPrefs::SetInt(DownloadZipFinishKey, 0);
    ShowPanel(false);
    AskUser({std::string(DownloadLanguage::UpdateFailed), std::string(DownloadLanguage::Retry),
             Engine::Action::Bind<&AssetsController::ReStartDownloadZipFile>(this),
             Engine::Action(&AssetsController::QuitGame)});
}

void AssetsController::RefreshDownLoadSpeed(const CheckZipAssets::DownloadProgressEventArgs& e) {
    SetLabel(SpeedLine(e.downloadSpeed));
    SetSize(SizeLine(static_cast<double>(e.downloadedBytes), static_cast<double>(e.totalBytes)));
    // An unknown total of 0 gives an empty bar instead of a division by zero; 50 of 200 bytes
    // gives 0.25. The division is done in double, as float loses single bytes in large counts.
    const float fraction = e.totalBytes ? static_cast<float>(static_cast<double>(e.downloadedBytes) / e.totalBytes) : 0;
    SetBar(fraction);
    _display.doneBytes = e.downloadedBytes;
    _display.totalBytes = e.totalBytes;
    _display.speed = static_cast<std::uint64_t>(e.downloadSpeed);
    _display.fraction = fraction;
    Changed();
}

void AssetsController::UpdateProgress(const ZipHelper::ProgressEventArgs& e) {
    SetLabel("正在解压中");
    // Capped so the bar cannot outgrow its full width; 0.256 shows as 25.60%.
    const float p = std::min(e.Percentage, 1.0f);
    SetBar(p);
    SetSize(Framework::Strings::Format("{0:f2}%", p * 100));
    _display.fraction = p;
    Changed();
}

// Takes done and total, a missing value counting as 0. Equal values mean finished, so 0 of 0,
// nothing to update, also goes to login.
void AssetsController::OnUpdatorProgressChanged(const Framework::Event::IntArray& args) {
    const std::int32_t done = args.size() > 0 ? args[0] : 0;
    const std::int32_t total = args.size() > 1 ? args[1] : 0;
    _display.phase = Phase::UpdatingFiles;
    _display.doneFiles = done;
    _display.totalFiles = total;
    if (total != 0) SetProgress(static_cast<float>(done) / static_cast<float>(total));
    if (updator && updator->downloader) {
        _display.doneBytes = updator->downloader->downloadedBytes() + updator->downloader->currentDownloadedBytes();
        _display.totalBytes = updator->totalBytes;
        if (done == total) _display.doneBytes = _display.totalBytes;
    }
    // The first report that finds the panel hidden starts the speed timer, once a second with no
    // initial delay; later reports leave it running.
    if (!PanelShown()) {
        Framework::Invocation::Cancel(speedInvokeID);
        speedInvokeID = Framework::Invocation::InvokeRepeating(Engine::Action::Bind<&AssetsController::RefreshSpeed>(this),
                                                               0.0f, 1.0f);
        ShowPanel(true);
    }
    // Told once the panel shows it: a picture taken on the change shows the progress.
    Changed();
    if (done == total) {
        if (!Game::CompressZipFileFinish) Game::FirstDownload(DownloadStage::AllFinish);
        GotoLogin();
    }
}

// The percentage is cut, not rounded: 0.999 shows 99%, so 100% is not shown early. Telling Changed
// is left to the caller.
void AssetsController::SetProgress(float p) {
    SetBar(p);
    if (auto* text = percentText.Get())
        text->text = Framework::Strings::Format("{0}%", static_cast<std::int32_t>(std::trunc(p * 100)));
    _display.fraction = p;
}

void AssetsController::RefreshSpeed() {
    if (!updator || !updator->downloader) return;
    const auto& downloader = *updator->downloader;
    SetLabel(SpeedLine(static_cast<double>(downloader.speed())));
    const std::uint64_t done = downloader.currentDownloadedBytes() + downloader.downloadedBytes();
    SetSize(SizeLine(static_cast<double>(done), static_cast<double>(updator->totalBytes)));
    _display.speed = downloader.speed();
    _display.doneBytes = done;
    _display.totalBytes = updator->totalBytes;
    Changed();
}

// When HotfixDllInit is set and the updator reports havaDll, the run ends in the restart question
// and no scene is opened. Otherwise marked persistent objects are cleared before the next scene
// opens.
void AssetsController::GotoLogin() {
    if (Game::HotfixDllInit && updator && updator->havaDll) {
        RestartApp();
        return;
    }
    _display.phase = Phase::Leaving;
    Changed();
    DestoryReadyObj();
    PlayerPrefs::SetInt(DownloadZipFinishKey, 0);
    Framework::Invocation::Cancel(speedInvokeID);
    ShowPanel(false);
    if (Game::HotfixDllInit)
        ::SceneManager::OpenFromLauncher(static_cast<std::int32_t>(::SceneManager::Scene::Ready), {});
    else
        ::SceneManager::OpenHyBridLaunch();
    // A handle, not this, is captured: the object may be gone by the time the delayed call runs.
    Engine::Handle<Engine::GameObject> self = gameObject();
    Framework::Invocation::Invoke(Engine::Action([self] {
                                      if (auto* object = self.Get()) Engine::Object::Destroy(object);
                                  }),
                                  0.2f);
}

void AssetsController::RestartApp() {
    AskUser({std::string(DownloadLanguage::VersionCheck), std::string(DownloadLanguage::Confirm),
             Engine::Action(&AssetsController::QuitGame), Engine::Action(&AssetsController::QuitGame)});
}

// Removes active persistent objects marked with the DontDestroy component, which would otherwise
// stay through the scene change. An object named "DontDestroy" is spared, as are inactive ones.
void AssetsController::DestoryReadyObj() {
    auto* persistent = Engine::SceneManager::GetPersistentScene();
    if (!persistent) return;
    for (auto* object : persistent->GetAllGameObjects()) {
        if (!object->activeInHierarchy() || object->name == "DontDestroy") continue;
        if (!object->GetComponent<DontDestroy>()) continue;
        Debug::Log("DestoryReadyObj " + object->name);
        Engine::Object::Destroy(object);
    }
}

void AssetsController::QuitGame() { Engine::Application::Quit(); }

void AssetsController::ShowPanel(bool shown) {
    if (auto* panel = progressPanelObj.Get()) panel->SetActive(shown);
    _panelShown = shown;
}

// Asks the real object where there is one, so a panel switched by other code is seen; the flag
// serves scenes without a panel. Without it, each progress report there would restart the speed
// timer.
bool AssetsController::PanelShown() const {
    if (auto* panel = progressPanelObj.Get()) return panel->activeSelf();
    return _panelShown;
}

// Scales from the stored full width, not the current one, so calls do not compound: for a width of
// 400, 0.5 gives 200 and then 0.75 gives 300.
void AssetsController::SetBar(float fraction) {
    if (auto* image = progressImage.Get())
        if (auto* rect = image->gameObject()->GetComponent<Engine::RectTransform>()) {
            rect->sizeDelta = Engine::Vector2{sizeDelta.x * fraction, sizeDelta.y};
            image->SetVerticesDirty();  // its mesh spans its rect
        }
}

void AssetsController::SetLabel(const std::string& text) {
    if (auto* label = progressLabelText.Get()) label->text = text;
}

void AssetsController::SetSize(const std::string& text) {
    if (auto* size = sizeText.Get()) size->text = text;
}
