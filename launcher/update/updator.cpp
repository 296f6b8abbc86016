/*
 * Brings the local files in line with the server's manifest. CheckUpdate downloads that manifest;
 * its event leads to OnSelectAssets, which compares it with the local one, queues what differs or
 * is missing, and asks the user where needed. StartUpdate then leads through the space check to
 * the transfer, whose callbacks record each stored file and report progress. `localDB` holds what
 * is known to be stored, and its copy on disk is written in batches. During a transfer that copy
 * leaves out files about to be replaced, so an interruption cannot leave a record that contradicts
 * the bytes.
 */
#include "launcher/update/updator.hpp"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/files.hpp"
#include "engine/platform/printable.hpp"
#include "engine/trace.hpp"
#include "engine/web/local_file_reader.hpp"
#include "framework/asset/asset_loader.hpp"
#include "framework/core/invocation.hpp"
#include "framework/core/util.hpp"
#include "framework/event/event_center.hpp"
#include "framework/log/d.hpp"
#include "framework/log/log_manager.hpp"
#include "framework/log/rd.hpp"
#include "launcher/dialog_question.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "launcher/download_language.hpp"
#include "launcher/game.hpp"
#include "launcher/launch_failure.hpp"
#include "launcher/remote_configuration.hpp"
#include "launcher/update/disk_space.hpp"
#include "launcher/update/download_utility.hpp"
#include "launcher/update/http_downloader.hpp"
#include "launcher/update/manifest_check.hpp"
#include "launcher/update/zip_file_start.hpp"

namespace {

using Engine::Debug;
using Framework::Event::EventCenter;
using Framework::Log::D;
using Framework::Log::RD;
using Framework::RuntimeConfiguration;
using Framework::Vcs::Packages;

std::string SearchPath() { return Framework::Asset::AssetLoader::assetConfiguration.searchPath; }

bool UsesHttp() {
    const auto* config = Game::runtimeConfiguration();
    return config && config->updateMethod == RuntimeConfiguration::UpdateMethod::Http;
}

// A debug configuration uses its own addresses and ignores the remote ones; otherwise the remote
// configuration's CDN list applies. With neither, the list is empty.
std::vector<std::string> BaseAddresses() {
    const auto* config = Game::runtimeConfiguration();
    if (config && config->debugable) return config->urls;
    if (const auto& remote = Game::remoteConfiguration(); remote && remote->cdns()) return *remote->cdns();
    return {};
}

// The names of the files directly inside the search path and inside the built-in folder (on
// Android the entries of the application package): a file in either counts as present.
std::unordered_set<std::string> PresentFiles() {
    std::unordered_set<std::string> present;
    for (auto& name : DownloadUtility::GetAllDownloadAssetsFiles(SearchPath())) present.insert(std::move(name));
    const auto* config = Game::runtimeConfiguration();
    const auto platform = config ? config->platform : RuntimeConfiguration::Platform::Windows;
    const auto builtIn = Framework::Util::ToBuiltInPath(Framework::Util::GetPlatformName(), platform);
    for (auto& name : Engine::LocalFileReader::ListFiles(builtIn)) present.insert(std::move(name));
    return present;
}

}  // namespace

Updator::Updator(UpdatorSettings settings) : settings(settings) {}

Updator::~Updator() {
    // With the flag down, RecordStoredFiles writes `localDB` whole, including the old records of
    // files that were still waiting to be replaced.
    _transferring = false;
    RecordStoredFiles();
    if (_onDownloadDB) EventCenter::Ignore(DownloadEventDefinition::OnDownloadDB, _onDownloadDB);
}

void Updator::CheckUpdate() {
    if (!Game::CompressZipFileFinish) Game::FirstDownload(DownloadStage::DownloadAssets);
    // The callback is bound once and kept, because Ignore needs the same one that was given to
    // Observe.
    if (!_onDownloadDB) _onDownloadDB = Framework::Event::Callback::Bind<&Updator::SelectAssets>(weak_from_this());
    // Subscribed before the download is started, so that its event finds the handler in place.
    EventCenter::Observe(DownloadEventDefinition::OnDownloadDB, _onDownloadDB);
    Game::DownloadDB();
}

