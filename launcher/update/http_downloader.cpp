#include "launcher/update/http_downloader.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/debug_log.hpp"
#include "engine/first_of.hpp"
#include "engine/player.hpp"
#include "engine/platform/atomic_file.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"
#include "engine/web/certificate_validation.hpp"
#include "framework/core/exec.hpp"
#include "framework/core/invocation.hpp"
#include "framework/net/http_request.hpp"
#include "launcher/update/plain_file_name.hpp"
#include "launcher/update/release_signature.hpp"

namespace {

// Runs a callback from a copy: it may call Stop or replace itself, which frees the stored one,
// while it runs.
template <class Callback, class... Args>
void Notify(const Callback& callback, Args&&... args) {
    const Callback running = callback;
    Framework::Exec::Ex(running, std::forward<Args>(args)...);
}

// The same from inside the transfer routine, which the owner may stop or end (Stop, Start, or
// destroying the downloader) from the callback: then the routine never resumes.
template <class Callback, class... Args>
Engine::Callout CallOut(const Callback& callback, Args... args) {
    return Engine::Callout{[callback, args...] { Framework::Exec::Ex(callback, args...); }};
}

}  // namespace

HttpDownloader::HttpDownloader(HttpConfig& config) {
    for (auto& uri : config.remoteUris)
        if (!uri.starts_with("http") && !uri.starts_with("file://")) uri = "http://" + uri;
    _config = config;
    std::error_code ignored;
    if (!_config.localPath.empty()) std::filesystem::create_directories(_config.localPath, ignored);
    // Runs after the standard verification, which has already refused any certificate with policy
    // errors; a check can only refuse, so rebuilding a refused chain can never accept it here.
    _certificateCheck = Engine::CertificateValidation::Add(
        [](const Engine::ServerCertificate& certificate) { return certificate.errors == Engine::SslPolicyErrors::None; });
}

HttpDownloader::~HttpDownloader() {
    Framework::Invocation::Cancel(_invokeID);
    if (_request) _request->Abort();
    for (auto& request : _counting) request->Abort();
    _host.Stop();
}

std::string HttpDownloader::AddressOf(const FileInfo& file) const {
    const std::string& base = _config.remoteUris.at(static_cast<std::size_t>(_remoteUriIndex));
    // A base that ends in "/" already has its separator.
    return base + (base.ends_with('/') ? "" : "/") + file.version + "/" + file.name;
}

std::int64_t HttpDownloader::GetDownloadQueueFileSize() {
    std::int64_t total = 0;
    if (_config.remoteUris.empty()) return total;  // nowhere to ask
    const std::deque<FileInfo> snapshot = fileQueue;
    for (const auto& file : snapshot) total += Framework::Networking::HttpRequest::GetFileSize(AddressOf(file));
    return total;
}

void HttpDownloader::Start() {
    DownloaderBase::Start();
    _stopped = false;
    if (fileQueue.empty()) {
        Notify(onGetAllFiles);
        return;
    }
    _host.Start(Transfer(), _lifetime.token());
}

void HttpDownloader::Stop() {
    DownloaderBase::Stop();
    _host.Stop();
    _running = 0;
    Framework::Invocation::Cancel(_invokeID);
    // Abandoned: its completion reaches no routine and no callback.
    if (auto request = std::move(_request)) request->Abort();
    for (auto& request : std::exchange(_counting, {})) request->Abort();
    _stopped = true;
}

void HttpDownloader::ResetCounters() {
    _reset = false;
    _downloadedBytes = 0;
    _speed = 0;
    _currentDownloadedBytes = 0;
}

void HttpDownloader::CalcSpeed() {
    std::uint64_t current = 0;
    if (concurrency() > 1) {
        for (const auto& request : _counting) current += request->downloadedBytes();
    } else if (!_reset && _request) {
        current = _request->downloadedBytes();
    }
    _currentDownloadedBytes = current;
    auto elapsed = static_cast<std::uint64_t>(std::ceil(Engine::Time::unscaledTime() - _startTime));
    if (elapsed == 0) elapsed = 1;
    _speed = (_downloadedBytes + current) / elapsed;
}

