/*
 * Moves the bodies of web transfers to disk on worker threads while the receiving side does little
 * more than copy bytes. Each body is bound to one lane, a task queue served by a single thread, so
 * its writes and its end run in the order they were queued without further locking. Pieces collect
 * into buffers, become tasks, and count against a shared byte limit that pauses or blocks the
 * receiving side when the disk falls behind. Ending a body yields an operation carrying the
 * outcome, and a replacement reaches its target when that operation is committed. One mutex guards
 * the queues, counters and error texts; the open files and digest belong to the worker until its
 * thread has been joined.
 */
#include "launcher/update/body_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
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
#include "engine/web/local_file_reader.hpp"
#include "engine/worker_completion.hpp"

namespace {
// Pieces are gathered into writes of this size: a body of up to this size is one task for its
// worker, which opens the temporary with the first.
constexpr std::size_t kWriteBytes = 256 * 1024;
// Buffers of finished writes kept for the next bodies.
constexpr std::size_t kSpareBuffers = 8;

// The target of an appended body, written where it ends.
class AppendedFile {
public:
    // Opens the target itself, without a temporary, so whatever is written stays there even when
    // the body fails later. The permissions matter just when the file is created, and the process
    // umask still reduces them.
    static std::optional<AppendedFile> Open(const std::filesystem::path& path, bool truncate, unsigned permissions,
                                            std::string* error) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND),
                              static_cast<mode_t>(permissions));
        if (fd < 0) {
            if (error) *error = "open " + path.string() + ": " + std::strerror(errno);
            return std::nullopt;
        }
        return AppendedFile(fd, path.string());
    }
    AppendedFile(AppendedFile&& other) noexcept : _fd(std::exchange(other._fd, -1)), _path(std::move(other._path)) {}
    // Swapping hands the descriptor held until now to the other object, whose destructor closes
    // it, so nothing leaks on assignment.
    AppendedFile& operator=(AppendedFile&& other) noexcept {
        std::swap(_fd, other._fd);
        std::swap(_path, other._path);
        std::swap(_size, other._size);
        return *this;
    }
    ~AppendedFile() {
        if (_fd >= 0) ::close(_fd);
    }
    // Loops because write may take fewer bytes than asked: if 100 KiB of 256 KiB go through, the
    // next turn offers the remaining 156 KiB. A call interrupted by a signal is repeated; another
    // error ends the loop with the earlier bytes already in the file.
    bool Write(std::string_view bytes, std::string* error) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(_fd, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                if (error) *error = "write " + _path + ": " + std::strerror(errno);
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
            _size += static_cast<std::uint64_t>(written);
        }
        return true;
    }
    std::uint64_t size() const { return _size; }

private:
    AppendedFile(int fd, std::string path) : _fd(fd), _path(std::move(path)) {}
    int _fd = -1;
    std::string _path;
    std::uint64_t _size = 0;
};

}  // namespace

// What a body and its worker share. Tasks hold it by shared pointer, so it outlives the Body while
// work for it is queued.
struct BodyStore::Body::State {
    State(std::filesystem::path target, bool hash, unsigned permissions, BodyStore::Mode mode, std::size_t lane)
        : target(std::move(target)), hash(hash), permissions(permissions), mode(mode), lane(lane) {}
    const std::filesystem::path target;
    const bool hash;
    const unsigned permissions;
    const BodyStore::Mode mode;
    // Fixed for life: moving a body to another lane would let two threads touch its file and break
    // the order of its bytes.
    const std::size_t lane;
    // Atomic so that Append can test it for each piece without the lock. It is set after the error
    // text, so whoever sees it true finds the text under the mutex.
    std::atomic<bool> failed{false};
    // Set under the mutex, which makes it exclusive with delivery: either the outcome goes out
    // first, or Deliver sees the flag and discards it.
    std::atomic<bool> abandoned{false};
    // The worker's alone.
    bool opened = false;
    // At most one of this and the appended file is engaged, chosen by the mode when the first task
    // opens the target.
    std::optional<Engine::AtomicFile> file;
    std::optional<AppendedFile> appended;
    // Counts the bytes of this body alone, not what an appended file already held.
    std::uint64_t written = 0;
    Engine::Md5Digest digest;
    // Under the store's mutex.
    std::string error;
    bool dropped = false;  // the worker is done with it: no temporary is left
};

namespace {

// Write and Finish carry body bytes, Drop ends an abandoned body, and Release belongs to no body
// and just frees an old file.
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

// One queue with one thread behind it. A slow body delays the others in its lane but not those in
// other lanes.
struct Lane {
    std::deque<Task> tasks;
    std::condition_variable wake;
};

}  // namespace

