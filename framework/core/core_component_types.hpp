#pragma once

namespace Framework {

// Makes the input goals and the frame sequence available to templates and scene descriptions:
// "HoldGoal" (duration, goalEventID), "TapGoal" (tapCount, duration, goalEevntID) and
// "FrameSequence" (interval; its pictures are set in code).
void RegisterCoreComponentTypes();

}  // namespace Framework