void Updator::SelectAssets() {
    // Unsubscribed first, so one download leads to one selection. The retry after an unreadable
    // manifest has to subscribe again for the same reason.
    if (_onDownloadDB) EventCenter::Ignore(DownloadEventDefinition::OnDownloadDB, _onDownloadDB);
    CheckAssetSelect();
}

// No question is asked when ZipFileStart::started is set; the transfer then begins by itself.
void Updator::CheckAssetSelect() { OnSelectAssets(!ZipFileStart::started); }

void Updator::OnSelectAssets(bool showDialog) {
    localVersionFile = DownloadUtility::GetLocalPackagesFile().string();
    localDB.reset();
    if (Engine::Files::Exists(localVersionFile)) {
        try {
            localDB = DownloadUtility::LoadPackages(localVersionFile);
        } catch (const std::exception& e) {
            // Rebuilt from the remote manifest: every file is fetched again.
            Debug::LogWarning(std::string("local manifest unreadable, counted as absent: ") + e.what());
        }
    }
    try {
        // From the servers: bounded, and refused when it names what cannot be stored or one name
        // with two contents, before anything is queued.
        remoteDB = ManifestCheck::Load(DownloadUtility::GetRemotePackagesFile());
    } catch (const std::exception& e) {
        OnRemoteManifestUnreadable(e.what());
        return;
    }

    if (!UsesHttp()) {
        NotifyComplete();
        return;
    }

    _config = HttpConfig{.remoteUris = BaseAddresses(), .localPath = SearchPath(), .concurrency = Game::updateConcurrency};
    auto http = std::make_unique<HttpDownloader>(_config);
    http->onGetFile = Engine::Action::Bind<&Updator::OnGetFile>(weak_from_this());
    http->onError = Engine::Delegate<void(const std::string&)>::Bind<&Updator::OnGetFileError>(weak_from_this());
    downloader = std::move(http);
    totalCount = 0;
    downloadedCount = 0;
    _beingReplaced.clear();
    _queued.clear();

    for (const auto& selected : DownloadUtility::SelectDownloadAssets(localDB ? &*localDB : nullptr, remoteDB)) {
        const std::string name(selected.name);
        Queue(std::string(selected.pkg), name, *selected.asset);
        if (IsDllFile(name)) havaDll = true;
    }

    // Presence is checked only when the comparison of manifests asks for nothing. If both agree
    // but "a.bin" was deleted, CheckAsset queues it and answers false, so totalCount is 1 and the
    // flow goes on to the download.
    if (totalCount == 0 && CheckAsset()) {
        NotifyComplete();
        return;
    }
    if (showDialog) {
        const auto text = DownloadUtility::FormatUnescape(DownloadLanguage::UpdateDesc,
                                                          static_cast<double>(totalBytes) / DownloadUtility::Mb);
        auto self = weak_from_this();
        // The action is tied to a weak reference, so an open dialog does not keep the updator
        // alive.
        AskUser({text.value_or(""), std::string(DownloadLanguage::Confirm),
                 Engine::Action(self, [this] { StartUpdate(); }), Engine::Action(&Updator::QuitGame)});
        return;
    }
    StartUpdate();
}