// Owned jointly by the store and its bodies, so a Body that outlives the store can still lock the
// mutex and see that it has closed. Finished operations hold it weakly.
struct BodyStore::Shared : std::enable_shared_from_this<BodyStore::Shared> {
    explicit Shared(Engine::WorkerCompletion completion) : completion(std::move(completion)) {}
    std::mutex mutex;
    std::condition_variable room;  // queued bytes went down, or a body was dropped
    std::vector<std::unique_ptr<Lane>> lanes;
    std::vector<std::thread> threads;
    // A limit on waiting bytes, not a hard cap: Finish queues its remainder, and an empty queue
    // accepts a piece of whatever size.
    std::size_t maxQueuedBytes = 0;
    std::function<void()> beforeWrite;
    std::size_t queuedBytes = 0;
    std::size_t nextLane = 0;
    bool stopping = false;
    bool closed = false;  // the workers have gone
    std::vector<std::string> spare;
    const Engine::WorkerCompletion completion;
    // What the paused transfers wait for: completed once the queue has room again.
    std::shared_ptr<Engine::AsyncOperation> roomWaited;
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
    // With a limit of 1 MiB and 900 KiB queued, a 256 KiB write must wait until at most 768 KiB
    // remain. The empty-queue case admits a piece larger than the limit, which could otherwise
    // never enter; the closed case keeps callers from waiting for workers that have gone.
    bool HasRoom(std::size_t bytes) const {
        return closed || queuedBytes == 0 || queuedBytes + bytes <= maxQueuedBytes;
    }
    // Under the lock: hands the operation the paused transfers wait for to the main thread once a
    // whole write fits again.
    void OfferRoom() {
        // Moving the pointer out makes the next pause create a fresh operation, since this one is
        // spent. A resumed transfer whose piece exceeds one write may find no room and pause
        // again.
        if (roomWaited && HasRoom(kWriteBytes)) completion.Complete(std::move(roomWaited));
    }
};

// The size is added before the move empties the task. Waking one waiter is enough, as a lane has a
// single thread.
void BodyStore::Shared::Push(std::size_t lane, Task task) {
    queuedBytes += task.bytes.size();
    lanes[lane]->tasks.push_back(std::move(task));
    lanes[lane]->wake.notify_one();
}

// Closes the files before taking the lock, so once the failure is visible nothing of the body is
// open. The first error wins; later ones tend to be consequences of it.
void BodyStore::Shared::Fail(Body::State& state, std::string error) {
    state.file.reset();  // removes the temporary
    state.appended.reset();  // what was appended stays
    std::lock_guard lock(mutex);
    if (state.error.empty()) state.error = std::move(error);
    state.failed.store(true, std::memory_order_release);
}

// Runs on the body's worker. After a failure the writes still queued fall through here, so the
// file cannot continue past a gap.
void BodyStore::Shared::Write(Body::State& state, std::string_view bytes) {
    if (state.failed.load(std::memory_order_acquire)) return;
    std::string error;
    if (!state.opened) {
        state.opened = true;
        if (state.mode == Mode::Replace) {
            state.file = Engine::AtomicFile::Begin(state.target, &error, state.permissions);
            if (!state.file) return Fail(state, std::move(error));
        } else {
            state.appended = AppendedFile::Open(state.target, state.mode == Mode::Truncate, state.permissions, &error);
            if (!state.appended) return Fail(state, std::move(error));
        }
    }
    // Tested after the opening on purpose: an empty write still creates the file.
    if (bytes.empty()) return;
    if (beforeWrite) beforeWrite();
    const bool written = state.file ? state.file->Write(bytes, &error) : state.appended->Write(bytes, &error);
    if (!written) return Fail(state, std::move(error));
    state.written += bytes.size();
    // Hashed after the write succeeded, in lane order, so the digest covers exactly the bytes
    // counted in the line above.
    if (state.hash) state.digest.Update(bytes);
}

