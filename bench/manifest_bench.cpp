// Manifest codec and update selection on a manifest of 100,000 files in 20 packages. Built with
// the reference codec (protoc's code, see bench/protoref) the same bytes are parsed and written
// by both; compare Ours* with Reference* of the same operation.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "launcher/update/asset_package.hpp"
#include "launcher/update/download_utility.hpp"

#ifdef HOTBOOT_PROTOREF
#include "AssetPackage.pb.h"
#endif

namespace {

using Framework::Vcs::Asset;
using Framework::Vcs::Packages;

constexpr int PackageCount = 20;
constexpr int FilesPerPackage = 5000;

// Makes 32 lowercase hex digits, not the hash of anything. The generator is taken by reference, so
// each call moves it on and yields another value.
std::string RandomMd5(std::mt19937& random) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string md5(32, '0');
    for (char& c : md5) c = hex[random() % 16];
    return md5;
}

// Built once and shared. The fixed seed and the plain use of generator output, without library
// distributions, give the same manifest in each run, so results can be compared.
const Packages& RemoteManifest() {
    static const Packages manifest = [] {
        std::mt19937 random(42);
        Packages m;
        for (int p = 0; p < PackageCount; ++p) {
            auto& package = m.pkgs["package_" + std::to_string(p)];
            package.versionCode = 100 + static_cast<std::uint32_t>(p);
            for (int f = 0; f < FilesPerPackage; ++f) {
                Asset asset;
                // Versions run from 100 to 149, and sizes below from 1,000 to 5,000,999.
                asset.versionCode = 100 + random() % 50;
                asset.md5 = RandomMd5(random);
                asset.size = 1000 + random() % 5000000;
                // One file in ten gets the other option value, 500 in each package.
                asset.options = f % 10 == 0 ? 2 : 1;
                package.assets.Set("bundle_" + std::to_string(p) + "_" + std::to_string(f) + ".ab", std::move(asset));
            }
        }
        return m;
    }();
    return manifest;
}

// The installation: one package missing, one file in ten changed.
const Packages& LocalManifest() {
    static const Packages manifest = [] {
        std::mt19937 random(7);
        // Starts as a full copy, so whatever is not touched below equals the remote side.
        Packages m = RemoteManifest();
        // Makes all 5,000 files of one package new to the installation.
        m.pkgs.Remove("package_3");
        for (std::size_t p = 0; p < m.pkgs.size(); ++p) {
            auto& assets = m.pkgs.ValueAt(p).assets;
            // Only the hash changes; size and version stay. With 500 files in each of the 19
            // packages left, 9,500 differ.
            for (std::size_t f = 0; f < assets.size(); f += 10) assets.ValueAt(f).md5 = RandomMd5(random);
        }
        return m;
    }();
    return manifest;
}

// The one serialized form that both parsers read, kept so that serializing is not timed with them.
const std::vector<std::uint8_t>& ManifestBytes() {
    static const std::vector<std::uint8_t> bytes = RemoteManifest().ToByteArray();
    return bytes;
}

void OursParse(benchmark::State& state) {
    const auto& bytes = ManifestBytes();
    for (auto _ : state) {
        // The message lives for one iteration, so freeing its 100,000 entries is timed too, as in
        // ReferenceParse.
        Packages m = Packages::Parser.ParseFrom(std::span<const std::uint8_t>(bytes));
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(OursParse)->Unit(benchmark::kMillisecond);

void OursWrite(benchmark::State& state) {
    const auto& manifest = RemoteManifest();
    for (auto _ : state) {
        auto bytes = manifest.ToByteArray();
        benchmark::DoNotOptimize(bytes.data());
    }
    // ManifestBytes holds this same manifest in serialized form, so its size is the amount written
    // per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ManifestBytes().size()));
}
BENCHMARK(OursWrite)->Unit(benchmark::kMillisecond);

// What `hotboot manifest diff` and the update compute: the selection and both totals.
void DiffSelection(benchmark::State& state) {
    const auto& local = LocalManifest();
    const auto& remote = RemoteManifest();
    for (auto _ : state) {
        auto selected = DownloadUtility::SelectDownloadAssets(&local, remote);
        auto max = DownloadUtility::GetNewestMaxSize(&local, remote);
        auto min = DownloadUtility::GetNewestMinSize(local, remote);
        benchmark::DoNotOptimize(selected.data());
        // The sum has no meaning of its own; it only keeps both totals from being optimized away.
        benchmark::DoNotOptimize(max + min);
    }
    // Selects once more after the timing to report how many files were chosen, a check that the
    // input stayed the same between runs.
    state.counters["selected"] =
        static_cast<double>(DownloadUtility::SelectDownloadAssets(&local, remote).size());
}
BENCHMARK(DiffSelection)->Unit(benchmark::kMillisecond);

#ifdef HOTBOOT_PROTOREF
void ReferenceParse(benchmark::State& state) {
    const auto& bytes = ManifestBytes();
    for (auto _ : state) {
        Reference::Vcs::Packages m;
        // The library takes the length as an int, hence the cast.
        if (!m.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(ReferenceParse)->Unit(benchmark::kMillisecond);

void ReferenceWrite(benchmark::State& state) {
    const auto& bytes = ManifestBytes();
    Reference::Vcs::Packages m;
    // Filled from our bytes before the loop, so both writers serialize the same content.
    m.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
    for (auto _ : state) {
        std::string out = m.SerializeAsString();
        benchmark::DoNotOptimize(out.data());
    }
    // Uses the size of our bytes, so both write rates share one base.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(ReferenceWrite)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
