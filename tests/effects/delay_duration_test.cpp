/*
 * Drives delayed showing and hiding of objects, and the muting of timeline audio, on the fixture's
 * manual clock. Activating an object starts its delay and duration, and time moves only when a
 * test runs frames, so each state is read at a chosen instant. Muting needs no clock: it sets
 * flags on the timeline's tracks, which reach the director's graph only when a rebuild is asked
 * for.
 */
#include "effects/delay.hpp"
#include "effects/duration.hpp"
#include "engine/debug_log.hpp"
#include "engine/fx/playable_director.hpp"
#include "framework/core/timeline_util.hpp"
#include "tests/effects/effect_fixture.hpp"

namespace {

class DelayDurationTest : public EffectFixture::EffectTest {};

TEST_F(DelayDurationTest, AnObjectIsShownAfterTheSummedDelaysAndHiddenAfterItsDuration) {
    Engine::GameObject* outer = Root("outer");
    outer->AddComponent<Delay>()->delayTime = 0.25f;  // a Delay above counts without a Duration
    auto* object = Engine::GameObject::Create("spark", outer);
    // Kept inactive while the components are added, so both are present when activation starts
    // them.
    object->SetActive(false);
    auto* duration = object->AddComponent<Duration>();
    duration->duration = 0.5f;
    object->AddComponent<Delay>()->delayTime = 0.5f;
    object->SetActive(true);
    Run(0.03125);
    EXPECT_FALSE(object->activeSelf());  // hidden when it starts
    // The two steps make 46 frames of 1/64 s, and the object is due at frame 48, which is 0.75 s.
    // The next checks fall at frames 50, 78 and 82, two frames either side of showing at 48 and
    // hiding at 80.
    Run(0.6875);                         // 0.72
    EXPECT_FALSE(object->activeSelf());
    Run(0.0625);  // 0.78: shown after 0.25 + 0.5
    EXPECT_TRUE(object->activeSelf());
    Run(0.4375);  // 1.22
    EXPECT_TRUE(object->activeSelf());
    Run(0.0625);  // 1.28: hidden 0.5 s after it was shown
    EXPECT_FALSE(object->activeSelf());
    EXPECT_EQ(duration->pendingStops(), 0u);  // hiding disabled it, which cancels every pending hide
}

TEST_F(DelayDurationTest, DelayWithoutDurationReportsAndSchedulesNothing) {
    std::vector<std::string> logged;
    Engine::Debug::LogListener listener([&](const std::string& message, const std::string&, Engine::LogType type) {
        if (type == Engine::LogType::Error) logged.push_back(message);
    });
    Engine::Debug::AddLogListener(listener);
    Engine::GameObject* object = Root("lonely");
    object->AddComponent<Delay>()->delayTime = 0.1f;
    // The listener goes before any frame runs, so the error has to come while the component is
    // being added.
    Engine::Debug::RemoveLogListener(listener);
    EXPECT_EQ(logged, std::vector<std::string>{"节点 lonely 未挂载Duration脚本"});
    Run(0.25);
    EXPECT_TRUE(object->activeSelf());  // left as it was
}

TEST_F(DelayDurationTest, TimelineAudioIsMutedOnTracksBoundToAudioSources) {
    auto* director = Root("cut")->AddComponent<Engine::PlayableDirector>();
    auto timeline = std::make_shared<Engine::TimelineAsset>();
    timeline->tracks = {{"music", false, {{"music", Engine::PlayableOutput::AudioSource}}},
                        {"body", false, {{"body", Engine::PlayableOutput::Animator}}},
                        {"mixed", false, {{"a", Engine::PlayableOutput::GameObject}, {"b", Engine::PlayableOutput::AudioSource}}}};
    director->playableAsset = timeline;
    director->Play();
    Framework::TimelineUtil::AudioMuted(director, true, false);
    EXPECT_TRUE(timeline->tracks[0].muted);
    EXPECT_FALSE(timeline->tracks[1].muted);
    EXPECT_TRUE(timeline->tracks[2].muted);
    EXPECT_EQ(director->graphMutedTracks(), (std::vector<bool>{false, false, false}));  // not rebuilt yet
    // The null entry must be skipped without stopping the work on the director before it.
    Engine::PlayableDirector* both[] = {director, nullptr};
    Framework::TimelineUtil::AudioMuted(both, true, true);
    EXPECT_EQ(director->graphMutedTracks(), (std::vector<bool>{true, false, true}));
    Framework::TimelineUtil::AudioMuted(nullptr, true, true);
    auto* empty = Root("empty")->AddComponent<Engine::PlayableDirector>();
    Framework::TimelineUtil::AudioMuted(empty, true, true);
    EXPECT_EQ(empty->graphBuilds(), 0);
}

}  // namespace