namespace {

// A version is one segment of the address: it may not leave its place in the path.
bool IsPlainSegment(const std::string& version) {
    return !version.empty() && version != "." && version != ".." &&
           std::none_of(version.begin(), version.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte < 0x20 || byte == 0x7f || c == '/' || c == '\\' || c == '?' || c == '#' || c == '%' ||
                      c == ' ';
           });
}

}  // namespace

std::optional<std::string> HttpDownloader::Refusal(const FileInfo& file) const {
    // A name that is not a plain file name would be stored outside the local directory; a
    // temporary's name never names a stored file, so the sweeper cannot take one for a leftover.
    if (!IsPlainFileName(file.name))
        return "refused file name \"" + file.name + "\": not a plain file name";
    if (!IsPlainSegment(file.version))
        return "refused version \"" + file.version + "\" of " + file.name + ": not a plain address segment";
    return std::nullopt;
}

namespace {

bool Verified(const DownloaderBase::FileInfo& file) { return file.md5 && !file.md5->empty(); }

// The next frame, asked for at once so that the frame rate cap does not pace the files.
Engine::NextFrame NextFrameAtOnce() {
    if (auto* player = Engine::Player::Current()) player->RequestFrame();
    return {};
}

}  // namespace

bool HttpDownloader::MaySendNext(std::size_t inFlight, const std::deque<Arrived>& arrived) {
    if (_stopped || fileQueue.empty() || inFlight >= static_cast<std::size_t>(concurrency()) ||
        inFlight + arrived.size() + 1 >= FilesInFlight(concurrency()) || Refusal(fileQueue.front()))
        return false;
    // A failure sends the files behind it back to the queue, and so may a file at the last
    // mismatch allowed (it changes the address): nothing goes out while one may be coming.
    return std::none_of(arrived.begin(), arrived.end(), [this](const Arrived& entry) {
        const FileInfo& file = entry.fetch.file;
        return !entry.received || (Verified(file) && _mismatches[file.name] >= kMismatchLimit - 1);
    });
}

HttpDownloader::Fetch HttpDownloader::Send(FileInfo file) {
    Fetch fetch;
    fetch.address = AddressOf(file);
    fetch.file = std::move(file);
    if (debugable) Engine::Debug::Log(fetch.address);
    fetch.request = Engine::WebRequest::Get(fetch.address);
    fetch.request->stallTimeout = _config.stallTimeoutSeconds;
    // Written to its temporary and hashed as it arrives: memory stays the same whatever the size.
    if (fetch.file.size) fetch.request->maxBodyBytes = *fetch.file.size;
    if (!_store) _store = std::make_unique<Engine::BodyStore>(_config.store);
    fetch.body =
        _store->Begin(std::filesystem::path(_config.localPath) / fetch.file.name, Verified(fetch.file), 0644);
    Engine::BodyStore::Receive(*fetch.request, fetch.body);
    _request = fetch.request;
    if (concurrency() > 1) _counting.push_back(fetch.request);
    _currentDownloadedBytes = 0;
    _reset = false;
    const std::string& base = _config.remoteUris.at(static_cast<std::size_t>(_remoteUriIndex));
    fetch.span = Engine::TraceSpan(fetch.file.name, {{"base", base}}, "file", Engine::TraceTrack::Downloads);
    fetch.operation = fetch.request->SendWebRequest();
    return fetch;
}

