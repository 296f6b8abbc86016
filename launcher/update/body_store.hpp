#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/async_operation.hpp"
#include "engine/connection.hpp"
#include "engine/platform/atomic_file.hpp"

// Writes and hashes the bodies of downloaded files on worker threads, so that the disk and the
// digest of one file overlap with the network of the next. A body goes to one worker, whose queue
// keeps its pieces in order; bodies go to the workers in turn. The main thread hands the pieces
// over (and waits while the bytes queued are over the limit, so memory stays bounded whatever the
// disk's speed) and hears the outcome through an operation that completes on the main thread in
// the next frame after the worker is done (the worker wakes the player). The rename that replaces
// the stored file stays on the main thread, so a body is stored only when its owner says so; the
// worker makes it cheap (the write-out started, the old content kept aside and freed afterwards on
// the worker).
class BodyStore {
public:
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
        // False with `error` when it cannot; the temporary is gone either way.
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
    };

    // Main thread, with a current player: its frames complete the operations.
    BodyStore(std::size_t workers, std::size_t maxQueuedBytes);
    ~BodyStore();
    BodyStore(const BodyStore&) = delete;
    BodyStore& operator=(const BodyStore&) = delete;

    // Main thread: a body for `target`; its temporary (mode `permissions`) is opened on the worker.
    std::shared_ptr<Body> Begin(std::filesystem::path target, bool hash, unsigned permissions);

private:
    std::shared_ptr<Shared> _shared;
    Engine::Connection _frameHook;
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

    // Queues a copy of `piece`; false, with `error`, once the body could not be written.
    bool Append(std::string_view piece, std::string& error);
    // Once: queues the end. With `keep` the body is made ready for Commit unless `expectedMd5` is
    // given and differs from the body's digest (then the temporary is removed and the outcome has
    // the digest); without, the temporary is removed.
    std::shared_ptr<Finished> Finish(bool keep, std::optional<std::string> expectedMd5);
    // Drops the body: its worker skips what is queued (a queued Finish included: its operation then
    // never completes) and removes the temporary; returns once it has. Does nothing once the body's
    // outcome has been reached.
    void Abandon();

private:
    void Queue(std::string bytes);

    std::shared_ptr<Shared> _shared;
    std::shared_ptr<State> _state;
    std::string _pending;  // pieces gathered into one write
    bool _finished = false;
    bool _abandoned = false;
};
