/*
 * Plays effects made of small nodes on a manual clock and checks when each node's particle system
 * starts, stops, pauses and seeks. A test adds nodes to one player, calls it, advances the clock
 * in frames of 1/64 s and reads the state of the particle systems themselves. Where a deadline is
 * tested closely, the state is read a few frames before and after it. Later tests cover facing,
 * sorting, the committed duration, the preparation of scripted parts, and particle systems or
 * nodes that are gone before they are used.
 */
#include <cmath>

#include "effects/particle_system_player.hpp"
#include "tests/effects/effect_fixture.hpp"

namespace {

using Engine::ParticleSystem;

class EffectPlayerTest : public EffectFixture::EffectTest {
protected:
    void SetUp() override {
        // Runs first so that the runtime and the log handler are in place before any object is
        // created.
        EffectTest::SetUp();
        root = Root("fx");
        fx = root->AddComponent<ParticleSystemPlayer>();
    }
    // A node driving one looping emitter on a child object of its own.
    ParticleSystem* AddNode(const std::string& name, float delay, float duration) {
        // Placed under the root, the one object that the fixture's tear-down destroys for these
        // tests.
        auto* object = Engine::GameObject::Create(name, root);
        auto* ps = object->AddComponent<ParticleSystem>();
        // Longer than any run in these tests, so an emitter that stops was stopped by a timer or a
        // call, not by running out.
        ps->duration = 100.0f;
        ParticleSystemNode node;
        node.delay = delay;
        node.duration = duration;
        // The unit is optional and empty in a new node; without this the node would have no
        // particle system to drive.
        node.psu.emplace().pss.emplace_back(ps);
        fx->nodes.push_back(std::move(node));
        return ps;
    }

