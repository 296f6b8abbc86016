#include "launcher/update/check_zip_assets.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/debug_log.hpp"
#include "engine/platform/files.hpp"
#include "engine/platform/player_prefs.hpp"
#include "engine/time.hpp"
#include "engine/web/web_request.hpp"
#include "framework/log/rd.hpp"
#include "launcher/game_requests.hpp"
#include "launcher/update/disk_space.hpp"
#include "launcher/update/download_utility.hpp"

namespace {

using Engine::Debug;
using Framework::Vcs::Packages;

std::uint64_t FileLength(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

std::optional<std::uint64_t> ParseUnsigned(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The first byte of "bytes FIRST-LAST/TOTAL".
std::optional<std::uint64_t> RangeStart(const std::optional<std::string>& contentRange) {
    if (!contentRange) return std::nullopt;
    std::string_view text = *contentRange;
    if (!text.starts_with("bytes ")) return std::nullopt;
    text.remove_prefix(6);
    const auto dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    return ParseUnsigned(text.substr(0, dash));
}

// Writes the body of the archive request into the archive file: appended after the bytes on disk
// for a 206 that starts exactly there, from byte 0 for a 200, and not at all for an error answer.
class ArchiveWriter {
public:
    ArchiveWriter(std::string path, std::uint64_t onDisk) : _path(std::move(path)), _onDisk(onDisk) {}
    ~ArchiveWriter() {
        if (_fd >= 0) ::close(_fd);
    }
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    bool Take(const Engine::WebRequest& request, std::string_view piece, std::string& error) {
        if (_fd < 0 && !_discarding && !Open(request, error)) return false;
        if (_discarding) return true;
        while (!piece.empty()) {
            const ssize_t written = ::write(_fd, piece.data(), piece.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                error = "write " + _path + ": " + std::strerror(errno);
                return false;
            }
            piece.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }
    // Bytes of the file before this request's body: 0 once a whole answer replaced them.
    std::uint64_t base() const { return _onDisk; }

private:
    bool Open(const Engine::WebRequest& request, std::string& error) {
        const long code = request.responseCode();
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
        if (code == 206) {
            const auto start = RangeStart(request.GetResponseHeader("Content-Range"));
            if (start != _onDisk) {
                error = "Content-Range " + request.GetResponseHeader("Content-Range").value_or("(none)") +
                        " does not start at byte " + std::to_string(_onDisk);
                return false;
            }
            flags |= O_APPEND;
        } else if (code == 200) {
            flags |= O_TRUNC;
            _onDisk = 0;
        } else {
            _discarding = true;
            return true;
        }
        _fd = ::open(_path.c_str(), flags, 0644);
        if (_fd < 0) {
            error = "open " + _path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }

    std::string _path;
    std::uint64_t _onDisk;
    int _fd = -1;
    bool _discarding = false;
};

}  // namespace

CheckZipAssets::CheckZipAssets(std::string zipfilePath, std::vector<std::string> remoteUris, std::string zipVersion)
    : remoteUris(std::move(remoteUris)), dawnloadVersion(std::move(zipVersion)) {
    const std::filesystem::path dir(zipfilePath);
    savePath = (dir / ArchiveName).string();
    zipVersionFile = (dir / ArchiveManifestName).string();
    localVersionFile = (dir / DownloadUtility::LocalDbName).string();
}

std::string CheckZipAssets::Address() const {
    return remoteUris.at(static_cast<std::size_t>(remoteUrlIndex)) + "/zip/" + dawnloadVersion + "/" +
           std::string(ArchiveName);
}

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

Engine::Routine CheckZipAssets::DownloadFile() {
    std::string lastError = "no base address to download from";
    while (remoteUrlIndex < static_cast<std::int32_t>(remoteUris.size())) {
        const std::string address = Address();
        Debug::Log("Download zip file from " + address);
        auto head = Engine::WebRequest::Head(address);
        GameRequests::Bound(*head);
        co_await head->SendWebRequest();
        std::optional<std::uint64_t> size;
        if (head->result() != Engine::WebRequestResult::Success) {
            lastError = head->error();
        } else if (!(size = ParseUnsigned(head->GetResponseHeader("Content-Length").value_or("")))) {
            lastError = address + ": unparsable Content-Length \"" + head->GetResponseHeader("Content-Length").value_or("") + "\"";
        }
        head.reset();

        if (size) {
            fileSize = *size;
            DiscardForeignLeftover();
            downloadedBytes = FileLength(savePath);
            if (downloadedBytes >= fileSize) {
                DownloadProgressCompleted.Raise();
                co_return;
            }
            // The rest of the archive, and about as much again once it is unpacked.
            const std::uint64_t needed = (fileSize - downloadedBytes) + fileSize;
            if (!DiskSpace::Fits(std::filesystem::path(savePath).parent_path(), needed)) {
                Debug::LogError("not enough free space for the archive: " + std::to_string(needed) + " bytes");
                NotEnoughSpace.Raise(needed);
                co_return;
            }
            Engine::PlayerPrefs::SetString(PartVersionKey, dawnloadVersion);
            Engine::PlayerPrefs::SetString(PartSizeKey, std::to_string(fileSize));

            auto writer = std::make_shared<ArchiveWriter>(savePath, downloadedBytes);
            auto request = Engine::WebRequest::Get(address);
            const std::string range = "bytes=" + std::to_string(downloadedBytes) + "-" + std::to_string(fileSize);
            Debug::Log("Range " + range);
            request->SetRequestHeader("Range", range);
            std::weak_ptr<Engine::WebRequest> weak = request;
            request->SetBodyReceiver([writer, weak](std::string_view piece, std::string& error) {
                auto self = weak.lock();
                return self && writer->Take(*self, piece, error);
            });
            request->stallTimeout = 60;
            auto operation = request->SendWebRequest();
            double sampleStart = Engine::Time::time();
            std::uint64_t sampleBase = 0;
            while (!request->isDone()) {
                const double now = Engine::Time::time();
                if (now - sampleStart >= 1.0) {
                    const std::uint64_t received = request->downloadedBytes();
                    DownloadProgressChanged.Raise(DownloadProgressEventArgs{
                        writer->base() + received, fileSize,
                        static_cast<float>(static_cast<double>(received - sampleBase) / (now - sampleStart))});
                    sampleStart = now;
                    sampleBase = received;
                }
                co_await Engine::NextFrame{};
            }
            const bool failed = request->result() != Engine::WebRequestResult::Success;
            lastError = failed ? request->error() : std::string();
            request.reset();
            writer.reset();
            const std::uint64_t onDisk = FileLength(savePath);
            if (!failed && onDisk == fileSize) {
                DownloadProgressChanged.Raise(DownloadProgressEventArgs{onDisk, fileSize, 0});
                DownloadProgressCompleted.Raise();
                co_return;
            }
            if (!failed) lastError = address + ": the archive ends at byte " + std::to_string(onDisk) + " of " + std::to_string(fileSize);
            Framework::Log::RD::Log(lastError);
        } else {
            Debug::LogError(lastError);
        }
        ++remoteUrlIndex;
    }
    remoteUrlIndex = 0;
    Debug::LogError("Download failed, no more remote urls.");
    DownloadFailed.Raise(lastError);
}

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
    localDB.emplace();
    if (Engine::Files::Exists(localVersionFile)) {
        try {
            localDB = DownloadUtility::LoadPackages(localVersionFile);
        } catch (const std::exception& e) {
            Debug::LogWarning(std::string("local manifest unreadable, counted as absent: ") + e.what());
        }
    }
    if (!zipfileDB) return;
    for (std::string_view name : {DownloadUtility::BasePkgName, DownloadUtility::ZipPkgName, DownloadUtility::TyranoPkgName,
                                  DownloadUtility::GalleryPkgName, DownloadUtility::RawPkgName}) {
        const auto* package = zipfileDB->pkgs.Find(name);
        localDB->pkgs.Set(std::string(name), package ? *package : Framework::Vcs::Package{});
    }
    DownloadUtility::WritePackagesFile(localVersionFile, *localDB);
}
