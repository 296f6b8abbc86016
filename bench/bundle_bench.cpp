/*
 * Times the work behind asset bundles: finding or loading one asset, opening many files, going
 * through the asset loader, and resolving, building and parsing dependency tables. The file-based
 * benchmarks first write real bundles into a temporary directory and open them with the same 4096
 * offset they were written with. The two loader benchmarks share one set of files, made on first
 * use, and reset the static loader through Configure before loading. The table and index
 * benchmarks work in memory on generated specs, prepared before the timed loop.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/bundle/asset_bundle.hpp"
#include "engine/bundle/asset_bundle_manifest.hpp"
#include "engine/bundle/bundle_index.hpp"
#include "engine/bundle/bundle_writer.hpp"
#include "engine/bundle/text_asset.hpp"
#include "engine/bundle/texture2d.hpp"
#include "engine/player.hpp"
#include "engine/scene_manager.hpp"
#include "framework/asset/asset_loader.hpp"
#include "framework/core/util.hpp"

using namespace Engine;

namespace {
// A PNG header is all the engine reads of an image; the rest is filler of a typical icon's size.
std::vector<std::uint8_t> IconPng() {
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0,  0, 0, 13, 'I', 'H', 'D',
                                  'R',  0,   0,   0,   64,   0,    0,    0,    64, 8, 6, 0,  0,   0};
    const std::uint32_t crc = 0xaa6971de;  // of the IHDR type and data above
    // Most significant byte first, as PNG stores its numbers: aa, 69, 71, de. The 29 bytes above
    // become 33, and the resize adds 4063 bytes of filler.
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(crc >> shift));
    png.resize(4096, 0x5a);
    return png;
}

struct Fixture {
    std::filesystem::path dir;
    Fixture() {
        // The process id keeps two runs at the same time from writing into, or removing, each
        // other's files.
        dir = std::filesystem::temp_directory_path() / ("hotboot-bundle-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    ~Fixture() { std::filesystem::remove_all(dir); }

    // Writes a bundle of `assets` small texts plus one icon, so 100 gives 101 assets, and returns
    // its path. The caller has to pass the same offset again when it opens the file.
    std::string Write(const std::string& name, int assets, std::uint64_t offset) {
        BundleSpec spec;
        spec.name = name;
        for (int i = 0; i < assets; ++i) {
            BundleSpec::Asset text;
            text.name = "text" + std::to_string(i);
            text.type = AssetType::TextAsset;
            // For i = 50 this is {"id": 50, "label": "item 50"}, the 30 bytes named in the label
            // of BM_LoadAssetFromOpenBundle.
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
        // Throwing ends the run here rather than letting a benchmark time the opening of a file
        // that was not written.
        if (!BundleWriter::Write(spec, path, offset, &error)) throw std::runtime_error(error);
        return path;
    }
};

// A load of an asset that is already loaded: the lookup only.
void BM_LoadLoadedAsset(benchmark::State& state) {
    Fixture fixture;
    auto bundle = AssetBundle::LoadFromFile(fixture.Write("b", 100, 4096), 4096);
    // Loaded once before the loop, so that even the first timed call finds the object there.
    bundle->LoadAsset("text50");
    for (auto _ : state) benchmark::DoNotOptimize(bundle->LoadAsset("text50", AssetType::TextAsset));
    bundle->Unload(true);
}
BENCHMARK(BM_LoadLoadedAsset);

// A first load: inflate the entry and make the object (the previous one released each time).
void BM_LoadAssetFromOpenBundle(benchmark::State& state) {
    Fixture fixture;
    auto bundle = AssetBundle::LoadFromFile(fixture.Write("b", 100, 4096), 4096);
    // Argument 0 takes a text from the middle of the bundle, 1 the icon.
    const char* name = state.range(0) ? "icon" : "text50";
    for (auto _ : state) {
        benchmark::DoNotOptimize(bundle->LoadAsset(name));
        // Without this the second iteration would find the asset loaded and measure a lookup, as
        // BM_LoadLoadedAsset does. The release runs inside the loop, so its cost is part of the
        // result.
        AssetBundle::UnloadUnusedAssets();
    }
    bundle->Unload(true);
    state.SetLabel(state.range(0) ? "texture 4 KiB" : "text 30 B");
}
BENCHMARK(BM_LoadAssetFromOpenBundle)->Arg(0)->Arg(1);

// Opening and closing N bundle files of 11 assets each, synchronously or as next-frame requests.
void BM_OpenBundles(benchmark::State& state) {
    // The asynchronous variant needs a player: its requests complete in RunFrame.
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    Fixture fixture;
    const int count = static_cast<int>(state.range(0));
    const bool async = state.range(1) != 0;
    std::vector<std::string> paths;
    // Ten texts and the icon make the 11 assets. The files are written once, and each iteration
    // opens the same ones.
    for (int i = 0; i < count; ++i) paths.push_back(fixture.Write("bundle" + std::to_string(i), 10, 4096));
    for (auto _ : state) {
        if (async) {
            std::vector<std::shared_ptr<AssetBundleCreateRequest>> requests;
            // Holds the requests until the frame has run, so that the last one can be asked
            // whether it is done.
            requests.reserve(paths.size());
            for (const auto& path : paths) requests.push_back(AssetBundle::LoadFromFileAsync(path, 4096));
            player.RunFrame();
            // One frame has to be enough; if the last request is still open, the time would not
            // cover the whole work and the result is discarded.
            if (!requests.back()->isDone()) state.SkipWithError("requests did not complete");
        } else {
            for (const auto& path : paths) benchmark::DoNotOptimize(AssetBundle::LoadFromFile(path, 4096));
        }
        // Closes the bundles so that the next iteration opens them anew. This is timed, in both
        // variants.
        AssetBundle::UnloadAllAssetBundles(true);
    }
    state.SetLabel(async ? "next-frame" : "synchronous");
    // An inverted rate is time per item: iterations of 20 ms over 1,000 bundles show as 20 us.
    state.counters["per_bundle"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The first argument is the number of bundles, the second 0 for synchronous and 1 for next-frame.
BENCHMARK(BM_OpenBundles)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond);
// The asset loader over 1,000 bundles that depend on three of 50 shared bundles each.
struct LoaderBundles {
    // Owns the directory of the files written below, which therefore lasts as long as this object.
    Fixture fixture;
    // Only the 1,000 dependent bundles; the shared ones get opened as their dependencies.
    std::vector<std::string> names;
    LoaderBundles() {
        std::vector<BundleSpec> specs;
        // Writes one bundle with a single text, whose content is the bundle's own name, and keeps
        // the spec because the manifest is made from all of them.
        auto add = [&](std::string name, std::vector<std::string> deps) {
            BundleSpec spec;
            spec.name = name;
            spec.dependencies = std::move(deps);
            BundleSpec::Asset text;
            text.name = "a";
            text.type = AssetType::TextAsset;
            text.data = std::vector<std::uint8_t>(name.begin(), name.end());
            spec.assets.push_back(std::move(text));
            std::string error;
            // The file carries the bare bundle name, without the ".bundle" that Fixture::Write
            // appends. The spec may be moved away only after this call.
            if (!BundleWriter::Write(spec, fixture.dir / name, 4096, &error)) throw std::runtime_error(error);
            specs.push_back(std::move(spec));
        };
        for (int j = 0; j < 50; ++j) add("dep" + std::to_string(j), {});
        for (int i = 0; i < 1000; ++i) {
            names.push_back("bundle" + std::to_string(i));
            // The offsets 0, 7 and 19 differ modulo 50, so the three names are never the same:
            // bundle45 gets dep45, dep2 and dep14.
            add(names.back(), {"dep" + std::to_string(i % 50), "dep" + std::to_string((i + 7) % 50),
                               "dep" + std::to_string((i + 19) % 50)});
        }
        std::string error;
        // Comes last, when `specs` holds all 1,050 bundles.
        if (!BundleWriter::WriteManifest(specs, "manifest",
                                         fixture.dir / Framework::Util::GetManifestFileName(), 4096, &error))
            throw std::runtime_error(error);
    }
    // Puts the static loader into a known state: what was open is closed first, then the settings
    // are replaced, and only then is the loader initialized and its info loaded, since both steps
    // come after the search path is set. Call it before each measurement that has to start with
    // nothing open.
    void Configure() {
        using Framework::Asset::AssetLoader;
        AssetLoader::UnloadAll();
        AssetLoader::assetConfiguration = {};
        AssetLoader::assetConfiguration.assetEnv = Framework::RuntimeConfiguration::AssetEnv::Bundles;
        AssetLoader::assetConfiguration.searchPath = fixture.dir.string();
        // Has to match the offset the bundles and the manifest were written with.
        AssetLoader::assetConfiguration.assetLength = 4096;
        AssetLoader::Initialize();
        AssetLoader::LoadInfo();
    }
};

// Built on the first call, so a run that filters out the loader benchmarks does not write the
// 1,051 files, and kept until the program exits.
LoaderBundles& SharedLoaderBundles() {
    static LoaderBundles bundles;
    return bundles;
}

// A synchronous load from a bundle that is already open and held (no count changes).
void BM_LoaderLoadAssetFromOpenBundle(benchmark::State& state) {
    using Framework::Asset::AssetLoader;
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    auto& bundles = SharedLoaderBundles();
    bundles.Configure();
    // Opens the bundle and its dependencies dep1, dep8 and dep20 before the timing, so the loop
    // pays for the asset alone.
    AssetLoader::LoadBundle("bundle1");
    for (auto _ : state)
        benchmark::DoNotOptimize(AssetLoader::LoadAsset(typeid(TextAsset), "bundle1", "a", true));
    AssetLoader::UnloadAll();
}
BENCHMARK(BM_LoaderLoadAssetFromOpenBundle);

// Opening 1,000 bundles with three dependencies each, synchronously or through the queue (until the
// last callback); closing them is outside the timing.
void BM_LoaderOpen1000Bundles(benchmark::State& state) {
    using Framework::Asset::AssetLoader;
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    auto& bundles = SharedLoaderBundles();
    const bool queued = state.range(0) != 0;
    long long frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Also closes what the previous iteration opened, which is why it belongs in the paused
        // section.
        bundles.Configure();
        state.ResumeTiming();
        if (queued) {
            int done = 0;
            for (const auto& name : bundles.names)
                AssetLoader::LoadAssetAsync(typeid(TextAsset), name, "a", false, false,
                                            [&done](const AssetLoader::Asset&) { ++done; });
            // Read after queueing, so that only the frames run to drain the queue are counted. The
            // loop below ends when each name has had its callback; a request that never called
            // back would keep it running.
            const long long before = player.frameCount();
            while (done < static_cast<int>(bundles.names.size())) player.RunFrame();
            frames += player.frameCount() - before;
        } else {
            for (const auto& name : bundles.names) benchmark::DoNotOptimize(AssetLoader::LoadBundle(name));
        }
        // The 1,000 named bundles and the 50 shared ones. A load that failed quietly would
        // otherwise look like a fast one.
        if (AssetLoader::OpenBundles().size() != 1050) state.SkipWithError("not every bundle opened");
    }
    AssetLoader::UnloadAll();
    state.SetLabel(queued ? "queued" : "synchronous");
    // The synchronous variant runs no frames, so it shows no such counter. The sum over all
    // iterations becomes an average per iteration.
    if (queued)
        state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    // Divides by the 1,000 named bundles only; the time for the 50 shared ones is spread over
    // them.
    state.counters["per_bundle"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1000,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoaderOpen1000Bundles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// N bundles that each depend on every earlier one: the densest dependency table, which itself
// holds N * (N - 1) names (each bundle's direct and all dependencies).
std::vector<BundleSpec> DenseSpecs(int count) {
    std::vector<BundleSpec> specs;
    std::vector<std::string> earlier;
    for (int i = 0; i < count; ++i) {
        BundleSpec spec;
        spec.name = "b" + std::to_string(i);
        // Copied before the bundle's own name is added, so that it does not depend on itself: b0
        // gets nothing, b3 gets b0, b1 and b2.
        spec.dependencies = earlier;
        earlier.push_back(spec.name);
        specs.push_back(std::move(spec));
    }
    return specs;
}

// The usual shape: 50 shared bundles without dependencies, and the others in a tree, each
// depending on its parent and two of the shared ones.
std::vector<BundleSpec> SparseSpecs(int count) {
    std::vector<BundleSpec> specs;
    for (int i = 0; i < count; ++i) {
        BundleSpec spec;
        spec.name = "b" + std::to_string(i);
        if (i >= 50) {
            // Each parent gets four children: b54 to b57 hang under b50, b58 under b51, b100 under
            // b61. b50 to b53 are the roots. A parent's number is always lower than its child's,
            // so no cycle can arise.
            if (i >= 54) spec.dependencies.push_back("b" + std::to_string(50 + (i - 54) / 4));
            spec.dependencies.push_back("b" + std::to_string(i % 50));
            spec.dependencies.push_back("b" + std::to_string((i * 7 + 3) % 50));
            if (spec.dependencies[1] == spec.dependencies.back()) spec.dependencies.pop_back();
        }
        specs.push_back(std::move(spec));
    }
    return specs;
}

// Adds the size of the complete dependency lists to the counters. Only `all` is counted, not the
// direct lists, so 1,000 dense specs give 1000 * 999 / 2 = 499,500 names. Call it after the timed
// loop, as it uses the number of iterations.
void CountNames(benchmark::State& state, const std::vector<AssetBundleManifest::Entry>& entries) {
    std::size_t names = 0;
    for (const auto& entry : entries) names += entry.all.size();
    state.counters["names"] = static_cast<double>(names);
    state.counters["per_name"] =
        benchmark::Counter(static_cast<double>(state.iterations() * names),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Resolving the table alone: time per name listed should stay flat as N grows.
void BM_ResolveDependencies(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto specs = state.range(1) ? DenseSpecs(count) : SparseSpecs(count);
    // Declared outside the loop so that the last table is left for CountNames. Replacing the
    // previous table, and so freeing it, is part of the timing.
    std::optional<std::vector<AssetBundleManifest::Entry>> entries;
    for (auto _ : state) {
        entries = BundleWriter::ResolveDependencies(specs);
        if (!entries) state.SkipWithError("the table did not resolve");
    }
    if (entries) CountNames(state, *entries);
    state.SetLabel(state.range(1) ? "dense" : "sparse");
}
// The second argument is 1 for dense specs. Those stop at 4,000 because their names grow with the
// square of N: 4,000 bundles already list 7,998,000 in `all`, while sparse specs stay far smaller
// at 100,000.
BENCHMARK(BM_ResolveDependencies)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({500, 1})
    ->Args({1000, 1})
    ->Args({2000, 1})
    ->Args({4000, 1})
    ->Unit(benchmark::kMillisecond);

// The whole manifest bundle in memory: the table, its JSON index and the compressed archive.
void BM_BuildManifestBundle(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto specs = DenseSpecs(count);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string error;
        auto bundle = BundleWriter::BuildManifest(specs, "manifest", 0, &error);
        if (!bundle) state.SkipWithError(error.c_str());
        // After a failure there is no bundle to ask for its size, so 0 stands in.
        bytes = bundle ? bundle->size() : 0;
    }
    state.counters["bundle_bytes"] = static_cast<double>(bytes);
    state.SetLabel("dense");
}
BENCHMARK(BM_BuildManifestBundle)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// Opening the index of a bundle with N assets, or of the manifest bundle of N dense specs: the
// JSON checked, parsed and read, in time that should grow with its size only.
void BM_ParseBundleIndex(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    BundleIndex index;
    index.name = "b";
    // With 1 the index has a single asset and the weight lies in its dependency table; with 0 it
    // has N assets and no table.
    if (state.range(1)) {
        index.assets.push_back(
            BundleIndex::Asset{AssetBundleManifest::kAssetName, AssetType::AssetBundleManifest, "", {}, {}});
        index.manifest = BundleWriter::ResolveDependencies(DenseSpecs(count));
    } else {
        for (int i = 0; i < count; ++i)
            index.assets.push_back(BundleIndex::Asset{"asset" + std::to_string(i),
                                                      AssetType::TextAsset,
                                                      "assets/" + std::to_string(i) + ".bytes",
                                                      {},
                                                      {}});
    }
    // Written once before the loop, so only reading is timed.
    const std::string json = index.ToJson();
    for (auto _ : state) {
        std::string error;
        // The parsed index is dropped at once, and freeing it counts towards the time.
        if (!BundleIndex::Parse(json, &error)) state.SkipWithError(error.c_str());
    }
    state.counters["index_bytes"] = static_cast<double>(json.size());
    state.SetLabel(state.range(1) ? "dense manifest" : "assets");
}
BENCHMARK(BM_ParseBundleIndex)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({500, 1})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
