/*
 * Checks how JSON object trees become live objects, both straight from text and through asset
 * bundles. The bundle tests write a file into a temporary directory, open it and then ask for a
 * template or a scene; the others call ObjectTemplate directly. The Label and Pointer components
 * copy what they see in Awake, which lets the tests prove that fields, children and references are
 * in place before waking. Component types must be registered before a tree that uses them is
 * instantiated.
 */
#include <gtest/gtest.h>

#include "engine/bundle/asset_bundle.hpp"
#include "engine/bundle/bundle_writer.hpp"
#include "engine/bundle/component_types.hpp"
#include "engine/bundle/game_object_template.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/scene.hpp"
#include "engine/scene_manager.hpp"
#include "tests/engine/bundle/bundle_fixtures.hpp"
#include "tests/support/temp_dir.hpp"

using namespace Engine;
using namespace BundleFixtures;

namespace {
class Label : public Component {
public:
    std::string text;
    int size = 12;
    // Copy of text taken in Awake; comparing it with the JSON value shows whether the fields were
    // read before waking.
    std::string textAtAwake;
    bool awoken = false;
    bool sawChild = false;
    int enables = 0;

protected:
    void Awake() override {
        awoken = true;
        textAtAwake = text;
        sawChild = gameObject()->Find("Child") != nullptr;
    }
    void OnEnable() override { ++enables; }
};

// One tree with several special cases: a field of the wrong type, an unregistered component type,
// a disabled component and an inactive child.
const char* kPanel = R"({"name": "Panel", "tag": "UI", "layer": 5,
    "components": [{"type": "Label", "fields": {"text": "Hello", "size": "big"}}, {"type": "Missing"}],
    "children": [
        {"name": "Child", "components": [{"type": "Label", "enabled": false, "fields": {"text": "off"}}]},
        {"name": "Hidden", "active": false, "components": [{"type": "Label"}]}]})";

class ObjectTemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ComponentTypes::Register<Label>("Label", [](Label& label, const FieldValues& fields) {
            fields.Read("text", label.text);
            fields.Read("size", label.size);
        });
    }
    // Open bundles and the type registration are reached through static calls and not owned by the
    // fixture, so they are cleared here before the next test.
    void TearDown() override {
        AssetBundle::UnloadAllAssetBundles(true);
        ComponentTypes::Unregister("Label");
    }

    // Writes the spec to a file named after it and opens that. A write failure is recorded with
    // its reason but does not stop here, so callers check the returned pointer for null.
    std::shared_ptr<AssetBundle> OpenBundle(const BundleSpec& spec) {
        const std::string path = dir / (spec.name + ".bundle");
        std::string error;
        EXPECT_TRUE(BundleWriter::Write(spec, path, 0, &error)) << error;
        return AssetBundle::LoadFromFile(path);
    }

    TestSupport::TempDir dir;
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
};
}  // namespace

TEST_F(ObjectTemplateTest, InstantiateBuildsTheTreeWithFieldsBeforeAnythingWakes) {
    BundleSpec spec;
    spec.name = "prefabs";
    spec.assets.push_back({"Panel", AssetType::GameObject, {}, Bytes(kPanel), {}, {}});
    auto bundle = OpenBundle(spec);
    ASSERT_NE(bundle, nullptr);
    auto panelTemplate = bundle->LoadAsset<GameObjectTemplate>("Panel");
    ASSERT_NE(panelTemplate, nullptr);

    auto* parent = GameObject::Create("Canvas");
    WarningLog log;
    GameObject* panel = panelTemplate->Instantiate(parent);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parent(), parent);
    EXPECT_EQ(panel->tag, "UI");
    EXPECT_EQ(panel->layer, 5);
    EXPECT_TRUE(panel->activeInHierarchy());

    auto* label = panel->GetComponent<Label>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textAtAwake, "Hello");
    EXPECT_TRUE(label->sawChild);
    EXPECT_EQ(label->size, 12);  // a field of the wrong type keeps its value
    EXPECT_TRUE(log.Contains("field 'size' of Panel Label is not a 32-bit integer"));
    EXPECT_TRUE(log.Contains("unknown component type 'Missing'"));
    // The unknown type is skipped with its warning; the Label beside it and the children are still
    // built.
    EXPECT_EQ(panel->components().size(), 1u);

    auto* childLabel = panel->Find("Child")->GetComponent<Label>();
    // A disabled component on an active object still gets Awake, but not OnEnable. On an inactive
    // object not even Awake runs.
    EXPECT_TRUE(childLabel->awoken);
    EXPECT_FALSE(childLabel->enabled());
    EXPECT_EQ(childLabel->enables, 0);
    auto* hidden = panel->Find("Hidden");
    EXPECT_FALSE(hidden->activeSelf());
    EXPECT_FALSE(hidden->GetComponent<Label>()->awoken);

    // Every instance is a fresh tree.
    GameObject* second = panelTemplate->Instantiate();
    EXPECT_NE(second, panel);
    EXPECT_EQ(second->parent(), nullptr);
    EXPECT_EQ(second->GetComponent<Label>()->enables, 1);
}

