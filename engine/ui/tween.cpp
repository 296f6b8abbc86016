/*
 * Runs tweens and sequences of tweens over time. A new tween goes into the current player's
 * TweenRunner, which advances it once per frame through Goto; a sequence passes its own time on to
 * its steps in the same way. The runner, or the sequence a tween was added to, owns the state,
 * while handles only watch it and do nothing once it is gone. Killing or completing only marks a
 * tween, and the runner drops it at its next frame.
 */
#include "engine/ui/tween.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "engine/lifetime.hpp"
#include "engine/player.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"

namespace Engine {

// Kept apart from TweenState and shared with the handles, so a handle can still tell that its
// tween completed after the state has been freed.
struct TweenStatus {
    bool complete = false;
    bool killed = false;
};

struct TweenState {
    struct Step {
        std::shared_ptr<TweenState> tween;  // a tween or sequence step, else an interval or a callback
        float at = 0.0f;
        float interval = 0.0f;
        Action callback;
        bool fired = false;
    };

    ObjectId target;  // null: no target
    float duration = 0.0f;
    float delay = 0.0f;
    Ease ease = Ease::OutQuad;
    bool unscaled = false;
    std::function<void()> begin;       // reads the start value
    std::function<void(float)> apply;  // sets the value for an eased progress
    Action onComplete;
    bool isSequence = false;
    std::vector<Step> steps;
    // Start of the step appended last, which is where Join places its tween.
    float lastAppendAt = 0.0f;
    double elapsed = 0.0;  // since the tween was made, its delay included
    long long createdFrame = 0;
    bool started = false;
    bool nested = false;  // driven by a sequence
    std::shared_ptr<TweenStatus> status = std::make_shared<TweenStatus>();

    bool Alive() const { return !status->complete && !status->killed; }
    // A sequence's length is the latest end among its steps, worked out anew at each call, so it
    // follows steps added later and changed delays of its children.
    float Length() const {
        if (!isSequence) return duration;
        float end = 0.0f;
        for (const Step& step : steps)
            end = std::max(end, step.at + (step.tween ? step.tween->Total() : step.interval));
        return end;
    }
    float Total() const { return delay + Length(); }
};

// Each curve maps 0 to 0 and 1 to 1. The halves of InOutQuad meet at t = 0.5, where both give 0.5.
// A value outside the enum acts as Linear.
float Evaluate(Ease ease, float t) {
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return t * (2.0f - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2.0f * t * t : -1.0f + (4.0f - 2.0f * t) * t;
    }
    return t;
}

namespace {

// Interval steps have an empty callback, so they pass through here without effect.
void Call(const Action& callback) {
    if (!callback || callback.IsDead()) return;
    Action copy = callback;  // the step holding it may move while it runs
    copy.InvokeUnchecked();
}

// Sums of frame lengths carry rounding error: a point in time this close counts as reached.
constexpr double kTolerance = 1e-6;

// Puts the tween at `time` since it was made and applies its value. True once it is over.
bool Goto(TweenState& s, double time) {
    if (!s.Alive()) return true;
    // This check must come before begin and apply: the closures of Fade and Scale hold plain
    // pointers to the target.
    if (!s.target.IsNull() && !ObjectRegistry::IsAlive(s.target)) {
        s.status->killed = true;
        return true;
    }
    s.elapsed = time;
    const double local = time - s.delay;
    if (local + kTolerance < 0.0) return false;
    // The start value is read when the delay is over, not when the tween is made, so changes
    // during the delay count.
    if (!s.started) {
        s.started = true;
        if (s.begin) s.begin();
    }
    if (s.isSequence) {
        // Index loop: a callback step may append to this sequence.
        for (std::size_t i = 0; i < s.steps.size(); ++i) {
            if (local + kTolerance < s.steps[i].at) continue;
            if (auto child = s.steps[i].tween) {
                // The child gets the time since its step began and takes off its own delay: with a
                // step at 1.0, a child delay of 0.2 and the sequence at 1.5, it is 0.3 into its
                // run.
                Goto(*child, local - s.steps[i].at);
            } else if (!s.steps[i].fired) {
                // Marked before the call, so a callback that drives this sequence again does not
                // fire itself twice.
                s.steps[i].fired = true;
                Call(s.steps[i].callback);
            }
        }
        // The length is read after the steps have run, so a step appended by a callback keeps the
        // sequence going.
        if (local + kTolerance < s.Length()) return false;
    } else {
        // Testing for the end first keeps a duration of 0 from being divided by and makes the last
        // value exact. Halfway through an OutQuad tween the eased progress is 0.5 * 1.5 = 0.75.
        const bool over = local + kTolerance >= s.duration;
        const float progress = over ? 1.0f : static_cast<float>(std::max(0.0, local) / s.duration);
        if (s.apply) s.apply(Evaluate(s.ease, progress));
        if (!over) return false;
    }
    // Set before the callback runs, so killing the tween from inside it has no effect.
    s.status->complete = true;
    Call(s.onComplete);
    return true;
}

// With `complete`, jumps past the delay to the end, running callbacks on the way. What is still
// alive afterwards, such as a sequence lengthened by its own callback, is killed.
void Finish(TweenState& s, bool complete) {
    if (!s.Alive()) return;
    if (complete) Goto(s, s.Total());
    if (s.Alive()) s.status->killed = true;
}

// Advances the player's tweens once per frame, in the frame-hook phase; a service of the player's
// context, so it goes with the player.
class TweenRunner {
public:
    explicit TweenRunner(Player& player)
        : _player(player),
          _hook(player.AddFrameHook(Action(_lifetime.token(), [this] { Advance(); }))),
          // While tweens run every frame is due, at the pace of the frame rate cap: asking for the
          // next frame from inside each frame would run frames back to back, as fast as the loop
          // goes, and take the main thread from the rest of the work.
          _due(player.AddTimerSource(
              Player::TimerSource(_lifetime.token(), [this]() -> std::optional<Player::DueTime> {
                  if (tweens.empty()) return std::nullopt;
                  return Player::DueTime{_player.RealtimeNow(), false};
              }))) {}
    TweenRunner(const TweenRunner&) = delete;
    TweenRunner& operator=(const TweenRunner&) = delete;

