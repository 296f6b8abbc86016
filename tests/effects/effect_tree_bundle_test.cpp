// An effect tree published as a template with the hotboot command, loaded from its bundle and
// played to its end.
#include <cstdlib>
#include <fstream>

#include "effects/effect_component_types.hpp"
#include "effects/particle_system_player.hpp"
#include "engine/bundle/asset_bundle.hpp"
#include "engine/bundle/game_object_template.hpp"
#include "tests/effects/effect_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// The nodes name their parts by the child objects they sit on. Spark runs from 0 to 0.5 s, Slash
// and Timeline from 0.25 to 1 s, Hero from 0 to 1 s, and the player ends at 1 s. No child is
// called Missing, which leaves one image entry without a part. Hero's animation bears its object's
// name, by which the skeleton unit finds it.
constexpr const char* kTree = R"({
  "name": "Hit",
  "components": [{"type": "ParticleSystemPlayer", "fields": {"duration": 1.0, "nodes": [
    {"delay": 0, "duration": 0.5, "psu": ["Spark"]},
    {"delay": 0.25, "duration": 0.75, "au": ["Slash"], "tlu": ["Timeline"], "iu": ["Missing"]},
    {"delay": 0, "duration": 1, "sas": ["Hero"], "smrs": ["Hero"]}]}}],
  "children": [
    {"name": "Spark", "components": [{"type": "ParticleSystem", "fields": {"duration": 10, "rateOverTime": 20,
       "startRotation": {"constant": 0.5}}}, {"type": "ParticleSystemRenderer", "fields": {"sortingOrder": 2}}]},
    {"name": "Slash", "components": [{"type": "Animation", "fields": {"clip": "Slash",
       "clips": [{"name": "Slash", "length": 0.5}]}}]},
    {"name": "Timeline", "components": [{"type": "PlayableDirector", "fields": {"length": 2,
       "tracks": [{"name": "music", "outputs": ["AudioSource"]}]}}]},
    {"name": "Hero", "components": [{"type": "SkeletonAnimation", "fields": {"animations": [{"name": "Hero",
       "duration": 0.3}], "loop": true}}, {"type": "MeshRenderer"}]}]})";

class EffectTreeBundleTest : public EffectFixture::EffectTest {};

TEST_F(EffectTreeBundleTest, ATemplatedTreePlaysAsOneEffectToItsEnd) {
    TestSupport::TempDir dir;
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the command reads it.
    std::ofstream(dir.path() / "hit.json") << kTree;
    std::ofstream(dir.path() / "fx.json") << R"({"name": "fx_hit", "assets": [{"name": "Hit", "type": "template", "file": "hit.json"}]})";
    // Single quotes keep a path with spaces in one piece for the shell.
    const std::string command = std::string("'") + HOTBOOT_BINARY_DIR + "/apps/hotboot/hotboot' bundle build '" +
                                (dir.path() / "fx.json").string() + "' -o '" + (dir.path() / "fx_hit.bundle").string() + "'";
    // Without a bundle nothing below can run, so a failing command ends the test here and prints
    // itself.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    // The tree uses ParticleSystemPlayer as a component type, so the effect types are registered
    // before anything is loaded from the bundle.
    RegisterEffectTypes();
    auto bundle = Engine::AssetBundle::LoadFromFile((dir.path() / "fx_hit.bundle").string());
    ASSERT_NE(bundle, nullptr);
    auto tree = bundle->LoadAsset<Engine::GameObjectTemplate>("Hit");
    ASSERT_NE(tree, nullptr);
    Engine::GameObject* hit = tree->Instantiate();
    // The tree was not created through Root, so it is added to the fixture's list by hand.
    roots.push_back(hit);
    auto* fx = hit->GetComponent<ParticleSystemPlayer>();
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(fx->nodes.size(), 3u);
    auto* spark = hit->Find("Spark")->GetComponent<Engine::ParticleSystem>();
    auto* slash = hit->Find("Slash")->GetComponent<Engine::Animation>();
    auto* timeline = hit->Find("Timeline")->GetComponent<Engine::PlayableDirector>();
    auto* hero = hit->Find("Hero")->GetComponent<Engine::Bonework::SkeletonAnimation>();

    fx->SetFacing(-1);
    EXPECT_FLOAT_EQ(spark->startRotation.constant, 0.5f + ParticleSystemUnit::kPi);
    fx->Play(ParticleSystemMode::Once);
    EXPECT_TRUE(spark->isPlaying());
    EXPECT_EQ(hero->state()->GetCurrent(0)->animation->name, "Hero");
    EXPECT_FALSE(slash->isPlaying());
    // 0.3125 s is past the 0.25 s delay of the second node. Spark emits 20 particles a second, so
    // about six are due by now.
    Run(0.3125);
    EXPECT_TRUE(slash->isPlaying());
    EXPECT_EQ(timeline->state(), Engine::PlayState::Playing);
    EXPECT_GT(spark->particleCount(), 0);
    // The total is now 0.5625 s, past the end of Spark's node although the emitter itself is set
    // to 10 s. Its particles are gone too, so the stop also clears them.
    Run(0.25);
    EXPECT_TRUE(spark->isStopped());  // its node ran 0.5 s
    EXPECT_EQ(spark->particleCount(), 0);
    // At 1.0625 s the player's own second is over, and the parts of the other nodes are switched
    // off with it.
    Run(0.5);
    EXPECT_FALSE(fx->isPlaying());
    EXPECT_FALSE(timeline->enabled());
    EXPECT_FALSE(hero->enabled());
    EXPECT_FALSE(hit->Find("Hero")->GetComponent<Engine::MeshRenderer>()->enabled());
    // The image path named nothing: its entry is missing, reported on play and stop.
    EXPECT_EQ(errors, (std::vector<std::string>{"特效image异常", "特效image异常"}));
}

}  // namespace
