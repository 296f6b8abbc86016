#include <benchmark/benchmark.h>

#include "effects/particle_system_player.hpp"
#include "engine/fx/animation.hpp"
#include "engine/fx/particle_system.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "framework/runtime/runtime.hpp"

namespace {

constexpr int kTrees = 1000;
constexpr int kNodesPerTree = 20;

// One effect tree: every node drives an emitter of its own, every fourth also a legacy animation;
// half the nodes wait out a delay first, so both pending timers and running parts are in play.
void BuildTree(int index) {
    auto* root = Engine::GameObject::Create("fx" + std::to_string(index));
    auto* fx = root->AddComponent<ParticleSystemPlayer>();
    for (int n = 0; n < kNodesPerTree; ++n) {
        auto* part = Engine::GameObject::Create("part" + std::to_string(n), root);
        auto* ps = part->AddComponent<Engine::ParticleSystem>();
        ps->rateOverTime = 10.0f;
        ps->startLifetime = 1.0f;
        ParticleSystemNode node;
        node.delay = n % 2 == 0 ? 0.0f : 1000.0f;
        node.duration = 1000.0f;
        node.psu.emplace().pss.emplace_back(ps);
        if (n % 4 == 0) {
            auto* animation = part->AddComponent<Engine::Animation>();
            animation->AddClip("part", 1.0f, true);
            animation->clip = "part";
            node.au.emplace().animations.emplace_back(animation);
        }
        fx->nodes.push_back(std::move(node));
    }
    fx->duration = 1000.0f;
    fx->Play(ParticleSystemMode::Once);
}

// One frame of 1,000 effect trees of 20 nodes each playing at once: the player, the scheduler and
// every part the nodes drive.
void BM_EffectTreesFrame(benchmark::State& state) {
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual, .manualFrameSeconds = 1.0 / 60.0}};
    Framework::InstallRuntime(player);
    for (int t = 0; t < kTrees; ++t) BuildTree(t);
    for (int i = 0; i < 120; ++i) player.RunFrame();  // particles up to their steady count
    for (auto _ : state) player.RunFrame();
    state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTrees * kNodesPerTree,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EffectTreesFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
