#pragma once

#include <functional>
#include <memory>

#include "engine/delegate.hpp"
#include "engine/object.hpp"
#include "engine/platform/math_types.hpp"

namespace Engine {

class Graphic;
class Player;
class RectTransform;
struct TweenState;
struct TweenStatus;

enum class Ease { Linear, InQuad, OutQuad, InOutQuad };

// Progress 0..1 of the time mapped through the curve.
float Evaluate(Ease ease, float t);

// Weak reference to a tween or a sequence, and its settings. Settings apply until the tween starts
// (its first frame after it was made); a handle to a finished or killed tween does nothing.
class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(const std::shared_ptr<TweenState>& state);

    TweenHandle& SetEase(Ease ease);
    TweenHandle& SetDelay(float seconds);
    // Real time instead of game time (which stops at time scale 0).
    TweenHandle& SetUnscaled(bool unscaled = true);
    // Called once when the tween reaches its end (also through Kill(true)); skipped when its
    // receiver has been destroyed.
    TweenHandle& OnComplete(Action callback);

    // Sequences: Append puts a step after everything before it, Join runs it alongside the step
    // appended last, AppendInterval waits, AppendCallback calls at that point. A tween handed to a
    // sequence is driven by it from then on.
    TweenHandle& Append(const TweenHandle& tween);
    TweenHandle& Join(const TweenHandle& tween);
    TweenHandle& AppendInterval(float seconds);
    TweenHandle& AppendCallback(Action callback);

    // Stops the tween where it is, or, with `complete`, jumps to its end first.
    void Kill(bool complete = false) const;
    bool IsActive() const;
    bool IsComplete() const;

private:
    std::weak_ptr<TweenState> _state;
    std::shared_ptr<const TweenStatus> _status;  // outlives the tween, for IsComplete
};

// Tweens of the current player: values animated over time, advanced once per frame on game time
// (unless unscaled) while the player runs frames. A tween with a target ends, without touching the
// target again, once that object has been destroyed. Start values are read when the tween starts.
// While any tween runs the player runs frames back to back (within its frame-rate cap).
class Tween {
public:
    // Animates the value that getter and setter reach from its start value to `end`.
    static TweenHandle To(Object* target, std::function<float()> getter, std::function<void(float)> setter,
                          float end, float duration);
    // The graphic's alpha.
    static TweenHandle Fade(Graphic& graphic, float alpha, float duration);
    // The transform's local scale, on all three axes or to a given vector.
    static TweenHandle Scale(RectTransform& transform, float scale, float duration);
    static TweenHandle Scale(RectTransform& transform, Vector3 scale, float duration);
    // An empty sequence; `target` makes it one of that object's tweens for Kill.
    static TweenHandle CreateSequence(Object* target = nullptr);

    // Kills every tween and sequence whose target is `target`; answers how many.
    static int Kill(Object* target, bool complete = false);
    static void KillAll(bool complete = false);
    // Tweens and sequences running on their own (not counting those inside a sequence).
    static int activeCount();

    // Makes the player's tween runner (a service of its context) unless it has one; the first tween
    // makes it too.
    static void Install(Player& player);
};

}  // namespace Engine
