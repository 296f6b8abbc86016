/*
 * Starts the process-wide trace, ties its spans to scene events and frames, and closes it when the
 * run ends. Start opens the trace before it makes the object, because the constructor already
 * opens the span of the run. From then on scene loads and unloads add and drop spans in a map, and
 * a frame hook writes the counter. The destructor undoes this from the inside out: listeners,
 * scene spans, the run's span, then the trace itself.
 */
#include "apps/hotboot/run_trace.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/player.hpp"
#include "engine/scene.hpp"
#include "engine/scene_manager.hpp"

namespace Hotboot {

namespace fs = std::filesystem;

std::optional<std::string> TracePathProblem(const std::string& path) {
    if (path.empty()) return "no file name";
    std::error_code error;
    if (fs::is_directory(path, error)) return "it is a directory";
    // A bare name such as "run.json" has an empty parent path, so the current directory is checked
    // instead.
    const fs::path parent = fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
    if (!fs::is_directory(parent, error)) return "its directory " + parent.string() + " does not exist";
    const bool exists = fs::exists(path, error);
    // An existing file must be writable itself; for a new one the right to write in its directory
    // decides.
    if (::access(exists ? path.c_str() : parent.c_str(), W_OK) != 0) return std::string(std::strerror(errno));
    return std::nullopt;
}

std::shared_ptr<RunTrace> RunTrace::Start(Engine::Player& player, const std::string& path, std::string& problem) {
    if (path.empty()) return nullptr;
    if (!Engine::Trace::Start(path, &problem)) return nullptr;
    auto trace = std::make_shared<RunTrace>(player);
    std::weak_ptr<RunTrace> weak = trace;
    // The lambdas capture the raw pointer: a shared one, kept in the object's own members, would
    // hold it alive for good and the destructor would never end the trace.
    RunTrace* raw = trace.get();
    trace->_onLoaded = Engine::Delegate<void(Engine::Scene&)>(weak, [raw](Engine::Scene& scene) { raw->OnSceneLoaded(scene); });
    trace->_onUnloaded =
        Engine::Delegate<void(Engine::Scene&)>(weak, [raw](Engine::Scene& scene) { raw->OnSceneUnloaded(scene); });
    Engine::SceneManager::AddSceneLoadedListener(trace->_onLoaded);
    Engine::SceneManager::AddSceneUnloadedListener(trace->_onUnloaded);
    // At the start of each frame: the time since the one before.
    trace->_frames = player.AddFrameHook(Engine::Delegate<void()>(weak, [raw] {
        Engine::Trace::Counter("frame", raw->_player.frameStartRealtime(),
                               {{"ms", raw->_player.unscaledDeltaTime() * 1000.0}});
    }));
    return trace;
}

RunTrace::RunTrace(Engine::Player& player) : _player(player), _run("hotboot run", {}, "run", Engine::TraceTrack::Scenes) {}

RunTrace::~RunTrace() {
    Engine::SceneManager::RemoveSceneLoadedListener(_onLoaded);
    Engine::SceneManager::RemoveSceneUnloadedListener(_onUnloaded);
    // The scenes still loaded end with the run, inside its span.
    _scenes.clear();
    _run.End();
    Engine::Trace::Stop();
}

void RunTrace::OnSceneLoaded(Engine::Scene& scene) {
    // Scenes are keyed by address, so a scene loaded at an address still in the map takes over
    // that entry.
    _scenes.insert_or_assign(&scene, Engine::TraceSpan(scene.name(), {{"path", scene.path()}, {"index", scene.buildIndex()}},
                                                       "scene", Engine::TraceTrack::Scenes));
}

void RunTrace::OnSceneUnloaded(Engine::Scene& scene) { _scenes.erase(&scene); }

}  // namespace Hotboot