// Ends a body on its worker, with its outcome either handed over or discarded. The body is marked
// dropped last, because Abandon returns on that mark and promises that no temporary remains.
void BodyStore::Shared::Deliver(Task& task, Outcome outcome, std::optional<Engine::AtomicFile> ready) {
    task.state->file.reset();
    task.state->appended.reset();
    std::unique_lock lock(mutex);
    std::shared_ptr<Finished> delivered;
    if (task.state->abandoned.load(std::memory_order_acquire)) {
        // Abandoned while it ended: nobody waits for the outcome, and nothing of it may stay.
        lock.unlock();
        // The temporary is removed without the lock, so slow file work does not hold up the other
        // lanes, yet before the body is marked dropped.
        ready.reset();
        lock.lock();
    } else {
        task.finished->_outcome = std::move(outcome);
        task.finished->_file = std::move(ready);
        // Weak, so that an operation kept for long does not keep the store's shared part alive;
        // Commit copes with it being gone.
        task.finished->_shared = weak_from_this();
        task.finished->_lane = task.state->lane;
        task.finished->_appended = task.state->mode != Mode::Replace;
        delivered = task.finished;
    }
    task.state->dropped = true;
    lock.unlock();
    room.notify_all();
    // Completed after unlocking and through the worker completion, so what waits for the outcome
    // does not run under the store's mutex.
    if (delivered) completion.Complete(std::move(delivered));
}

// Called from Commit to pass the old content back to the body's lane. It carries no bytes, so it
// neither waits for room nor uses any.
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
    // Writes of an abandoned body are skipped, which lets the waiting Abandon return sooner. Drop
    // and Finish must still run, since they are what marks the body dropped.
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
            // Read once so that the branches below agree with each other. An abandonment arriving
            // after this is caught by Deliver under the lock.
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
                // An empty or unhashed body leaves the digest at its initial value, and an
                // expected MD5 is then compared with that.
                if (state.hash && outcome.size > 0) outcome.digest = state.digest.HexDigest();
                if (task.keep && (!task.expectedMd5 || task.expectedMd5 == outcome.digest)) {
                    // Preparation happens here on the worker, leaving the final step to whoever
                    // calls Commit. The file then moves into the operation and stays uncommitted
                    // until that call.
                    state.file->PrepareCommit();
                    outcome.ready = true;
                    ready = std::move(state.file);
                } else {
                    state.file->Discard();
                }
            } else if (state.appended) {
                outcome.size = state.written;
                if (state.hash && outcome.size > 0) outcome.digest = state.digest.HexDigest();
                // A mismatch reports the body as not ready but does not take back the bytes, which
                // are already in the target.
                outcome.ready = task.keep && (!task.expectedMd5 || task.expectedMd5 == outcome.digest);
            }
            return Deliver(task, std::move(outcome), std::move(ready));
        }
        case TaskKind::Drop: {
            state.file.reset();
            state.appended.reset();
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

// The loop of one lane's thread. The lock is held while tasks are picked and accounted for, and
// released while they run. Stopping takes precedence over queued tasks, so the store's end does
// not wait for the backlog.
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
                    // If the exception came after Deliver had marked the body dropped, delivering
                    // again would complete the operation a second time.
                    owed = task.kind == TaskKind::Finish && !task.state->dropped;
                }
                if (owed) Deliver(task, std::move(outcome), std::nullopt);
            }
        }
        // Both are released before locking again, because freeing a replaced file can be slow.
        task.retired.reset();
        task.finished.reset();
        lock.lock();
        // Subtracted after the task has run, so bytes being written still count against the limit.
        // Run must therefore leave the task's bytes in place.
        queuedBytes -= task.bytes.size();
        // Keeps full-size buffers for reuse, at most eight of them, so steady downloads need not
        // allocate 256 KiB for each write.
        if (task.bytes.capacity() >= kWriteBytes && spare.size() < kSpareBuffers) {
            task.bytes.clear();
            spare.push_back(std::move(task.bytes));
        }
        OfferRoom();
        room.notify_all();
    }
}

// Puts a finished body in place. An appended one is already there, so success is reported without
// further work. A replacement can be committed once: the file is taken out first, so a second
// call, or one after a failure, reports that no body is ready.
bool BodyStore::Finished::Commit(std::string* error) {
    if (_appended && _outcome.ready) return true;
    if (!_file) {
        if (error) *error = "write: no body ready to store";
        return false;
    }
    std::optional<Engine::AtomicFile> file = std::move(_file);
    // A moved-from optional still counts as engaged, so it is emptied explicitly for the check
    // above to hold next time.
    _file.reset();
    if (!file->Commit(Engine::AtomicFile::Durability::Unsynced, error)) return false;
    // Freeing the old content is the slow part of a replacement: the worker does it.
    if (auto shared = _shared.lock()) shared->Release(std::move(*file), _lane);
    return true;
}

