/*
 * Downloads the release archive from a list of addresses, one after the other, and merges the
 * archive's manifest into the local one. DownloadFile learns the size, keeps a leftover that
 * belongs to the same archive, and fetches the rest either as parallel ranges or as one streamed
 * request, both written through one BodyStore. The file's length on disk is the resume point, so
 * it is read again after each transfer has been written out. ReadArchiveManifest has to succeed
 * before ListedEntries and InstallUnpacked, which work from the manifest it keeps in memory.
 * RecordUnpackedFiles and SaveAssetFile read the manifests from disk instead.
 */
#include "launcher/update/check_zip_assets.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_set>

#include "engine/debug_log.hpp"
#include "engine/platform/files.hpp"
#include "engine/platform/md5_digest.hpp"
#include "engine/platform/player_prefs.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"
#include "engine/web/web_request.hpp"
#include "framework/log/rd.hpp"
#include "launcher/game_requests.hpp"
#include "launcher/update/disk_space.hpp"
#include "launcher/update/download_utility.hpp"
#include "launcher/update/manifest_check.hpp"
#include "launcher/update/release_signature.hpp"
#include "launcher/update/response_header.hpp"

namespace {

using Engine::Debug;
using Framework::Vcs::Packages;

// Zero stands for a missing or unreadable file as well as an empty one, so a download with nothing
// on disk starts at byte 0 without a separate case.
std::uint64_t FileLength(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Hands the body of the archive request to the store, appended after the bytes on disk for a 206
// that starts exactly there, from byte 0 for a 200, and not at all for an error answer.
class ArchiveWriter {
public:
    // `size`: the archive's announced size, which the file never passes.
    ArchiveWriter(Engine::BodyStore& store, std::string path, std::uint64_t onDisk, std::uint64_t size)
        : _store(store), _path(std::move(path)), _onDisk(onDisk), _size(size) {}
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // The first piece decides through Open where the body goes, since the status and headers are
    // known by then; later pieces follow that choice. An answer of Paused leaves the writer's
    // state as it was, so the same piece can be offered again.
    Engine::BodyStore::Receipt Take(const Engine::WebRequest& request, std::string_view piece, std::string& error,
                            std::shared_ptr<Engine::AsyncOperation>& room) {
        if (!_body && !_discarding && !Open(request, error)) return Engine::BodyStore::Receipt::Refused;
        if (_discarding) return Engine::BodyStore::Receipt::Taken;
        // A body that runs past the announced size is not that archive: the transfer stops there.
        if (piece.size() > _size - std::min(_size, _onDisk + _written)) {
            // The room left is clamped at zero before the subtraction, because unsigned arithmetic
            // would otherwise wrap to a huge allowance. With a size of 100, 60 on disk and 30
            // written, 10 bytes are left and a piece of 11 is refused.
            _overlong = true;
            error = "the archive runs past its announced " + std::to_string(_size) + " bytes";
            return Engine::BodyStore::Receipt::Refused;
        }
        const auto receipt = _body->Append(piece, error, &room);
        // Only a piece that was taken counts; counting a paused one would charge it twice against
        // the announced size.
        if (receipt == Engine::BodyStore::Receipt::Taken) _written += piece.size();
        return receipt;
    }
    // Once the request has ended: what was taken is written out (kept also when the transfer was
    // cut off, for the next run to resume). Null when nothing was written.
    std::shared_ptr<Engine::BodyStore::Finished> Finish() { return _body ? _body->Finish(true, std::nullopt) : nullptr; }
    // Bytes of the file before this request's body: 0 once a whole answer replaced them.
    std::uint64_t base() const { return _onDisk; }
    bool overlong() const { return _overlong; }

private:
    // Chooses the write mode from the status code. False means that the answer cannot be joined to
    // the bytes on disk, and no body has been begun, so the file stays untouched.
    bool Open(const Engine::WebRequest& request, std::string& error) {
        const long code = request.responseCode();
        Engine::BodyStore::Mode mode = Engine::BodyStore::Mode::Append;
        if (code == 206) {
            const auto start = ResponseHeader::RangeStart(request.GetResponseHeader("Content-Range"));
            // Appending puts bytes at the end of the file whatever their real offset, so a range
            // that starts elsewhere would corrupt the archive without changing how the transfer
            // looks.
            if (start != _onDisk) {
                error = "Content-Range " + request.GetResponseHeader("Content-Range").value_or("(none)") +
                        " does not start at byte " + std::to_string(_onDisk);
                return false;
            }
        } else if (code == 200) {
            mode = Engine::BodyStore::Mode::Truncate;
            // The whole archive replaces the leftover, so both the size limit in Take and the
            // progress base have to count from 0 again.
            _onDisk = 0;
        } else {
            // The text of an error page is accepted and dropped, so the request ends with its own
            // status instead of a refusal, and the partial archive survives for the next address.
            _discarding = true;
            return true;
        }
        _body = _store.Begin(_path, false, 0644, mode);
        return true;
    }

    Engine::BodyStore& _store;
    std::string _path;
    std::uint64_t _onDisk;
    std::uint64_t _size;
    std::uint64_t _written = 0;
    std::shared_ptr<Engine::BodyStore::Body> _body;
    bool _discarding = false;
    bool _overlong = false;
};

// A signed release: an archive on disk that its signature does not vouch for is deleted, never
// unpacked; `refused` says why.
Engine::Routine CheckSignature(std::string address, std::string path, std::shared_ptr<std::string> refused) {
    // The parameters are taken by value because the coroutine keeps using them after it has been
    // suspended. An empty string in `refused` afterwards means that the archive was accepted.
    co_await ReleaseSignature::VerifyFile(address, path, refused);
    if (refused->empty()) co_return;
    *refused = "refused the archive " + address + ": " + *refused;
    Debug::LogError(*refused);
    // With the file gone, the next address starts from byte 0 instead of taking the refused
    // archive for a complete one.
    Engine::Files::Delete(path);
}

}  // namespace

// `zipfilePath` is the directory, not the archive: the archive and both manifests are placed side
// by side in it.
CheckZipAssets::CheckZipAssets(std::string zipfilePath, std::vector<std::string> remoteUris, std::string zipVersion)
    : remoteUris(std::move(remoteUris)), dawnloadVersion(std::move(zipVersion)) {
    const std::filesystem::path dir(zipfilePath);
    savePath = (dir / ArchiveName).string();
    zipVersionFile = (dir / ArchiveManifestName).string();
    localVersionFile = (dir / DownloadUtility::LocalDbName).string();
}

// The index has to be within the list, since at() throws otherwise; DownloadFile checks it before
// each call.
std::string CheckZipAssets::Address() const {
    return remoteUris.at(static_cast<std::size_t>(remoteUrlIndex)) + "/zip/" + dawnloadVersion + "/" +
           std::string(ArchiveName);
}

// Needs `fileSize` to hold the newly announced size, and has to run before the stored version and
// size are overwritten, because they describe the leftover. A leftover exactly as long as the
// archive is kept and counts as complete.
void CheckZipAssets::DiscardForeignLeftover() {
    if (!Engine::Files::Exists(savePath)) return;
    const std::uint64_t length = FileLength(savePath);
    const bool sameArchive = Engine::PlayerPrefs::GetString(PartVersionKey) == dawnloadVersion &&
                             Engine::PlayerPrefs::GetString(PartSizeKey) == std::to_string(fileSize);
    if (sameArchive && length <= fileSize) return;
    Debug::LogWarning("discarding " + std::to_string(length) + " bytes of " + savePath +
                      (sameArchive ? ": longer than the archive" : ": another archive version or size"));
    Engine::Files::Delete(savePath);
}

// Each pass of the loop tries one address and ends in completion, in a shortage of space, or in a
// step to the next address with the reason kept in `lastError`. Bytes that a failed address
// delivered normally stay on disk, so the next one continues after them if it announces the same
// size.
Engine::Routine CheckZipAssets::DownloadFile() {
    std::string lastError = "no base address to download from";
    while (remoteUrlIndex < static_cast<std::int32_t>(remoteUris.size())) {
        const std::string address = Address();
        Debug::Log("Download zip file from " + address);
        auto head = Engine::WebRequest::Head(address);
        GameRequests::Bound(*head);
        Engine::TraceSpan headSpan("archive HEAD", {{"address", address}});
        co_await head->SendWebRequest();
        headSpan.End({{"status", head->responseCode()}});
        // Stays empty both when the HEAD request fails and when its length cannot be parsed;
        // either way the address is skipped before anything on disk is touched.
        std::optional<std::uint64_t> size;
        if (head->result() != Engine::WebRequestResult::Success) {
            lastError = head->error();
        } else if (!(size = ResponseHeader::Unsigned(head->GetResponseHeader("Content-Length").value_or("")))) {
            lastError = address + ": unparsable Content-Length \"" + head->GetResponseHeader("Content-Length").value_or("") + "\"";
        }
        head.reset();

        if (size) {
            // Set before the leftover is judged, which compares against it.
            fileSize = *size;
            DiscardForeignLeftover();
            downloadedBytes = FileLength(savePath);
            // Nothing is left to fetch, so no GET is sent. The signature is still checked here,
            // because the file may come from an earlier run that ended before its check.
            if (downloadedBytes >= fileSize) {
                auto refused = std::make_shared<std::string>();
                if (ReleaseSignature::enabled()) co_await CheckSignature(address, savePath, refused);
                if (refused->empty()) {
                    DownloadProgressCompleted.Raise();
                    co_return;
                }
                lastError = *refused;
                ++remoteUrlIndex;
                continue;
            }
            // The rest of the archive, and about as much again once it is unpacked.
            const std::uint64_t needed = (fileSize - downloadedBytes) + fileSize;
            // With 100 MB announced and 30 MB on disk, 70 MB are still to come and 100 MB are
            // reckoned for unpacking, so 170 MB are needed besides the margin. A shortage ends the
            // routine without trying other addresses, as they would need the space too.
            if (!DiskSpace::Fits(std::filesystem::path(savePath).parent_path(), needed, diskSpaceMargin)) {
                Debug::LogError("not enough free space for the archive: " + std::to_string(needed) + " bytes");
                NotEnoughSpace.Raise(needed);
                co_return;
            }
            // Recorded before the first byte is written, so that a run cut off at any later point
            // leaves a file that the next run can match to its archive.
            Engine::PlayerPrefs::SetString(PartVersionKey, dawnloadVersion);
            Engine::PlayerPrefs::SetString(PartSizeKey, std::to_string(fileSize));

            // Created on the first real transfer and kept for the following addresses, so a
            // complete archive on disk starts no workers.
            if (!_store) _store = std::make_unique<Engine::BodyStore>(storeSettings);
            // Splitting pays only when more than one range is left; a shorter rest goes through
            // the single request below.
            if (concurrency > 1 && fileSize - downloadedBytes > kRangeBytes) {
                RangedOutcome ranged;
                co_await TransferInRanges(address, ranged);
                if (!ranged.refused) {
                    const std::uint64_t onDisk = FileLength(savePath);
                    auto refused = std::make_shared<std::string>();
                    // Only a complete file is checked, because a failed check deletes it, and a
                    // partial archive would lose the bytes it could resume from.
                    if (!ranged.failed && onDisk == fileSize && ReleaseSignature::enabled())
                        co_await CheckSignature(address, savePath, refused);
                    if (!ranged.failed && onDisk == fileSize && refused->empty()) {
                        DownloadProgressChanged.Raise(DownloadProgressEventArgs{onDisk, fileSize, 0});
                        DownloadProgressCompleted.Raise();
                        co_return;
                    }
                    lastError = !refused->empty() ? *refused
                                : ranged.failed   ? ranged.error
                                                  : address + ": the archive ends at byte " + std::to_string(onDisk) +
                                                      " of " + std::to_string(fileSize);
                    Framework::Log::RD::Log(lastError);
                    ++remoteUrlIndex;
                    continue;
                }
                // The server sends the whole archive for a range: one request takes it, as below.
                downloadedBytes = FileLength(savePath);
            }
            auto writer = std::make_shared<ArchiveWriter>(*_store, savePath, downloadedBytes, fileSize);
            auto request = Engine::WebRequest::Get(address);
            // Both ends of an HTTP range are inclusive, and an end past the last byte is cut to
            // the end of the file. With 40 of 100 bytes on disk this asks for "bytes=40-100" and
            // gets bytes 40 to 99.
            const std::string range = "bytes=" + std::to_string(downloadedBytes) + "-" + std::to_string(fileSize);
            Debug::Log("Range " + range);
            request->SetRequestHeader("Range", range);
            // The request holds the receiver, so a shared pointer to the request inside it would
            // form a cycle and neither would be freed.
            std::weak_ptr<Engine::WebRequest> weak = request;
            Engine::BodyStore::Receive(*request, [writer, weak](std::string_view piece, std::string& error,
                                                        std::shared_ptr<Engine::AsyncOperation>& room) {
                auto self = weak.lock();
                return self ? writer->Take(*self, piece, error, room) : Engine::BodyStore::Receipt::Refused;
            });
            request->stallTimeout = 60;
            Engine::TraceSpan transfer("archive transfer", {{"address", address}, {"from", downloadedBytes}});
            auto operation = request->SendWebRequest();
            double sampleStart = Engine::Time::time();
            std::uint64_t sampleBase = 0;
            while (!request->isDone()) {
                const double now = Engine::Time::time();
                if (now - sampleStart >= 1.0) {
                    const std::uint64_t received = request->downloadedBytes();
                    // The position adds the writer's base, read anew each time since a whole
                    // answer sets it to 0, while the speed uses only this request's bytes. If
                    // 2,000,000 more bytes arrived in 1.25 seconds, the speed is 1,600,000 bytes
                    // per second.
                    DownloadProgressChanged.Raise(DownloadProgressEventArgs{
                        writer->base() + received, fileSize,
                        static_cast<float>(static_cast<double>(received - sampleBase) / (now - sampleStart))});
                    sampleStart = now;
                    sampleBase = received;
                }
                co_await Engine::NextFrame{};
            }
            bool failed = request->result() != Engine::WebRequestResult::Success;
            lastError = failed ? request->error() : std::string();
            if (const auto finished = writer->Finish()) {
                // The workers may still be writing when the request ends; until this completes,
                // the file's length on disk says nothing reliable about the transfer.
                co_await finished;
                if (!finished->outcome().storeError.empty()) {
                    failed = true;
                    lastError = finished->outcome().storeError;
                }
            }
            const bool overlong = writer->overlong();
            transfer.End({{"bytes", request->downloadedBytes()}, {"failed", failed}});
            request.reset();
            writer.reset();
            if (overlong) {
                lastError = address + ": " + lastError;
                // A server that sends more than it announced may have sent another file, so its
                // bytes are no prefix to resume from.
                Engine::Files::Delete(savePath);
            }
            const std::uint64_t onDisk = FileLength(savePath);
            auto refused = std::make_shared<std::string>();
            if (!failed && onDisk == fileSize && ReleaseSignature::enabled())
                co_await CheckSignature(address, savePath, refused);
            if (!failed && onDisk == fileSize && refused->empty()) {
                DownloadProgressChanged.Raise(DownloadProgressEventArgs{onDisk, fileSize, 0});
                DownloadProgressCompleted.Raise();
                co_return;
            }
            if (!refused->empty())
                lastError = *refused;
            else if (!failed)
                lastError = address + ": the archive ends at byte " + std::to_string(onDisk) + " of " + std::to_string(fileSize);
            Framework::Log::RD::Log(lastError);
        } else {
            Debug::LogError(lastError);
        }
        ++remoteUrlIndex;
    }
    // A later call starts again from the first address. The event carries the reason from the last
    // address tried.
    remoteUrlIndex = 0;
    Debug::LogError("Download failed, no more remote urls.");
    DownloadFailed.Raise(lastError);
}

// Keeps up to `concurrency` requests in flight and appends their bodies strictly in archive order,
// so the file is at every moment an unbroken prefix that can be resumed. `outcome` is a reference
// into the caller's frame, which has to stay alive until this routine ends. `refused` tells the
// caller to use a single request; `failed` tells it to move to the next address.
Engine::Routine CheckZipAssets::TransferInRanges(std::string address, RangedOutcome& outcome) {
    struct Range {
        std::uint64_t start = 0;
        std::uint64_t length = 0;
        std::shared_ptr<Engine::WebRequest> request;
    };
    auto body = _store->Begin(savePath, false, 0644, Engine::BodyStore::Mode::Append);
    std::deque<Range> ranges;  // in flight or arrived, in archive order
    // `next` is the first byte not yet requested and `appended` the first not yet handed to the
    // store. The deque covers exactly the bytes between them, so its front range starts at
    // `appended`.
    std::uint64_t next = downloadedBytes;
    std::uint64_t appended = downloadedBytes;
    const std::uint64_t first = downloadedBytes;
    double sampleStart = Engine::Time::time();
    std::uint64_t sampleBase = 0;
    // A range counts through its request until it is popped and through `appended` from then on.
    // Both change without a suspension between them, so no byte is counted twice.
    auto received = [&] {
        std::uint64_t bytes = appended - first;
        for (const auto& range : ranges) bytes += range.request->downloadedBytes();
        return bytes;
    };
    auto fail = [&](std::string error) {
        outcome.failed = true;
        outcome.error = address + ": " + std::move(error);
    };
    while (!outcome.failed && !outcome.refused && appended < fileSize) {
        // After this loop the deque cannot be empty: bytes are still missing, so they are either
        // in a queued range or were just requested. The use of front() below relies on that and on
        // a concurrency of at least 1.
        while (ranges.size() < static_cast<std::size_t>(concurrency) && next < fileSize) {
            // The last range is cut to what is left: with ranges of 8 bytes and 20 to go, the
            // lengths are 8, 8 and 4. The header's end is inclusive, so start 100 and length 50
            // give "bytes=100-149".
            Range range{next, std::min<std::uint64_t>(kRangeBytes, fileSize - next), nullptr};
            range.request = Engine::WebRequest::Get(address);
            const std::string header =
                "bytes=" + std::to_string(range.start) + "-" + std::to_string(range.start + range.length - 1);
            Debug::Log("Range " + header);
            range.request->SetRequestHeader("Range", header);
            // Range bodies are held in memory, so a server that ignores the range must not be able
            // to deliver the whole archive into each of them.
            range.request->maxBodyBytes = range.length;
            range.request->stallTimeout = 60;
            range.request->SendWebRequest();
            next += range.length;
            ranges.push_back(std::move(range));
        }
        // The ranges that arrived go to the file in archive order; the others wait in memory.
        if (ranges.front().request->isDone()) {
            const Range& range = ranges.front();
            const auto& request = *range.request;
            // Tested before the result, because a whole-archive answer may exceed the body limit
            // and end as an error, although it only means that ranges are not supported.
            if (request.responseCode() == 200) {
                outcome.refused = true;
                break;
            }
            if (request.result() != Engine::WebRequestResult::Success) {
                fail(request.error());
                break;
            }
            // Status, start and length all have to match. A body even one byte short would shift
            // everything appended after it.
            if (request.responseCode() != 206 ||
                ResponseHeader::RangeStart(request.GetResponseHeader("Content-Range")) != range.start ||
                request.text().size() != range.length) {
                fail("Content-Range " + request.GetResponseHeader("Content-Range").value_or("(none)") + " with " +
                     std::to_string(request.text().size()) + " bytes does not answer bytes " + std::to_string(range.start) +
                     "-" + std::to_string(range.start + range.length - 1));
                break;
            }
            std::string error;
            std::shared_ptr<Engine::AsyncOperation> room;
            const auto receipt = body->Append(request.text(), error, &room);
            // The store did not take the piece, so the range stays at the front and is offered
            // again once there is room.
            if (receipt == Engine::BodyStore::Receipt::Paused) {
                co_await room;
                continue;
            }
            if (receipt == Engine::BodyStore::Receipt::Refused) {
                fail(error);
                break;
            }
            appended += range.length;
            // Going on without waiting for a frame appends further ranges that have already
            // arrived and refills the freed slot at once.
            ranges.pop_front();
            continue;
        }
        const double now = Engine::Time::time();
        if (now - sampleStart >= 1.0) {
            const std::uint64_t bytes = received();
            DownloadProgressChanged.Raise(DownloadProgressEventArgs{
                first + bytes, fileSize, static_cast<float>(static_cast<double>(bytes - sampleBase) / (now - sampleStart))});
            sampleStart = now;
            sampleBase = bytes;
        }
        co_await Engine::NextFrame{};
    }
    // Ranges beyond a gap cannot be appended, so their bytes are given up and requested again by
    // the next transfer.
    for (auto& range : ranges) range.request->Abort();
    ranges.clear();
    // What was appended stays, for the next transfer to resume after.
    const auto finished = body->Finish(true, std::nullopt);
    co_await finished;
    // An earlier transfer error is kept, as it is the first cause.
    if (!finished->outcome().storeError.empty() && !outcome.failed) fail(finished->outcome().storeError);
}

// An absent and an unreadable manifest both give an empty one, so callers can merge into the
// result without handling errors.
Packages CheckZipAssets::LoadLocal() const {
    if (Engine::Files::Exists(localVersionFile)) {
        try {
            return DownloadUtility::LoadPackages(localVersionFile);
        } catch (const std::exception& e) {
            Debug::LogWarning(std::string("local manifest unreadable, counted as absent: ") + e.what());
        }
    }
    return {};
}

namespace {

// The packages that an archive may change in the local manifest; local packages under other names
// are carried over untouched by the merges below.
constexpr std::string_view kArchivePackages[] = {DownloadUtility::BasePkgName, DownloadUtility::ZipPkgName,
                                                 DownloadUtility::TyranoPkgName, DownloadUtility::GalleryPkgName,
                                                 DownloadUtility::RawPkgName};

}  // namespace

// The earlier manifest is dropped first, so after a failure InstallUnpacked refuses to run instead
// of merging stale data. The raw bytes are kept only once they have parsed, and InstallUnpacked
// later writes them out unchanged.
std::optional<Packages> CheckZipAssets::ReadArchiveManifest(std::string* error) {
    _archiveManifestBytes.clear();
    zipfileDB.reset();
    auto bytes = ZipHelper::ReadEntry(savePath, std::string(ArchiveManifestName), ManifestCheck::MaxBytes, error);
    if (!bytes) return std::nullopt;
    try {
        zipfileDB = ManifestCheck::Parse(*bytes, "the manifest \"zipfile\" of " + savePath, DownloadUtility::dbFile());
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
    _archiveManifestBytes = std::move(*bytes);
    return zipfileDB;
}

// Empty when no manifest has been read. A file named by several packages keeps the entry of the
// package that comes first in kArchivePackages.
std::unordered_map<std::string, ZipHelper::ListedEntry> CheckZipAssets::ListedEntries() const {
    std::unordered_map<std::string, ZipHelper::ListedEntry> listed;
    if (!zipfileDB) return listed;
    // Only the packages the merge takes: a file of another package would be unpacked and never
    // recorded.
    for (std::string_view name : kArchivePackages)
        if (const auto* package = zipfileDB->pkgs.Find(name))
            for (const auto& [file, asset] : package->assets) listed.try_emplace(file, ZipHelper::ListedEntry{asset.size, asset.md5});
    return listed;
}

// Records only files that were really unpacked: if the manifest lists a, b and c and `written`
// holds a and c, the local manifest gets a and c. The names in `written` have to match the
// manifest's file names exactly.
bool CheckZipAssets::InstallUnpacked(const std::vector<std::string>& written, std::string* error) {
    if (!zipfileDB) {
        if (error) *error = "no archive manifest was read";
        return false;
    }
    // The views point into `written`, which outlives this set.
    const std::unordered_set<std::string_view> stored(written.begin(), written.end());
    localDB = LoadLocal();
    for (std::string_view name : kArchivePackages) {
        Framework::Vcs::Package merged;
        if (const auto* package = zipfileDB->pkgs.Find(name)) {
            merged.versionCode = package->versionCode;
            for (const auto& [file, asset] : package->assets)
                if (stored.contains(file)) merged.assets.Set(file, asset);
        }
        // The package is replaced as a whole, so its former local entries go, and a package that
        // the archive lacks becomes empty.
        localDB->pkgs.Set(std::string(name), std::move(merged));
    }
    if (!DownloadUtility::WritePackagesFile(localVersionFile, *localDB)) {
        if (error) *error = "the local manifest " + localVersionFile + " cannot be written";
        return false;
    }
    // Last: the archive manifest on disk says that the merge above is done.
    return Engine::Files::WriteAllBytes(zipVersionFile, _archiveManifestBytes, error);
}

// Makes up for a local manifest that lacks files already unpacked, by testing the files on disk
// against the archive manifest. Returns how many were added, and 0 also when the result could not
// be written.
std::size_t CheckZipAssets::RecordUnpackedFiles() {
    std::optional<Packages> archive;
    try {
        archive = ManifestCheck::Load(zipVersionFile);
    } catch (const std::exception& e) {
        Debug::LogWarning(std::string("archive manifest not read: ") + e.what());
        return 0;
    }
    Packages local = LoadLocal();
    const std::filesystem::path dir = std::filesystem::path(localVersionFile).parent_path();
    std::size_t recorded = 0;
    for (std::string_view name : kArchivePackages) {
        const auto* package = archive->pkgs.Find(name);
        if (!package) continue;
        for (const auto& [file, asset] : package->assets) {
            // Looked up for each file, because the assignment below may create the package during
            // this loop.
            const auto* present = local.pkgs.Find(name);
            if (present && present->assets.Contains(file)) continue;
            const auto path = dir / file;
            std::error_code ec;
            // The size is compared before any hashing, so a missing or cut-off file is passed over
            // cheaply. The error code is tested last, after both calls had their chance to set it.
            if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) != asset.size || ec)
                continue;
            // Without a digest in the manifest, a matching size is enough to record the file.
            if (!asset.md5.empty()) {
                try {
                    if (Engine::Md5Digest::OfFile(path) != asset.md5) continue;
                } catch (const std::exception&) {
                    continue;
                }
            }
            local.pkgs[std::string(name)].assets.Set(file, asset);
            ++recorded;
        }
    }
    // With nothing added, the manifest on disk is not rewritten.
    if (recorded == 0) return 0;
    if (!DownloadUtility::WritePackagesFile(localVersionFile, local)) return 0;
    Debug::LogWarning("recorded " + std::to_string(recorded) +
                      " files of the unpacked archive that the local manifest lacked");
    return recorded;
}

// Takes the archive's packages over whole, without asking which files were unpacked, unlike
// InstallUnpacked. Both manifests are read from disk, so ReadArchiveManifest need not have run.
void CheckZipAssets::SaveAssetFile() {
    zipfileDB.reset();
    localDB.reset();
    if (Engine::Files::Exists(zipVersionFile)) {
        try {
            zipfileDB = DownloadUtility::LoadPackages(zipVersionFile);
        } catch (const std::exception& e) {
            Debug::LogError(std::string("archive manifest unreadable: ") + e.what());
        }
    }
    localDB = LoadLocal();
    // Without an archive manifest the local one is left loaded in memory and unchanged on disk;
    // going on would empty its packages.
    if (!zipfileDB) return;
    for (std::string_view name : kArchivePackages) {
        const auto* package = zipfileDB->pkgs.Find(name);
        localDB->pkgs.Set(std::string(name), package ? *package : Framework::Vcs::Package{});
    }
    DownloadUtility::WritePackagesFile(localVersionFile, *localDB);
}
