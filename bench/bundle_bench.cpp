#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/bundle/asset_bundle.hpp"
#include "engine/bundle/bundle_writer.hpp"
#include "engine/bundle/text_asset.hpp"
#include "engine/bundle/texture2d.hpp"
#include "engine/player.hpp"
#include "engine/scene_manager.hpp"

using namespace Engine;

namespace {
// A PNG header is all the engine reads of an image; the rest is filler of a typical icon's size.
std::vector<std::uint8_t> IconPng() {
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0,  0, 0, 13, 'I', 'H', 'D',
                                  'R',  0,   0,   0,   64,   0,    0,    0,    64, 8, 6, 0,  0,   0};
    const std::uint32_t crc = 0xaa6971de;  // of the IHDR type and data above
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(crc >> shift));
    png.resize(4096, 0x5a);
    return png;
}

struct Fixture {
    std::filesystem::path dir;
    Fixture() {
        dir = std::filesystem::temp_directory_path() / ("hotboot-bundle-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    ~Fixture() { std::filesystem::remove_all(dir); }

    std::string Write(const std::string& name, int assets, std::uint64_t offset) {
        BundleSpec spec;
        spec.name = name;
        for (int i = 0; i < assets; ++i) {
            BundleSpec::Asset text;
            text.name = "text" + std::to_string(i);
            text.type = AssetType::TextAsset;
            std::string body =
                R"({"id": )" + std::to_string(i) + R"(, "label": "item )" + std::to_string(i) + "\"}";
            text.data = std::vector<std::uint8_t>(body.begin(), body.end());
            spec.assets.push_back(std::move(text));
        }
        BundleSpec::Asset icon;
        icon.name = "icon";
        icon.type = AssetType::Texture2D;
        icon.data = IconPng();
        spec.assets.push_back(std::move(icon));
        const std::string path = (dir / (name + ".bundle")).string();
        std::string error;
        if (!BundleWriter::Write(spec, path, offset, &error)) throw std::runtime_error(error);
        return path;
    }
};

// A load of an asset that is already loaded: the lookup only.
void BM_LoadLoadedAsset(benchmark::State& state) {
    Fixture fixture;
    auto bundle = AssetBundle::LoadFromFile(fixture.Write("b", 100, 4096), 4096);
    bundle->LoadAsset("text50");
    for (auto _ : state) benchmark::DoNotOptimize(bundle->LoadAsset("text50", AssetType::TextAsset));
    bundle->Unload(true);
}
BENCHMARK(BM_LoadLoadedAsset);

// A first load: inflate the entry and make the object (the previous one released each time).
void BM_LoadAssetFromOpenBundle(benchmark::State& state) {
    Fixture fixture;
    auto bundle = AssetBundle::LoadFromFile(fixture.Write("b", 100, 4096), 4096);
    const char* name = state.range(0) ? "icon" : "text50";
    for (auto _ : state) {
        benchmark::DoNotOptimize(bundle->LoadAsset(name));
        AssetBundle::UnloadUnusedAssets();
    }
    bundle->Unload(true);
    state.SetLabel(state.range(0) ? "texture 4 KiB" : "text 30 B");
}
BENCHMARK(BM_LoadAssetFromOpenBundle)->Arg(0)->Arg(1);

// Opening and closing N bundle files of 11 assets each, synchronously or as next-frame requests.
void BM_OpenBundles(benchmark::State& state) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    Fixture fixture;
    const int count = static_cast<int>(state.range(0));
    const bool async = state.range(1) != 0;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) paths.push_back(fixture.Write("bundle" + std::to_string(i), 10, 4096));
    for (auto _ : state) {
        if (async) {
            std::vector<std::shared_ptr<AssetBundleCreateRequest>> requests;
            requests.reserve(paths.size());
            for (const auto& path : paths) requests.push_back(AssetBundle::LoadFromFileAsync(path, 4096));
            player.RunFrame();
            if (!requests.back()->isDone()) state.SkipWithError("requests did not complete");
        } else {
            for (const auto& path : paths) benchmark::DoNotOptimize(AssetBundle::LoadFromFile(path, 4096));
        }
        AssetBundle::UnloadAllAssetBundles(true);
    }
    state.SetLabel(async ? "next-frame" : "synchronous");
    state.counters["per_bundle"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OpenBundles)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