void Updator::Queue(const std::string& pkgName, const std::string& name, const Framework::Vcs::Asset& asset) {
    // This comes before the duplicate test below on purpose. If packages p1 and p2 both hold
    // "a.bin", it is downloaded once, but both old records have to be left out while it is
    // replaced.
    if (const auto* local = localDB ? localDB->pkgs.Find(pkgName) : nullptr; local && local->assets.Contains(name))
        _beingReplaced[pkgName].insert(name);
    // A name that several packages list with one digest is one file: fetched once, recorded in each.
    if (!_queued.try_emplace(name, asset.md5).second) return;
    // Counts distinct files, not listings, which matches the one OnGetFile call that each download
    // brings.
    ++totalCount;
    // The manifest's size bounds the body; 0 is what a manifest without sizes holds.
    downloader->AddToDownloadQueue(name, std::to_string(asset.versionCode), asset.md5,
                                   asset.size > 0 ? std::optional<std::uint64_t>(asset.size) : std::nullopt);
    totalBytes += asset.size;
}

// Queues every listed file that is in neither folder, and answers true if there was none. It looks
// at names only; the content of a present file is not compared with its digest.
bool Updator::CheckAsset() {
    const auto present = PresentFiles();
    bool complete = true;
    for (const auto& [pkgName, package] : remoteDB.pkgs) {
        for (const auto& [name, asset] : package.assets) {
            if (name.empty() || present.contains(name)) continue;
            Queue(pkgName, name, asset);
            complete = false;
        }
    }
    return complete;
}

void Updator::OnRemoteManifestUnreadable(const std::string& reason) {
    Debug::LogError("server manifest not used, deleted: " + reason);
    LaunchFailure::Record("read", "the server manifest", DownloadUtility::GetRemotePackagesFile().string(), reason);
    Engine::Files::Delete(DownloadUtility::GetRemotePackagesFile());
    auto self = weak_from_this();
    // Retry has to observe the event again, since SelectAssets dropped the subscription, and then
    // downloads a new manifest in place of the deleted one.
    AskUser({std::string(DownloadLanguage::UpdateFailed), std::string(DownloadLanguage::Retry),
             Engine::Action(self,
                            [this] {
                                EventCenter::Observe(DownloadEventDefinition::OnDownloadDB, _onDownloadDB);
                                Game::DownloadDB();
                            }),
             Engine::Action(&Updator::QuitGame)});
}

bool Updator::CheckFreeSpace() {
    // What the transfer adds at its peak, not the sum of the files: a file replaced in place
    // frees its old bytes once the new ones are there.
    std::vector<DiskSpace::Write> writes;
    writes.reserve(_queued.size());
    for (const auto& file : downloader->queuedFiles()) {
        std::error_code error;
        const auto onDisk = std::filesystem::file_size(std::filesystem::path(SearchPath()) / file.name, error);
        // file_size returns a meaningless value on failure, so `onDisk` is used only when no error
        // is set; otherwise the file counts as not yet there. A file of unknown size adds 0, which
        // makes the estimate a lower bound.
        writes.push_back({file.size.value_or(0), error ? std::nullopt : std::optional<std::uint64_t>(onDisk)});
    }
    const std::uint64_t needed = DiskSpace::TransferPeak(writes, HttpDownloader::FilesInFlight(_config.concurrency));
    if (DiskSpace::Fits(SearchPath(), needed, settings.diskSpaceMargin)) return true;
    Debug::LogError("not enough free space for " + std::to_string(needed) + " bytes in " + SearchPath());
    LaunchFailure::Record("store", "the update", "",
                          "not enough free space for " + std::to_string(needed) + " bytes in " + SearchPath());
    auto self = weak_from_this();
    // Retry goes through StartUpdate and so measures the space again, whereas the retry after a
    // failed download enters StartTransfer directly.
    AskUser({std::string(DiskSpace::StorageFull), std::string(DownloadLanguage::Retry),
             Engine::Action(self, [this] { StartUpdate(); }), Engine::Action(&Updator::QuitGame)});
    return false;
}

// On the scheduler's next tick: its next-frame calls come a tenth of a second later, an idle wait
// between the answer and the transfer.
void Updator::StartUpdate() {
    Framework::Invocation::Invoke(Engine::Action(weak_from_this(), [this] { UpdateProcess(); }), 0.0f);
}

