/*
 * Keeps the queue bookkeeping that a concrete downloader builds on; nothing is transferred here.
 */
#include "launcher/update/downloader_base.hpp"

void DownloaderBase::AddToDownloadQueue(std::string name, std::string version, std::optional<std::string> md5,
                                        std::optional<std::uint64_t> size) {
    fileQueue.push_back({std::move(name), std::move(version), std::move(md5), size});
}

// Counts the queue once, so files added later raise remain() but not total().
void DownloaderBase::Start() { _total = static_cast<std::int32_t>(fileQueue.size()); }

void DownloaderBase::Stop() {
    fileQueue.clear();
    onGetFile = {};
    onGetAllFiles = {};
    onError = {};
}
