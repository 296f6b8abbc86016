#include "launcher/update/http_downloader.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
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
    if (auto* host = _mono.Get()) {
        host->StopAllCoroutines();
        Engine::Object::Destroy(host->gameObject());
    }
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
    if (!_mono) {
        auto* object = Engine::GameObject::Create("HttpDownloader");
        _mono = object->AddComponent<Framework::Empty>();
    }
    _mono->StartCoroutine(Transfer(), _lifetime.token());
}

void HttpDownloader::Stop() {
    DownloaderBase::Stop();
    if (auto* host = _mono.Get()) {
        host->StopAllCoroutines();
        Engine::Object::Destroy(host->gameObject());
    }
    _mono = Engine::Handle<Framework::Empty>();
    _running = 0;
    Framework::Invocation::Cancel(_invokeID);
    // Abandoned: its completion reaches no routine and no callback.
    if (auto request = std::move(_request)) request->Abort();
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
    if (!_reset && _request) current = _request->downloadedBytes();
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
// A body takes its worker longer (digest, write, block allocation) than the network takes to bring
// it, so a few workers take the bodies in turn; what they hold waiting for the disk stays under a
// few megabytes.
constexpr std::size_t kStoreWorkers = 3;
constexpr std::size_t kStoreQueueBytes = 8 * 1024 * 1024;
// Bodies that arrived and wait for their worker at most: the next request waits beyond that.
constexpr std::size_t kStoreDepth = HttpDownloader::kFilesInFlight - 1;

bool Verified(const DownloaderBase::FileInfo& file) { return file.md5 && !file.md5->empty(); }

// The next frame, asked for at once so that the frame rate cap does not pace the files.
Engine::NextFrame NextFrameAtOnce() {
    if (auto* player = Engine::Player::Current()) player->RequestFrame();
    return {};
}

// Completes when the first of the two operations (either may be null) completes.
std::shared_ptr<Engine::AsyncOperation> FirstDone(const std::shared_ptr<Engine::AsyncOperation>& a,
                                                  const std::shared_ptr<Engine::AsyncOperation>& b) {
    auto first = std::make_shared<Engine::AsyncOperation>();
    auto complete = [weak = std::weak_ptr<Engine::AsyncOperation>(first)](Engine::AsyncOperation&) {
        if (auto operation = weak.lock()) operation->Complete();
    };
    if (a) a->OnCompleted(complete);
    if (b) b->OnCompleted(complete);
    return first;
}
}  // namespace

bool HttpDownloader::MaySendNext(const std::deque<Arrived>& arrived) {
    if (_stopped || fileQueue.empty() || arrived.size() >= kStoreDepth || Refusal(fileQueue.front())) return false;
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
    fetch.request->stallTimeout = stallTimeoutSeconds;
    // Written to its temporary and hashed as it arrives: memory stays the same whatever the size.
    if (fetch.file.size) fetch.request->maxBodyBytes = *fetch.file.size;
    if (!_store) _store = std::make_unique<BodyStore>(kStoreWorkers, kStoreQueueBytes);
    fetch.body =
        _store->Begin(std::filesystem::path(_config.localPath) / fetch.file.name, Verified(fetch.file), 0644);
    fetch.request->SetBodyReceiver(
        [body = fetch.body](std::string_view piece, std::string& error) { return body->Append(piece, error); });
    _request = fetch.request;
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
        Engine::Delegate<void()>(_lifetime.token(), [this] { CalcSpeed(); }), 0.0f, 1.0f, -1, true);

    if (!_leftoversRemoved) {
        _leftoversRemoved = true;
        Engine::AtomicFile::RemoveLeftovers(_config.localPath);
    }
    if (_config.remoteUris.empty() && !fileQueue.empty()) {
        _lastFailure = {fileQueue.front().name, "", "no base address to download from"};
        co_await CallOut(onError, std::string("no base address to download from"));
    }

    // The request for the next file goes out as soon as the one before has arrived, while the
    // workers write and check the bodies that arrived (up to kStoreDepth of them): it is still one
    // request in flight at a time, files are stored and reported strictly in queue order, and the
    // queue ends up as if the files were taken one after the other.
    std::optional<Fetch> inFlight;
    std::deque<Arrived> arrived;
    long long reportFrame = -1;
    // What follows the file at the head, when it fails: back to the head of the queue, in order.
    auto giveBack = [&] {
        if (inFlight) {
            inFlight->request->Abort();
            fileQueue.push_front(std::move(inFlight->file));
            inFlight.reset();
        }
        while (!arrived.empty()) {
            arrived.back().fetch.body->Abandon();
            fileQueue.push_front(std::move(arrived.back().fetch.file));
            arrived.pop_back();
        }
    };

    while (!_stopped && !_config.remoteUris.empty() && (inFlight || !arrived.empty() || !fileQueue.empty())) {
        if (!inFlight && arrived.empty() && !fileQueue.empty()) {
            if (auto refusal = Refusal(fileQueue.front())) {
                const std::string address = AddressOf(fileQueue.front());
                _lastFailure = {fileQueue.front().name, address, *refusal};
                fileQueue.pop_front();
                _remoteUriIndex = 0;
                co_await CallOut(onError, *refusal + " (" + address + ")");
                break;
            }
        }
        if (!inFlight && MaySendNext(arrived)) {
            FileInfo next = std::move(fileQueue.front());
            fileQueue.pop_front();
            inFlight = Send(std::move(next));
        }

        if (inFlight && inFlight->operation->isDone()) {
            Arrived entry;
            entry.received = inFlight->request->result() == Engine::WebRequestResult::Success;
            const FileInfo& file = inFlight->file;
            inFlight->span.End({{"bytes", inFlight->request->downloadedBytes()}, {"received", entry.received}});
            // The worker writes what is left, compares the digest and readies the file; an empty
            // body has no digest.
            entry.finished = inFlight->body->Finish(entry.received, Verified(file) ? file.md5 : std::nullopt);
            entry.fetch = std::move(*inFlight);
            inFlight.reset();
            arrived.push_back(std::move(entry));
            continue;
        }
        if (arrived.empty() || !arrived.front().finished->isDone()) {
            // Named first: GCC 12 miscompiles conditional operands inside a co_await expression.
            std::shared_ptr<Engine::AsyncOperation> request, store;
            if (inFlight) request = inFlight->operation;
            if (!arrived.empty()) store = arrived.front().finished;
            const auto first = FirstDone(request, store);
            co_await first;
            continue;
        }
        // A file of its own in each frame.
        if (reportFrame == Engine::Time::frameCount()) {
            co_await NextFrameAtOnce();
            continue;
        }

        Arrived head = std::move(arrived.front());
        arrived.pop_front();
        FileInfo& file = head.fetch.file;
        const auto& request = head.fetch.request;
        const BodyStore::Outcome& outcome = head.finished->outcome();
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
                    if (!inFlight && arrived.empty()) _reset = true;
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