TEST_F(ObjectTemplateTest, MalformedTreesAreRefusedWithAReason) {
    // Nests kMaxDepth + 1 children under the root, which passes the limit whether or not the root
    // itself counts as a level. The closing loop ends those children and the final brace ends the
    // root.
    std::string deep = R"({"name": "n")";
    for (int i = 0; i < ObjectTemplate::kMaxDepth + 1; ++i) deep += R"(, "children": [{"name": "n")";
    for (int i = 0; i < ObjectTemplate::kMaxDepth + 1; ++i) deep += "}]";
    deep += "}";
    // The second value is a fragment of the expected message. The last two rows reach different
    // limits: the nested objects fail on tree depth, the 2000 bare brackets with a separate
    // nesting message.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[]", "not a JSON object"},
        {R"({"name": 3})", "needs a \"name\""},
        {R"({"name": "a", "components": [{"enabled": true}]})", "needs a \"type\""},
        {R"({"name": "a", "layer": 99})", "0 to 31"},
        {R"({"name": "a", "children": [5]})", "a: child is not"},
        {R"({"name": "a", "active": "yes"})", "\"active\" must be a boolean"},
        {deep, "deeper than 64"},
        {std::string(2000, '[') + std::string(2000, ']'), "nested deeper"},
    };
    for (const auto& [json, reason] : cases) {
        SCOPED_TRACE(json.substr(0, 60));
        std::string error;
        EXPECT_FALSE(ObjectTemplate::Parse(json, &error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

TEST_F(ObjectTemplateTest, BundleScenesLoadByPathOrNameWhileTheBundleIsOpen) {
    BundleSpec spec;
    spec.name = "scenes";
    spec.scenes.push_back({"Assets/Scenes/Home.scene", {}, Bytes(R"({"objects": [{"name": "Camera"},
        {"name": "Canvas", "children": [{"name": "Child"}], "components": [{"type": "Label", "fields": {"text": "home"}}]}]})")});
    auto bundle = OpenBundle(spec);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetAllScenePaths(), std::vector<std::string>{"Assets/Scenes/Home.scene"});
    EXPECT_TRUE(bundle->isStreamedSceneAssetBundle());

    SceneManager::LoadScene("Assets/Scenes/Home.scene");
    Scene* scene = SceneManager::GetActiveScene();
    // The scene takes its name from the last part of the path, without folder or extension. Two
    // roots are counted, as Child sits below Canvas.
    EXPECT_EQ(scene->name(), "Home");
    EXPECT_EQ(scene->rootCount(), 2);
    auto* label = GameObject::FindByName("Canvas")->GetComponent<Label>();
    EXPECT_EQ(label->textAtAwake, "home");

    auto byName = SceneManager::LoadSceneAsync("Home");
    ASSERT_NE(byName, nullptr);
    // The load advances with the player's frames, which this test has to run itself.
    player.RunFrames(2);
    EXPECT_TRUE(byName->isDone());

    bundle->Unload(false);
    EXPECT_FALSE(SceneManager::HasScenePath("Assets/Scenes/Home.scene"));
}

TEST_F(ObjectTemplateTest, ADamagedSceneIsNotLoadable) {
    const std::string path = dir / "raw.bundle";
    // Built by hand to hold a scene whose "objects" is an object where an array is needed. The
    // bundle itself still opens; the damage shows up when the scene path is looked up.
    WriteRawBundle(path, {{"bundle.json", R"({"format": 1, "name": "raw", "assets": [],
                                             "scenes": [{"path": "Assets/Bad.scene", "entry": "s"}]})"},
                          {"s", R"({"objects": {}})"}});
    auto bundle = AssetBundle::LoadFromFile(path);
    ASSERT_NE(bundle, nullptr);
    WarningLog log;
    EXPECT_FALSE(SceneManager::HasScenePath("Assets/Bad.scene"));
    EXPECT_TRUE(log.Contains("needs an \"objects\" array"));
}

namespace {
// A component whose fields name other objects of its tree.
class Pointer : public Component {
public:
    Handle<Label> label;
    Handle<GameObject> target;
    std::string labelTextAtAwake = "unset";

protected:
    // Follows the handle at once, so "deep" can arrive here only if the link was made before
    // waking; otherwise "unset" remains.
    void Awake() override {
        if (auto* l = label.Get()) labelTextAtAwake = l->text;
    }
};
}  // namespace

TEST_F(ObjectTemplateTest, ReferenceFieldsNameObjectsOfTheTreeAndAreSetBeforeAnythingWakes) {
    // The second argument stays empty because both fields are references: they are read in the
    // link callback, where the other objects of the tree can be found.
    ComponentTypes::Register<Pointer>("Pointer", {}, [](Pointer& p, const FieldValues& f, const ObjectLinks& l) {
        l.Read(f, "label", p.label);
        l.Read(f, "target", p.target);
    });
    // The pointer comes before the object it names, which is built after it.
    auto tree = ObjectTemplate::Parse(R"({"name": "Root", "children": [
        {"name": "First", "components": [
            {"type": "Pointer", "fields": {"label": "Later/Deep", "target": ""}},
            {"type": "Pointer", "fields": {"label": "Nowhere", "target": "First"}},
            {"type": "Pointer", "fields": {"label": "First"}}]},
        {"name": "Later", "children": [{"name": "Deep", "components": [{"type": "Label", "fields": {"text": "deep"}}]}]}]})");
    ASSERT_TRUE(tree);
    WarningLog log;
    GameObject* root = tree->Instantiate();
    auto pointers = root->Find("First")->GetComponents<Pointer>();
    ASSERT_EQ(pointers.size(), 3u);
    EXPECT_EQ(pointers[0]->label.Get(), root->Find("Later/Deep")->GetComponent<Label>());
    EXPECT_EQ(pointers[0]->labelTextAtAwake, "deep");
    EXPECT_EQ(pointers[0]->target.Get(), root);
    EXPECT_EQ(pointers[1]->label.Get(), nullptr);
    EXPECT_EQ(pointers[1]->target.Get(), root->Find("First"));
    EXPECT_TRUE(log.Contains("\"label\" names no object \"Nowhere\""));
    EXPECT_EQ(pointers[2]->label.Get(), nullptr);  // First carries no Label
    EXPECT_TRUE(log.Contains("lacks the component"));

    // Each root of a scene resolves within its own tree.
    auto roots = ObjectTemplate::ParseScene(R"({"objects": [
        {"name": "A", "components": [{"type": "Pointer", "fields": {"target": "Child"}}]},
        {"name": "B", "children": [{"name": "Child"}]}]})");
    ASSERT_TRUE(roots);
    // A asks for "Child", which exists only under B, so the handle stays null though both roots
    // are made in one call and one scene.
    auto made = ObjectTemplate::InstantiateAll(*roots, *root->scene());
    EXPECT_EQ(made[0]->GetComponent<Pointer>()->target.Get(), nullptr);
    ComponentTypes::Unregister("Pointer");
}