Engine::Routine HttpDownloader::Transfer() {
    // Stop counts out the runs it ends (they never resume); a run that ends here counts itself out.
    const int run = ++_runs;
    ++_running;
    ResetCounters();
    _mismatches.clear();
    _startTime = Engine::Time::unscaledTime();
    Framework::Invocation::Cancel(_invokeID);
    _invokeID = Framework::Invocation::InvokeRepeating(
        Engine::Action(_lifetime.token(), [this] { CalcSpeed(); }), 0.0f, 1.0f, -1, true);

    if (!_leftoversRemoved) {
        _leftoversRemoved = true;
        Engine::AtomicFile::RemoveLeftovers(_config.localPath);
    }
    if (_config.remoteUris.empty() && !fileQueue.empty()) {
        _lastFailure = {fileQueue.front().name, "", "no base address to download from"};
        co_await CallOut(onError, std::string("no base address to download from"));
    }

    // With one request in flight, the request for the next file goes out as soon as the one before
    // has arrived, while the workers write and check the bodies that arrived: files are stored and
    // reported strictly in queue order, and the queue ends up as if the files were taken one after
    // the other. With more, up to that many go out at once and each is stored and reported as its
    // worker is done with it. Either way, the bodies under their temporaries stay bounded.
    const bool inOrder = concurrency() == 1;
    std::deque<Fetch> inFlight;
    std::deque<Arrived> arrived;
    long long reportFrame = -1;
    auto uncount = [this](const std::shared_ptr<Engine::WebRequest>& request) { std::erase(_counting, request); };
    // What is in flight or waits for its worker, when a file fails: back to the head of the queue,
    // in the order it was sent.
    auto giveBack = [&] {
        while (!inFlight.empty()) {
            inFlight.back().request->Abort();
            uncount(inFlight.back().request);
            fileQueue.push_front(std::move(inFlight.back().file));
            inFlight.pop_back();
        }
        while (!arrived.empty()) {
            arrived.back().fetch.body->Abandon();
            uncount(arrived.back().fetch.request);
            fileQueue.push_front(std::move(arrived.back().fetch.file));
            arrived.pop_back();
        }
    };

    while (!_stopped && !_config.remoteUris.empty() && (!inFlight.empty() || !arrived.empty() || !fileQueue.empty())) {
        if (inFlight.empty() && arrived.empty() && !fileQueue.empty()) {
            if (auto refusal = Refusal(fileQueue.front())) {
                const std::string address = AddressOf(fileQueue.front());
                _lastFailure = {fileQueue.front().name, address, *refusal};
                fileQueue.pop_front();
                _remoteUriIndex = 0;
                co_await CallOut(onError, *refusal + " (" + address + ")");
                break;
            }
        }
        while (MaySendNext(inFlight.size(), arrived)) {
            FileInfo next = std::move(fileQueue.front());
            fileQueue.pop_front();
            inFlight.push_back(Send(std::move(next)));
        }

        // The requests that have finished hand their bodies to the workers, in the order they were sent.
        const auto finished = std::find_if(inFlight.begin(), inFlight.end(),
                                           [](const Fetch& fetch) { return fetch.operation->isDone(); });
        if (finished != inFlight.end() && (!inOrder || finished == inFlight.begin())) {
            Arrived entry;
            entry.received = finished->request->result() == Engine::WebRequestResult::Success;
            const FileInfo& file = finished->file;
            finished->span.End({{"bytes", finished->request->downloadedBytes()}, {"received", entry.received}});
            // The worker writes what is left, compares the digest and readies the file; an empty
            // body has no digest.
            entry.finished = finished->body->Finish(entry.received, Verified(file) ? file.md5 : std::nullopt);
            entry.fetch = std::move(*finished);
            inFlight.erase(finished);
            arrived.push_back(std::move(entry));
            continue;
        }
        const auto stored = inOrder ? arrived.begin()
                                    : std::find_if(arrived.begin(), arrived.end(),
                                                   [](const Arrived& entry) { return entry.finished->isDone(); });
        if (stored == arrived.end() || !stored->finished->isDone()) {
            std::vector<std::shared_ptr<Engine::AsyncOperation>> awaited;
            for (const auto& fetch : inFlight) awaited.push_back(fetch.operation);
            if (inOrder && !arrived.empty()) awaited.push_back(arrived.front().finished);
            if (!inOrder)
                for (const auto& entry : arrived) awaited.push_back(entry.finished);
            if (awaited.empty()) break;  // nothing to send and nothing to wait for: stopped
            const auto first = Engine::FirstOf(std::move(awaited));
            co_await first;
            continue;
        }
        // One request at a time: a file of its own in each frame. With several in flight, every
        // file stored by now is reported in this frame, so that frames do not pace the transfers.
        if (inOrder && reportFrame == Engine::Time::frameCount()) {
            co_await NextFrameAtOnce();
            continue;
        }

        Arrived head = std::move(*stored);
        arrived.erase(stored);
        FileInfo& file = head.fetch.file;
        const auto& request = head.fetch.request;
        const Engine::BodyStore::Outcome& outcome = head.finished->outcome();
        std::string storeError = outcome.storeError;
        std::string errorText;  // of a failure at this address
        std::string reason;     // the same without the file and the address
        if (storeError.empty() && head.received) {
            std::string signatureProblem;
            if (outcome.ready && file.signedRelease) {
                auto problem = std::make_shared<std::string>();
                co_await ReleaseSignature::VerifyFile(head.fetch.address, head.finished->temporaryPath(), problem);
                signatureProblem = std::move(*problem);
            }
            if (!signatureProblem.empty()) {
                // Not stored: a failure at this address like a transport error.
                reason = "refused: " + signatureProblem;
                errorText = "refused " + file.name + " from " + head.fetch.address + ": " + signatureProblem;
                Engine::Debug::LogError(errorText);
            } else if (outcome.ready) {
                if (head.finished->Commit(&storeError)) {
                    if (inFlight.empty() && arrived.empty()) _reset = true;
                    uncount(request);
                    _downloadedBytes += request->downloadedBytes();
                    _currentDownloadedBytes = 0;
                    _lastDownloadedFile = file.name;
                    reportFrame = Engine::Time::frameCount();
                    co_await CallOut(onGetFile);
                    continue;
                }
            } else {
                // Fetched again later from the same address, up to the limit: then it is a failure
                // at this address like a transport error, so that the owner hears of it.
                uncount(request);
                if (++_mismatches[file.name] < kMismatchLimit) {
                    fileQueue.push_back(std::move(file));
                    co_await NextFrameAtOnce();
                    continue;
                }
                _mismatches[file.name] = 0;
                reason = "MD5 mismatch (expected " + *file.md5 + ", got " + outcome.digest.value_or("no digest") +
                         ") " + std::to_string(kMismatchLimit) + " times";
                errorText = "MD5 mismatch for " + file.name + " from " + head.fetch.address + " (expected " +
                            *file.md5 + ", got " + outcome.digest.value_or("no digest") + ") " +
                            std::to_string(kMismatchLimit) + " times";
            }
        } else if (storeError.empty()) {
            reason = request->error();
            errorText = "cannot download " + file.name + " from " + head.fetch.address + ": " + reason;
        }
        if (!storeError.empty()) {
            reason = "cannot store it: " + storeError;
            errorText = "cannot store " + file.name + " from " + head.fetch.address + ": " + storeError;
        }
        uncount(request);
        _lastFailure = {file.name, head.fetch.address, reason};
        giveBack();
        fileQueue.push_back(std::move(file));
        // The body could not be written: another address would not help.
        if (!storeError.empty()) {
            _remoteUriIndex = 0;
            co_await CallOut(onError, errorText);
            break;
        }
        if (_remoteUriIndex < static_cast<std::int32_t>(_config.remoteUris.size()) - 1) {
            ++_remoteUriIndex;
            continue;
        }
        _remoteUriIndex = 0;
        co_await CallOut(onError, errorText);
        break;
    }
    if (_running > 0) --_running;
    // A callback above may have started a newer run that now owns the request, the sampler and the
    // counters.
    if (run != _runs) co_return;
    giveBack();
    _request.reset();

    Framework::Invocation::Cancel(_invokeID);
    ResetCounters();
}
