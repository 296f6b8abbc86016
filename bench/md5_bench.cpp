// The MD5 check of an update's files (DownloadUtility::GetFileMd5Hash over each file the release
// lists, 2,000 files of 64 KiB as in the other update benchmarks) beside `md5sum` of the same files
// in the same run. The files are read once beforehand, so both read from the page cache.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "launcher/update/download_utility.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr std::size_t kFileSize = 64 * 1024;

fs::path WorkspacePath() { return fs::temp_directory_path() / ("hotboot-md5-bench-" + std::to_string(::getpid())); }

std::string FileName(int i) { return "asset" + std::to_string(i) + ".ab"; }

// The first line md5sum prints for `file`: its digest.
std::string Md5sumOf(const fs::path& file) {
    const std::string command = "md5sum '" + file.string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    char digest[33] = {};
    const bool read = std::fread(digest, 1, 32, pipe) == 32;
    ::pclose(pipe);
    return read ? std::string(digest, 32) : std::string();
}

const fs::path& Workspace() {
    static const fs::path root = [] {
        const fs::path dir = WorkspacePath();
        fs::create_directories(dir);
        std::mt19937 random(11);
        std::string bytes(kFileSize, '\0');
        for (int i = 0; i < kFiles; ++i) {
            for (char& byte : bytes) byte = static_cast<char>(random());
            std::ofstream(dir / FileName(i), std::ios::binary) << bytes;
        }
        // Both agree on what they compute, and the files are in the page cache from here on.
        if (DownloadUtility::GetFileMd5Hash(dir / FileName(0)) != Md5sumOf(dir / FileName(0))) std::abort();
        for (int i = 0; i < kFiles; ++i) (void)DownloadUtility::GetFileMd5Hash(dir / FileName(i));
        return dir;
    }();
    return root;
}

void BM_UpdateMd5Check(benchmark::State& state) {
    const fs::path& root = Workspace();
    std::vector<fs::path> files;
    for (int i = 0; i < kFiles; ++i) files.push_back(root / FileName(i));
    for (auto _ : state)
        for (const auto& file : files) benchmark::DoNotOptimize(DownloadUtility::GetFileMd5Hash(file));
    state.SetBytesProcessed(state.iterations() * kFiles * static_cast<std::int64_t>(kFileSize));
}
BENCHMARK(BM_UpdateMd5Check)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Md5sumBaseline(benchmark::State& state) {
    const fs::path& root = Workspace();
    const std::string command = "cd '" + root.string() + "' && md5sum -- *.ab > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("md5sum failed");
    state.SetBytesProcessed(state.iterations() * kFiles * static_cast<std::int64_t>(kFileSize));
}
BENCHMARK(BM_Md5sumBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        fs::remove_all(WorkspacePath(), ec);
    }
} cleanup;

}  // namespace

BENCHMARK_MAIN();