    std::vector<std::shared_ptr<TweenState>> tweens;

private:
    void Advance() {
        // Finished tweens are removed only here, before the loop, so indices stay valid while
        // callbacks run. Nested ones leave the list because their sequence's step holds them.
        std::erase_if(tweens, [](const auto& t) { return !t->Alive() || t->nested; });
        if (tweens.empty()) return;
        const long long frame = _player.frameCount();
        const double scaled = _player.deltaTime();
        const double real = _player.unscaledDeltaTime();
        // Tweens made meanwhile wait for the next frame; each is held while it runs, since its
        // callbacks may kill it or add others.
        const std::size_t count = tweens.size();
        for (std::size_t i = 0; i < count; ++i) {
            auto state = tweens[i];
            // Tweens made earlier in this same frame wait too. The other two tests are needed
            // inside the loop because a callback of an earlier tween may have killed this one or
            // put it in a sequence.
            if (!state->Alive() || state->nested || state->createdFrame >= frame) continue;
            Goto(*state, state->elapsed + (state->unscaled ? real : scaled));
        }
    }

    Player& _player;
    // Declared before the connections because their initialisers take its token; members are built
    // in this order.
    Lifetime _lifetime;
    Connection _hook;
    Connection _due;
};

// Unlike RunnerFor, never creates a runner, so killing or counting tweens leaves a player without
// one as it was.
TweenRunner* FindRunner() {
    auto* player = Player::Current();
    return player ? player->context().Find<TweenRunner>() : nullptr;
}

TweenRunner& RunnerFor(Player& player) {
    if (auto* runner = player.context().Find<TweenRunner>()) return *runner;
    return player.context().Emplace<TweenRunner>(player);
}

Player& CurrentPlayer() {
    auto* player = Player::Current();
    if (!player) throw std::logic_error("tweens need a running player");
    return *player;
}

TweenHandle Add(std::shared_ptr<TweenState> state) {
    Player& player = CurrentPlayer();
    state->createdFrame = player.frameCount();
    RunnerFor(player).tweens.push_back(state);
    // An empty runner reports no due time, so the first frame has to be asked for here.
    player.RequestFrame();
    return TweenHandle(state);
}

TweenState::Step MakeStep(float at, std::shared_ptr<TweenState> tween, float interval = 0.0f,
                          Action callback = {}) {
    TweenState::Step step;
    step.at = at;
    step.tween = std::move(tween);
    step.interval = interval;
    step.callback = std::move(callback);
    return step;
}

// Without a target the tween is tied to no object and runs until it completes or is killed. A
// negative duration becomes 0.
std::shared_ptr<TweenState> NewState(Object* target, float duration) {
    auto state = std::make_shared<TweenState>();
    if (target) state->target = target->GetObjectId();
    state->duration = std::max(0.0f, duration);
    return state;
}

}  // namespace

TweenHandle& TweenHandle::SetEase(Ease ease) {
    if (auto s = _state.lock()) s->ease = ease;
    return *this;
}

// A sequence fixes the start of a step when it is added, so a delay changed after that does not
// move the steps behind it.
TweenHandle& TweenHandle::SetDelay(float seconds) {
    if (auto s = _state.lock()) s->delay = std::max(0.0f, seconds);
    return *this;
}

TweenHandle& TweenHandle::SetUnscaled(bool unscaled) {
    if (auto s = _state.lock()) s->unscaled = unscaled;
    return *this;
}

TweenHandle& TweenHandle::OnComplete(Action callback) {
    if (auto s = _state.lock()) s->onComplete = std::move(callback);
    return *this;
}

// Takes over a live tween that is in no sequence yet; otherwise nothing changes. From then on the
// sequence's clock drives it, and its own unscaled setting is not read.
TweenHandle& TweenHandle::Append(const TweenHandle& tween) {
    auto s = _state.lock();
    auto child = tween._state.lock();
    if (!s || !s->isSequence || !child || child == s || child->nested || !child->Alive()) return *this;
    child->nested = true;
    child->elapsed = 0.0;
    s->lastAppendAt = s->Length();
    s->steps.push_back(MakeStep(s->lastAppendAt, child));
    return *this;
}

// Leaves lastAppendAt alone, so several joins start together. Append A (1 s), Join B (2 s), Append
// C: A and B start at 0, C at 2.
TweenHandle& TweenHandle::Join(const TweenHandle& tween) {
    auto s = _state.lock();
    auto child = tween._state.lock();
    if (!s || !s->isSequence || !child || child == s || child->nested || !child->Alive()) return *this;
    child->nested = true;
    child->elapsed = 0.0;
    s->steps.push_back(MakeStep(s->lastAppendAt, child));
    return *this;
}

TweenHandle& TweenHandle::AppendInterval(float seconds) {
    if (auto s = _state.lock(); s && s->isSequence) {
        s->lastAppendAt = s->Length();
        s->steps.push_back(MakeStep(s->lastAppendAt, nullptr, std::max(0.0f, seconds)));
    }
    return *this;
}

// The step has no length of its own. As the last step it fires before the sequence's onComplete,
// since Goto runs the steps first.
TweenHandle& TweenHandle::AppendCallback(Action callback) {
    if (auto s = _state.lock(); s && s->isSequence) {
        s->lastAppendAt = s->Length();
        s->steps.push_back(MakeStep(s->lastAppendAt, nullptr, 0.0f, std::move(callback)));
    }
    return *this;
}

void TweenHandle::Kill(bool complete) const {
    if (auto s = _state.lock()) Finish(*s, complete);
}

TweenHandle::TweenHandle(const std::shared_ptr<TweenState>& state) : _state(state), _status(state->status) {}

bool TweenHandle::IsActive() const {
    auto s = _state.lock();
    return s && s->Alive();
}

bool TweenHandle::IsComplete() const {
    return _status && _status->complete;
}

TweenHandle Tween::To(Object* target, std::function<float()> getter, std::function<void(float)> setter,
                      float end, float duration) {
    auto state = NewState(target, duration);
    // Shared by both closures: begin stores the start value and apply reads it. From 2 to 10 at
    // eased progress 0.75 gives 8.
    auto start = std::make_shared<float>(0.0f);
    state->begin = [start, getter = std::move(getter)] { *start = getter ? getter() : 0.0f; };
    state->apply = [start, setter = std::move(setter), end](float p) {
        if (setter) setter(*start + (end - *start) * p);
    };
    return Add(std::move(state));
}

TweenHandle Tween::Fade(Graphic& graphic, float alpha, float duration) {
    Graphic* g = &graphic;
    return To(
        g, [g] { return g->color.a; }, [g](float a) { g->color.a = a; }, alpha, duration);
}

TweenHandle Tween::Scale(RectTransform& transform, float scale, float duration) {
    return Scale(transform, Vector3{scale, scale, scale}, duration);
}

TweenHandle Tween::Scale(RectTransform& transform, Vector3 scale, float duration) {
    RectTransform* t = &transform;
    auto state = NewState(t, duration);
    auto start = std::make_shared<Vector3>();
    state->begin = [start, t] { *start = t->localScale; };
    state->apply = [start, t, scale](float p) { t->localScale = *start + (scale - *start) * p; };
    return Add(std::move(state));
}

// The duration of 0 is not read for a sequence. An empty one completes the first time it is
// advanced, so steps should be added before the next frame.
TweenHandle Tween::CreateSequence(Object* target) {
    auto state = NewState(target, 0.0f);
    state->isSequence = true;
    return Add(std::move(state));
}

// Returns how many tweens it ended. Children of sequences are skipped, even when they have this
// target; they end with a sequence whose own target matches.
int Tween::Kill(Object* target, bool complete) {
    auto* runner = FindRunner();
    if (!target || !runner) return 0;
    const ObjectId id = target->GetObjectId();
    auto tweens = runner->tweens;  // Kill(true) may run callbacks
    int killed = 0;
    for (auto& state : tweens) {
        if (state->nested || !state->Alive() || state->target != id) continue;
        Finish(*state, complete);
        ++killed;
    }
    return killed;
}

// Creates the runner ahead of the first tween, so its frame hook is registered now; a second call
// finds the existing one.
void Tween::Install(Player& player) { RunnerFor(player); }

void Tween::KillAll(bool complete) {
    auto* runner = FindRunner();
    if (!runner) return;
    auto tweens = runner->tweens;
    for (auto& state : tweens)
        if (!state->nested) Finish(*state, complete);
}

// Counts by state rather than list size, because finished and nested tweens stay listed until the
// next frame.
int Tween::activeCount() {
    auto* runner = FindRunner();
    if (!runner) return 0;
    auto& tweens = runner->tweens;
    return static_cast<int>(
        std::count_if(tweens.begin(), tweens.end(), [](const auto& t) { return t->Alive() && !t->nested; }));
}

}  // namespace Engine
