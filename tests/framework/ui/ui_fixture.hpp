#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/bundle/bundle_writer.hpp"
#include "engine/bundle/component_types.hpp"
#include "engine/bundle/object_template.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/ui/camera.hpp"
#include "framework/asset/asset_loader.hpp"
#include "framework/core/util.hpp"
#include "framework/runtime/runtime.hpp"
#include "framework/ui/ui_base.hpp"
#include "framework/ui/ui_component.hpp"
#include "framework/ui/ui_manager.hpp"
#include "tests/support/temp_dir.hpp"

namespace UIFixture {

using Framework::UI::UIBase;
using Framework::UI::UIDialog;
using Framework::UI::UIManager;

// What the windows of a test did, in order: "A:preHide", "A:reopened", "A:cleanUp", ...
inline std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

inline int Count(const std::string& entry) {
    int n = 0;
    for (const auto& e : Journal()) n += e == entry;
    return n;
}

// A window part that writes every hook into the journal under its window's name.
class Probe : public Framework::UI::UIComponent {
public:
    void OnPreResume() override { Write("preResume"); }
    void OnPostResume() override { Write("postResume"); }
    void OnPreHide() override { Write("preHide"); }
    void OnPostHide() override { Write("postHide"); }
    void OnVisible(bool visible) override { Write(visible ? "visible" : "invisible"); }

private:
    void Write(const char* what) { Journal().push_back((ui() ? ui()->name : std::string("?")) + ":" + what); }
};

// A window or dialog that also journals its reopening and its clean-up.
template <class Base>
class Logged : public Base {
public:
    void OnReopened() override { Journal().push_back(this->name + ":reopened"); }
    void CleanUp() override {
        Journal().push_back(this->name + ":cleanUp");
        Base::CleanUp();
    }
};
using LoggedWindow = Logged<UIBase>;
using LoggedDialog = Logged<UIDialog>;

template <class T>
void RegisterLogged(const char* type) {
    Engine::ComponentTypes::Register<T>(type, [](T& ui, const Engine::FieldValues& f) {
        ui.SetParentBundle(f.Get<std::string>("parentBundle", ""));
        ui.SetParentAsset(f.Get<std::string>("parentAsset", ""));
        ui.SetDomain(f.Get<std::string>("domain", ""));
        ui.SetDontDestroy(f.Get("dontDestroy", false));
        ui.SetInterruptible(f.Get("interruptible", true));
        ui.SetSaveAndRestore(f.Get("saveAndRestore", true));
    });
}

inline void RegisterTestTypes() {
    Engine::ComponentTypes::Register<Probe>("Probe");
    RegisterLogged<LoggedWindow>("LoggedWindow");
    RegisterLogged<LoggedDialog>("LoggedDialog");
}

// A window template: its root has a canvas at order 0, an input receiver, the window component of
// `type` with `fields`, and a Probe; the child "Inner" has a second canvas at order 5, a receiver and
// an image.
inline std::string Window(const std::string& name, const std::string& type = "LoggedWindow",
                          const std::string& fields = "{}") {
    return R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform"}, {"type": "Canvas"},
        {"type": "GraphicRaycaster"}, {"type": ")" + type + R"(", "fields": )" + fields + R"(}, {"type": "Probe"}],
        "children": [{"name": "Inner", "components": [{"type": "Canvas", "fields": {"sortingOrder": 5}},
            {"type": "GraphicRaycaster"}, {"type": "Image"}]}]})";
}

inline std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The bundles "ui" (windows and the broken assets) and "dlg" (dialogs) in a search path, with their
// manifest.
class UIBundles {
public:
    UIBundles() {
        std::vector<Engine::BundleSpec> specs(2);
        specs[0].name = "ui";
        const std::map<std::string, std::string> windows = {
            {"Home", "{}"},
            {"A", "{}"},
            {"B", "{}"},
            {"C", "{}"},
            {"Kept", R"({"dontDestroy": true})"},
            {"Child", R"({"parentAsset": "A"})"},
            {"Back", R"({"parentBundle": "ui", "parentAsset": "B"})"},
            {"DomA", R"({"domain": "A"})"},
            {"CycX", R"({"domain": "CycY"})"},
            {"CycY", R"({"domain": "CycX"})"},
        };
        for (const auto& [name, fields] : windows) Add(specs[0], name, Window(name, "LoggedWindow", fields));
        Add(specs[0], "NoCanvas", R"({"name": "NoCanvas", "components": [{"type": "LoggedWindow"}]})");
        Add(specs[0], "Plain", R"({"name": "Plain", "components": [{"type": "Canvas"}]})");
        specs[0].assets.push_back({"Text", Engine::AssetType::TextAsset, {}, Bytes("not a window"), {}, {}});
        specs[1].name = "dlg";
        const std::map<std::string, std::string> dialogs = {
            {"D1", "{}"},
            {"D2", "{}"},
            {"D3", "{}"},
            {"Sticky", R"({"interruptible": false})"},
            {"KeptD", R"({"dontDestroy": true})"},
            {"DomD", R"({"domain": "A"})"},
        };
        for (const auto& [name, fields] : dialogs) Add(specs[1], name, Window(name, "LoggedDialog", fields));
        std::string error;
        for (const auto& spec : specs) EXPECT_TRUE(Engine::BundleWriter::Write(spec, dir / spec.name, 0, &error)) << error;
        EXPECT_TRUE(Engine::BundleWriter::WriteManifest(specs, "manifest", dir / Framework::Util::GetManifestFileName(),
                                                        0, &error))
            << error;
    }
    TestSupport::TempDir dir;

private:
    static void Add(Engine::BundleSpec& spec, const std::string& name, const std::string& json) {
        spec.assets.push_back({name, Engine::AssetType::GameObject, {}, Bytes(json), {}, {}});
    }
};

