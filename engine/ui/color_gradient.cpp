/*
 * Evaluates a gradient from two independent key lists, one for colour and one for alpha. Setting
 * the keys sorts both lists by time, and evaluation relies on that order to find the neighbouring
 * keys and blend between them.
 */
#include "engine/ui/color_gradient.hpp"

#include <algorithm>

namespace Engine {

namespace {

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Index of the key at or after `time` and the blend towards it from the key before (0 before the
// first key and at the last).
template <class Key>
std::pair<std::size_t, float> Locate(const std::vector<Key>& keys, float time) {
    std::size_t next = 0;
    while (next < keys.size() && keys[next].time < time) ++next;
    if (next == 0) return {0, 0.0f};
    if (next == keys.size()) return {keys.size() - 1, 0.0f};
    const float span = keys[next].time - keys[next - 1].time;
    // With keys at 0.2 and 0.6, time 0.3 gives index 1 and a blend of 0.25.
    return {next, span > 0.0f ? (time - keys[next - 1].time) / span : 1.0f};
}

template <class Key>
void SortByTime(std::vector<Key>& keys) {
    // Stability matters for two keys at one time, which form a hard step: the first ends the blend
    // before it, the second starts the one after.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

}  // namespace

ColorGradient::ColorGradient()
    : ColorGradient({{Color::white(), 0.0f}, {Color::white(), 1.0f}}, {{1.0f, 0.0f}, {1.0f, 1.0f}}) {}

ColorGradient::ColorGradient(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys) {
    SetKeys(std::move(colorKeys), std::move(alphaKeys));
}

void ColorGradient::SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys) {
    SortByTime(colorKeys);
    SortByTime(alphaKeys);
    _colorKeys = std::move(colorKeys);
    _alphaKeys = std::move(alphaKeys);
}

Color ColorGradient::Evaluate(float time) const {
    Color out = Color::white();
    if (!_colorKeys.empty()) {
        const auto [next, t] = Locate(_colorKeys, time);
        const Color& to = _colorKeys[next].color;
        // A blend of 0 can come with index 0, where next - 1 would wrap around, so the earlier key
        // is read only for a positive blend.
        const Color& from = t > 0.0f ? _colorKeys[next - 1].color : to;
        out = {Lerp(from.r, to.r, t), Lerp(from.g, to.g, t), Lerp(from.b, to.b, t), 1.0f};
    }
    if (!_alphaKeys.empty()) {
        const auto [next, t] = Locate(_alphaKeys, time);
        const float to = _alphaKeys[next].alpha;
        out.a = t > 0.0f ? Lerp(_alphaKeys[next - 1].alpha, to, t) : to;
    }
    return out;
}

}  // namespace Engine
