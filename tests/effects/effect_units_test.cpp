/*
 * Exercises the effect units one by one, without a player: each unit holds a list of components of
 * one kind and passes play, pause, seek, stop, facing or sorting on to them. A case builds
 * components with Part, puts them in a unit, calls it and reads the components back. Names count
 * here, because animation and skeleton units choose what to drive by the name of the object that
 * carries the component. Null entries are expected to be skipped, for most units with a message
 * that lands in the fixture's errors.
 */
#include "effects/animation_unit.hpp"
#include "effects/animator_unit.hpp"
#include "effects/image_unit.hpp"
#include "effects/particle_system_component_unit.hpp"
#include "effects/particle_system_unit.hpp"
#include "effects/renderer_unit.hpp"
#include "effects/skeleton_animation_unit.hpp"
#include "effects/timeline_unit.hpp"
#include "effects/trail_unit.hpp"
#include "tests/effects/effect_fixture.hpp"

namespace {

using Engine::MinMaxCurve;
using Engine::ParticleSystemRenderMode;
using Engine::ParticleSystemRenderSpace;
// Taken from the unit itself, so expected angles use the very float that mirroring adds.
constexpr float kPi = ParticleSystemUnit::kPi;

class EffectUnitsTest : public EffectFixture::EffectTest {
protected:
    // The name goes to the new object, not to the component, and for animations and skeletons it
    // must match a clip or animation to have an effect.
    template <class T>
    T* Part(const std::string& name) {
        return Engine::GameObject::Create(name, Root("units"))->AddComponent<T>();
    }
};

TEST_F(EffectUnitsTest, SortingSetsEmittersFromTheirDefaultsAndAddsToPlainRenderers) {
    auto* ps = Part<Engine::ParticleSystem>("spark");
    auto* psr = ps->gameObject()->AddComponent<Engine::ParticleSystemRenderer>();
    psr->sortingOrder = 2;
    auto* plain = Part<Engine::MeshRenderer>("mesh");
    plain->sortingOrder = 1;
    ParticleSystemUnit psu;
    psu.pss.emplace_back(ps);
    RendererUnit ru;
    ru.rs.emplace_back(plain);
    // The second round separates the two rules. The emitter is set from its default each time, 2 +
    // 5 = 7, while the plain renderer adds up, 1 + 5 + 5 = 11.
    for (int i = 0; i < 2; ++i) {
        psu.SetSortingOrder(5);
        ru.SetSortingOrder(5);
    }
    EXPECT_EQ(psr->sortingOrder, 7);
    EXPECT_EQ(plain->sortingOrder, 11);
}

TEST_F(EffectUnitsTest, MirroringTurnsStartRotationsByHalfATurnAndBack) {
    struct Case {
        const char* what;
        ParticleSystemRenderMode mode;
        ParticleSystemRenderSpace alignment;
        bool rotation3D;
        MinMaxCurve single, x, y, z;
        MinMaxCurve mirroredSingle, mirroredX, mirroredY, mirroredZ;
    };
    const auto C = MinMaxCurve::Constant;
    const auto B = MinMaxCurve::Between;
    // A flat rotation gains half a turn, at both ends if it is a pair. With separate axes, x
    // changes sign, y changes sign and gains half a turn, and z only gains half a turn: 0.25, 0.5
    // and 1.0 become -0.25, -0.5 + pi and 1.0 + pi. Local alignment and horizontal billboards keep
    // their rotation. An empty curve in both halves of a row says that this curve must stay
    // untouched.
    const Case cases[] = {
        {"2-D constant", ParticleSystemRenderMode::Billboard, ParticleSystemRenderSpace::View, false, C(0.5f), {}, {},
         {}, C(0.5f + kPi), {}, {}, {}},
        {"2-D pair on a mesh", ParticleSystemRenderMode::Mesh, ParticleSystemRenderSpace::World, false, B(0.1f, 0.2f),
         {}, {}, {}, B(0.1f + kPi, 0.2f + kPi), {}, {}, {}},
        {"3-D", ParticleSystemRenderMode::Billboard, ParticleSystemRenderSpace::View, true, {}, C(0.25f),
         B(0.5f, 1.0f), C(1.0f), {}, C(-0.25f), B(-0.5f + kPi, -1.0f + kPi), C(1.0f + kPi)},
        {"local alignment", ParticleSystemRenderMode::Billboard, ParticleSystemRenderSpace::Local, false, C(0.5f),
         {}, {}, {}, C(0.5f), {}, {}, {}},
        {"horizontal billboard", ParticleSystemRenderMode::HorizontalBillboard, ParticleSystemRenderSpace::View,
         false, C(0.5f), {}, {}, {}, C(0.5f), {}, {}, {}},
    };
    // The mode is compared as well as the numbers, so a pair that came back as a constant would
    // fail.
    auto expectCurve = [](const MinMaxCurve& actual, const MinMaxCurve& expected, const char* what) {
        EXPECT_EQ(actual.mode, expected.mode) << what;
        // Half a turn there and back is exact only to the float's precision.
        EXPECT_NEAR(actual.constant, expected.constant, 1e-6) << what;
        EXPECT_NEAR(actual.constantMin, expected.constantMin, 1e-6) << what;
        EXPECT_NEAR(actual.constantMax, expected.constantMax, 1e-6) << what;
    };
    for (const Case& c : cases) {
        auto* ps = Part<Engine::ParticleSystem>(c.what);
        auto* renderer = ps->gameObject()->AddComponent<Engine::ParticleSystemRenderer>();
        renderer->renderMode = c.mode;
        renderer->alignment = c.alignment;
        ps->startRotation3D = c.rotation3D;
        ps->startRotation = c.single;
        ps->startRotationX = c.x;
        ps->startRotationY = c.y;
        ps->startRotationZ = c.z;
        // Each case has a unit of its own, so the facing set for one row does not carry over to
        // the next, and SetFacing(-1) is a real change every time.
        ParticleSystemUnit unit;
        unit.pss.emplace_back(ps);
        unit.SetFacing(-1);
        expectCurve(ps->startRotation, c.mirroredSingle, c.what);
        expectCurve(ps->startRotationX, c.mirroredX, c.what);
        expectCurve(ps->startRotationY, c.mirroredY, c.what);
        expectCurve(ps->startRotationZ, c.mirroredZ, c.what);
        // Turning back must restore the values the case began with, not add a second half turn.
        unit.SetFacing(1);
        expectCurve(ps->startRotation, c.single, c.what);
        expectCurve(ps->startRotationX, c.x, c.what);
        expectCurve(ps->startRotationZ, c.z, c.what);
    }
    auto* stretched = Part<Engine::ParticleSystem>("stretched");
    auto* renderer = stretched->gameObject()->AddComponent<Engine::ParticleSystemRenderer>();
    // A stretched particle is mirrored through the sign of its length scale and not through its
    // rotation.
    renderer->renderMode = ParticleSystemRenderMode::Stretch;
    renderer->lengthScale = 2.0f;
    ParticleSystemUnit unit;
    unit.pss.emplace_back(stretched);
    unit.SetFacing(-1);
    EXPECT_FLOAT_EQ(renderer->lengthScale, -2.0f);
}

TEST_F(EffectUnitsTest, AnimationSeekSetsTheStateNamedLikeItsObject) {
    // The object, the clip and the state share one name, which is how Seek finds the state to
    // move.
    auto* animation = Part<Engine::Animation>("slash");
    animation->AddClip("slash", 2.0f);
    animation->clip = "slash";
    AnimationUnit unit;
    unit.animations.emplace_back(animation);
    unit.Play();
    EXPECT_TRUE(animation->isPlaying());
    // Seek divides by the clip's 2 s and stops at the end: 0.5 s gives 0.25, while 3 s would give
    // 1.5 and is held at 1.0.
    for (auto [t, expected] : {std::pair{3.0f, 1.0f}, {0.5f, 0.25f}, {2.0f, 1.0f}}) {
        unit.Seek(t);
        EXPECT_FLOAT_EQ(animation->GetState("slash")->normalizedTime(), expected) << t;
    }
    // Pausing works by switching the component off, and resuming by switching it on again.
    unit.Pause();
    EXPECT_FALSE(animation->enabled());
    unit.Resume();
    EXPECT_TRUE(animation->enabled());
}

TEST_F(EffectUnitsTest, AnimatorIsDrivenThroughItsPlayParameterAndSpeed) {
    auto* animator = Part<Engine::Animator>("body");
    AnimatorUnit unit;
    unit.animators.emplace_back(animator);
    unit.Play();
    EXPECT_TRUE(animator->GetBool("play"));
    unit.Pause();
    EXPECT_FALSE(animator->enabled());
    // Pausing both disables the animator and sets its speed to 0; resuming has to bring the speed
    // back to 1.
    EXPECT_FLOAT_EQ(animator->speed, 0.0f);
    unit.Resume();
    EXPECT_FLOAT_EQ(animator->speed, 1.0f);
    unit.Stop();
    // Stop clears the parameter but leaves the component enabled, unlike the skeleton, image,
    // trail and timeline units, which disable theirs.
    EXPECT_TRUE(animator->enabled());
    EXPECT_FALSE(animator->GetBool("play"));
}

TEST_F(EffectUnitsTest, SkeletonsPlayTheAnimationNamedLikeTheirObject) {
    auto data = std::make_shared<Engine::Bonework::SkeletonData>();
    // Both skeletons share this data. It has an animation called attack like the first object, but
    // none called other like the second.
    data->animations = {{"attack", 1.0f}, {"idle", 2.0f}};
    auto* named = Part<Engine::Bonework::SkeletonAnimation>("attack");
    named->skeletonData = data;
    named->loop = true;
    named->Initialize();
    auto* unnamed = Part<Engine::Bonework::SkeletonAnimation>("other");
    unnamed->skeletonData = data;
    // With no animation named after its object, this skeleton must carry on with idle.
    unnamed->animationName = "idle";
    unnamed->Initialize();
    auto* bare = Part<Engine::Bonework::SkeletonAnimation>("bare");  // no data: no animation state
    auto* mesh = Part<Engine::MeshRenderer>("mesh");
    // Switched off beforehand, so that finding it enabled later proves Play turned it on.
    mesh->SetEnabled(false);
    SkeletonAnimationUnit unit;
    // The bare skeleton and the null renderer are the two bad entries. They yield one message
    // each, in this order, and the good entries beside them still play.
    unit.sas = {named, unnamed, bare};
    unit.smrs = {mesh, nullptr};
    unit.Play();
    ASSERT_NE(named->state()->GetCurrent(0), nullptr);
    EXPECT_EQ(named->state()->GetCurrent(0)->animation->name, "attack");
    // The looping set on the component has to reach the track that Play starts.
    EXPECT_TRUE(named->state()->GetCurrent(0)->loop);
    EXPECT_EQ(unnamed->state()->GetCurrent(0)->animation->name, "idle");  // kept
    EXPECT_TRUE(mesh->enabled());
    EXPECT_EQ(errors, (std::vector<std::string>{"特效SkeletonAnimation异常", "特效MeshRenderer异常"}));
    EXPECT_FALSE(SkeletonAnimationUnit::HasAnimation(nullptr, "attack"));
    // Names are compared with case, so Attack does not find attack, and the null skeleton above
    // simply has no animation.
    EXPECT_FALSE(SkeletonAnimationUnit::TryPlayAnimation(named, "Attack", false));
    unit.Stop();
    EXPECT_FALSE(named->enabled());
    EXPECT_FALSE(mesh->enabled());
}

TEST_F(EffectUnitsTest, ShowHideUnitsAndTimelines) {
    auto* image = Part<Engine::Image>("image");
    auto* trail = Part<Engine::TrailRenderer>("trail");
    auto* director = Part<Engine::PlayableDirector>("timeline");
    auto timeline = std::make_shared<Engine::TimelineAsset>();
    timeline->length = 4.0;
    director->playableAsset = timeline;
    ImageUnit iu;
    iu.images.emplace_back(image);
    TrailUnit tu;
    tu.trails.emplace_back(trail);
    TimelineUnit tlu;
    tlu.playableDirectors.emplace_back(director);
    // Lets the trail collect points, without which the check for an empty trail after Play would
    // prove nothing.
    Run(0.25);
    EXPECT_GT(trail->positionCount(), 0);
    iu.Stop();
    tu.Stop();
    EXPECT_FALSE(image->enabled());
    EXPECT_FALSE(trail->enabled());
    iu.Play();
    tu.Play();
    EXPECT_TRUE(image->enabled());
    EXPECT_EQ(trail->positionCount(), 0);  // a trail starts afresh
    // Play answers 0 although the timeline is 4 s long, so the returned value is not the length of
    // the asset.
    EXPECT_FLOAT_EQ(tlu.Play(), 0.0f);
    Run(0.5);
    EXPECT_NEAR(director->time, 0.5, 0.02);
    // The half second that follows must not move the timeline; if it still ran, its time would be
    // near 1.0 and not near 0.5.
    tlu.Pause();
    Run(0.5);
    EXPECT_NEAR(director->time, 0.5, 0.02);
    tlu.Resume();
    tlu.Seek(3.0f);
    EXPECT_DOUBLE_EQ(director->time, 3.0);
    // Stop also rewinds: the time was 3.0 after the seek and is 0 now.
    tlu.Stop();
    EXPECT_FALSE(director->enabled());
    EXPECT_DOUBLE_EQ(director->time, 0.0);
}

TEST_F(EffectUnitsTest, AComponentUnitWithoutComponentsIsPreparedFromTheStart) {
    ParticleSystemComponentUnit unit;
    int reports = 0;
    unit.onPrepared = Engine::Delegate<void(ParticleSystemComponentUnit*)>([&](ParticleSystemComponentUnit*) { ++reports; });
    EXPECT_TRUE(unit.isPrepared());
    // An empty unit sends no report even when it is told to prepare, so a caller that waits for
    // onPrepared has to ask isPrepared first.
    unit.Prepare();
    EXPECT_EQ(reports, 0);
    // Default components prepare at once; the unit reports once, after the last.
    unit.pscs = {Part<ParticleSystemComponent>("a"), Part<ParticleSystemComponent>("b")};
    unit.Prepare();
    EXPECT_EQ(reports, 1);
}

TEST_F(EffectUnitsTest, MissingEntriesWriteTheirUnitsMessage) {
    // An empty message marks an operation that must pass over the null entry without writing
    // anything.
    struct Case {
        std::function<void()> operation;
        const char* message;
    };
    ParticleSystemUnit psu;
    // The entry is a real list element holding null, so the loop inside the unit does meet it.
    psu.pss.emplace_back(nullptr);
    AnimationUnit au;
    au.animations.emplace_back(nullptr);
    AnimatorUnit atu;
    atu.animators.emplace_back(nullptr);
    ImageUnit iu;
    iu.images.emplace_back(nullptr);
    TrailUnit tu;
    tu.trails.emplace_back(nullptr);
    ParticleSystemComponentUnit pscu;
    pscu.pscs.emplace_back(nullptr);
    RendererUnit ru;
    ru.rs.emplace_back(nullptr);
    TimelineUnit tlu;
    tlu.playableDirectors.emplace_back(nullptr);
    // The lambdas refer to the units above by reference, so those must outlive this table. The
    // emitter unit has two messages, one for playing and another for sorting.
    const Case cases[] = {
        {[&] { psu.Play(); }, "特效粒子组件异常"},
        {[&] { psu.SetSortingOrder(1); }, "特效particlesystem异常"},
        {[&] { au.Stop(); }, "特效animation异常"},
        {[&] { atu.Play(); }, "特效animator异常"},
        {[&] { iu.Play(); }, "特效image异常"},
        {[&] { tu.Play(); }, "特效TrailRenderer异常"},
        {[&] { pscu.Stop(); }, "脚本组件异常"},
        {[&] { ru.Play(); tlu.Play(); }, ""},  // silently skipped
    };
    for (const Case& c : cases) {
        // Leftovers of the case before would spoil the exact comparison below.
        errors.clear();
        c.operation();
        EXPECT_EQ(errors, c.message[0] ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.message;
    }
}

}  // namespace
