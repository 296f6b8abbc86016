#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Engine {
class BundleArchive;
class GameObjectTemplate;
class SceneDescription;
class Texture2D;
}  // namespace Engine

// The launcher's own bundle in the application package (the built-in platform folder, under the
// MD5 of "launcher", with the asset length of the build's bundles before it): the splash and update
// scenes, the splash logos, the consent screen (template "UserPrivate") and the built-in text
// documents. Read whole from the package each time it is opened, also from an
// Android package ZIP.
class LauncherBundle {
public:
    static constexpr std::string_view kName = "launcher";
    static constexpr std::string_view kSplashScenePath = "Assets/Scenes/Splash.unity";
    static constexpr std::string_view kUpdateScenePath = "Assets/Scenes/Launcher.unity";

    // Where the bundle lies: a path or a jar:file:// address.
    static std::string Location();
    // Nullptr with a one-line reason when the package lacks the bundle or it is damaged.
    static std::unique_ptr<LauncherBundle> Open(std::string* error = nullptr);
    // The same with the asset length given: scene 0 opens the bundle before the launch controller
    // has installed the build's asset configuration.
    static std::unique_ptr<LauncherBundle> Open(std::uint64_t assetLength, std::string* error = nullptr);

    ~LauncherBundle();
    // The scene description of that path; nullptr with the reason when it has none.
    std::shared_ptr<const Engine::SceneDescription> Scene(std::string_view path, std::string* error = nullptr) const;
    // The object template of that name; nullptr when there is none or it is damaged.
    std::shared_ptr<Engine::GameObjectTemplate> Template(std::string_view name) const;
    // The texture of that name; nullptr when there is none or it is damaged.
    std::shared_ptr<Engine::Texture2D> Texture(std::string_view name) const;
    // The text of the text asset of that name; nullopt when there is none of that type.
    std::optional<std::string> Text(std::string_view name) const;

private:
    explicit LauncherBundle(std::unique_ptr<Engine::BundleArchive> archive);
    std::unique_ptr<Engine::BundleArchive> _archive;
};
