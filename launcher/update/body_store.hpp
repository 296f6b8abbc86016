#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <functional>

#include "engine/async_operation.hpp"
#include "engine/platform/atomic_file.hpp"
#include "engine/web/web_request.hpp"

// The one sink of downloaded bodies: writes (and hashes) them on worker threads, so that the disk
// and the digest of one file overlap with the network of the next, and the frame loop never waits
// for the disk. A body goes to one worker, whose queue keeps its pieces in order; bodies go to the
// workers in turn. The main thread hands the pieces over; while the bytes queued are over the
// limit a piece is not taken and its transfer is paused, to go on once the queue has drained, so
// memory stays bounded whatever the disk's speed. The outcome comes through an operation that a
// worker completes (on the main thread, in the next frame's hook phase).
//
// A body either replaces its target (written to a temporary; the rename stays on the main thread,
// so a body is stored only when its owner says so; the worker makes it cheap: the write-out
// started, the old content kept aside and freed afterwards on the worker), or is appended to it in
// place (a resumable download: what was written stays when the transfer is cut off).
class BodyStore {
public:
    using Receipt = Engine::WebRequest::BodyReceipt;
    struct Settings {
        std::size_t workers = 3;
        std::size_t maxQueuedBytes = 8 * 1024 * 1024;
        // A test hook: runs on the worker before each write (a slow disk sleeps in it).
        std::function<void()> beforeWrite = {};
    };
    enum class Mode {
        Replace,   // a temporary, renamed over the target by Commit
        Append,    // appended to the target as it is
        Truncate,  // the target emptied first, then appended to
    };
    struct Outcome {
        bool ready = false;                 // written, and matches the digest asked for: Commit may store it
        std::optional<std::string> digest;  // MD5 of a hashed, non-empty body
        std::uint64_t size = 0;             // bytes written
        std::string storeError;             // why the body could not be written
    };
    struct Shared;
    class Body;
    class Finished final : public Engine::AsyncOperation {
    public:
        const Outcome& outcome() const { return _outcome; }
        // Main thread, once the operation is done and ready: renames the body over its target.
        // False with `error` when it cannot; the temporary is gone either way. An appended body
        // is in place already: true.
        bool Commit(std::string* error);
        // Where a ready body lies until Commit; empty otherwise.
        std::filesystem::path temporaryPath() const { return _file ? _file->temporaryPath() : std::filesystem::path(); }

    private:
        friend struct Shared;
        friend class Body;
        Outcome _outcome;
        std::optional<Engine::AtomicFile> _file;
        std::weak_ptr<Shared> _shared;
        std::size_t _lane = 0;
        bool _appended = false;
    };

    // Main thread, with a current player: its frames complete the operations.
    explicit BodyStore(Settings settings);
    BodyStore(std::size_t workers, std::size_t maxQueuedBytes)
        : BodyStore(Settings{.workers = workers, .maxQueuedBytes = maxQueuedBytes}) {}
    ~BodyStore();
    BodyStore(const BodyStore&) = delete;
    BodyStore& operator=(const BodyStore&) = delete;

    // Main thread: a body for `target`; its file (mode `permissions`) is opened on the worker.
    std::shared_ptr<Body> Begin(std::filesystem::path target, bool hash, unsigned permissions,
                                Mode mode = Mode::Replace);

    // Main thread: makes `body` the receiver of `request`'s body (before it is sent). A full queue
    // pauses the transfer, and the drained queue resumes it. A local address cannot pause: its
    // read waits for the queue instead.
    static void Receive(Engine::WebRequest& request, std::shared_ptr<Body> body);
    // The same with a receiver of the caller's that hands the pieces to a body: one answer of
    // Paused, with `room` set, pauses the transfer until `room` completes.
    using Receiver = std::function<Receipt(std::string_view piece, std::string& error,
                                           std::shared_ptr<Engine::AsyncOperation>& room)>;
    static void Receive(Engine::WebRequest& request, Receiver receiver);

private:
    std::shared_ptr<Shared> _shared;
};

// One file's body. Main thread.
class BodyStore::Body {
public:
    struct State;
    Body(std::shared_ptr<Shared> shared, std::shared_ptr<State> state);
    // Abandons a body that was not finished.
    ~Body();
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;

    // Queues a copy of `piece`: Taken; Refused, with `error`, once the body could not be written;
    // Paused when the store's queue is full: the piece is not taken, and `room` completes once
    // there is room again. Without `room` it waits for the room instead.
    Receipt Append(std::string_view piece, std::string& error, std::shared_ptr<Engine::AsyncOperation>* room);
    // Waits for room while the queue is full (a reader that cannot pause).
    bool Append(std::string_view piece, std::string& error) {
        return Append(piece, error, nullptr) == Receipt::Taken;
    }
    // Once: queues the end. With `keep` the body is made ready for Commit unless `expectedMd5` is
    // given and differs from the body's digest (then the temporary is removed and the outcome has
    // the digest); without, the temporary is removed.
    std::shared_ptr<Finished> Finish(bool keep, std::optional<std::string> expectedMd5);
    // Drops the body: its worker skips what is queued (a queued Finish included: its operation then
    // never completes) and removes the temporary; returns once it has. Does nothing once the body's
    // outcome has been reached.
    void Abandon();

private:
    // Under the store's lock: whether `bytes` more fit in the queue.
    bool HasRoom(std::size_t bytes) const;
    void Queue(std::string bytes);

    std::shared_ptr<Shared> _shared;
    std::shared_ptr<State> _state;
    std::string _pending;  // pieces gathered into one write
    bool _finished = false;
    bool _abandoned = false;
};
