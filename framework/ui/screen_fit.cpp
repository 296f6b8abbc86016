#include "framework/ui/screen_fit.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/debug_log.hpp"
#include "engine/platform/screen.hpp"
#include "engine/ui/camera.hpp"
#include "engine/ui/canvas_scaler.hpp"
#include "framework/core/device_info.hpp"

namespace Framework::UI {

namespace {

using Engine::Vector2;

constexpr float kMatchWidth = 0.0f;
constexpr float kMatchHeight = 1.0f;

bool Positive(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y) && v.x > 0.0f && v.y > 0.0f; }

std::string Text(Vector2 v) { return std::to_string(v.x) + " x " + std::to_string(v.y); }

// Widens a perspective view by as much as the windows grew past the reference height.
void CorrectFieldOfView(Engine::Camera* camera, float sizeY, float referenceHeight) {
    if (!camera || camera->orthographic) return;
    camera->fieldOfView *= (sizeY - referenceHeight) / sizeY + 1.0f;
}

// The fit of one mode, given sizes known to be positive.
class ScreenFit {
public:
    ScreenFit(Engine::CanvasScaler& scaler, Engine::Camera* camera, Vector2 usable, float standard)
        : _scaler(scaler),
          _camera(camera),
          _reference(scaler.referenceResolution),
          _width(usable.x),
          _height(usable.y),
          _aspect(usable.x / usable.y),
          _standard(standard) {}

    ScreenFitResult Fill() {
        if (Narrow()) {
            _scaler.referenceResolution = {_reference.x, _height * _reference.x / _width};
            Match(kMatchWidth);
        } else {
            _scaler.referenceResolution = {_width * _reference.y / _height, _reference.y};
            Match(kMatchHeight);
        }
        return {_aspect, _scaler.referenceResolution};
    }

    ScreenFitResult VerticalFree() {
        if (!Narrow()) {
            Match(kMatchHeight);
            return {_aspect, _reference};
        }
        const Vector2 size{_reference.x, _height * _reference.x / _width};
        Match(kMatchWidth);
        CorrectFieldOfView(_camera, size.y, _reference.y);
        return {_aspect, size};
    }

    ScreenFitResult HorizontalConstraint(Vector2 rootCanvasSize, float param1) {
        if (!Narrow()) {
            Match(kMatchHeight);
            if (param1 < _aspect) return {param1, {_reference.y * param1, _reference.y}};
            return {_aspect, {_aspect * _reference.y, _reference.y}};
        }
        const float h = _reference.x / _aspect;
        // A canvas side that is not laid out yet (not positive) constrains nothing.
        float m = 0.0f;
        if (rootCanvasSize.x > 0.0f) m = _reference.x / rootCanvasSize.x;
        if (rootCanvasSize.y > 0.0f) m = std::max(m, h / rootCanvasSize.y);
        const Vector2 size = m > 1.01f ? Vector2{_reference.x / m, h / m} : Vector2{_reference.x, h};
        Match(kMatchWidth);
        CorrectFieldOfView(_camera, size.y, _reference.y);
        return {_aspect, size};
    }

    ScreenFitResult MinMaxAspectRatio(Vector2 usableBox, Vector2 screen, float param1, float param2, float previous) {
        const float a = usableBox.x / usableBox.y;
        if (a > param1) {
            const float aspectRatio = std::min(param2, a);
            Match(kMatchHeight);
            const float sizeY = _reference.y * usableBox.y / screen.y;
            return {aspectRatio, {sizeY * aspectRatio, sizeY}};
        }
        if (a < param1) {
            Match(kMatchWidth);
            const float sizeX = _reference.x * usableBox.x / screen.x;
            return {_standard, {sizeX, sizeX / _standard}};
        }
        _scaler.screenMatchMode = Engine::CanvasScaler::ScreenMatchMode::MatchWidthOrHeight;
        return {previous, _reference};
    }

private:
    bool Narrow() const { return _aspect < _standard - 0.1f; }

    void Match(float value) {
        _scaler.screenMatchMode = Engine::CanvasScaler::ScreenMatchMode::MatchWidthOrHeight;
        _scaler.matchWidthOrHeight = value;
    }

    Engine::CanvasScaler& _scaler;
    Engine::Camera* _camera;
    Vector2 _reference;
    float _width;
    float _height;
    float _aspect;
    float _standard;
};

}  // namespace

ScreenFitResult ApplyScreenFit(FitMode mode, Engine::CanvasScaler& scaler, Engine::Camera* camera,
                               Vector2 rootCanvasSize, float param1, float param2, float previous,
                               float standardAspectRatio) {
    const Vector2 reference = scaler.referenceResolution;
    const Vector2 usable{DeviceInfo::screenWidth(), DeviceInfo::screenHeight()};
    const Vector2 usableBox = DeviceInfo::maxPosition - DeviceInfo::minPosition;
    const Vector2 screen{static_cast<float>(Engine::Screen::width()), static_cast<float>(Engine::Screen::height())};
    const bool minMax = mode == FitMode::MinMaxAspectRatio;
    const bool standardPositive = std::isfinite(standardAspectRatio) && standardAspectRatio > 0.0f;
    if (!Positive(reference) || !Positive(usable) || !standardPositive ||
        (minMax && (!Positive(usableBox) || !Positive(screen)))) {
        Engine::Debug::LogWarning("Screen fit skipped: reference " + Text(reference) + ", usable area " +
                                  Text(minMax ? usableBox : usable) + ", screen " + Text(screen) +
                                  ", standard aspect ratio " + std::to_string(standardAspectRatio));
        return {previous, reference};
    }
    ScreenFit fit(scaler, camera, usable, standardAspectRatio);
    switch (mode) {
        case FitMode::Fill:
            return fit.Fill();
        case FitMode::HorizontalConstraint:
            return fit.HorizontalConstraint(rootCanvasSize, param1);
        case FitMode::MinMaxAspectRatio:
            return fit.MinMaxAspectRatio(usableBox, screen, param1, param2, previous);
        case FitMode::VerticalFree:
            break;
    }
    return fit.VerticalFree();
}

}  // namespace Framework::UI
