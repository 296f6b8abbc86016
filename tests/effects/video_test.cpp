/*
 * Runs the effect system's video component and the Util video helpers on the engine's video
 * player, with a small JSON description as a half-second video. Tests follow a play by three
 * routes: callbacks counted in lambdas, the component's state, and the lines it writes to the run
 * log. Each asks for a preparation or a play, advances the fixture's clock and compares the
 * counts. Together they pin down that a play reports its end once, and that destruction does not
 * count as a normal end.
 */
#include <fstream>
#include <sstream>

#include "effects/video_player.hpp"
#include "engine/fx/video_player.hpp"
#include "framework/asset/asset_loader.hpp"
#include "framework/core/util.hpp"
#include "framework/log/rd.hpp"
#include "tests/effects/effect_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using VideoPart = Framework::ParticleSystem::VideoPlayer;

class VideoTest : public EffectFixture::EffectTest {
protected:
    void SetUp() override {
        EffectTest::SetUp();
        // The run log is shared by the process and VideoLines reads all of it, so lines of earlier
        // tests must go first.
        Framework::Log::RD::Clear();
        // The length of 0.5 s sets the end and loop times that the tests below wait for.
        std::ofstream(dir.path() / "intro.json") << R"({"length": 0.5, "width": 640, "height": 360, "frameRate": 30})";
    }
    // The run-log lines of the video component, without the stack traces that follow each.
    std::vector<std::string> VideoLines() const {
        std::vector<std::string> lines;
        std::istringstream log(Framework::Log::RD::GetLog().value_or(""));
        // Each kept line is cut to start at "vp.", so whatever the log puts before it does not
        // matter to the comparisons.
        for (std::string line; std::getline(log, line);)
            if (auto at = line.find("vp."); at != std::string::npos) lines.push_back(line.substr(at));
        return lines;
    }
    VideoPart* Video(const std::string& url) {
        auto* object = Engine::GameObject::Create("video", Root("fx"));
        // Inactive while it is being configured, so that source, address and playOnAwake are all
        // set by the time the object is activated.
        object->SetActive(false);
        auto* video = object->AddComponent<VideoPart>();
        video->source = Engine::VideoSource::Url;
        video->url = url;
        video->playOnAwake = false;
        object->SetActive(true);
        return video;
    }
    TestSupport::TempDir dir;
};

TEST_F(VideoTest, PreparationLeavesTheFirstFramePausedThenAOncePlayEndsWithTheVideo) {
    VideoPart* video = Video("file://" + (dir.path() / "intro.json").string());
    ASSERT_NE(video->vp(), nullptr);
    EXPECT_FALSE(video->cam()->enabled());
    EXPECT_EQ(video->vp()->renderMode, Engine::VideoRenderMode::CameraNearPlane);
    int prepared = 0, played = 0, normal = 0;
    video->onPrepared = Engine::Delegate<void(ParticleSystemComponent*)>([&](ParticleSystemComponent*) { ++prepared; });
    video->onPlayed = Engine::Delegate<void(VideoPart*)>([&](VideoPart*) { ++played; });
    video->onNormalPlayed = Engine::Delegate<void(VideoPart*)>([&](VideoPart*) { ++normal; });
    video->Prepare();
    EXPECT_TRUE(video->isPreparing());
    Run(0.125);
    EXPECT_TRUE(video->isPrepared());
    EXPECT_FALSE(video->isPreparing());
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(video->vp()->isPaused());
    // The order is the point: the video starts, is paused, and only then is the preparation
    // reported to the listener.
    EXPECT_EQ(VideoLines(), (std::vector<std::string>{"vp.Init", "vp.Prepare", "vp.OnPrepared(engine)",
                                                       "vp.OnStarted False", "vp.Pause", "vp.OnPrepared(custom)"}));
    video->duration = 0.5f;
    EXPECT_FLOAT_EQ(video->Play(ParticleSystemMode::Once), 0.5f);
    EXPECT_TRUE(video->cam()->enabled());
    // Twice the video's length, so the play ends without a call to Stop and the camera is switched
    // off with it.
    Run(1.0);
    EXPECT_FALSE(video->isPlaying());
    EXPECT_FALSE(video->cam()->enabled());
    EXPECT_EQ(played, 1);
    EXPECT_EQ(normal, 1);
    video->Stop();  // stopped again after it ended by itself: no second report
    EXPECT_EQ(played, 1);
    EXPECT_EQ(normal, 1);
}

