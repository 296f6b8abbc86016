/*
 * Postpones work to a later frame through a queue kept in the player's context. Run creates the
 * queue if needed, stamps the job with the current frame number and requests a frame. The player's
 * frame hook then calls RunDue, which runs the jobs with an earlier stamp.
 */
#include "engine/bundle/later_frame.hpp"

#include <stdexcept>
#include <vector>

#include "engine/debug_log.hpp"
#include "engine/lifetime.hpp"
#include "engine/player.hpp"

namespace Engine {
namespace {
struct Job {
    long long queuedInFrame;
    std::function<void()> work;
};

// The player's queue, a service of its context: work still queued when the player goes is dropped
// without running.
class LaterFrameQueue {
public:
    explicit LaterFrameQueue(Player& player)
        : _player(player), _hook(player.AddFrameHook(Action(_lifetime.token(), [this] { RunDue(); }))) {}
    LaterFrameQueue(const LaterFrameQueue&) = delete;
    LaterFrameQueue& operator=(const LaterFrameQueue&) = delete;

    void Add(std::function<void()> work) { _jobs.push_back(Job{_player.frameCount(), std::move(work)}); }

private:
    void RunDue() {
        const long long frame = _player.frameCount();
        std::size_t keep = 0;
        for (auto& job : _jobs) {
            // A job queued in frame 7 is kept while the count is 7 and runs once it reads 8; both
            // groups keep their order.
            if (job.queuedInFrame < frame)
                _due.push_back(std::move(job));
            else
                _jobs[keep++] = std::move(job);
        }
        _jobs.resize(keep);
        // Work may call Add, which appends to _jobs, so the loop walks a separate list that cannot
        // grow under it.
        auto due = std::move(_due);
        _due.clear();
        for (auto& job : due) {
            // Caught per job, so one that throws does not stop those after it.
            try {
                job.work();
            } catch (...) {
                Debug::LogException(std::current_exception());
            }
        }
        // Hand the buffer back for the next frame.
        due.clear();
        if (_due.capacity() < due.capacity()) _due = std::move(due);
    }

    Player& _player;
    // Declared before _hook, whose action takes its token during construction.
    Lifetime _lifetime;
    std::vector<Job> _jobs;
    std::vector<Job> _due;
    Connection _hook;  // last: disconnected before the jobs go
};
}  // namespace

void LaterFrame::Install(Player& player) {
    if (!player.context().Contains<LaterFrameQueue>()) player.context().Emplace<LaterFrameQueue>(player);
}

void LaterFrame::Run(std::function<void()> work) {
    Player* player = Player::Current();
    if (!player) throw std::logic_error("asynchronous bundle operations need a running player");
    Install(*player);
    player->context().Get<LaterFrameQueue>().Add(std::move(work));
    player->RequestFrame();
}

}  // namespace Engine
