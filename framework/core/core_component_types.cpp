/*
 * Pairs each component's type name with a function that copies its configurable values from the
 * parsed fields onto the component. Event ids pass through a range check on the way.
 */
#include "framework/core/core_component_types.hpp"

#include "engine/bundle/component_types.hpp"
#include "engine/bundle/field_values.hpp"
#include "framework/core/frame_sequence.hpp"
#include "framework/core/hold_goal.hpp"
#include "framework/core/tap_goal.hpp"

namespace Framework {
namespace {

// Reads into a signed 64-bit value first, so that a number outside 32 bits is noticed before the
// cast: 4294967295 is accepted, while -1, 4294967296 or a failed read leave `out` as it was.
void ReadId(const Engine::FieldValues& fields, const char* key, std::uint32_t& out) {
    long long value = 0;
    if (fields.Read(key, value) && value >= 0 && value <= 0xFFFFFFFFll) out = static_cast<std::uint32_t>(value);
}

}  // namespace

void RegisterCoreComponentTypes() {
    Engine::ComponentTypes::Register<HoldGoal>("HoldGoal", [](HoldGoal& goal, const Engine::FieldValues& f) {
        f.Read("duration", goal.duration);
        ReadId(f, "goalEventID", goal.goalEventID);
    });
    Engine::ComponentTypes::Register<TapGoal>("TapGoal", [](TapGoal& goal, const Engine::FieldValues& f) {
        f.Read("tapCount", goal.tapCount);
        f.Read("duration", goal.duration);
        ReadId(f, "goalEevntID", goal.goalEevntID);
    });
    Engine::ComponentTypes::Register<FrameSequence>(
        "FrameSequence", [](FrameSequence& sequence, const Engine::FieldValues& f) { f.Read("interval", sequence.interval); });
}

}  // namespace Framework
