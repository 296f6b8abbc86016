// Unpacking a first-package-sized archive (2,000 files of 64 KiB) with ZipHelper, beside `unzip`
// of the same archive in the same run. The peak-memory counter is the resident high-water mark
// of the process while ZipHelper unpacks (reset before each run), which must stay flat whatever
// the archive size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "launcher/update/zip_helper.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr std::size_t kFileSize = 64 * 1024;

// Builds the source files and the archive on the first call and returns the same directory
// afterwards. Both benchmarks call it before their loops, so the building is never timed and both
// unpack the same archive.
const fs::path& Workspace() {
    static const fs::path root = [] {
        fs::path dir = fs::temp_directory_path() / ("hotboot-zip-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir / "src");
        // The fixed seed gives the same bytes on every run, while the generator runs on from file
        // to file, so the files differ from each other.
        std::mt19937 random(7);
        std::string bytes(kFileSize, '\0');
        for (int i = 0; i < kFiles; ++i) {
            // Half random, half text: compresses about as game bundles do.
            for (std::size_t j = 0; j < kFileSize; ++j) {
                // Odd positions get a random byte and even ones a letter that repeats every 26
                // bytes: j = 2 gives 'c', j = 26 gives 'a' again.
                bytes[j] = j % 2 ? static_cast<char>(random()) : static_cast<char>('a' + j % 26);
            }
            std::ofstream(dir / "src" / ("asset" + std::to_string(i) + ".ab"), std::ios::binary) << bytes;
        }
        ZipHelper helper;
        if (!helper.CompressFolder(dir / "src", dir / "first.zip")) std::abort();
        return dir;
    }();
    return root;
}

// Finds the "VmHWM:" line and skips its six-character label; stol then passes over the blanks and
// stops before the unit. Gives -1 if there is no such line.
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Brings the high-water mark down to the current resident size; otherwise the peak of an earlier
// iteration, or of building the archive, would hide that of the next unpacking.
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_ZipHelperDecompressFile(benchmark::State& state) {
    const fs::path& root = Workspace();
    long peak = 0, growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root / "out");
        ResetPeakResident();
        // Read straight after the reset, so this is the resident size before unpacking, and the
        // later difference is what unpacking added.
        long before = PeakResidentKiB();
        state.ResumeTiming();
        ZipHelper helper;
        if (!helper.DecompressFile(root / "first.zip", root / "out")) state.SkipWithError(helper.error().c_str());
        state.PauseTiming();
        peak = std::max(peak, PeakResidentKiB());
        growth = std::max(growth, PeakResidentKiB() - before);
        state.ResumeTiming();
    }
    state.counters["peak_KiB"] = static_cast<double>(peak);
    state.counters["peak_growth_KiB"] = static_cast<double>(growth);
    // Counts unpacked bytes: 2000 * 65536 = 131,072,000 for each iteration.
    state.SetBytesProcessed(state.iterations() * kFiles * static_cast<std::int64_t>(kFileSize));
}
BENCHMARK(BM_ZipHelperDecompressFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipBaseline(benchmark::State& state) {
    const fs::path& root = Workspace();
    // -o overwrites without asking, so the command can't stop at a prompt, and -q keeps the file
    // list out of the benchmark's output.
    const std::string command = "unzip -q -o " + (root / "first.zip").string() + " -d " + (root / "out").string();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root / "out");
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
    }
    state.SetBytesProcessed(state.iterations() * kFiles * static_cast<std::int64_t>(kFileSize));
}
// Real time is needed here because unzip runs in a child process, whose work the CPU time of this
// process leaves out.
BENCHMARK(BM_UnzipBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// Deletes the workspace at exit. It builds the path again instead of calling Workspace(), which
// would create the whole archive if no benchmark had used it, and whose static path is already
// destroyed by then if one had.
struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        fs::remove_all(fs::temp_directory_path() / ("hotboot-zip-bench-" + std::to_string(::getpid())), ec);
    }
} cleanup;

}  // namespace

BENCHMARK_MAIN();
