#pragma once

namespace Engine {

enum class ParticleSystemCurveMode { Constant, Curve, TwoCurves, TwoConstants };

// A value of an emitter setting: a constant, a random pick between two constants, or a curve (whose
// shape the headless engine does not keep).
struct MinMaxCurve {
    ParticleSystemCurveMode mode = ParticleSystemCurveMode::Constant;
    float constant = 0.0f;
    float constantMin = 0.0f;
    float constantMax = 0.0f;

    static MinMaxCurve Constant(float value) { return {ParticleSystemCurveMode::Constant, value, 0.0f, 0.0f}; }
    static MinMaxCurve Between(float min, float max) {
        return {ParticleSystemCurveMode::TwoConstants, 0.0f, min, max};
    }
};

}  // namespace Engine
