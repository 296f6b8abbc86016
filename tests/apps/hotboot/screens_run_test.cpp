// The launcher's screens in `hotboot run --screenshots` on the desktop and on the phone (2400 x 1080
// beside a notch): the first start through the archive and a per-file update after it, against
// the static file server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/hotboot/static_file_server.hpp"
#include "framework/core/util.hpp"
#include "tests/apps/hotboot/update_build.hpp"
#include "tests/support/launcher_package.hpp"
#include "tests/support/process.hpp"
#include "tests/support/reference_picture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using TestSupport::RunProcess;
using TestSupport::WriteFile;

class ScreensRunTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        fs::create_directories(dir.path() / "cdn");
        // The client sends a request in the frame after it connects, and a frame that draws a
        // full-screen picture in the sanitizer build on a loaded machine can outlast the server's
        // usual 5 s wait for a first byte: a wait far beyond any frame keeps that out of the verdict.
        Hotboot::StaticFileServerOptions options;
        options.limits.idleTimeout = std::chrono::minutes(10);
        options.limits.headTimeout = std::chrono::minutes(10);
        server = std::make_unique<Hotboot::StaticFileServer>(dir.path() / "cdn", "127.0.0.1", 0, options);
        server->Start();
        base = server->url();
        while (!base.empty() && base.back() == '/') base.pop_back();
        for (int i = 0; i < 3; ++i) Content(i, std::string(10000 + i, static_cast<char>('a' + i)));
        UpdateBuild::WriteClient(dir.path(), base);
    }
    void Content(int i, const std::string& body) {
        WriteFile(dir.path() / "content" / "base" / ("f" + std::to_string(i) + ".bundle"), body);
    }
    void Publish(int resv, const std::vector<std::string>& extra) {
        std::vector<std::string> argv = {TestSupport::HotbootBinary(), "publish", (dir.path() / "content").string(),
                                         "--out", (dir.path() / "cdn").string(), "--version", "1.0.0", "--resv",
                                         std::to_string(resv), "--package", (dir.path() / "package").string(),
                                         "--base", base};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const auto result = RunProcess(argv);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    // A run that confirms the question, its pictures in shots/NAME.
    fs::path Run(const std::string& name) {
        const fs::path shots = dir.path() / "shots" / name;
        const auto run = RunProcess({TestSupport::HotbootBinary(), "run", "--build", (dir.path() / "build.json").string(),
                                     "--package", (dir.path() / "package").string(), "--data",
                                     (dir.path() / "data").string(), "--until-entry", "--max-seconds", "120",
                                     "--answer", "confirm", "--device", GetParam(), "--screenshots", shots.string()});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        return shots;
    }
    static std::vector<fs::path> Pictures(const fs::path& shots, const std::string& ending) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(shots))
            if (entry.path().filename().string().ends_with(ending)) found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    }

    TestSupport::TempDir dir;
    std::unique_ptr<Hotboot::StaticFileServer> server;
    std::string base;
};

// Rows (from the top) of the picture's white text and of the progress bar's green.
struct Rows {
    int firstText = -1, lastText = -1, lastBar = -1;
};
Rows Measure(const Engine::Framebuffer& picture) {
    Rows rows;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t p = picture.Pixel(x, y);
            const int r = static_cast<int>(p >> 24), g = static_cast<int>((p >> 16) & 0xFF), b = static_cast<int>((p >> 8) & 0xFF);
            if (r > 200 && g > 200 && b > 200) {
                if (rows.firstText < 0) rows.firstText = y;
                rows.lastText = y;
            } else if (g > 150 && r < 120 && b < 150) {
                rows.lastBar = y;
            }
        }
    return rows;
}

// Every progress picture shows the status line in the top tenth of the screen and the bar, and the
// last one of a download the size line under the bar, on the screen; each question matches its
// reference picture.
TEST_P(ScreensRunTest, ProgressAndQuestionsAreWhollyOnTheScreen) {
    const std::string profile = GetParam();
    const fs::path screens = fs::path(HOTBOOT_SOURCE_DIR) / "tests/data/screens";
    ASSERT_NO_FATAL_FAILURE(Publish(2, {"--zip", "1"}));
    const fs::path archive = Run("archive");
    for (int i = 0; i < 3; ++i) Content(i, std::string(20000 + i, static_cast<char>('x' + i)));
    ASSERT_NO_FATAL_FAILURE(Publish(3, {"--previous", (dir.path() / "cdn").string()}));
    const fs::path files = Run("files");

    for (const auto& [shots, kind] : {std::pair{archive, "archive"}, std::pair{files, "files"}}) {
        SCOPED_TRACE(kind);
        const auto progress = Pictures(shots, ".png");
        std::size_t seen = 0;
        for (const auto& path : progress) {
            if (path.filename().string().find("-progress-") == std::string::npos) continue;
            ++seen;
            SCOPED_TRACE(path.filename().string());
            const auto picture = TestSupport::ReadPng(path);
            ASSERT_TRUE(picture);
            const Rows rows = Measure(*picture);
            EXPECT_GE(rows.firstText, 0) << "no text at all";
            EXPECT_LT(rows.firstText, picture->height / 10) << "the status line is not at the top";
            EXPECT_GT(rows.lastBar, 0) << "no bar";
            // The size line, filled in by the speed's refresh, is there when a download ends.
            const std::string name = path.filename().string();
            if (name.ends_with("-progress-archive-100.png") || name.ends_with("-progress-files-100.png")) {
                EXPECT_GT(rows.lastText, rows.lastBar) << "no size line under the bar";
            }
        }
        EXPECT_GT(seen, 0u);
        const auto question = Pictures(shots, "-open-UpdateDialog.png");
        ASSERT_FALSE(question.empty());
        const auto picture = TestSupport::ReadPng(question.front());
        ASSERT_TRUE(picture);
        EXPECT_TRUE(TestSupport::MatchesReference(*picture, screens / ("run_question_" + std::string(kind) + "_" + profile + ".png")));
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, ScreensRunTest, ::testing::Values("desktop", "phone"));

}  // namespace
