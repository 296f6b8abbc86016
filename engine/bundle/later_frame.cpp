#include "engine/bundle/later_frame.hpp"

#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/debug_log.hpp"
#include "engine/player.hpp"

namespace Engine {
namespace {
struct Job {
    long long queuedInFrame;
    std::function<void()> work;
};

// One queue per player, owned by the player's frame hook: it goes away with the player.
struct Queue {
    Player* player;
    std::vector<Job> jobs;
    std::vector<Job> due;
    Connection hook;
};

std::vector<std::weak_ptr<Queue>>& Queues() {
    static std::vector<std::weak_ptr<Queue>> queues;
    return queues;
}

void RunDue(Queue& queue) {
    const long long frame = queue.player->frameCount();
    std::size_t keep = 0;
    for (auto& job : queue.jobs) {
        if (job.queuedInFrame < frame)
            queue.due.push_back(std::move(job));
        else
            queue.jobs[keep++] = std::move(job);
    }
    queue.jobs.resize(keep);
    auto due = std::move(queue.due);
    queue.due.clear();
    for (auto& job : due) {
        try {
            job.work();
        } catch (...) {
            Debug::LogException(std::current_exception());
        }
    }
    // Hand the buffer back for the next frame.
    due.clear();
    if (queue.due.capacity() < due.capacity()) queue.due = std::move(due);
}

std::shared_ptr<Queue> QueueOf(Player& player) {
    auto& queues = Queues();
    std::erase_if(queues, [](const std::weak_ptr<Queue>& q) { return q.expired(); });
    for (auto& weak : queues)
        if (auto queue = weak.lock(); queue->player == &player) return queue;
    auto queue = std::make_shared<Queue>();
    queue->player = &player;
    queues.push_back(queue);
    queue->hook = player.AddFrameHook([queue] { RunDue(*queue); });
    return queue;
}
}  // namespace

void LaterFrame::Run(std::function<void()> work) {
    Player* player = Player::Current();
    if (!player) throw std::logic_error("asynchronous bundle operations need a running player");
    QueueOf(*player)->jobs.push_back(Job{player->frameCount(), std::move(work)});
    player->RequestFrame();
}

}  // namespace Engine
