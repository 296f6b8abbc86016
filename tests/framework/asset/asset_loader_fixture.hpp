/*
 * Writes real bundle files into a temporary directory and points the asset loader at them, so
 * tests work with actual opens and closes. BundleSet builds the files from a dependency graph
 * while it is constructed; LoaderTest then configures the loader with that directory and loads the
 * manifest before each test. The loader's state is static and shared by the whole process, which
 * is why it is cleared both before and after a test.
 */
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/bundle/asset_bundle.hpp"
#include "engine/bundle/bundle_writer.hpp"
#include "engine/bundle/text_asset.hpp"
#include "engine/player.hpp"
#include "framework/asset/asset_loader.hpp"
#include "framework/core/util.hpp"
#include "tests/support/temp_dir.hpp"

namespace AssetLoaderFixture {

// The bundles are written with this offset and the loader gets the same number as assetLength, so
// both sides have to change together.
constexpr std::uint64_t kOffset = 32;

// Bundles in a search path: each holds the text assets "a" and "b" whose text is the bundle's name,
// plus the manifest bundle of their dependency graph.
class BundleSet {
public:
    explicit BundleSet(const std::map<std::string, std::vector<std::string>>& graph) {
        std::vector<Engine::BundleSpec> specs;
        for (const auto& [name, dependencies] : graph) {
            Engine::BundleSpec spec;
            spec.name = name;
            spec.dependencies = dependencies;
            for (const char* asset : {"a", "b"}) {
                Engine::BundleSpec::Asset text;
                text.name = asset;
                text.type = Engine::AssetType::TextAsset;
                text.data = std::vector<std::uint8_t>(name.begin(), name.end());
                spec.assets.push_back(std::move(text));
            }
            std::string error;
            EXPECT_TRUE(Engine::BundleWriter::Write(spec, dir / name, kOffset, &error)) << error;
            specs.push_back(std::move(spec));
        }
        std::string error;
        // Written after the loop because the manifest needs the specs of the whole graph.
        EXPECT_TRUE(Engine::BundleWriter::WriteManifest(
            specs, "manifest", dir / Framework::Util::GetManifestFileName(), kOffset, &error))
            << error;
    }
    TestSupport::TempDir dir;
};

// A null pointer and an object of another type both give "<null>", so a failed load shows up as a
// text mismatch instead of a crash.
inline std::string TextOf(const std::shared_ptr<Engine::Object>& asset) {
    auto text = std::dynamic_pointer_cast<Engine::TextAsset>(asset);
    return text ? std::string(text->text()) : "<null>";
}

// A bundle-mode loader over a BundleSet, on the manual clock.
class LoaderTest : public ::testing::Test {
protected:
    using Loader = Framework::Asset::AssetLoader;

    // In the default graph "a" reaches "d" through both "b" and "c", while "e" stands alone: one
    // graph covers shared and independent bundles.
    explicit LoaderTest(const std::map<std::string, std::vector<std::string>>& graph =
                            {{"a", {"b", "c"}}, {"b", {"d"}}, {"c", {"d"}}, {"d", {}}, {"e", {}}})
        : bundles(graph) {}

    void SetUp() override {
        Loader::UnloadAll();
        Loader::assetConfiguration = {};
        Loader::assetConfiguration.assetEnv = Framework::RuntimeConfiguration::AssetEnv::Bundles;
        Loader::assetConfiguration.searchPath = bundles.dir.path().string();
        Loader::assetConfiguration.assetLength = kOffset;
        Loader::Initialize();
        Loader::LoadInfo();
        // A fatal failure in SetUp skips the test body, which could not rely on dependencies
        // without a manifest.
        ASSERT_NE(Loader::manifest(), nullptr);
    }
    void TearDown() override {
        Loader::UnloadAll();
        Loader::assetConfiguration = {};
    }

    // A bundle without an entry reads as 0, just like one stored with 0; compare Counts() where
    // the difference matters.
    int Count(const std::string& bundle) const {
        auto it = Loader::refs().find(bundle);
        return it == Loader::refs().end() ? 0 : it->second;
    }
    std::map<std::string, int> Counts() const { return {Loader::refs().begin(), Loader::refs().end()}; }

    // Declared before the player, so the player is destroyed first and the bundle files outlive
    // it.
    BundleSet bundles;
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
};

}  // namespace AssetLoaderFixture
