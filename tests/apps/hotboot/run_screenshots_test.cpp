/*
 * Runs a Player frame by frame with a RunScreenshots attached and judges it by the names of the
 * files it leaves in a temporary directory. Pictures come about in two ways: canvases that open or
 * close between frames, and progress states handed straight to Observe. The number in a file name
 * depends on how many frames the player has run, so the order and count of the RunFrame calls
 * decide the expected names.
 */
#include "apps/hotboot/run_screenshots.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "engine/game_object.hpp"
#include "engine/platform/device_profile.hpp"
#include "engine/player.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "tests/support/reference_picture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace Engine;
using Hotboot::RunScreenshots;
namespace fs = std::filesystem;

// Gives each test its own directory, warning stream and player, on a 64 x 32 screen that keeps the
// pictures small.
class RunScreenshotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeviceProfile small = DeviceProfile::Desktop();
        small.screenWidth = 64;
        small.screenHeight = 32;
        DeviceProfile::Use(small);
    }
    // The picture files, by name.
    std::vector<std::string> Pictures() const {
        std::vector<std::string> names;
        // Before the first picture the directory may not exist, and iterating over it would throw.
        if (!fs::exists(shots())) return names;
        for (const auto& entry : fs::directory_iterator(shots())) names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted; within one frame
        // "close" therefore comes before "open", whichever happened first.
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path shots() const { return dir.path() / "shots"; }
    static Canvas* AddDialog(const std::string& name, Color color) {
        auto* root = GameObject::Create(name);
        auto* canvas = root->AddComponent<Canvas>();
        auto* image = GameObject::Create("panel", root)->AddComponent<Image>();
        // The panel has the size of the screen set in SetUp, so any pixel shows its colour.
        image->rect = {0, 0, 64, 32};
        image->color = color;
        return canvas;
    }

    TestSupport::TempDir dir;
    std::ostringstream err;
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
};

// A window or dialog is a canvas that is enabled and active in the hierarchy: each opening and
// closing is one picture, named by the frame whose screen it shows.
TEST_F(RunScreenshotsTest, APictureAsEachCanvasOpensAndCloses) {
    // Characters unfit for a file name become one underscore each, per character and not per UTF-8
    // byte: two Chinese characters and the space give three, the slash one more.
    auto* dialog = AddDialog("更新 dialog/1", {1, 0, 0, 1});
    auto shots = RunScreenshots::Start(player, this->shots().string(), err);
    player.RunFrame();  // frame 1 sees the screen of frame 0
    EXPECT_EQ(Pictures(), (std::vector<std::string>{"frame-000000-open-___dialog_1.png"}));
    const auto red = TestSupport::ReadPng(this->shots() / "frame-000000-open-___dialog_1.png");
    ASSERT_TRUE(red);
    // Pixels hold red in the highest byte and alpha in the lowest.
    EXPECT_EQ(red->Pixel(10, 10), 0xFF0000FFu);

    // Four frames have run after this, so the changes below are pictured as frame 4.
    player.RunFrames(3);
    EXPECT_EQ(Pictures().size(), 1u) << "nothing changed";
    dialog->SetEnabled(false);
    auto* window = AddDialog("Window", {0, 0, 1, 1});
    player.RunFrame();
    EXPECT_EQ(Pictures(), (std::vector<std::string>{"frame-000000-open-___dialog_1.png",
                                                    "frame-000004-close-___dialog_1.png",
                                                    "frame-000004-open-Window.png"}));
    // Switching off the game object closes a canvas just as disabling the component does.
    window->gameObject()->SetActive(false);
    dialog->SetEnabled(true);
    player.RunFrame();
    // Destroying an open canvas counts as closing it.
    Object::Destroy(dialog->gameObject());
    player.RunFrame();
    window->gameObject()->SetActive(true);
    // No frame runs after the window is reactivated, so only ending the screenshots can take its
    // picture, as frame 7.
    shots.reset();  // the run's end sees its last frame
    EXPECT_EQ(Pictures(), (std::vector<std::string>{
                              "frame-000000-open-___dialog_1.png", "frame-000004-close-___dialog_1.png",
                              "frame-000004-open-Window.png", "frame-000005-close-Window.png",
                              "frame-000005-open-___dialog_1.png", "frame-000006-close-___dialog_1.png",
                              "frame-000007-open-Window.png"}));
    EXPECT_EQ(err.str(), "");
}

