#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "engine/delegate.hpp"

// The shape callers hold of a queued file downloader: the queue, the callbacks and the counters.
class DownloaderBase {
public:
    // One queued file.
    struct FileInfo {
        std::string name;     // last part of the request address and name of the stored file
        std::string version;  // directory part of the request address
        std::optional<std::string> md5;  // 32 lowercase hex digits; absent or empty: stored unverified
        std::optional<std::uint64_t> size;  // when given, a longer body is refused
        // Fetched with NAME.sig and stored only when the release signing key verifies it.
        bool signedRelease = false;
    };

    virtual ~DownloaderBase() = default;

    // Invoked after each file has been verified and stored.
    Engine::Delegate<void()> onGetFile;
    // Invoked only by Start when the queue is empty.
    Engine::Delegate<void()> onGetAllFiles;
    // Invoked with the error text when a file fails at the last base address.
    Engine::Delegate<void(const std::string&)> onError;

    std::uint64_t currentDownloadedBytes() const { return _currentDownloadedBytes; }
    std::uint64_t downloadedBytes() const { return _downloadedBytes; }
    std::uint64_t speed() const { return _speed; }
    std::int32_t remain() const { return static_cast<std::int32_t>(fileQueue.size()); }
    std::int32_t total() const { return _total; }
    const std::string& lastDownloadedFile() const { return _lastDownloadedFile; }
    // What the last onError was about: the file, the address it failed at and why.
    struct Failure {
        std::string file;
        std::string address;
        std::string reason;
    };
    const Failure& lastFailure() const { return _lastFailure; }
    // The files still to fetch, head first.
    const std::deque<FileInfo>& queuedFiles() const { return fileQueue; }

    virtual std::int64_t GetDownloadQueueFileSize() { return 0; }
    // Appends to the tail of the queue; duplicates are not detected.
    virtual void AddToDownloadQueue(std::string name, std::string version, std::optional<std::string> md5,
                                    std::optional<std::uint64_t> size = std::nullopt);
    void AddToDownloadQueue(FileInfo file) { fileQueue.push_back(std::move(file)); }
    virtual void Start();
    // Empties the queue and clears the three callbacks.
    virtual void Stop();

protected:
    std::uint64_t _currentDownloadedBytes = 0;
    std::uint64_t _downloadedBytes = 0;
    std::uint64_t _speed = 0;
    std::int32_t _total = 0;
    std::string _lastDownloadedFile;
    Failure _lastFailure;
    std::deque<FileInfo> fileQueue;
};