void Updator::UpdateProcess() {
    // CheckFreeSpace has already put its question to the user when it answers false, so there is
    // nothing more to do here.
    if (!CheckFreeSpace()) return;
    if (!localDB) localDB.emplace();
    StartTransfer();
    RD::Log(std::to_string(totalCount));
}

void Updator::StartTransfer() {
    // Must be set before RecordStoredFiles, which leaves out the records being replaced only while
    // this flag is up. If "a.bin" goes from digest X to Y, the manifest on disk drops X before the
    // downloader may touch the file.
    _transferring = true;
    // A retry keeps the counters: with 10 files queued and 4 stored, the trace shows 6.
    Engine::Trace::Begin("file update", {{"files", totalCount - downloadedCount}, {"bytes", totalBytes}});
    if (!RecordStoredFiles()) {
        // Replacing files while the manifest still names their old digests is what the write
        // guards against: ask instead, and the retry tries the write again.
        OnGetFileError("the local manifest " + localVersionFile + " cannot be written");
        return;
    }
    downloader->Start();
}

// Runs once per stored file: copies its remote record into `localDB` for each package that lists
// it, decides whether the manifest is written now or later, and reports progress.
void Updator::OnGetFile() {
    ++downloadedCount;
    const std::string& name = downloader->lastDownloadedFile();
    // The stored bytes are those of the digest queued under the name: every package that lists the
    // name with that digest holds them now.
    const auto queued = _queued.find(name);
    bool recorded = false;
    if (queued != _queued.end()) {
        for (const auto& [pkgName, package] : remoteDB.pkgs) {
            const Framework::Vcs::Asset* remote = package.assets.Find(name);
            if (!remote || remote->md5 != queued->second) continue;
            if (!localDB) localDB.emplace();
            localDB->pkgs[pkgName].assets.Set(name, *remote);
            // The new record matches the new bytes, so it may appear in the next manifest written,
            // even while other files are still being replaced.
            if (const auto replaced = _beingReplaced.find(pkgName); replaced != _beingReplaced.end())
                replaced->second.erase(name);
            recorded = true;
        }
    }
    // One per file, however many packages list it, so the batch limit counts files.
    if (recorded) ++_unrecordedFiles;
    if (downloadedCount >= totalCount) {
        // Lowered before the write below, so the final manifest is written with nothing left out.
        _transferring = false;
        Engine::Trace::End("file update");
    }
    // The last file is listed before its progress event, which may end the update.
    if (downloadedCount >= totalCount || _unrecordedFiles >= settings.recordBatchFiles) {
        RecordStoredFiles();
    } else if (_unrecordedFiles > 0 && !_recordTimer) {
        // Only one timer runs at a time and later files do not push it back, so a steady flow
        // cannot postpone the write for ever.
        _recordTimer = Framework::Invocation::Invoke(
            Engine::Action(weak_from_this(), [this] {
                // Zeroed before the write, so that the next stored file can start a new timer.
                _recordTimer = 0;
                RecordStoredFiles();
            }),
            settings.recordBatchSeconds, true);
    }
    if (!recorded) {
        Framework::Log::LogManager::LogFormat("get {0} info failed", Engine::Printable(name));
        return;
    }
    EventCenter::Dispatch(DownloadEventDefinition::UpdatorProgress,
                          Framework::Event::IntArray{downloadedCount, totalCount});
}

