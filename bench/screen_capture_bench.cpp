// A screenshot of a dialog on the desktop screen (1920x1080): drawing, and encoding as PNG.
#include <benchmark/benchmark.h>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/ui/screen_capture.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"

using namespace Engine;

namespace {

// A full-screen shade, a panel, a title, four lines of Chinese text and two buttons.
void BuildDialog() {
    // Both benchmarks construct their Player before calling this, and the objects stay reachable
    // afterwards only through the engine, since nothing is returned.
    auto* root = GameObject::Create("UpdateDialog");
    root->AddComponent<Canvas>();
    auto image = [&](Rect rect, Color color) {
        auto* g = GameObject::Create("image", root)->AddComponent<Image>();
        g->rect = rect;
        g->color = color;
    };
    auto text = [&](Rect rect, const std::string& content, int size) {
        auto* t = GameObject::Create("text", root)->AddComponent<Text>();
        t->rect = rect;
        t->text = content;
        t->fontSize = size;
        t->color = Color{0.1f, 0.1f, 0.1f, 1};
    };
    // Rects are x, y, width, height: the panel's 460 + 1000 leaves 460 of the 1920 columns, and
    // 240 + 600 leaves 240 of the 1080 rows, so it is centred.
    image({0, 0, 1920, 1080}, {0, 0, 0, 0.6f});
    image({460, 240, 1000, 600}, {0.95f, 0.93f, 0.88f, 1});
    text({900, 740, 200, 60}, "更新", 48);
    text({520, 400, 880, 300}, "检测到更新（0.3MB），是否下载？\n（建议在wifi环境下下载）\n下载过程中请保持网络畅通\n版本 1.0.3", 36);
    image({560, 280, 300, 80}, {0.2f, 0.55f, 0.25f, 1});
    image({1060, 280, 300, 80}, {0.6f, 0.2f, 0.15f, 1});
    text({670, 300, 100, 40}, "确定", 40);
    text({1170, 300, 100, 40}, "取消", 40);
}

void BM_RenderDialog(benchmark::State& state) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    BuildDialog();
    ScreenCapture::Render();  // the font found and the glyphs drawn once
    // The returned framebuffer goes to DoNotOptimize so that the compiler cannot drop a render
    // whose result is otherwise unused.
    for (auto _ : state) benchmark::DoNotOptimize(ScreenCapture::Render());
}
BENCHMARK(BM_RenderDialog)->Unit(benchmark::kMillisecond);

// The dialog is rendered once ahead of the loop, so the time covers encoding alone.
void BM_EncodeDialogPng(benchmark::State& state) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    BuildDialog();
    const Framebuffer image = ScreenCapture::Render();
    // Holds the size from the latest iteration, not a sum; every pass encodes the same image.
    std::size_t bytes = 0;
    for (auto _ : state) bytes = ScreenCapture::EncodePng(image).size();
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeDialogPng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
