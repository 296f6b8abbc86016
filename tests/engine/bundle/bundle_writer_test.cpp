/*
 * Checks bundle building from JSON spec to finished bytes, and the dependency table that goes into
 * a manifest bundle. Specs are parsed against a temporary directory, built or written, then
 * reopened through the archive or bundle loader to see what survived. Refusals are checked by the
 * reason they give and by the absence of an output file. Dependency resolution is compared with
 * hand-worked graphs first and then with a simple independent walk over generated ones, where the
 * order of the names matters as well as their presence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <numeric>
#include <random>

#include "engine/bundle/asset_bundle.hpp"
#include "engine/bundle/asset_bundle_manifest.hpp"
#include "engine/bundle/bundle_archive.hpp"
#include "engine/bundle/bundle_writer.hpp"
#include "engine/player.hpp"
#include "engine/scene_manager.hpp"
#include "tests/engine/bundle/bundle_fixtures.hpp"
#include "tests/support/temp_dir.hpp"

using namespace Engine;
using namespace BundleFixtures;

namespace {
BundleSpec Spec(std::string name, std::vector<std::string> dependencies) {
    BundleSpec spec;
    spec.name = std::move(name);
    spec.dependencies = std::move(dependencies);
    return spec;
}

// Keys the table by bundle name so expectations need not depend on position. A repeated name would
// overwrite the earlier row.
std::map<std::string, std::vector<std::string>> AllOf(
    const std::vector<AssetBundleManifest::Entry>& entries) {
    std::map<std::string, std::vector<std::string>> all;
    for (const auto& entry : entries) all[entry.bundle] = entry.all;
    return all;
}

class BundleWriterTest : public ::testing::Test {
protected:
    // Passes the temporary directory as the base for file names, so a case can say "small.png" and
    // reach the file written there.
    std::optional<BundleSpec> Parse(const std::string& json, std::string* error = nullptr) {
        return BundleSpec::Parse(json, dir.path(), error);
    }
    TestSupport::TempDir dir;
};
}  // namespace

TEST_F(BundleWriterTest, SpecFilesAreRelativeToTheSpecAndBuildsAreReproducible) {
    TestSupport::WriteFile(dir / "logo.png", Text(Png(4, 4)));
    TestSupport::WriteFile(dir / "home.json", R"({"objects": []})");
    TestSupport::WriteFile(dir / "spec.json", R"({"name": "ui_home",
        "assets": [{"name": "logo", "type": "texture", "file": "logo.png"},
                   {"name": "icon", "type": "sprite", "file": "logo.png", "rect": [0, 0, 2, 2], "pivot": [0, 1]}],
        "scenes": [{"path": "Assets/Scenes/Home.scene", "file": "home.json"}],
        "dependencies": ["common"]})");
    std::string error;
    // No base directory is passed: the bare file names inside the spec are found beside spec.json
    // itself.
    auto spec = BundleSpec::ReadFile(dir / "spec.json", &error);
    ASSERT_TRUE(spec) << error;
    EXPECT_EQ(spec->dependencies, std::vector<std::string>{"common"});
    auto first = BundleWriter::Build(*spec, 100, &error);
    ASSERT_TRUE(first) << error;
    // Two builds of one spec must match byte for byte, so nothing that varies between runs, such
    // as the current time, may reach the output.
    EXPECT_EQ(BundleWriter::Build(*spec, 100), first);
    EXPECT_TRUE(std::all_of(first->begin(), first->begin() + 100, [](std::uint8_t b) { return b == 0; }));

    // The archive reader is handed the bytes after the 100-byte prefix, since the archive proper
    // begins at that offset.
    auto archive = BundleArchive::FromBytes({first->begin() + 100, first->end()}, &error);
    ASSERT_NE(archive, nullptr) << error;
    const auto& index = archive->index();
    ASSERT_EQ(index.assets.size(), 2u);
    // The sprite and the texture share the stored image.
    EXPECT_EQ(index.assets[0].entry, index.assets[1].entry);
    EXPECT_EQ(index.assets[1].pivot, (Vector2{0, 1}));
    EXPECT_EQ(index.scenes.at(0).path, "Assets/Scenes/Home.scene");
    // An ordinary bundle is not marked as a manifest; that mark belongs to the output of
    // WriteManifest.
    EXPECT_FALSE(index.manifest);
}

TEST_F(BundleWriterTest, BadSpecsAndBadAssetsAreRefusedWithOneReason) {
    TestSupport::WriteFile(dir / "small.png", Text(Png(8, 8)));
    TestSupport::WriteFile(dir / "text.txt", "plain");
    // Each pair holds a spec and a fragment of the expected message. Fragments avoid the full
    // wording, so a message can gain context without breaking the case, but the quoted part must
    // stay.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[]", "not a JSON object"},
        {"{", "not valid JSON"},
        {R"({"assets": []})", "needs \"name\""},
        {R"({"name": "b", "extra": 1})", "unknown key \"extra\""},
        {R"({"name": "b", "assets": [{"name": "a", "type": "mesh", "file": "x"}]})", "unknown type \"mesh\""},
        {R"({"name": "b", "assets": [{"name": "a", "type": "manifest", "file": "x"}]})",
         "unknown type \"manifest\""},
        {R"({"name": "b", "assets": [{"name": "a", "type": "texture", "file": "small.png", "rect": [0, 0, 1, 1]}]})",
         "only sprites have a \"rect\""},
        {R"({"name": "b", "assets": [{"name": "a", "type": "text"}]})", "needs \"file\""},
        {R"({"name": "b", "dependencies": "common"})", "array of bundle names"},
        {R"({"name": "b", "assets": [{"name": "a", "type": "sprite", "file": "small.png", "rect": [4, 4, 8, 8]}]})",
         "leaves the 8x8 texture"},
        {R"({"name": "b", "assets": [{"name": "a", "type": "texture", "file": "text.txt"}]})",
         "not a PNG file"},
        {R"({"name": "b", "assets": [{"name": "a", "type": "text", "file": "gone.txt"}]})", "gone.txt"},
        {R"({"name": "b", "assets": [{"name": "a", "type": "template", "file": "text.txt"}]})",
         "not valid JSON"},
        {R"({"name": "b", "assets": [{"name": "a", "type": "audio", "file": "text.txt"}]})",
         "neither a WAVE file"},
        {R"({"name": "b", "assets": [{"name": "a", "type": "text", "file": "text.txt"},
                                     {"name": "a", "type": "text", "file": "text.txt"}]})",
         "listed twice"},
        {R"({"name": "b", "scenes": [{"path": "S", "file": "text.txt"}]})", "scene 'S'"},
        // What the index could not carry back: the reader would refuse the bundle.
        {R"({"name": "b", "assets": [{"name": "a", "type": "sprite", "file": "small.png", "rect": [0, 0, 1e39, 1]}]})",
         "within a float's range"},
        {R"({"name": "b", "assets": [{"name": "a", "type": "sprite", "file": "small.png", "pivot": [-1e39, 0]}]})",
         "within a float's range"},
        // The name would end at the NUL and read text.txt.
        {R"({"name": "b", "assets": [{"name": "a", "type": "text", "file": "text.txt\u0000.png"}]})",
         "\"file\" holds a NUL character"},
        {R"({"name": "b", "scenes": [{"path": "S", "file": "text.txt\u0000"}]})", "holds a NUL character"},
        {R"({"name": "b", "assets": [{"name": "a", "type": "text", "file": "."}]})", "is not a regular file"},
    };
    for (const auto& [json, reason] : cases) {
        SCOPED_TRACE(json);
        std::string error;
        auto spec = Parse(json, &error);
        // A case may be refused by Parse or, when it parses, by Write. Both report through the
        // same string, so the check below does not care which stage objected.
        if (spec) {
            EXPECT_FALSE(BundleWriter::Write(*spec, dir / "out.bundle", 0, &error));
        }
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        // The reason has to stay on a single line, even when it quotes a parser's message.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    // The cases share one output path, so a single look after the loop shows that no refused write
    // left a file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bundle"));
}

TEST(BundleManifestTest, AllDependenciesAreTheGivenOnesThenTheIndirectOnesEachOnce) {
    std::string error;
    // The graph is a to b and c, b to d, c to d and e, e back to a. From a the walk takes b and c,
    // then d through b and e through c; the second d and the return to a are skipped. From c it
    // takes d and e, then a through e, then b through a.
    auto entries = BundleWriter::ResolveDependencies(
        {Spec("a", {"b", "c"}), Spec("b", {"d"}), Spec("c", {"d", "e"}), Spec("d", {}), Spec("e", {"a"})},
        &error);
    ASSERT_TRUE(entries) << error;
    auto all = AllOf(*entries);
    EXPECT_EQ(all["a"], (std::vector<std::string>{"b", "c", "d", "e"}));
    EXPECT_EQ(all["c"], (std::vector<std::string>{"d", "e", "a", "b"}));  // through the cycle, never itself
    EXPECT_EQ(all["d"], std::vector<std::string>{});
    // Rows keep the order of the specs, so index 2 is c. The direct list holds what the spec named
    // and gains nothing from the walk.
    EXPECT_EQ(entries->at(2).direct, (std::vector<std::string>{"d", "e"}));

    // Each list breaks one rule: a dependency must be among the specs, must not be the bundle
    // itself and may be named once, and bundle names must be unique.
    const std::vector<std::pair<std::vector<BundleSpec>, std::string>> bad = {
        {{Spec("a", {"x"})}, "depends on 'x', which is not among the specs"},
        {{Spec("a", {"a"})}, "depends on itself"},
        {{Spec("a", {}), Spec("a", {})}, "given twice"},
        {{Spec("a", {"b", "b"}), Spec("b", {})}, "lists 'b' twice"},
    };
    for (const auto& [specs, reason] : bad) {
        SCOPED_TRACE(reason);
        EXPECT_FALSE(BundleWriter::ResolveDependencies(specs, &error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

TEST_F(BundleWriterTest, AnOffsetBeyondTheLargestAssetLengthIsRefused) {
    // A spec with no assets or scenes is enough here, because the offset is refused whatever the
    // bundle holds.
    const auto spec = Spec("b", {});
    std::string error;
    EXPECT_FALSE(BundleWriter::Build(spec, BundleWriter::kMaxOffset + 1, &error));
    EXPECT_NE(error.find("larger than 2147483647"), std::string::npos) << error;
    // WriteManifest keeps the same limit and must refuse without creating its file.
    EXPECT_FALSE(BundleWriter::WriteManifest({spec}, "m", dir / "m", BundleWriter::kMaxOffset + 1, &error));
    EXPECT_FALSE(std::filesystem::exists(dir / "m"));
    // Written, the prefix is streamed: the file is the in-memory build byte for byte.
    ASSERT_TRUE(BundleWriter::Write(spec, dir / "b", 70000, &error)) << error;
    EXPECT_EQ(Bytes(TestSupport::ReadFile(dir / "b")), BundleWriter::Build(spec, 70000));
}

// The table as a plain breadth-first walk gives it: every mention queued, taken ones skipped.
std::vector<std::vector<std::string>> PlainWalk(const std::vector<BundleSpec>& specs) {
    // The walk works on positions rather than names. Later, at() throws if a dependency is not
    // among the specs, so callers must pass a complete set.
    std::map<std::string, std::size_t> indexOf;
    for (std::size_t i = 0; i < specs.size(); ++i) indexOf[specs[i].name] = i;
    std::vector<std::vector<std::size_t>> deps(specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i)
        for (const auto& dep : specs[i].dependencies) deps[i].push_back(indexOf.at(dep));
    std::vector<std::vector<std::string>> all;
    for (std::size_t s = 0; s < specs.size(); ++s) {
        std::vector<bool> taken(specs.size());
        // Marking the start as taken before the walk keeps a cycle from listing a bundle among its
        // own dependencies.
        taken[s] = true;
        std::deque<std::size_t> queue(deps[s].begin(), deps[s].end());
        all.emplace_back();
        while (!queue.empty()) {
            const std::size_t next = queue.front();
            queue.pop_front();
            // Bundles are marked when they leave the queue, not when they enter, so one can wait
            // there several times. The earliest mention decides its place: with b and c both
            // naming d, the queue reaches d, d, e and the second d is dropped.
            if (taken[next]) continue;
            taken[next] = true;
            queue.insert(queue.end(), deps[next].begin(), deps[next].end());
            all.back().push_back(specs[next].name);
        }
    }
    return all;
}

TEST(BundleManifestTest, DependenciesMatchAPlainBreadthFirstWalkOnRandomGraphs) {
    // The fixed seed repeats the same graphs on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 random(12);
    // Sparse to dense, with cycles, and large enough that some bundles have more dependencies
    // than a set of all bundles has words.
    for (const double density : {0.01, 0.05, 0.3, 0.9}) {
        // The extremes differ widely: 7 bundles at 0.01 have almost no edges, while 200 at 0.9
        // average about 179 direct dependencies each.
        for (const std::size_t count : {std::size_t(7), std::size_t(100), std::size_t(200)}) {
            SCOPED_TRACE(std::to_string(count) + " bundles at density " + std::to_string(density));
            std::vector<BundleSpec> specs;
            for (std::size_t i = 0; i < count; ++i) specs.push_back(Spec("b" + std::to_string(i), {}));
            std::bernoulli_distribution edge(density);
            for (std::size_t i = 0; i < count; ++i) {
                std::vector<std::size_t> targets(count);
                std::iota(targets.begin(), targets.end(), 0);
                // Shuffling makes a bundle name its dependencies out of index order. Without it, a
                // resolver that sorted by position instead of keeping the given order could still
                // pass.
                std::shuffle(targets.begin(), targets.end(), random);
                // Each target comes up once and the bundle itself is passed over, so the graph has
                // no duplicates or self-dependencies, both of which ResolveDependencies refuses.
                // Longer cycles remain possible.
                for (std::size_t t : targets)
                    if (t != i && edge(random)) specs[i].dependencies.push_back(specs[t].name);
            }
            std::string error;
            auto entries = BundleWriter::ResolveDependencies(specs, &error);
            ASSERT_TRUE(entries) << error;
            const auto expected = PlainWalk(specs);
            // Rows are matched by position and their lists compared in order, so the right set in
            // the wrong sequence fails.
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(entries->at(i).all, expected[i]) << specs[i].name;
        }
    }
}

TEST(BundleManifestTest, TheManifestBundleCarriesTheTableInBuildOrder) {
    TestSupport::TempDir dir;
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    const std::string path = dir / "manifest";
    std::string error;
    ASSERT_TRUE(
        BundleWriter::WriteManifest({Spec("zeta", {"common"}), Spec("common", {}), Spec("alpha", {"zeta"})},
                                    "manifest", path, 64, &error))
        << error;
    // The offset has to equal the 64 given to WriteManifest, or loading would not start where the
    // archive begins.
    auto bundle = AssetBundle::LoadFromFile(path, 64);
    ASSERT_NE(bundle, nullptr);
    auto manifest = bundle->LoadAsset<AssetBundleManifest>(AssetBundleManifest::kAssetName);
    ASSERT_NE(manifest, nullptr);
    // The specs are deliberately out of alphabetical order: sorting would give alpha, common, zeta
    // and fail here.
    EXPECT_EQ(manifest->GetAllAssetBundles(), (std::vector<std::string>{"zeta", "common", "alpha"}));
    // alpha names only zeta; common is reached through it, and so comes second.
    EXPECT_EQ(manifest->GetAllDependencies("alpha"), (std::vector<std::string>{"zeta", "common"}));
    EXPECT_EQ(manifest->GetDirectDependencies("alpha"), std::vector<std::string>{"zeta"});
    // An unknown name yields an empty list, the same answer as for a bundle without dependencies.
    EXPECT_TRUE(manifest->GetAllDependencies("unknown").empty());
    // The manifest outlives its bundle when it is kept.
    bundle->Unload(false);
    // The manifest variable is still in scope during this sweep, and the object must survive it
    // with its table readable.
    Resources::UnloadUnusedAssets();
    EXPECT_FALSE(manifest->IsDestroyed());
    EXPECT_EQ(manifest->GetAllDependencies("zeta"), std::vector<std::string>{"common"});
}