// Writes the local manifest in one of two forms: whole, or without the records of files about to
// be replaced. It answers false only if that write fails; having nothing to write counts as
// success.
bool Updator::RecordStoredFiles() {
    Framework::Invocation::Cancel(_recordTimer);
    if (!localDB) return true;
    const bool leaveOut = _transferring && ReplacesRecords();
    // Skips the write when no file was added and the form on disk is already the one wanted. At
    // the start of a transfer nothing is unrecorded, yet a change of form still forces a write.
    if (_unrecordedFiles == 0 && leaveOut == _recordsLeftOut) return true;
    if (_unrecordedFiles > 0) {
        // The stored files reach the disk before a manifest that lists them does.
        std::string error;
        if (!Engine::Files::SyncFileSystem(std::filesystem::path(localVersionFile).parent_path(), &error))
            Debug::LogWarning(error);
    }
    _unrecordedFiles = 0;
    if (!DownloadUtility::WritePackagesFile(localVersionFile, leaveOut ? WithoutRecordsBeingReplaced() : *localDB))
        return false;
    // Set only after a successful write, so a failed change of form is still seen as due on the
    // next call.
    _recordsLeftOut = leaveOut;
    return true;
}

bool Updator::ReplacesRecords() const {
    // OnGetFile empties the sets but leaves their packages in the map, so the sets themselves have
    // to be looked at.
    return std::ranges::any_of(_beingReplaced, [](const auto& entry) { return !entry.second.empty(); });
}

// Works on a copy: `localDB` keeps the old records, which lets the whole form be written again
// once the transfer stops.
Packages Updator::WithoutRecordsBeingReplaced() const {
    Packages written;
    written.pkgs.reserve(localDB->pkgs.size());
    for (const auto& [pkgName, package] : localDB->pkgs) {
        const auto replaced = _beingReplaced.find(pkgName);
        if (replaced == _beingReplaced.end() || replaced->second.empty()) {
            written.pkgs.Set(pkgName, package);
            continue;
        }
        // Copied and then emptied of assets, so that the package's other fields are kept. A
        // package whose files are all being replaced is still written, with no assets.
        Framework::Vcs::Package kept = package;
        kept.assets.clear();
        for (const auto& [name, asset] : package.assets)
            if (!replaced->second.contains(name)) kept.assets.Set(name, asset);
        written.pkgs.Set(pkgName, std::move(kept));
    }
    return written;
}

void Updator::OnGetFileError(const std::string& err) {
    Engine::Trace::End("file update", {{"failed", true}});
    // Lowered before the write, so the records of files not yet replaced return to the manifest.
    // The retry raises the flag and takes them out again.
    _transferring = false;
    RecordStoredFiles();
    // The text names files of the manifest: escaped, it cannot split a line or steer a terminal.
    const std::string printable = Engine::Printable(err);
    D::LogError("OnGetFileError:" + printable);
    RD::Log("OnGetFileError:" + printable);
    Debug::LogError("OnGetFileError " + printable);
    if (downloader) {
        const auto& failure = downloader->lastFailure();
        // The bare file name stands if no package lists it. If several do, the first one found
        // gives the prefix, as in "pkg/a.bin".
        std::string name = failure.file;
        for (const auto& [pkgName, package] : remoteDB.pkgs)
            if (package.assets.Contains(failure.file)) {
                name = pkgName + "/" + failure.file;
                break;
            }
        LaunchFailure::Record("download", name, failure.address, failure.reason);
    }
    auto self = weak_from_this();
    // Retry enters StartTransfer, not the selection, so the counters and the files already
    // recorded are kept.
    AskUser({std::string(DownloadLanguage::UpdateFailed), std::string(DownloadLanguage::Retry),
             Engine::Action(self, [this] { StartTransfer(); }), Engine::Action(&Updator::QuitGame)});
}

void Updator::NotifyComplete() {
    _transferring = false;
    RecordStoredFiles();
    // There is no downloader when the update method is not HTTP, since OnSelectAssets comes here
    // before creating one.
    if (downloader) downloader->Stop();
    EventCenter::Dispatch(DownloadEventDefinition::UpdatorProgress,
                          Framework::Event::IntArray{totalCount, totalCount, 0});
}

bool Updator::IsDllFile(const std::string& filePath) { return filePath.ends_with(".dll"); }

void Updator::QuitGame() { Engine::Application::Quit(); }
