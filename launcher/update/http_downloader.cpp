#include "launcher/update/http_downloader.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/platform/atomic_file.hpp"
#include "engine/time.hpp"
#include "engine/web/certificate_validation.hpp"
#include "framework/core/exec.hpp"
#include "framework/core/invocation.hpp"
#include "framework/net/http_request.hpp"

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

// A name that is not a plain file name would be stored outside the local directory; a
// temporary's name never names a stored file, so the sweeper cannot take one for a leftover.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos &&
           !Engine::AtomicFile::IsTemporaryName(name);
}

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
    if (!IsPlainFileName(file.name)) return "refused file name \"" + file.name + "\": not a plain file name";
    if (!IsPlainSegment(file.version))
        return "refused version \"" + file.version + "\" of " + file.name + ": not a plain address segment";
    return std::nullopt;
}

namespace {
constexpr std::size_t kWriteBytes = 64 * 1024;
}  // namespace

bool HttpDownloader::Body::Flush() {
    if (unwritten->empty()) return storeError.empty();
    const bool written = file && file->Write(*unwritten, &storeError);
    unwritten->clear();
    return written;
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
    auto body = std::make_shared<Body>();
    body->verified = fetch.file.md5 && !fetch.file.md5->empty();
    body->file = Engine::AtomicFile::Begin(std::filesystem::path(_config.localPath) / fetch.file.name,
                                           &body->storeError, 0644);
    // Whatever an abandoned body left there is not this one's.
    _unwritten->clear();
    if (_unwritten->capacity() < kWriteBytes) _unwritten->reserve(kWriteBytes);
    body->unwritten = _unwritten;
    fetch.request->SetBodyReceiver([body](std::string_view piece, std::string& error) {
        if (!body->file) {
            error = body->storeError;
            return false;
        }
        if (body->unwritten->size() + piece.size() > kWriteBytes && !body->Flush()) {
            error = body->storeError;
            return false;
        }
        if (piece.size() >= kWriteBytes) {
            if (!body->file->Write(piece, &body->storeError)) {
                error = body->storeError;
                return false;
            }
        } else {
            body->unwritten->append(piece);
        }
        if (body->verified) body->digest.Update(piece);
        return true;
    });
    fetch.body = std::move(body);
    _request = fetch.request;
    _currentDownloadedBytes = 0;
    _reset = false;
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
        Engine::Delegate<void()>([this] { CalcSpeed(); }), 0.0f, 1.0f, -1, true);

    if (!_leftoversRemoved) {
        _leftoversRemoved = true;
        Engine::AtomicFile::RemoveLeftovers(_config.localPath);
    }
    if (_config.remoteUris.empty() && !fileQueue.empty())
        co_await CallOut(onError, std::string("no base address to download from"));

    // The request for the next file is sent as soon as the current one has arrived, so that the
    // digest check and the store overlap with the network; it is still one request in flight at a
    // time, and the queue ends up as if the files were taken strictly one after the other.
    std::optional<Fetch> prefetched;
    auto returnPrefetched = [&] {
        if (!prefetched) return;
        prefetched->request->Abort();
        fileQueue.push_front(std::move(prefetched->file));
        prefetched.reset();
    };

    while (!_stopped && !_config.remoteUris.empty() && (prefetched || !fileQueue.empty())) {
        Fetch fetch;
        if (prefetched) {
            fetch = std::move(*prefetched);
            prefetched.reset();
        } else {
            FileInfo file = std::move(fileQueue.front());
            fileQueue.pop_front();
            if (auto refusal = Refusal(file)) {
                _remoteUriIndex = 0;
                co_await CallOut(onError, *refusal + " (" + AddressOf(file) + ")");
                break;
            }
            fetch = Send(std::move(file));
        }
        co_await fetch.operation;
        const auto& request = fetch.request;
        FileInfo& file = fetch.file;

        Body& body = *fetch.body;
        // The rest of a body that arrived whole goes out before anything else arrives.
        if (request->result() == Engine::WebRequestResult::Success) body.Flush();
        body.unwritten->clear();
        std::string errorText;  // of a failure at this address
        if (body.storeError.empty() && request->result() == Engine::WebRequestResult::Success) {
            // Not when this fetch could be the last mismatch allowed: that one changes the address.
            if (!_stopped && !fileQueue.empty() && !Refusal(fileQueue.front()) &&
                (!body.verified || _mismatches[file.name] < kMismatchLimit - 1)) {
                FileInfo next = std::move(fileQueue.front());
                fileQueue.pop_front();
                prefetched = Send(std::move(next));
            }
            // An empty body has no digest.
            std::optional<std::string> digest;
            if (body.verified && body.file->size() > 0) digest = body.digest.HexDigest();
            if (!body.verified || file.md5 == digest) {
                if (body.file->Commit(Engine::AtomicFile::Durability::Unsynced, &body.storeError)) {
                    if (!prefetched) _reset = true;
                    _downloadedBytes += request->downloadedBytes();
                    _currentDownloadedBytes = 0;
                    _lastDownloadedFile = file.name;
                    co_await CallOut(onGetFile);
                    // Waiting for the next file's answer already takes the frame.
                    if (!prefetched || prefetched->operation->isDone()) co_await Engine::NextFrame{};
                    continue;
                }
            } else {
                body.file.reset();
                // Fetched again later from the same address, up to the limit: then it is a failure
                // at this address like a transport error, so that the owner hears of it.
                if (++_mismatches[file.name] < kMismatchLimit) {
                    fileQueue.push_back(std::move(file));
                    co_await Engine::NextFrame{};
                    continue;
                }
                _mismatches[file.name] = 0;
                errorText = "MD5 mismatch for " + file.name + " from " + fetch.address + " (expected " + *file.md5 +
                            ", got " + digest.value_or("no digest") + ") " + std::to_string(kMismatchLimit) + " times";
            }
        } else if (body.storeError.empty()) {
            errorText = "cannot download " + file.name + " from " + fetch.address + ": " + request->error();
        }
        // The body could not be written: another address would not help.
        if (!body.storeError.empty()) {
            const std::string text = "cannot store " + file.name + " from " + fetch.address + ": " + body.storeError;
            returnPrefetched();
            fileQueue.push_back(std::move(file));
            _remoteUriIndex = 0;
            co_await CallOut(onError, text);
            break;
        }

        returnPrefetched();
        fileQueue.push_back(std::move(file));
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
    returnPrefetched();
    _request.reset();

    Framework::Invocation::Cancel(_invokeID);
    ResetCounters();
}
