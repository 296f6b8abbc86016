/*
 * Registers three component types under fixed names, each with the fields that a description can
 * set. Plain members are bound directly, while event ids pass through a reader that checks their
 * range.
 */
#include "framework/core/core_component_types.hpp"

#include <string_view>

#include "engine/bundle/component_types.hpp"
#include "framework/core/frame_sequence.hpp"
#include "framework/core/hold_goal.hpp"
#include "framework/core/tap_goal.hpp"

namespace Framework {
namespace {

// Reads into a wider signed type first, so that a bad id is dropped instead of wrapping:
// 4294967295 is stored, while -1 and 4294967296 leave `out` as it was.
void ReadId(const Engine::FieldValues& fields, std::string_view key, std::uint32_t& out) {
    long long value = 0;
    if (fields.Read(key, value) && value >= 0 && value <= 0xFFFFFFFFll)
        out = static_cast<std::uint32_t>(value);
}

}  // namespace

void RegisterCoreComponentTypes() {
    using namespace Engine::Fields;
    Engine::ComponentTypes::Register<HoldGoal>(
        "HoldGoal",
        {Value("duration", &HoldGoal::duration), With("goalEventID", &HoldGoal::goalEventID, ReadId)});
    Engine::ComponentTypes::Register<TapGoal>(
        "TapGoal", {Value("tapCount", &TapGoal::tapCount), Value("duration", &TapGoal::duration),
                    With("goalEevntID", &TapGoal::goalEevntID, ReadId)});
    Engine::ComponentTypes::Register<FrameSequence>("FrameSequence",
                                                    {Value("interval", &FrameSequence::interval)});
}

}  // namespace Framework
