#pragma once

#include <vector>

#include "engine/ui/color.hpp"

namespace Engine {

struct GradientColorKey {
    Color color;  // its alpha is not used
    float time = 0.0f;
};

struct GradientAlphaKey {
    float alpha = 1.0f;
    float time = 0.0f;
};

// A colour that changes over a time from 0 to 1: colour keys and alpha keys, each list blended
// linearly between neighbouring keys and held at its first and last key outside them.
class ColorGradient {
public:
    // Opaque white from 0 to 1 (two keys of each kind).
    ColorGradient();
    ColorGradient(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);

    // Keeps the keys ordered by time (keys of equal time in the order given).
    void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
    const std::vector<GradientColorKey>& colorKeys() const { return _colorKeys; }
    const std::vector<GradientAlphaKey>& alphaKeys() const { return _alphaKeys; }

    // White for no colour keys, opaque for no alpha keys.
    Color Evaluate(float time) const;

private:
    std::vector<GradientColorKey> _colorKeys;
    std::vector<GradientAlphaKey> _alphaKeys;
};

}  // namespace Engine
