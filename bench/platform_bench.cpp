// Costs of the platform facilities that game code calls often: settings reads and writes (each
// write is its own committed transaction), credential reads, small atomic file writes, and the
// input frame start with ten fingers down.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/platform/credential_store.hpp"
#include "engine/platform/files.hpp"
#include "engine/platform/input.hpp"
#include "engine/platform/settings_store.hpp"

namespace {

// A unique temporary directory for one run of a benchmark. Declare it before the store that uses
// it: locals are destroyed in reverse order, so the store is gone before its directory is deleted.
class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // string, and `path` is taken from it only afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "hotboot-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

void BM_SettingsGetInt(benchmark::State& state) {
    ScratchDir dir;
    Engine::SettingsStore store(dir.path / "settings.db");
    // Filled before the timed loop, so the lookup runs against 200 keys; "setting.key100" is one
    // of them, and the fallback -1 is not the case measured.
    for (int i = 0; i < 200; ++i) store.SetInt("setting.key" + std::to_string(i), i);
    for (auto _ : state) benchmark::DoNotOptimize(store.GetInt("setting.key100", -1));
}
BENCHMARK(BM_SettingsGetInt);

void BM_SettingsSetInt(benchmark::State& state) {
    ScratchDir dir;
    Engine::SettingsStore store(dir.path / "settings.db");
    int value = 0;
    // The value goes up with each write, so no iteration stores what is already there.
    for (auto _ : state) benchmark::DoNotOptimize(store.SetInt("setting.music_volume", ++value));
}
BENCHMARK(BM_SettingsSetInt);

void BM_CredentialGet(benchmark::State& state) {
    ScratchDir dir;
    Engine::CredentialStore store(dir.path);
    store.Set("sdkPassword", "a password of ordinary length");
    for (auto _ : state) benchmark::DoNotOptimize(store.Get("sdkPassword"));
}
BENCHMARK(BM_CredentialGet);

void BM_AtomicWrite4KiB(benchmark::State& state) {
    ScratchDir dir;
    std::string text(4096, 'x');
    // The first iteration creates the file; later ones replace it.
    for (auto _ : state) benchmark::DoNotOptimize(Engine::Files::WriteAllText(dir.path / "file", text));
}
BENCHMARK(BM_AtomicWrite4KiB);

void BM_InputBeginFrameTenTouches(benchmark::State& state) {
    Engine::Input::Reset();
    for (int finger = 0; finger < 10; ++finger)
        Engine::Input::InjectTouch(finger, Engine::TouchPhase::Began, {float(finger * 10), 100});
    // Takes in the ten new touches before timing starts, so the loop measures frames with fingers
    // already down. In each of them finger 0 reports a move and the other nine report nothing.
    Engine::Input::BeginFrame();
    float x = 0;
    for (auto _ : state) {
        Engine::Input::InjectTouch(0, Engine::TouchPhase::Moved, {x += 1, 100});
        Engine::Input::BeginFrame();
        benchmark::DoNotOptimize(Engine::Input::touchCount());
    }
    // The input state is static and outlives this function, so the touches are cleared for
    // whatever runs next.
    Engine::Input::Reset();
}
BENCHMARK(BM_InputBeginFrameTenTouches);

}  // namespace

BENCHMARK_MAIN();
