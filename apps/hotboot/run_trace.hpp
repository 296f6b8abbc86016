#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/connection.hpp"
#include "engine/delegate.hpp"
#include "engine/trace.hpp"

namespace Engine {
class Player;
class Scene;
}  // namespace Engine

namespace Hotboot {

// `hotboot run --trace FILE`: the run as a trace (Engine::Trace) that opens in Perfetto and
// chrome://tracing. On the "scenes" row one span for the whole run ("hotboot run") and one for
// each scene from its loading to its unloading, named after the scene; on the "launch" and
// "downloads" rows the spans the launch stages and the downloader write themselves; the questions with their answers as instant events,
// and each frame's length in milliseconds as the counter "frame". Each event is in the file once
// it happened; the array and the object are closed when this goes, at the end of a run.
class RunTrace {
public:
    // Null when `path` is empty; null with `problem` set when the file cannot be written.
    static std::shared_ptr<RunTrace> Start(Engine::Player& player, const std::string& path, std::string& problem);

    explicit RunTrace(Engine::Player& player);
    ~RunTrace();
    RunTrace(const RunTrace&) = delete;
    RunTrace& operator=(const RunTrace&) = delete;

private:
    void OnSceneLoaded(Engine::Scene& scene);
    void OnSceneUnloaded(Engine::Scene& scene);

    Engine::Player& _player;
    Engine::TraceSpan _run;
    std::map<const Engine::Scene*, Engine::TraceSpan> _scenes;
    Engine::Delegate<void(Engine::Scene&)> _onLoaded, _onUnloaded;
    Engine::Connection _frames;
};

// Whether `path` can take the trace (a file in a directory that exists, not a directory); the
// reason when it cannot, nothing written.
std::optional<std::string> TracePathProblem(const std::string& path);

}  // namespace Hotboot