// Each further tenth of a phase's progress, from where it starts; the percent is the tenth reached.
TEST_F(RunScreenshotsTest, APictureAtEachTenthOfProgress) {
    auto shots = RunScreenshots::Start(player, this->shots().string(), err);
    using Phase = AssetsController::Phase;
    // 0.05 stays in the tenth of 0.0 and 0.39 in that of 0.34, so neither adds a picture; the jump
    // to 1.0 gives one picture, not one for each tenth passed. Extracting gives none.
    for (auto [phase, fraction] : std::vector<std::pair<Phase, float>>{
             {Phase::DownloadingArchive, 0.0f}, {Phase::DownloadingArchive, 0.05f}, {Phase::DownloadingArchive, 0.34f},
             {Phase::DownloadingArchive, 0.39f}, {Phase::DownloadingArchive, 1.0f}, {Phase::Unpacking, 0.5f},
             {Phase::UpdatingFiles, 0.2f}, {Phase::Extracting, 0.7f}}) {
        AssetsController::Display display;
        display.phase = phase;
        display.fraction = fraction;
        display.totalBytes = 100;
        display.totalFiles = phase == Phase::UpdatingFiles ? 2 : 0;
        shots->Observe(display);
    }
    // With totalBytes left unset the fraction means nothing yet, so 0.9 leaves no picture.
    AssetsController::Display unknownSize;
    unknownSize.phase = Phase::DownloadingArchive;
    unknownSize.fraction = 0.9f;
    shots->Observe(unknownSize);
    EXPECT_EQ(Pictures(), (std::vector<std::string>{
                              "frame-000000-progress-archive-0.png", "frame-000000-progress-archive-100.png",
                              "frame-000000-progress-archive-30.png", "frame-000000-progress-files-20.png",
                              "frame-000000-progress-unpack-50.png"}));
}

// A directory that cannot be made, or a picture that cannot be written, is one warning line and
// the end of the pictures, not of the run.
TEST_F(RunScreenshotsTest, WhatCannotBeWrittenIsOneWarning) {
    TestSupport::WriteFile(dir.path() / "file", "not a directory");
    {
        // The parent of this path is a regular file, so creating the directory must fail.
        auto shots = RunScreenshots::Start(player, (dir.path() / "file" / "shots").string(), err);
        AddDialog("Dialog", {1, 1, 1, 1});
        player.RunFrames(2);
    }
    const std::string dirWarning = err.str();
    EXPECT_NE(dirWarning.find("hotboot run: warning: cannot create the screenshot directory"), std::string::npos)
        << dirWarning;
    EXPECT_EQ(std::count(dirWarning.begin(), dirWarning.end(), '\n'), 1);

    err.str("");
    // Two frames have run and "Dialog" is still open, so its picture would get this name; a
    // directory standing there makes the write fail.
    fs::create_directories(shots() / "frame-000002-open-Dialog.png");  // in the way of the first picture
    auto shots = RunScreenshots::Start(player, this->shots().string(), err);
    AddDialog("Other", {1, 1, 1, 1});
    player.RunFrame();
    AddDialog("Third", {1, 1, 1, 1});
    player.RunFrame();
    const std::string writeWarning = err.str();
    EXPECT_NE(writeWarning.find("hotboot run: warning: cannot write the screenshot"), std::string::npos) << writeWarning;
    EXPECT_EQ(std::count(writeWarning.begin(), writeWarning.end(), '\n'), 1) << writeWarning;
    // Only the obstructing directory is listed: after the failed write neither "Other" nor "Third"
    // is pictured.
    EXPECT_EQ(Pictures(), (std::vector<std::string>{"frame-000002-open-Dialog.png"}));
}

}  // namespace
