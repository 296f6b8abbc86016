#include "launcher/update/body_store.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/platform/atomic_file.hpp"
#include "engine/platform/md5_digest.hpp"
#include "engine/player.hpp"
#include "engine/wake_handle.hpp"

namespace {
// Pieces are gathered into writes of this size: a body of up to this size is one task for its
// worker, which opens the temporary with the first.
constexpr std::size_t kWriteBytes = 256 * 1024;
// Buffers of finished writes kept for the next bodies.
constexpr std::size_t kSpareBuffers = 8;
}  // namespace

struct BodyStore::Body::State {
    State(std::filesystem::path target, bool hash, unsigned permissions, std::size_t lane)
        : target(std::move(target)), hash(hash), permissions(permissions), lane(lane) {}
    const std::filesystem::path target;
    const bool hash;
    const unsigned permissions;
    const std::size_t lane;
    std::atomic<bool> failed{false};
    std::atomic<bool> abandoned{false};
    // The worker's alone.
    bool opened = false;
    std::optional<Engine::AtomicFile> file;
    Engine::Md5Digest digest;
    // Under the store's mutex.
    std::string error;
    bool dropped = false;  // the worker is done with it: no temporary is left
};

namespace {

enum class TaskKind { Write, Finish, Drop, Release };

struct Task {
    TaskKind kind = TaskKind::Write;
    std::shared_ptr<BodyStore::Body::State> state = {};
    std::string bytes = {};
    bool keep = false;
    std::optional<std::string> expectedMd5 = {};
    std::shared_ptr<BodyStore::Finished> finished = {};
    std::optional<Engine::AtomicFile> retired = {};  // Release: a stored file's old content
};

struct Lane {
    std::deque<Task> tasks;
    std::condition_variable wake;
};

}  // namespace

struct BodyStore::Shared : std::enable_shared_from_this<BodyStore::Shared> {
    std::mutex mutex;
    std::condition_variable room;  // queued bytes went down, or a body was dropped
    std::vector<std::unique_ptr<Lane>> lanes;
    std::vector<std::thread> threads;
    std::size_t maxQueuedBytes = 0;
    std::size_t queuedBytes = 0;
    std::size_t nextLane = 0;
    bool stopping = false;
    bool closed = false;  // the workers have gone
    std::vector<std::shared_ptr<Finished>> done;
    std::vector<std::string> spare;
    std::shared_ptr<Engine::WakeHandle> wakeHandle;
    // The bodies begun, so that the store's end can drop those not ended.
    std::vector<std::weak_ptr<Body::State>> begun;

    // Under the lock.
    void Push(std::size_t lane, Task task);
    void Work(Lane& lane);
    // Runs one task on a worker, without the lock.
    void Run(Task& task);
    void Fail(Body::State& state, std::string error);
    // Opens the temporary with the first bytes, then appends and hashes them.
    void Write(Body::State& state, std::string_view bytes);
    void Deliver(Task& task, Outcome outcome, std::optional<Engine::AtomicFile> ready);
    void Release(Engine::AtomicFile file, std::size_t lane);
};

void BodyStore::Shared::Push(std::size_t lane, Task task) {
    queuedBytes += task.bytes.size();
    lanes[lane]->tasks.push_back(std::move(task));
    lanes[lane]->wake.notify_one();
}

void BodyStore::Shared::Fail(Body::State& state, std::string error) {
    state.file.reset();  // removes the temporary
    std::lock_guard lock(mutex);
    if (state.error.empty()) state.error = std::move(error);
    state.failed.store(true, std::memory_order_release);
}

void BodyStore::Shared::Write(Body::State& state, std::string_view bytes) {
    if (state.failed.load(std::memory_order_acquire)) return;
    std::string error;
    if (!state.opened) {
        state.opened = true;
        state.file = Engine::AtomicFile::Begin(state.target, &error, state.permissions);
        if (!state.file) return Fail(state, std::move(error));
    }
    if (bytes.empty()) return;
    if (!state.file->Write(bytes, &error)) return Fail(state, std::move(error));
    if (state.hash) state.digest.Update(bytes);
}

void BodyStore::Shared::Deliver(Task& task, Outcome outcome, std::optional<Engine::AtomicFile> ready) {
    task.state->file.reset();
    std::unique_lock lock(mutex);
    if (task.state->abandoned.load(std::memory_order_acquire)) {
        // Abandoned while it ended: nobody waits for the outcome, and nothing of it may stay.
        lock.unlock();
        ready.reset();
        lock.lock();
    } else {
        task.finished->_outcome = std::move(outcome);
        task.finished->_file = std::move(ready);
        task.finished->_shared = weak_from_this();
        task.finished->_lane = task.state->lane;
        done.push_back(task.finished);
    }
    task.state->dropped = true;
    lock.unlock();
    room.notify_all();
    wakeHandle->RequestFrame();
}