namespace {
Engine::Player& CurrentPlayer() {
    Engine::Player* player = Engine::Player::Current();
    if (!player) throw std::logic_error("BodyStore needs a current player");
    return *player;
}
}  // namespace

BodyStore::BodyStore(Settings settings)
    : _shared(std::make_shared<Shared>(Engine::WorkerCompletion(CurrentPlayer()))) {
    // Raised to at least one full write: a setting of 64 KiB becomes 256 KiB. Otherwise the room
    // test for a full write would pass just when the queue is empty.
    _shared->maxQueuedBytes = std::max(settings.maxQueuedBytes, kWriteBytes);
    _shared->beforeWrite = std::move(settings.beforeWrite);
    // At least one lane exists even for a setting of zero. All lanes are created before the first
    // thread starts, so the list does not change under running workers.
    for (std::size_t i = 0; i < std::max<std::size_t>(settings.workers, 1); ++i)
        _shared->lanes.push_back(std::make_unique<Lane>());
    // The raw pointers stay valid because the destructor joins the threads before the store gives
    // up its shared part.
    for (auto& lane : _shared->lanes)
        _shared->threads.emplace_back([shared = _shared.get(), lane = lane.get()] { shared->Work(*lane); });
}

// Workers finish the task in hand and leave the rest. The order matters: stop, join, mark closed,
// then clean up what the workers owned, which is safe to touch once they have ended.
BodyStore::~BodyStore() {
    {
        std::lock_guard lock(_shared->mutex);
        _shared->stopping = true;
        for (auto& lane : _shared->lanes) lane->wake.notify_all();
    }
    // Joined without the mutex, which a worker needs in order to finish its task and notice the
    // stop.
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
    // Paused transfers go on, and their next piece hears that the store has closed.
    if (auto waited = std::move(_shared->roomWaited)) _shared->completion.Complete(std::move(waited));
    // Wakes callers blocked in Queue or Abandon, whose wait conditions now hold because the store
    // is closed.
    _shared->room.notify_all();
}

