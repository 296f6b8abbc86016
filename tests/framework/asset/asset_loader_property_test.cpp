/*
 * Runs seeded random sequences of loads, queued loads and releases against the loader and compares
 * its counts and open bundles with a simple model after every frame. Synchronous operations update
 * the model at once; queued ones add a hold when they are issued and settle it in their callback.
 * Bundles touched by unfinished requests are left out of the comparison. At the end of each seed
 * the remaining holds are released and the loader has to be empty, which also gives the next seed
 * a clean start.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "framework/asset/asset_loader.hpp"
#include "tests/framework/asset/asset_loader_fixture.hpp"

using namespace AssetLoaderFixture;

namespace {
const std::map<std::string, std::vector<std::string>> kGraph = {
    {"a", {"b", "c"}}, {"b", {"d"}}, {"c", {"d"}}, {"d", {}}, {"e", {}}, {"f", {"e"}}};

// The loader against a model of who holds what: every hold on a bundle counts once on it and on
// each of its dependencies.
class AssetLoaderPropertyTest : public LoaderTest {
protected:
    AssetLoaderPropertyTest() : LoaderTest(kGraph) {}

    // Shared by the pending list and the load's callback, so the callback can mark it done however
    // many frames later it runs.
    struct Pending {
        std::string bundle;
        bool autoRelease;
        bool done = false;
    };

    // The bundle itself comes first, then what the loader reports as its dependencies. For "a"
    // that is "a", "b", "c" and "d", with "d" counted once although two paths lead to it.
    std::vector<std::string> Closure(const std::string& bundle) {
        std::vector<std::string> all{bundle};
        for (const auto& d : Loader::GetDependencies(bundle)) all.push_back(d);
        return all;
    }
    void Hold(const std::string& bundle, int delta) {
        for (const auto& name : Closure(bundle)) model[name] += delta;
    }
    // The model counts a queued load immediately, while the loader may still be opening the
    // bundle. Until the callback has run, the bundle and its dependencies can differ from the
    // model without being wrong.
    std::set<std::string> Touched() {
        std::set<std::string> touched;
        for (const auto& p : pending)
            if (!p->done)
                for (const auto& name : Closure(p->bundle)) touched.insert(name);
        return touched;
    }
    void Queue(const std::string& bundle, bool autoRelease) {
        auto request = std::make_shared<Pending>(Pending{bundle, autoRelease});
        pending.push_back(request);
        // The hold is entered before the load is queued, so it is in place whenever the callback
        // settles it.
        Hold(bundle, 1);
        Loader::LoadAssetAsync(typeid(Engine::TextAsset), bundle, "a", autoRelease, false,
                               [this, request](const Loader::Asset& asset) {
                                   EXPECT_EQ(TextOf(asset), request->bundle);
                                   request->done = true;
                                   // The loader releases an auto-release request only after this
                                   // callback returns, but the comparison runs after the frame,
                                   // when both sides have let go. A request that keeps its count
                                   // moves to holds, and only from then on can a random release
                                   // pick it.
                                   if (request->autoRelease)
                                       Hold(request->bundle, -1);
                                   else
                                       holds.push_back(request->bundle);
                               });
    }
    void Check(const std::string& when) {
        const auto touched = Touched();
        for (const auto& [name, deps] : kGraph) {
            if (touched.contains(name)) continue;
            SCOPED_TRACE(when + ", bundle " + name);
            // Indexing the model inserts 0 for a bundle never held, which matches what Count gives
            // for a missing entry.
            ASSERT_EQ(Count(name), model[name]);
            ASSERT_EQ(Loader::IsOpen(name), model[name] > 0);
        }
    }

    std::map<std::string, int> model;
    std::vector<std::string> holds;  // releasable: their loads have finished
    std::vector<std::shared_ptr<Pending>> pending;
};
}  // namespace

TEST_F(AssetLoaderPropertyTest, BundlesAreOpenExactlyWhileHeldThroughRandomLoadsAndReleases) {
    std::vector<std::string> names;
    for (const auto& [name, deps] : kGraph) names.push_back(name);
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // Gives an index from 0 to n - 1. It needs n above zero, because n - 1 would wrap around
        // for an unsigned 0; picking from holds is therefore guarded by an empty check.
        auto pick = [&](std::size_t n) {
            return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
        };
        for (int frame = 0; frame < 200; ++frame) {
            // Zero, one or two operations per frame, so some frames only advance the queue.
            for (std::size_t ops = pick(3); ops > 0; --ops) {
                const std::string bundle = names[pick(names.size())];
                switch (pick(5)) {
                    case 0:
                        Loader::LoadAsset(typeid(Engine::TextAsset), bundle, "a", false);
                        Hold(bundle, 1);  // counted whether or not the bundle was open yet
                        holds.push_back(bundle);
                        break;
                    case 1:
                        // With autoRelease nothing stays held, unless the bundle was still opening.
                        if (!Loader::LoadAsset(typeid(Engine::TextAsset), bundle, "a", true)) {
                            // The count taken by a call that returned null is not given back, so
                            // it joins the holds and a later release has to return it.
                            Hold(bundle, 1);
                            holds.push_back(bundle);
                        }
                        break;
                    case 2:
                        Queue(bundle, false);
                        break;
                    case 3:
                        Queue(bundle, true);
                        break;
                    default:
                        if (!holds.empty()) {
                            const std::size_t which = pick(holds.size());
                            // The erase comes last because both calls before it still read the
                            // name from holds.
                            Loader::Unload(holds[which], false);
                            Hold(holds[which], -1);
                            holds.erase(holds.begin() + static_cast<std::ptrdiff_t>(which));
                        }
                }
            }
            player.RunFrame();
            // A bundle whose count fell to zero while a request was pending can still be open. The
            // sweep closes it once the request is gone, which the open check below depends on.
            Loader::UnloadUnusedBundles(false);
            // An ASSERT inside Check only returns from Check; this wrapper ends the test at the
            // first mismatching frame.
            ASSERT_NO_FATAL_FAILURE(Check("frame " + std::to_string(frame)));
        }
        // Every holder lets go: once the queue is empty and a sweep ran, nothing stays open.
        ASSERT_TRUE(player.RunUntil([&] { return !Loader::isWorking(); }, 10));
        for (const auto& bundle : holds) Loader::Unload(bundle, false);
        holds.clear();
        pending.clear();
        Loader::UnloadUnusedBundles(false);
        EXPECT_TRUE(Loader::OpenBundles().empty());
        EXPECT_TRUE(Loader::refs().empty());
        EXPECT_EQ(Engine::AssetBundle::GetAllLoadedAssetBundles().size(), 0u);
        // The final releases went to the loader without Hold, so the model still has the old
        // counts and would spoil the next seed.
        model.clear();
    }
}