void BodyStore::Shared::Release(Engine::AtomicFile file, std::size_t lane) {
    std::lock_guard lock(mutex);
    if (closed) return;  // freed here, as the object goes
    Push(lane, Task{.kind = TaskKind::Release, .retired = std::move(file)});
}

void BodyStore::Shared::Run(Task& task) {
    if (task.kind == TaskKind::Release) {
        task.retired.reset();
        return;
    }
    Body::State& state = *task.state;
    if (state.abandoned.load(std::memory_order_acquire) && task.kind != TaskKind::Drop &&
        task.kind != TaskKind::Finish)
        return;
    switch (task.kind) {
        case TaskKind::Write:
            Write(state, task.bytes);
            return;
        case TaskKind::Finish: {
            Outcome outcome;
            std::optional<Engine::AtomicFile> ready;
            const bool abandoned = state.abandoned.load(std::memory_order_acquire);
            // Kept, even an empty body is a file.
            if (task.keep && !abandoned) Write(state, task.bytes);
            if (abandoned) {
                // Dropped below, without a word.
            } else if (state.failed.load(std::memory_order_acquire)) {
                std::lock_guard lock(mutex);
                outcome.storeError = state.error;
            } else if (state.file) {
                outcome.size = state.file->size();
                if (state.hash && outcome.size > 0) outcome.digest = state.digest.HexDigest();
                if (task.keep && (!task.expectedMd5 || task.expectedMd5 == outcome.digest)) {
                    state.file->PrepareCommit();
                    outcome.ready = true;
                    ready = std::move(state.file);
                } else {
                    state.file->Discard();
                }
            }
            return Deliver(task, std::move(outcome), std::move(ready));
        }
        case TaskKind::Drop: {
            state.file.reset();
            {
                std::lock_guard lock(mutex);
                state.dropped = true;
            }
            room.notify_all();
            return;
        }
        case TaskKind::Release:
            return;
    }
}

void BodyStore::Shared::Work(Lane& lane) {
    std::unique_lock lock(mutex);
    for (;;) {
        lane.wake.wait(lock, [&] { return stopping || !lane.tasks.empty(); });
        if (stopping) break;
        Task task = std::move(lane.tasks.front());
        lane.tasks.pop_front();
        lock.unlock();
        try {
            Run(task);
        } catch (const std::exception& e) {
            // Nothing may escape a thread: the body fails as a write would.
            if (task.state) {
                Fail(*task.state, "write " + task.state->target.string() + ": " + e.what());
                Outcome outcome;
                bool owed = false;  // a Finish whose operation has not been delivered
                {
                    std::lock_guard errorLock(mutex);
                    outcome.storeError = task.state->error;
                    owed = task.kind == TaskKind::Finish && !task.state->dropped;
                }
                if (owed) Deliver(task, std::move(outcome), std::nullopt);
            }
        }
        task.retired.reset();
        task.finished.reset();
        lock.lock();
        queuedBytes -= task.bytes.size();
        if (task.bytes.capacity() >= kWriteBytes && spare.size() < kSpareBuffers) {
            task.bytes.clear();
            spare.push_back(std::move(task.bytes));
        }
        room.notify_all();
    }
}

bool BodyStore::Finished::Commit(std::string* error) {
    if (!_file) {
        if (error) *error = "write: no body ready to store";
        return false;
    }
    std::optional<Engine::AtomicFile> file = std::move(_file);
    _file.reset();
    if (!file->Commit(Engine::AtomicFile::Durability::Unsynced, error)) return false;
    // Freeing the old content is the slow part of a replacement: the worker does it.
    if (auto shared = _shared.lock()) shared->Release(std::move(*file), _lane);
    return true;
}

BodyStore::BodyStore(std::size_t workers, std::size_t maxQueuedBytes) : _shared(std::make_shared<Shared>()) {
    Engine::Player* player = Engine::Player::Current();
    if (!player) throw std::logic_error("BodyStore needs a current player");
    _shared->wakeHandle = player->wakeHandle();
    _shared->maxQueuedBytes = std::max(maxQueuedBytes, kWriteBytes);
    for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i)
        _shared->lanes.push_back(std::make_unique<Lane>());
    for (auto& lane : _shared->lanes)
        _shared->threads.emplace_back([shared = _shared.get(), lane = lane.get()] { shared->Work(*lane); });
    _frameHook = player->AddFrameHook(Engine::Action([shared = std::weak_ptr<Shared>(_shared)] {
        auto alive = shared.lock();
        if (!alive) return;
        std::vector<std::shared_ptr<Finished>> done;
        {
            std::lock_guard lock(alive->mutex);
            done.swap(alive->done);
        }
        for (auto& finished : done) finished->Complete();
    }));
}

