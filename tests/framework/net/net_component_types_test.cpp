/*
 * Builds a small scene from JSON and checks that the network components receive their fields
 * before they wake. The template is parsed, instantiated and run for one frame, after which the
 * components are looked up by object name. A log listener collects warnings on the way, so that a
 * bad field can be checked for its report as well as its effect.
 */
#include "framework/net/net_component_types.hpp"

#include <gtest/gtest.h>

#include "engine/bundle/object_template.hpp"
#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "framework/net/hfr.hpp"
#include "framework/net/net_work_util.hpp"

using namespace Framework::Networking;

namespace {

TEST(NetComponentTypes, SceneDataSetsTheConfigurationsBeforeTheComponentWakes) {
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    // The type names have to be registered before the template that refers to them is turned into
    // objects.
    RegisterComponentTypes();
    std::vector<std::string> warnings;
    Engine::Debug::LogListener listener = [&](const std::string& message, const std::string&, Engine::LogType type) {
        if (type == Engine::LogType::Warning) warnings.push_back(message);
    };
    Engine::Debug::AddLogListener(listener);
    // The number given as game_id in pcConfig is the deliberate error. Its neighbour secretKey
    // holds a recognisable word that the warning must not repeat.
    auto scene = Engine::ObjectTemplate::Parse(R"({"name": "Net", "children": [
        {"name": "Util", "components": [{"type": "NetWorkUtil", "fields": {
            "androidConfig": {"platform": "Android", "game_id": "g1", "app_key": "k1", "secretKey": "s1"},
            "iosConfig": {"platform": "iOS", "game_id": "g2"},
            "pcConfig": {"game_id": 5, "secretKey": "hidden"}}}]},
        {"name": "Fetcher", "components": [{"type": "HFR"}]}]})");
    ASSERT_TRUE(scene);
    Engine::GameObject* root = scene->Instantiate();
    player.RunFrames(1);
    // The listener refers to a local vector, so it is removed before the test can return.
    Engine::Debug::RemoveLogListener(listener);

    auto* util = root->Find("Util")->GetComponent<NetWorkUtil>();
    ASSERT_NE(util, nullptr);
    // sdkConfig is not a field of the scene data: it is filled from androidConfig, which shows
    // that the fields were set before the component chose.
    EXPECT_EQ(util->sdkConfig.game_id, "g1") << "the Android configuration is the one in use";
    EXPECT_EQ(util->sdkConfig.platform, SdkConfig::Platform::Android);
    EXPECT_EQ(util->sdkConfig.secretKey, "s1");
    EXPECT_EQ(util->iosConfig.game_id, "g2");
    EXPECT_EQ(util->pcConfig.game_id, "") << "a configuration that does not read keeps its defaults";
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("pcConfig"), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[0].find("hidden"), std::string::npos) << "a secret reached the log";
    EXPECT_EQ(NetWorkUtil::Instance(), util);
    EXPECT_EQ(HFR::Instance(), root->Find("Fetcher")->GetComponent<HFR>());
    // The objects are destroyed at once, while the player they belong to still exists.
    Engine::Object::DestroyImmediate(root);
}

}  // namespace
