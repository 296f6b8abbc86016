/*
 * Brings the game code into the process and then leaves the launcher. One coroutine reads the hot
 * assemblies and hands them to the code runtime, does the same for the metadata images, and opens
 * the Ready scene. Both loading steps get their bytes from ReadImages, which delivers every
 * requested image or none. A reported failure does not stop the sequence: it is logged and its
 * name is kept in a single LoadRun that all steps write and lastRun() exposes. That record is
 * cleared at the start of each run, so it describes the latest one.
 */
#include "launcher/hy_brid_launch.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>

#include "engine/code/aot_metadata.hpp"
#include "engine/code/code_runtime.hpp"
#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/files.hpp"
#include "engine/reset_registry.hpp"
#include "engine/trace.hpp"
#include "engine/web/web_request.hpp"
#include "framework/text/strings.hpp"
#include "framework/event/module_events.hpp"
#include "launcher/game.hpp"
#include "launcher/scene_manager.hpp"

namespace {

// The function-local static is built on first use, so callers do not depend on the initialization
// order of globals.
HyBridLaunch::LoadRun& LastRun() {
    static HyBridLaunch::LoadRun run;
    return run;
}

// Adds a separator only where one is needed and turns backslashes into slashes in both parts:
// "data/hot" and "a.dll" give "data/hot/a.dll". An empty directory adds no slash, since "/a.dll"
// would point at the root instead of a relative file.
std::string Joined(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path.push_back('/');
    path.append(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Keeps the names in the order of their first failure; a name that fails again is not listed
// twice.
void Failed(const std::string& what) {
    auto& failed = LastRun().failed;
    if (std::find(failed.begin(), failed.end(), what) == failed.end()) failed.push_back(what);
}

// One line that names the image, where it was looked for and what its absence costs: the lines
// above it name the paths, but not why the loading stopped.
void Missing(const std::string& name, const std::string& path, const std::string& builtIn, std::string_view loss) {
    Engine::Debug::LogError(name + " is missing: neither " + path + " nor " + builtIn + " holds it, so " +
                            std::string(loss));
    Failed(name);
}

}  // namespace

std::span<const std::string_view> HyBridLaunch::AotMetaAssemblyFiles() {
    return Engine::AotMetadata::Assemblies();
}

const HyBridLaunch::LoadRun& HyBridLaunch::lastRun() {
    return LastRun();
}

// Assigns into the existing object, so a reference obtained from lastRun() stays valid but sees
// its contents change.
void HyBridLaunch::ResetState() {
    LastRun() = {};
}

void HyBridLaunch::Start() {
    StartCoroutine(Run());
}

Engine::Routine HyBridLaunch::Run() {
    LastRun() = {};
    Framework::Event::InstallModuleEvents();
    Engine::TraceSpan loading("code loading");
    co_await LoadGameDll();
    co_await LoadMetadataForAotAssembly();
    // The span reports the hot assemblies alone; metadata failures show up in the failed list and
    // leave gameCodeLoaded untouched.
    loading.End({{"loaded", LastRun().gameCodeLoaded}});
    co_await Engine::NextFrame{};
    // Says that the sequence reached its end, not that it succeeded; gameCodeLoaded and failed
    // tell how it went.
    LastRun().finished = true;
    SceneManager::OpenFromLauncher(static_cast<std::int32_t>(SceneManager::Scene::Ready), {});
    Game::HotfixDllInit = true;
}

// The names and the loss text are taken by value because the coroutine suspends and needs its own
// copies. The store is a reference, so the caller must keep it alive until the await returns, as
// both callers do with a local in their own frame.
Engine::Routine HyBridLaunch::ReadImages(std::vector<std::string> names, std::optional<ImageStore>& store,
                                         std::string loss) {
    // Emptied first and filled only on the last line, so an empty optional after the await means
    // that some image could not be read.
    store.reset();
    ImageStore images;
    const auto* assets = Game::assetConfiguration();
    const std::string searchPath = assets ? assets->searchPath : std::string();
    for (const std::string& name : names) {
        std::optional<std::vector<std::uint8_t>> bytes;
        const std::string path = Joined(searchPath, name);
        // With an error code the check does not throw on a file system error; such a path counts
        // as absent and the built-in copy is tried.
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) {
            bytes = Engine::Files::ReadAllBytes(path);
            Engine::Debug::Log("[HyBridLaunch::LoadDllresPath] " + path);
        } else {
            Engine::Debug::LogWarning("[HyBridLaunch::LoadresDll] dllPath:" + path + "  is not exist!");
        }
        // An empty file in the search path is treated like a missing one, so it cannot hide the
        // built-in copy.
        if (!bytes || bytes->empty()) {
            std::string builtIn = Joined(Engine::Application::streamingAssetsPath(), name);
            Engine::Debug::LogWarning("[HyBridLaunch::LoadDllStreamingPath] " + builtIn);
            if (builtIn.find("://") == std::string::npos) builtIn = "file://" + builtIn;
            auto request = Engine::WebRequest::Get(builtIn);
            co_await request->SendWebRequest();
            if (request->result() != Engine::WebRequestResult::Success) {
                Engine::Debug::LogError("[HyBridLaunch::LoadDll] dllNames:" + name);
                Missing(name, path, builtIn, loss);
                // One unreadable image ends the whole read; images gathered so far are dropped
                // with the local list.
                co_return;
            }
            const auto data = request->data();
            bytes.emplace(data.begin(), data.end());
        }
        // Reached with no bytes when the request succeeded but its body was empty, which counts as
        // missing too.
        if (!bytes || bytes->empty()) {
            Engine::Debug::LogError("[HyBridLaunch::LoadDll] dllNames:" + name + " bytes is empty!");
            Missing(name, path, Joined(Engine::Application::streamingAssetsPath(), name), loss);
            co_return;
        }
        // Gives up the frame after each image, so that a long list is not read within a single
        // one.
        co_await Engine::NextFrame{};
        images.emplace_back(name, std::move(*bytes));
        Engine::Debug::Log("[HyBridLaunch::LoadDll] " + name + " finished!");
    }
    store = std::move(images);
}

Engine::Routine HyBridLaunch::LoadGameDll() {
    std::optional<ImageStore> store;
    std::string list;
    for (std::string_view name : HotAssemblyList) list += (list.empty() ? "" : ", ") + std::string(name);
    // The read finishes before any module is loaded, so a missing file leaves no partly loaded set
    // behind.
    co_await ReadImages(std::vector<std::string>(HotAssemblyList.begin(), HotAssemblyList.end()), store,
                        "no game-code module is loaded (each of " + list + " is needed)");
    if (!store) {
        Engine::Debug::Log("[HyBridLaunch::LoadGameDll] dict is null!");
        co_return;
    }
    bool allLoaded = true;
    // The order of HotAssemblyList is the order in which the runtime receives the modules.
    for (std::string_view entry : HotAssemblyList) {
        const std::string name(entry);
        Engine::Debug::Log("[HyBridLaunch::LoadGameDll] load " + name + "!");
        auto it = std::find_if(store->begin(), store->end(), [&](const auto& image) { return image.first == name; });
        if (it == store->end()) {
            Engine::Debug::Log("[HyBridLaunch::LoadGameDll] can't find " + name + "!");
            Failed(name);
            co_return;
        }
        if (it->second.empty()) {
            Engine::Debug::Log("[HyBridLaunch::LoadGameDll] can't find " + name + " is empty");
            Failed(name);
            co_return;
        }
        // A refused module is named on the platform log as an error by the runtime itself.
        Engine::TraceSpan module(name, {{"bytes", it->second.size()}}, "module");
        // A refused module does not end the loop: the later ones are still tried, so one run lists
        // all refusals.
        if (!Engine::CodeRuntime::Load(name, it->second)) {
            Engine::Debug::Log("[HyBridLaunch::LoadGameDll] load " + name + " failed");
            Failed(name);
            allLoaded = false;
        }
    }
    Engine::Debug::Log("[HyBridLaunch::LoadGameDll] load finish");
    // The early returns above skip this line and leave the value that Run set when it cleared the
    // record.
    LastRun().gameCodeLoaded = allLoaded;
}

Engine::Routine HyBridLaunch::LoadMetadataForAotAssembly() {
    Engine::Debug::Log("LoadAotDll");
    const auto files = AotMetaAssemblyFiles();
    std::optional<ImageStore> store;
    co_await ReadImages(std::vector<std::string>(files.begin(), files.end()), store, "no metadata image is loaded");
    // A failed read becomes an empty list, so the count is logged as 0 and the loop below does
    // nothing.
    const ImageStore images = store ? std::move(*store) : ImageStore{};
    Engine::Debug::Log(Framework::Strings::Format("[HyBridLaunch::LoadMetadataForAotAssembly] Count:{0}",
                                                  static_cast<int>(images.size())));
    for (const auto& [name, bytes] : images) {
        Engine::Debug::Log("[HyBridLaunch::LoadMetadataForAotAssembly] load " + name);
        Engine::TraceSpan image(name, {{"bytes", bytes.size()}}, "metadata");
        // Caught per image, so an exception from one is recorded under its name and the remaining
        // images still get their turn.
        try {
            const auto error = Engine::AotMetadata::Load(bytes, Engine::AotMetadata::Mode::SuperSet);
            if (error != Engine::AotMetadata::Error::Ok) {
                Engine::Debug::LogError(Framework::Strings::Format(
                    "[HyBridLaunch::LoadMetadataForAotAssembly] load {0} ret:{1}", name,
                    std::string(Engine::AotMetadata::ErrorName(error))));
                Failed(name);
            }
        } catch (const std::exception& e) {
            Engine::Debug::LogError(Framework::Strings::Format(
                "[HyBridLaunch::LoadMetadataForAotAssembly] load {0} exception {1}", name, std::string(e.what())));
            Failed(name);
        }
    }
    Engine::Debug::Log("[HyBridLaunch::LoadMetadataForAotAssembly] finished!");
}

namespace {
const Engine::ResetRegistration kReset{"HyBridLaunch", [] { HyBridLaunch::ResetState(); }};
}  // namespace
