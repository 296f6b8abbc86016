/*
 * Gives the preload tests real bundle files and a loader that starts from a known state. The small
 * builders describe assets and bundles in memory, Publish writes them to disk and has the loader
 * read the manifest, and the fixture's helpers then read reference counts and open bundles. SetUp
 * must run before Publish, since it points the loader at the temporary directory.
 */
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/bundle_writer.hpp"
#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/object.hpp"
#include "engine/player.hpp"
#include "framework/asset/asset_loader.hpp"
#include "framework/asset/preload.hpp"
#include "framework/core/invocation.hpp"
#include "framework/core/util.hpp"
#include "framework/locale/language_manager.hpp"
#include "framework/runtime/runtime.hpp"
#include "tests/engine/bundle/bundle_fixtures.hpp"
#include "tests/support/temp_dir.hpp"

// Bundles built in-process into a temporary search path, with their manifest bundle, and a loader
// in bundle mode over them. Frames run on the manual clock (0.05 s each) with an Invocation awake,
// so the wrapper's auto-release runs when time is advanced.
namespace PreloadFixture {

using BundleFixtures::Png;

// A sprite covering a whole texture of its own size.
inline Engine::BundleSpec::Asset Sprite(std::string name, int width = 16, int height = 16) {
    Engine::BundleSpec::Asset asset;
    asset.name = std::move(name);
    asset.type = Engine::AssetType::Sprite;
    // The image and the rectangle below use the same size, so the sprite covers its texture
    // exactly.
    asset.data = Png(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    asset.rect = Engine::Rect{0, 0, static_cast<float>(width), static_cast<float>(height)};
    return asset;
}

inline Engine::BundleSpec::Asset Text(std::string name, std::vector<std::uint8_t> bytes) {
    Engine::BundleSpec::Asset asset;
    asset.name = std::move(name);
    asset.type = Engine::AssetType::TextAsset;
    asset.data = std::move(bytes);
    return asset;
}

inline Engine::BundleSpec Bundle(std::string name, std::vector<Engine::BundleSpec::Asset> assets,
                                 std::vector<std::string> dependencies = {}) {
    Engine::BundleSpec spec;
    spec.name = std::move(name);
    spec.assets = std::move(assets);
    spec.dependencies = std::move(dependencies);
    return spec;
}

class LoaderTest : public ::testing::Test {
protected:
    // Goes both to the bundle writers and to the loader's assetLength setting. The two sides have
    // to use the same value, so change it only here.
    static constexpr std::uint64_t kOffset = 7;

    // Writes the bundles (file name = bundle name, no naming rule) and their manifest, then loads it.
    void Publish(const std::vector<Engine::BundleSpec>& specs) {
        std::string error;
        // A failed ASSERT leaves only this function, not its caller. Called from SetUp, though, a
        // fatal failure makes the test framework skip the test body.
        for (const auto& spec : specs)
            ASSERT_TRUE(Engine::BundleWriter::Write(spec, dir / spec.name, kOffset, &error)) << error;
        ASSERT_TRUE(Engine::BundleWriter::WriteManifest(specs, Framework::Util::GetManifestFileName(),
                                                        dir / Framework::Util::GetManifestFileName(), kOffset,
                                                        &error))
            << error;
        // Comes after the manifest is on disk, because this is the step that loads it.
        Framework::Asset::AssetLoader::LoadInfo();
        ASSERT_NE(Framework::Asset::AssetLoader::manifest(), nullptr);
    }

    // The loader, the preload store and the language are static and outlive a test, so leftovers
    // are cleared before the new configuration is written.
    void SetUp() override {
        Framework::Asset::AssetLoader::UnloadAll();
        Framework::Asset::Preload::Remove();
        Framework::Locale::LanguageManager::SetCurrentLanguage(
            Framework::Locale::LanguageManager::Language::NONE);
        auto& config = Framework::Asset::AssetLoader::assetConfiguration;
        // Starting from an empty configuration also drops hooks and naming rules that an earlier
        // test may have set.
        config = {};
        config.assetEnv = Framework::RuntimeConfiguration::AssetEnv::Bundles;
        config.searchPath = dir.path().string();
        config.assetLength = kOffset;
        // Runs once the configuration is complete, so the search path and bundle mode are already
        // in place.
        Framework::Asset::AssetLoader::Initialize();
        Framework::InstallRuntime(player);
        // Registered last, so messages from the setup steps above do not end up in logs.
        Engine::Debug::AddLogListener(logListener);
    }

    void TearDown() override {
        // The listener captures this fixture, so it goes first; messages from the cleanup below
        // are not recorded either.
        Engine::Debug::RemoveLogListener(logListener);
        Framework::Asset::Preload::Remove();
        Framework::Asset::AssetLoader::UnloadAll();
        Framework::Asset::AssetLoader::assetConfiguration = {};
        Framework::Locale::LanguageManager::SetCurrentLanguage(
            Framework::Locale::LanguageManager::Language::NONE);
    }

    // Uses find so that asking about an unknown bundle does not add an entry. A result of 0 can
    // mean either no entry or a count of zero.
    std::int32_t Refs(const std::string& bundle) const {
        const auto& refs = Framework::Asset::AssetLoader::refs();
        auto it = refs.find(bundle);
        return it == refs.end() ? 0 : it->second;
    }
    bool IsOpen(const std::string& bundle) const { return Framework::Asset::AssetLoader::IsOpen(bundle); }
    // Long enough for every scheduled auto-release.
    void PassAutoReleaseDelay() { player.Advance(0.25); }

    // Time moves only when a test advances it, so the release delay can be crossed at an exact
    // point: 0.25 s is five frames of 0.05 s.
    Engine::Player player{
        Engine::PlayerOptions{.clock = Engine::ClockKind::Manual, .manualFrameSeconds = 0.05}};
    TestSupport::TempDir dir;
    std::vector<std::pair<Engine::LogType, std::string>> logs;
    Engine::Debug::LogListener logListener{
        [this](const std::string& message, const std::string&, Engine::LogType type) {
            logs.emplace_back(type, message);
        }};
};

}  // namespace PreloadFixture