BodyStore::~BodyStore() {
    {
        std::lock_guard lock(_shared->mutex);
        _shared->stopping = true;
        for (auto& lane : _shared->lanes) lane->wake.notify_all();
    }
    for (auto& thread : _shared->threads) thread.join();
    std::lock_guard lock(_shared->mutex);
    _shared->closed = true;
    // The workers are gone: what is still queued, and what the bodies still hold, goes here.
    for (auto& lane : _shared->lanes) lane->tasks.clear();
    for (const auto& begun : _shared->begun) {
        if (auto state = begun.lock(); state && !state->dropped) {
            state->file.reset();
            state->dropped = true;
        }
    }
    _shared->begun.clear();
    _shared->room.notify_all();
}

std::shared_ptr<BodyStore::Body> BodyStore::Begin(std::filesystem::path target, bool hash, unsigned permissions) {
    std::lock_guard lock(_shared->mutex);
    const std::size_t lane = _shared->nextLane++ % _shared->lanes.size();
    auto state = std::make_shared<Body::State>(std::move(target), hash, permissions, lane);
    if (_shared->closed) {
        state->error = "write " + state->target.string() + ": the store has closed";
        state->failed = true;
    } else {
        auto& begun = _shared->begun;
        if (begun.size() >= 64)
            std::erase_if(begun, [](const std::weak_ptr<Body::State>& b) {
                const auto alive = b.lock();
                return !alive || alive->dropped;
            });
        begun.push_back(state);
    }
    return std::make_shared<Body>(_shared, std::move(state));
}

BodyStore::Body::Body(std::shared_ptr<Shared> shared, std::shared_ptr<State> state)
    : _shared(std::move(shared)), _state(std::move(state)) {}

BodyStore::Body::~Body() { Abandon(); }

void BodyStore::Body::Queue(std::string bytes) {
    std::unique_lock lock(_shared->mutex);
    _shared->room.wait(lock, [&] {
        return _shared->closed || _shared->queuedBytes == 0 ||
               _shared->queuedBytes + bytes.size() <= _shared->maxQueuedBytes;
    });
    if (_shared->closed) return;
    _shared->Push(_state->lane, Task{.kind = TaskKind::Write, .state = _state, .bytes = std::move(bytes)});
}

bool BodyStore::Body::Append(std::string_view piece, std::string& error) {
    if (_finished || _abandoned) {
        error = "write " + _state->target.string() + ": the body has ended";
        return false;
    }
    if (_state->failed.load(std::memory_order_acquire)) {
        std::lock_guard lock(_shared->mutex);
        error = _state->error;
        return false;
    }
    if (!_pending.empty() && _pending.size() + piece.size() > kWriteBytes) {
        Queue(std::move(_pending));
        _pending.clear();
        std::lock_guard lock(_shared->mutex);
        if (!_shared->spare.empty()) {
            _pending = std::move(_shared->spare.back());
            _shared->spare.pop_back();
        }
    }
    if (piece.size() >= kWriteBytes) {
        Queue(std::string(piece));
    } else {
        if (_pending.capacity() < kWriteBytes) _pending.reserve(kWriteBytes);
        _pending.append(piece);
    }
    return true;
}

std::shared_ptr<BodyStore::Finished> BodyStore::Body::Finish(bool keep, std::optional<std::string> expectedMd5) {
    if (_finished || _abandoned) throw std::logic_error("a body ends once");
    _finished = true;
    std::string rest = keep ? std::move(_pending) : std::string();
    _pending.clear();
    auto finished = std::make_shared<Finished>();
    std::unique_lock lock(_shared->mutex);
    if (_shared->closed || _state->failed) {
        finished->_outcome.storeError =
            _state->error.empty() ? "write " + _state->target.string() + ": the store has closed" : _state->error;
        _state->dropped = true;
        lock.unlock();
        finished->Complete();
        return finished;
    }
    _shared->Push(_state->lane, Task{.kind = TaskKind::Finish,
                                     .state = _state,
                                     .bytes = std::move(rest),
                                     .keep = keep,
                                     .expectedMd5 = std::move(expectedMd5),
                                     .finished = finished});
    return finished;
}

void BodyStore::Body::Abandon() {
    if (_abandoned) return;
    _abandoned = true;
    _pending.clear();
    std::unique_lock lock(_shared->mutex);
    // Reached its outcome, or the workers are gone (they dropped it on their way out).
    if (_state->dropped || _shared->closed) return;
    _state->abandoned.store(true, std::memory_order_release);
    _shared->Push(_state->lane, Task{.kind = TaskKind::Drop, .state = _state});
    _shared->room.wait(lock, [&] { return _state->dropped || _shared->closed; });
}