// A player on the manual clock with the runtime, a bundle-mode loader over UIBundles and a root
// canvas "Root" (order 10, reference 1920 x 1080, a camera) carrying the manager.
class UITest : public ::testing::Test {
protected:
    using Loader = Framework::Asset::AssetLoader;

    void SetUp() override {
        Journal().clear();
        Framework::InstallRuntime(player);
        RegisterTestTypes();
        Loader::assetConfiguration = {};
        Loader::assetConfiguration.assetEnv = Framework::RuntimeConfiguration::AssetEnv::Bundles;
        Loader::assetConfiguration.searchPath = bundles.dir.path().string();
        Loader::Initialize();
        Loader::LoadInfo();
        ASSERT_NE(Loader::manifest(), nullptr);
        auto root = Engine::ObjectTemplate::Parse(R"({"name": "Root", "components": [
            {"type": "RectTransform", "fields": {"sizeDelta": [1920, 1080]}},
            {"type": "Canvas", "fields": {"sortingOrder": 10}},
            {"type": "CanvasScaler", "fields": {"uiScaleMode": 1, "referenceResolution": [1920, 1080]}},
            {"type": "UIManager", "fields": {"fit": 1}}],
            "children": [{"name": "Camera", "components": [{"type": "Camera"}]}]})");
        ASSERT_TRUE(root);
        rootObject = root->Instantiate();
        manager = UIManager::instance.Get();
        ASSERT_NE(manager, nullptr);
        // Scene data carry no references to objects: the camera is handed over here.
        camera = rootObject->Find("Camera")->GetComponent<Engine::Camera>();
        manager->cam = camera;
    }
    void TearDown() override {
        Loader::UnloadAll();
        Loader::assetConfiguration = {};
    }

    // Long enough for a queued load to arrive.
    void Settle() { player.RunFrames(6); }

    UIBase* Open(const std::string& asset, UIBase* parent = nullptr) {
        UIManager::Open("ui", asset, parent);
        Settle();
        return UIManager::currentUI();
    }
    UIDialog* OpenDialog(const std::string& asset, UIBase* parent = nullptr, bool additive = false) {
        if (additive)
            UIManager::OpenDialogAdditive("dlg", asset, parent);
        else
            UIManager::OpenDialog("dlg", asset, parent);
        Settle();
        return UIManager::currentDialog();
    }

    static int Refs(const std::string& bundle) {
        auto it = Loader::refs().find(bundle);
        return it == Loader::refs().end() ? 0 : it->second;
    }
    static std::vector<std::string> Names(const std::vector<Engine::Handle<UIBase>>& list) {
        std::vector<std::string> names;
        for (const auto& h : list) names.push_back(h ? h->name : "<dead>");
        return names;
    }
    static std::string NameOf(const UIBase* ui) { return ui ? ui->name : "none"; }
    // Live windows and dialogs under the root canvas, by name.
    std::vector<std::string> Live() const {
        std::vector<std::string> names;
        for (auto* ui : rootObject->GetComponentsInChildren<UIBase>(true)) names.push_back(ui->name);
        return names;
    }
    // Every live window and dialog holds exactly one reference on its bundle, and is cached once.
    void ExpectBalanced() const {
        int windows = 0, dialogs = 0;
        for (auto* ui : rootObject->GetComponentsInChildren<UIBase>(true))
            ++(dynamic_cast<UIDialog*>(ui) ? dialogs : windows);
        EXPECT_EQ(Refs("ui"), windows);
        EXPECT_EQ(Refs("dlg"), dialogs);
        EXPECT_EQ(UIManager::depth(), windows);
        EXPECT_EQ(static_cast<int>(UIManager::dialogCaches().size()), dialogs);
    }

    UIBundles bundles;
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    Engine::GameObject* rootObject = nullptr;
    UIManager* manager = nullptr;
    Engine::Camera* camera = nullptr;
};

}  // namespace UIFixture