// Assigns lanes in turn: with three lanes, successive bodies get 0, 1, 2, 0. No file is opened
// yet; the first task does that. On a closed store the body starts out failed, so its first Append
// is refused with the reason.
std::shared_ptr<BodyStore::Body> BodyStore::Begin(std::filesystem::path target, bool hash, unsigned permissions,
                                                  Mode mode) {
    std::lock_guard lock(_shared->mutex);
    const std::size_t lane = _shared->nextLane++ % _shared->lanes.size();
    auto state = std::make_shared<Body::State>(std::move(target), hash, permissions, mode, lane);
    if (_shared->closed) {
        state->error = "write " + state->target.string() + ": the store has closed";
        state->failed = true;
    } else {
        auto& begun = _shared->begun;
        // Sweeps ended bodies once the list reaches 64 entries, which keeps it from growing with
        // each download. Live bodies stay, so the list may be longer.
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

// Destroying a body that has not reached its outcome discards it, and may block until its worker
// gets there.
BodyStore::Body::~Body() { Abandon(); }

// Blocks the calling thread until the bytes fit. The room test and the push share one lock, so two
// callers cannot both claim the same space.
void BodyStore::Body::Queue(std::string bytes) {
    std::unique_lock lock(_shared->mutex);
    _shared->room.wait(lock, [&] { return _shared->HasRoom(bytes.size()); });
    if (_shared->closed) return;
    _shared->Push(_state->lane, Task{.kind = TaskKind::Write, .state = _state, .bytes = std::move(bytes)});
}

// Takes the next piece of a body. With a room pointer a full queue yields Paused and nothing of
// the piece is consumed, so the same piece must be offered again; without one the call blocks
// instead. Refused means the body has ended or failed.
BodyStore::Receipt BodyStore::Body::Append(std::string_view piece, std::string& error,
                                           std::shared_ptr<Engine::AsyncOperation>* room) {
    if (_finished || _abandoned) {
        error = "write " + _state->target.string() + ": the body has ended";
        return Receipt::Refused;
    }
    if (_state->failed.load(std::memory_order_acquire)) {
        std::lock_guard lock(_shared->mutex);
        error = _state->error;
        return Receipt::Refused;
    }
    // With 200 KiB pending, a 100 KiB piece would make 300 KiB, so the 200 KiB go out first and
    // the piece starts a new buffer. A piece that fills the buffer to exactly 256 KiB still joins
    // it.
    const bool flushes = !_pending.empty() && _pending.size() + piece.size() > kWriteBytes;
    // An appended body reaches its file piece by piece: what arrived before a crash is resumed from.
    const bool direct = piece.size() >= kWriteBytes || _state->mode != Mode::Replace;
    if (room && (flushes || direct)) {
        // The queue is full: the piece waits with its transfer, which the drained queue resumes.
        std::lock_guard lock(_shared->mutex);
        // Counts the pending buffer and the direct piece together, so the decision to pause is
        // made before either is queued.
        const std::size_t queued = (flushes ? _pending.size() : 0) + (direct ? piece.size() : 0);
        if (!_shared->HasRoom(queued)) {
            // Created under the same lock as the room test: a worker draining the queue in between
            // would otherwise find nobody to resume. Transfers paused at the same time share the
            // operation.
            if (!_shared->roomWaited) _shared->roomWaited = std::make_shared<Engine::AsyncOperation>();
            *room = _shared->roomWaited;
            return Receipt::Paused;
        }
    }
    // Goes before the direct piece to keep the bytes in order. A large piece with bytes pending
    // always exceeds the buffer size, so it triggers this flush too.
    if (flushes) {
        Queue(std::move(_pending));
        _pending.clear();
        std::lock_guard lock(_shared->mutex);
        if (!_shared->spare.empty()) {
            _pending = std::move(_shared->spare.back());
            _shared->spare.pop_back();
        }
    }
    if (direct) {
        Queue(std::string(piece));
    } else {
        if (_pending.capacity() < kWriteBytes) _pending.reserve(kWriteBytes);
        _pending.append(piece);
    }
    return Receipt::Taken;
}

// Ends the body; a second call throws. Without keep the gathered bytes are thrown away and a
// temporary is discarded. The Body must stay alive until the operation completes, because
// destroying it earlier abandons the outcome and the operation then never completes.
std::shared_ptr<BodyStore::Finished> BodyStore::Body::Finish(bool keep, std::optional<std::string> expectedMd5) {
    if (_finished || _abandoned) throw std::logic_error("a body ends once");
    _finished = true;
    std::string rest = keep ? std::move(_pending) : std::string();
    _pending.clear();
    auto finished = std::make_shared<Finished>();
    std::unique_lock lock(_shared->mutex);
    // Nothing is left for a worker to do, so the operation is returned already completed with the
    // error.
    if (_shared->closed || _state->failed) {
        finished->_outcome.storeError =
            _state->error.empty() ? "write " + _state->target.string() + ": the store has closed" : _state->error;
        _state->dropped = true;
        lock.unlock();
        finished->Complete();
        return finished;
    }
    // Queued without waiting for room, so ending a body does not block; the excess is at most one
    // gathered buffer.
    _shared->Push(_state->lane, Task{.kind = TaskKind::Finish,
                                     .state = _state,
                                     .bytes = std::move(rest),
                                     .keep = keep,
                                     .expectedMd5 = std::move(expectedMd5),
                                     .finished = finished});
    return finished;
}

// Returns once no temporary of the body is left, so the caller may reuse the target straight away.
// Calling it again, or after the outcome was delivered, does nothing. The wait includes tasks of
// other bodies queued earlier in the same lane.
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

// Connects a receiver to a request and arranges that a paused transfer resumes when the queue has
// room again.
void BodyStore::Receive(Engine::WebRequest& request, Receiver receiver) {
    const std::weak_ptr<Engine::WebRequest> weak = request.weak_from_this();
    request.SetBodyReceiver([receiver = std::move(receiver), weak](std::string_view piece, std::string& error) {
        std::shared_ptr<Engine::AsyncOperation> room;
        const Receipt receipt = receiver(piece, error, room);
        if (receipt == Receipt::Paused && room) {
            // Bound to the request: one that has gone resumes nothing.
            Engine::WebRequest* paused = weak.lock().get();
            room->OnCompleted(Engine::AsyncOperation::CompletedCallback(
                weak, [paused](Engine::AsyncOperation&) { paused->ResumeBody(); }));
        }
        return receipt;
    });
}

// The receiver shares ownership of the body, so the body lives at least as long as the request
// keeps its receiver.
void BodyStore::Receive(Engine::WebRequest& request, std::shared_ptr<Body> body) {
    // A local read runs to its end at once and cannot be paused: it waits for the queue.
    const bool mayPause = !Engine::LocalFileReader::IsLocalAddress(request.url());
    Receive(request, [body = std::move(body), mayPause](std::string_view piece, std::string& error,
                                                         std::shared_ptr<Engine::AsyncOperation>& room) {
        return body->Append(piece, error, mayPause ? &room : nullptr);
    });
}