    Engine::GameObject* root = nullptr;
    ParticleSystemPlayer* fx = nullptr;
};

TEST_F(EffectPlayerTest, NodesStartAfterTheirDelaysAndStopAfterTheirRunTimesInOnceMode) {
    // This node should run from 0.5 s to 1.5 s. The other would last 5 s on its own, so only the
    // player's 2 s can end it sooner.
    ParticleSystem* late = AddNode("late", 0.5f, 1.0f);
    ParticleSystem* long_ = AddNode("long", 0.0f, 5.0f);
    fx->duration = 2.0f;
    fx->Play(ParticleSystemMode::Once);
    EXPECT_TRUE(fx->isPlaying());
    EXPECT_TRUE(long_->isPlaying());
    EXPECT_FALSE(late->isPlaying());
    // 30 frames, two short of the 0.5 s delay; the next 4 frames bring the clock to 0.53125 s.
    Run(0.46875);
    EXPECT_FALSE(late->isPlaying());
    Run(0.0625);  // 0.53
    EXPECT_TRUE(late->isPlaying());
    Run(0.953125);  // 1.48
    EXPECT_TRUE(late->isPlaying());
    Run(0.0625);  // 1.55
    EXPECT_TRUE(late->isStopped());
    EXPECT_TRUE(long_->isPlaying());
    Run(0.4375);  // 1.98
    EXPECT_TRUE(fx->isPlaying());
    Run(0.0625);  // 2.05: the player's run time ends every node
    EXPECT_TRUE(long_->isStopped());
    EXPECT_FALSE(fx->isPlaying());
}

TEST_F(EffectPlayerTest, LoopModeStopsNothingByItself) {
    ParticleSystem* ps = AddNode("a", 0.0f, 0.5f);
    // In Once mode node and player would both be over at 0.5 s, so playing on after 2 s shows that
    // Loop sets no stop for either.
    fx->duration = 0.5f;
    fx->Play(ParticleSystemMode::Loop);
    Run(2.0);
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_TRUE(fx->isPlaying());
    fx->Stop();
    EXPECT_TRUE(ps->isStopped());
}

TEST_F(EffectPlayerTest, PlayWhilePlayingStopsAtOnceAndRestartsFiftyMillisecondsOfRealTimeLater) {
    ParticleSystem* ps = AddNode("a", 0.0f, 1.0f);
    fx->duration = 1.0f;
    fx->Play(ParticleSystemMode::Once);
    Run(0.25);
    Engine::Time::SetTimeScale(0.0);  // the restart waits on real time
    fx->Play(ParticleSystemMode::Once);
    EXPECT_TRUE(ps->isStopped());
    // The player counts as playing during the wait, although its particle system is stopped.
    EXPECT_TRUE(fx->isPlaying());
    // Two frames make 0.03125 s, short of the 0.05 s wait; two more make 0.0625 s, just past it.
    Run(0.03125);
    EXPECT_TRUE(ps->isStopped());
    Run(0.03125);
    EXPECT_TRUE(ps->isPlaying());
}

TEST_F(EffectPlayerTest, PauseHoldsEveryPendingTimerAndResumeSchedulesItForTheTimeItHadLeft) {
    ParticleSystem* delayed = AddNode("delayed", 1.0f, 1.0f);
    ParticleSystem* running = AddNode("running", 0.0f, 0.75f);
    fx->duration = 3.0f;
    fx->Play(ParticleSystemMode::Once);
    Run(0.5);
    fx->Pause();
    EXPECT_TRUE(fx->isPaused());
    EXPECT_TRUE(running->isPaused());
    Run(10.0);  // nothing happens while paused
    EXPECT_FALSE(delayed->isPlaying());
    EXPECT_TRUE(running->isPaused());
    // A paused player still answers true here; only isPaused tells the two states apart.
    EXPECT_TRUE(fx->isPlaying());
    // Left at the pause: the running node's stop 0.25 s, the delayed start 0.5 s, the player's 2.5 s.
    fx->Resume();
    EXPECT_TRUE(running->isPlaying());
    // 14 frames, two short of the 0.25 s left until the running node's stop.
    Run(0.21875);
    EXPECT_TRUE(running->isPlaying());
    EXPECT_FALSE(delayed->isPlaying());
    Run(0.0625);  // 0.28 after the resume
    EXPECT_TRUE(running->isStopped());
    Run(0.25);  // 0.53
    EXPECT_TRUE(delayed->isPlaying());
    Run(1.0);  // 1.53
    EXPECT_TRUE(delayed->isStopped());
    EXPECT_TRUE(fx->isPlaying());
    Run(1.0);  // 2.53
    EXPECT_FALSE(fx->isPlaying());
}

TEST_F(EffectPlayerTest, TimersFollowGameTimeUnlessUnscaled) {
    struct Case {
        bool unscaled;
        double timeScale;
        bool startedAfterOneSecond;
    };
    // One real second passes outside the pause: 0.25 s before it and 0.75 s after. At scale 0.25
    // that is 0.25 s of game time, short of the 0.5 s delay; at scale 1 it is enough. Unscaled,
    // the delay runs out even at scale 0.
    for (const Case c : {Case{false, 0.0, false}, Case{false, 0.25, false}, Case{false, 1.0, true},
                         Case{true, 0.0, true}}) {
        // Ends the previous case before its nodes are dropped, so that its play does not carry
        // over into this one.
        fx->Stop();
        fx->nodes.clear();
        Engine::Time::SetTimeScale(1.0);
        ParticleSystem* ps = AddNode("a", 0.5f, 10.0f);
        fx->SetUnscaled(c.unscaled);
        fx->duration = 10.0f;
        Engine::Time::SetTimeScale(c.timeScale);
        fx->Play(ParticleSystemMode::Once);
        Run(0.25);
        fx->Pause();  // pausing and resuming on either clock keeps the delay's remaining quarter second
        Run(1.0);
        fx->Resume();
        Run(0.75);
        EXPECT_EQ(ps->isPlaying(), c.startedAfterOneSecond) << c.unscaled << " at " << c.timeScale;
    }
}

TEST_F(EffectPlayerTest, SeekMovesEachStartedNodeToItsOwnTimeAndLeavesLaterOnesAlone) {
    ParticleSystem* later = AddNode("later", 1.5f, 1.0f);
    ParticleSystem* early = AddNode("early", 0.25f, 1.0f);
    fx->Seek(1.0f);
    // A node's time is the player's time less its delay: 1 - 0.25 = 0.75 s for the early one,
    // while the 1.5 s delay is not over and leaves the other at 0.
    EXPECT_FLOAT_EQ(later->time(), 0.0f);
    EXPECT_FLOAT_EQ(early->time(), 0.75f);
    // Into the middle of a pending delay: the node is left to start on time.
    fx->duration = 5.0f;
    fx->Play(ParticleSystemMode::Once);
    Run(0.5);
    fx->Seek(1.0f);
    EXPECT_FALSE(later->isPlaying());
    // Brings the time since Play to 1.53125 s, just past the 1.5 s delay.
    Run(1.03125);
    EXPECT_TRUE(later->isPlaying());
}

TEST_F(EffectPlayerTest, FacingAndSortingReachTheNodesOnlyWhenTheyChange) {
    ParticleSystem* ps = AddNode("a", 0.0f, 1.0f);
    ps->startRotation = Engine::MinMaxCurve::Constant(0.5f);
    auto* renderer = ps->gameObject()->AddComponent<Engine::ParticleSystemRenderer>();
    renderer->sortingOrder = 3;
    fx->SetFacing(-1);
    // The repeated call must not turn the emitter again: the rotation grows by pi once.
    fx->SetFacing(-1);
    EXPECT_FLOAT_EQ(ps->startRotation.constant, 0.5f + ParticleSystemUnit::kPi);
    fx->SetFacing(1);
    EXPECT_FLOAT_EQ(ps->startRotation.constant, 0.5f);
    fx->SetSortingOrder(5);
    fx->SetSortingOrder(5);
    // The player's order is added to the renderer's own, 3 + 5 = 8; added twice it would be 13.
    EXPECT_EQ(renderer->sortingOrder, 8);
}

TEST_F(EffectPlayerTest, StopOnAPausedPlayerResumesThenStopsEveryNode) {
    ParticleSystem* ps = AddNode("a", 0.0f, 5.0f);
    fx->duration = 5.0f;
    fx->Play(ParticleSystemMode::Once);
    fx->Pause();
    fx->Stop();
    EXPECT_TRUE(ps->isStopped());
    EXPECT_FALSE(fx->isPaused());
    EXPECT_FALSE(fx->isPlaying());
    Run(6.0);  // no timer is left behind
    EXPECT_TRUE(ps->isStopped());
}

TEST_F(EffectPlayerTest, CommitCoversEveryNodeAndOptimizeDropsTheEmptyOnes) {
    struct Case {
        std::vector<std::pair<float, float>> nodes;  // delay, duration
        float duration;
        float committed;
        std::size_t afterOptimize;
    };
    // Commit raises the duration to the latest delay plus run time: 0.5 + 1 = 1.5 in the first
    // case. In the last case the nodes end at 0, 0.21 and 1, so a node without run time still
    // counts through its delay.
    for (const Case& c : {Case{{{0.0f, 1.0f}, {0.5f, 1.0f}}, 0.0f, 1.5f, 2},
                          Case{{{0.0f, 1.0f}}, 4.0f, 4.0f, 1},  // never lowered
                          Case{{{0.0f, 0.0f}, {0.2f, 0.01f}, {1.0f, 0.0f}}, 0.0f, 1.0f, 1}}) {
        // Empties the node list; otherwise the counts of the later cases would include the nodes
        // of the earlier ones.
        fx->Init();
        fx->duration = c.duration;
        for (auto [delay, duration] : c.nodes) {
            ParticleSystemNode node;
            node.delay = delay;
            node.duration = duration;
            fx->nodes.push_back(std::move(node));
        }
        fx->Commit();
        EXPECT_FLOAT_EQ(fx->duration, c.committed);
        fx->Optimize();
        EXPECT_EQ(fx->nodes.size(), c.afterOptimize);
    }
}

// A scripted part whose preparation ends when the test says so.
class SlowPart : public ParticleSystemComponent {
public:
    // Only raises the flag and returns, so the part stays in preparation until Finish reports its
    // end.
    void Prepare() override { _isPreparing = true; }
    void Finish() { NotifyPrepared(); }
};

TEST_F(EffectPlayerTest, PreparationReportsOnceEveryScriptedPartIsPrepared) {
    int reports = 0;
    fx->onPrepared = Engine::Delegate<void(ParticleSystemPlayer*)>([&](ParticleSystemPlayer*) { ++reports; });
    EXPECT_TRUE(fx->isPrepared());  // nothing to prepare
    fx->Prepare();
    EXPECT_EQ(reports, 0);

    std::vector<SlowPart*> parts;
    for (const char* name : {"v1", "v2"}) {
        auto* part = Engine::GameObject::Create(name, root)->AddComponent<SlowPart>();
        ParticleSystemNode node;
        node.pscu.emplace().pscs.emplace_back(part);
        fx->nodes.push_back(std::move(node));
        parts.push_back(part);
    }
    fx->nodes.emplace_back();  // a node without scripted parts counts as prepared
    EXPECT_FALSE(fx->isPrepared());
    fx->Prepare();
    EXPECT_TRUE(fx->isPreparing());
    fx->Prepare();  // while preparing: nothing more
    // The parts finish one at a time, and the player's report has to wait for the last.
    parts[0]->Finish();
    EXPECT_EQ(reports, 0);
    parts[1]->Finish();
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(fx->isPrepared());
}

TEST_F(EffectPlayerTest, DestroyedPartsAreSkippedWithTheUnitsMessage) {
    ParticleSystem* ps = AddNode("a", 0.0f, 1.0f);
    fx->duration = 1.0f;
    // Only the child object goes; the node stays in the list and still refers to the destroyed
    // particle system.
    Engine::Object::DestroyImmediate(ps->gameObject());
    fx->Play(ParticleSystemMode::Once);
    fx->Pause();
    fx->Resume();
    fx->Seek(0.5f);
    fx->Stop();
    // One message for each of the five calls above, so none of them gives up the player's work for
    // good.
    EXPECT_EQ(errors, std::vector<std::string>(5, "特效粒子组件异常"));
}

// A node without a host that goes before its delayed start (no Detach): the start refers to the
// node and is dropped with it, never run on the memory it left.
TEST_F(EffectPlayerTest, ANodeGoneBeforeItsDelayedStartIsNeverStarted) {
    auto* ps = Engine::GameObject::Create("orphan", root)->AddComponent<ParticleSystem>();
    ps->duration = 100.0f;
    {
        ParticleSystemNode node;
        node.delay = 0.25f;
        node.psu.emplace().pss.emplace_back(ps);
        node.Play(ParticleSystemMode::Loop);
    }
    // Twice the delay. The particle system itself is still alive, so a start that outlived the
    // node would show on it.
    Run(0.5);
    EXPECT_FALSE(ps->isPlaying());
}

}  // namespace