TEST_F(VideoTest, AVideoThatCannotBeOpenedEndsItsPreparationSoTheEffectGoesOn) {
    VideoPart* video = Video("file://" + (dir.path() / "missing.mp4").string());
    int prepared = 0;
    video->onPrepared = Engine::Delegate<void(ParticleSystemComponent*)>([&](ParticleSystemComponent*) { ++prepared; });
    video->Prepare();
    Run(0.125);
    // A failed open still reports; otherwise an effect that waits for all its parts would never
    // become prepared.
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(video->isPrepared());
    const auto lines = VideoLines();
    // Stops the test here if there are too few lines, since the next check reads the third.
    ASSERT_GE(lines.size(), 3u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the line open.
    EXPECT_EQ(lines[2].rfind("vp.OnError cannot open the video at", 0), 0u) << lines[2];
}

TEST_F(VideoTest, DestroyedWhilePlayingReportsOnlyTheEndOfThePlay) {
    VideoPart* video = Video("file://" + (dir.path() / "intro.json").string());
    int played = 0, normal = 0;
    video->onPlayed = Engine::Delegate<void(VideoPart*)>([&](VideoPart*) { ++played; });
    video->onNormalPlayed = Engine::Delegate<void(VideoPart*)>([&](VideoPart*) { ++normal; });
    video->Play(ParticleSystemMode::Loop);
    // No frame runs after this, so the end has to be reported before the destruction returns.
    Engine::Object::DestroyImmediate(video->gameObject());
    EXPECT_EQ(played, 1);
    EXPECT_EQ(normal, 0);
}

// A Once play stopped before its end takes its end handler with it: a Loop play after it runs past
// its loop points and reports once, when it is stopped.
TEST_F(VideoTest, ALoopPlayAfterAStoppedOncePlayRunsUntilItIsStopped) {
    VideoPart* video = Video("file://" + (dir.path() / "intro.json").string());
    int played = 0, normal = 0;
    video->onPlayed = Engine::Delegate<void(VideoPart*)>([&](VideoPart*) { ++played; });
    video->onNormalPlayed = Engine::Delegate<void(VideoPart*)>([&](VideoPart*) { ++normal; });
    video->Play(ParticleSystemMode::Once);
    video->Play(ParticleSystemMode::Once);  // played again before its end: still one handler
    Run(0.125);
    video->Stop();
    // One report for two Play calls: the second takes over without reporting the first as ended.
    EXPECT_EQ(played, 1);
    // A Stop before the end counts as a normal end too, unlike destruction.
    EXPECT_EQ(normal, 1);
    // A handler left on the engine's player would end the Loop play below at its first loop point.
    EXPECT_EQ(video->vp()->loopPointReached.count(), 0u);

    // Lets the engine's player start over at its end, so that it passes loop points during the run
    // below.
    video->vp()->isLooping = true;
    video->Play(ParticleSystemMode::Loop);
    Run(1.25);  // past two loop points of the half-second video
    EXPECT_TRUE(video->isPlaying());
    EXPECT_TRUE(video->cam()->enabled());
    EXPECT_EQ(played, 1);
    video->Stop();
    EXPECT_EQ(played, 2);
    EXPECT_EQ(normal, 2);
}

TEST_F(VideoTest, UtilRoutinesPrepareAndPlayOnTheAssetLoadersHost) {
    // Comes before the Util calls, whose routines run on the asset loader's host.
    Framework::Asset::AssetLoader::Initialize();
    auto* player = Root("screen")->AddComponent<Engine::VideoPlayer>();
    player->playOnAwake = false;
    int ready = 0;
    Framework::Util::PrepareVideo(player, "file://" + (dir.path() / "intro.json").string(), [&] { ++ready; },
                                  Framework::RuntimeConfiguration::Platform::Android);
    EXPECT_FALSE(player->playOnAwake);
    Run(0.0625);
    EXPECT_EQ(ready, 1);
    Framework::Util::PlayWhilePrepared(player);
    Run(0.0625);
    EXPECT_TRUE(player->isPlaying());

    // A source that cannot be opened ends the wait with a log line and the callback.
    auto* broken = Root("broken")->AddComponent<Engine::VideoPlayer>();
    std::vector<std::string> logged;
    // Holds a reference to the local vector, so it must be removed before that vector goes out of
    // scope.
    Engine::Debug::LogListener listener([&](const std::string& message, const std::string&, Engine::LogType) {
        logged.push_back(message);
    });
    Engine::Debug::AddLogListener(listener);
    // The typed null pointer selects the overload that takes a clip instead of an address.
    Framework::Util::PrepareVideo(broken, std::shared_ptr<Engine::VideoClip>(), [&] { ++ready; });
    Run(0.0625);
    Engine::Debug::RemoveLogListener(listener);
    // The callback runs after a failure as well: it says that the wait is over, not that the video
    // can be played.
    EXPECT_EQ(ready, 2);
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.back().find("no video clip is set"), std::string::npos) << logged.back();
    // Without a player neither call runs the callback before it returns, and the count stays at 2.
    Framework::Util::PrepareVideo(nullptr, "x", [&] { ++ready; }, Framework::RuntimeConfiguration::Platform::Android);
    Framework::Util::PlayWhilePrepared(nullptr);
    EXPECT_EQ(ready, 2);
}

}  // namespace
