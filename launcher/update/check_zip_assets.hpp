#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/routine.hpp"
#include "launcher/update/asset_package.hpp"
#include "launcher/update/body_store.hpp"
#include "launcher/update/disk_space.hpp"
#include "launcher/update/multicast_event.hpp"
#include "launcher/update/zip_helper.hpp"

// Downloads the first-package archive "zipFile.zip" into the search path from BASE/zip/VERSION/
// zipFile.zip, resuming with a byte range from where the file on disk ends and falling back along
// the base addresses, and merges the archive's manifest "zipfile" into the local manifest once it
// has been unpacked. The body is appended to the file as it arrives (by a store worker), so a
// transfer cut off keeps what it received, and never past the announced size. Main thread; handlers may be added from any
// thread.
class CheckZipAssets {
public:
    static constexpr std::string_view ArchiveName = "zipFile.zip";
    static constexpr std::string_view ArchiveManifestName = "zipfile";
    // Settings entries of the download in progress: which archive the bytes on disk belong to.
    static constexpr std::string_view PartVersionKey = "zipPartVersion";
    static constexpr std::string_view PartSizeKey = "zipPartSize";

    struct DownloadProgressEventArgs {
        std::uint64_t downloadedBytes = 0;  // on disk, earlier runs included
        std::uint64_t totalBytes = 0;
        float downloadSpeed = 0;  // bytes per second over the last sampling interval
    };

    CheckZipAssets(std::string zipfilePath, std::vector<std::string> remoteUris, std::string zipVersion);

    MulticastEvent<const DownloadProgressEventArgs&> DownloadProgressChanged;
    MulticastEvent<> DownloadProgressCompleted;
    // Every base address failed (the size query or the transfer); carries the last error.
    MulticastEvent<const std::string&> DownloadFailed;
    // The rest of the archive and its unpacking do not fit on the disk; carries the bytes needed.
    MulticastEvent<std::uint64_t> NotEnoughSpace;

    std::string localVersionFile;
    std::optional<Framework::Vcs::Packages> localDB;
    std::optional<Framework::Vcs::Packages> zipfileDB;
    std::string zipVersionFile;
    std::vector<std::string> remoteUris;
    std::int32_t remoteUrlIndex = 0;
    std::uint64_t fileSize = 0;
    std::uint64_t downloadedBytes = 0;
    std::string savePath;
    std::string dawnloadVersion;
    // Ranges of the archive in flight at once when the server answers ranges (1: one request for
    // the rest of the archive).
    int concurrency = 1;
    static constexpr std::uint64_t kRangeBytes = 1u << 20;
    // Room kept free beyond the archive and its unpacking.
    std::uint64_t diskSpaceMargin = DiskSpace::kDefaultMargin;
    // How the archive is written (one worker; tests slow it down).
    BodyStore::Settings storeSettings{.workers = 1};

    // The download routine; the caller runs it on a component of its own. This object must
    // outlive it.
    Engine::Routine DownloadFile();
    // Merges the archive manifest into the local manifest (packages "base", "underline", "ot",
    // "og", "rawdata" taken from the archive; the others kept).
    void SaveAssetFile();

    // The manifest the downloaded archive carries as its entry "zipfile", read from the archive
    // within the bounds of a manifest from outside and checked; nullopt with the reason when the
    // archive lacks it or it is refused. Kept for InstallUnpacked.
    std::optional<Framework::Vcs::Packages> ReadArchiveManifest(std::string* error);
    // The files of that manifest as the unpacker is to check them.
    std::unordered_map<std::string, ZipHelper::ListedEntry> ListedEntries() const;
    // Once the archive is unpacked: merges the files of its manifest that were written into the
    // local manifest (as SaveAssetFile, the others left out), then writes the archive manifest
    // "zipfile". Its presence thus always means that the merge is done. False with the reason when
    // either file cannot be written.
    bool InstallUnpacked(const std::vector<std::string>& written, std::string* error);
    // For a release installed from an archive: records in the local manifest the files of the
    // archive manifest that the archive's packages there lack while the search path holds them
    // with the listed size and digest (a merge cut off by a crash, or records taken out while
    // files were being replaced). Answers how many it recorded.
    std::size_t RecordUnpackedFiles();

private:
    struct RangedOutcome {
        bool refused = false;  // the server answered a range with another status: nothing was taken
        bool failed = false;
        std::string error;
    };
    // The rest of the archive in ranges of kRangeBytes, up to `concurrency` of them in flight,
    // appended in order as they arrive.
    Engine::Routine TransferInRanges(std::string address, RangedOutcome& outcome);
    // The local manifest, or an empty one when it is absent or unreadable.
    Framework::Vcs::Packages LoadLocal() const;
    std::string Address() const;
    // Deletes bytes on disk that belong to another archive version or size, or pass the size.
    void DiscardForeignLeftover();

    std::vector<std::uint8_t> _archiveManifestBytes;
    // Writes the archive off the main thread; made by the first transfer.
    std::unique_ptr<BodyStore> _store;
};
