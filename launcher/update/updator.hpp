#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/delegate.hpp"
#include "launcher/update/asset_package.hpp"
#include "launcher/update/disk_space.hpp"
#include "launcher/update/downloader_base.hpp"
#include "launcher/update/http_config.hpp"

// What an update driver may be tuned by.
struct UpdatorSettings {
    // See Updator: the local manifest is written per batch of this many files or seconds.
    std::int32_t recordBatchFiles = 1024;
    float recordBatchSeconds = 1.0f;
    // Room kept free beyond what the transfer needs.
    std::uint64_t diskSpaceMargin = DiskSpace::kDefaultMargin;
};

// The update driver: fetches the server manifest of the resource version (through the launch
// controller), selects the files the installation lacks or holds in another version, asks the user,
// fetches them with a queued downloader, records the stored files in the local manifest "tmp" (per
// batch, see UpdatorSettings) and reports progress as UpdatorProgress (10003) {done, total}; the
// end is {total, total, 0}. One driver per attempt of the update controller; it is held by a shared
// pointer, since the events and scheduled calls it waits on hold it weakly. Main thread only.
class Updator : public std::enable_shared_from_this<Updator> {
public:
    static constexpr std::int32_t SyncVersion2LocalInterval = 1;

    // The local manifest lists the stored files per batch instead of after each one, since every
    // write is a sync of the store plus a rewrite of the whole manifest: it is written once
    // recordBatchFiles stored files are unlisted or recordBatchSeconds of unscaled time after the
    // first unlisted one, whichever comes first, and always after the last file, before a failure
    // is reported and when the driver goes. One sync of the store comes before every write, so no
    // listed file is ever empty. While the transfer runs, the manifest on disk leaves out the
    // records of the queued files not stored yet: a record naming the old digest of a file already
    // replaced would match a release rolled back to that content, and the newer bytes would stay.
    // An update cut off thus loses the records of at most one batch, and the next start fetches
    // those files again; when the driver stops on its own (a failure, the driver going) the records
    // of the files not replaced are written back as they were.
    explicit Updator(UpdatorSettings settings = {});
    ~Updator();
    Updator(const Updator&) = delete;
    Updator& operator=(const Updator&) = delete;

    UpdatorSettings settings;
    std::unique_ptr<DownloaderBase> downloader;
    std::uint64_t totalBytes = 0;
    std::string localVersionFile;
    std::optional<Framework::Vcs::Packages> localDB;
    Framework::Vcs::Packages remoteDB;
    std::int32_t totalCount = 0;
    std::int32_t downloadedCount = 0;
    bool havaDll = false;

    // Starts the whole update: the server manifest first, then the selection.
    void CheckUpdate();
    // Starts the transfer on the next frame (the update question's confirm action).
    void StartUpdate();

private:
    void SelectAssets();
    void CheckAssetSelect();
    void OnSelectAssets(bool showDialog);
    void OnSelectAssets() { OnSelectAssets(false); }
    bool CheckAsset();
    void Queue(const std::string& pkgName, const std::string& name, const Framework::Vcs::Asset& asset);
    // Asks again for the server manifest after one that could not be read.
    void OnRemoteManifestUnreadable(const std::string& reason);
    // False, with the storage question asked, when the queued bytes do not fit.
    bool CheckFreeSpace();
    void UpdateProcess();
    // Takes the records of the files still to be replaced out of the manifest on disk, then starts
    // the downloader; a manifest that cannot be written fails the transfer instead.
    void StartTransfer();
    void OnGetFile();
    // Writes the local manifest when it lacks stored files or its records of the files still to be
    // replaced are not as the transfer's state wants them (left out while it runs, else back),
    // syncing the store first when it lists newly stored files. False when the write failed.
    bool RecordStoredFiles();
    // The local manifest without the records of the files still to be replaced.
    Framework::Vcs::Packages WithoutRecordsBeingReplaced() const;
    bool ReplacesRecords() const;
    void OnGetFileError(const std::string& err);
    void NotifyComplete();
    static bool IsDllFile(const std::string& filePath);
    static void QuitGame();

    HttpConfig _config;
    // The OnDownloadDB listener while the driver waits for the server manifest.
    Engine::Delegate<void()> _onDownloadDB;
    std::int32_t _unrecordedFiles = 0;
    std::uint32_t _recordTimer = 0;  // the scheduled write of a batch that has not filled up
    // The queued file names with the digest each is fetched with.
    std::unordered_map<std::string, std::string> _queued;
    // Package name to the queued files it has records of and that are not stored yet.
    std::unordered_map<std::string, std::unordered_set<std::string>> _beingReplaced;
    bool _transferring = false;    // from the start of the transfer to its failure or its last file
    bool _recordsLeftOut = false;  // the manifest on disk lacks the records of _beingReplaced
};
