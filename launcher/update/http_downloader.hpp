#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "engine/connection.hpp"
#include "engine/lifetime.hpp"
#include "engine/object.hpp"
#include "engine/routine.hpp"
#include "engine/trace.hpp"
#include "engine/web/web_request.hpp"
#include "framework/net/download_host.hpp"
#include "launcher/update/body_store.hpp"
#include "launcher/update/downloader_base.hpp"
#include "launcher/update/http_config.hpp"

// Fetches a queue of files from a list of base addresses, verifies each against its MD5 digest and
// stores it under the local directory. With a concurrency of 1 one request is in flight at a time
// and the files are stored and reported in queue order; with more, up to that many requests are in
// flight on the player's transfer engine (its kept-alive connections reused) and the files are
// stored and reported as they complete. Each body is written to its
// temporary and hashed while it arrives (on a store worker, so that the disk and the digest of one
// file overlap with the network of the next), and refused once it grows past the size queued with
// it. A file that fails goes back to the tail of the queue; a transport failure moves to the next
// base address, and one at the last address ends the run with onError. Main thread only.
class HttpDownloader final : public DownloaderBase {
public:
    // A file whose body mismatches its digest this often in one run counts as a failed request.
    static constexpr int kMismatchLimit = 3;

    // Bodies under their temporaries at once at most with one request in flight: those that
    // arrived and wait for their worker, and the one in flight.
    static constexpr std::size_t kFilesInFlight = 7;
    // The concurrency allowed, and the bodies under their temporaries at once with it.
    static constexpr int kMaxConcurrency = 32;
    static std::size_t FilesInFlight(int concurrency) {
        return kFilesInFlight - 1 + static_cast<std::size_t>(std::clamp(concurrency, 1, kMaxConcurrency));
    }

    // When true, every request address is written to the platform log before it is sent.
    static inline bool debugable = false;

    // Puts "http://" in front of every base address of `config` (the caller's own list) that does
    // not begin with "http" or "file://", creates the local directory and adds this downloader's certificate
    // check to the process-wide hook.
    explicit HttpDownloader(HttpConfig& config);
    ~HttpDownloader() override;
    HttpDownloader(const HttpDownloader&) = delete;
    HttpDownloader& operator=(const HttpDownloader&) = delete;

    // Synchronous: the sum of the HEAD sizes of the queued files at the current base address.
    std::int64_t GetDownloadQueueFileSize() override;
    void Start() override;
    // Empties the queue, clears the callbacks, ends the run and abandons the request in flight.
    void Stop() override;

    // The speed sampler (scheduled once a second of unscaled time while a run goes on).
    void CalcSpeed();

    const HttpConfig& config() const { return _config; }
    std::int32_t remoteUriIndex() const { return _remoteUriIndex; }
    bool running() const { return _running > 0; }

private:
    struct Fetch {
        Fetch() = default;
        Fetch(Fetch&&) = default;
        Fetch& operator=(Fetch&&) = default;
        // The temporary goes with the fetch, even while the finished request still holds the body.
        ~Fetch() {
            if (body) body->Abandon();
        }
        FileInfo file;
        std::string address;
        std::shared_ptr<Engine::WebRequest> request;
        std::shared_ptr<Engine::WebRequestAsyncOperation> operation;
        std::shared_ptr<BodyStore::Body> body;
        Engine::TraceSpan span;  // from the request to its body's arrival
    };
    // A body that arrived (or whose request failed), in queue order, with its worker's outcome.
    struct Arrived {
        Fetch fetch;
        std::shared_ptr<BodyStore::Finished> finished;
        bool received = false;
    };
    Engine::Routine Transfer();
    bool MaySendNext(std::size_t inFlight, const std::deque<Arrived>& arrived);
    int concurrency() const { return std::clamp(_config.concurrency, 1, kMaxConcurrency); }
    // Sends the request for one file and makes it the request in flight.
    Fetch Send(FileInfo file);
    std::string AddressOf(const FileInfo& file) const;
    void ResetCounters();
    // Why a queued file is not fetched (a name that is no plain file name or has the shape of a
    // temporary, a version that is no plain address segment), or nullopt.
    std::optional<std::string> Refusal(const FileInfo& file) const;

    HttpConfig _config;
    Framework::Networking::DownloadHost _host{"HttpDownloader"};
    bool _stopped = false;
    std::int32_t _remoteUriIndex = 0;
    std::shared_ptr<Engine::WebRequest> _request;  // the one sent last
    // The requests sent whose bytes are not counted as downloaded yet (with more than one in flight).
    std::vector<std::shared_ptr<Engine::WebRequest>> _counting;
    std::uint32_t _invokeID = 0;
    bool _reset = false;
    double _startTime = 0;
    Engine::Connection _certificateCheck;
    int _running = 0;
    bool _leftoversRemoved = false;  // the first run removes the temporaries of ended processes
    std::map<std::string, int> _mismatches;  // per file name, within one run
    // Writes, hashes and stores the bodies off the main thread; made by the first run.
    std::unique_ptr<BodyStore> _store;
    int _runs = 0;  // numbers the runs: a run that a newer one replaced leaves the shared state alone
    // The transfer routine runs on the hidden host for as long as this downloader lives.
    Engine::Lifetime _lifetime;
};
