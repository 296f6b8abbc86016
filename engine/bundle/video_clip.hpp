#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/bundle/asset_type.hpp"
#include "engine/object.hpp"

namespace Engine {

// What the headless engine knows of a video: its length, frame size and rate.
class VideoClip final : public Object {
public:
    static constexpr AssetType kType = AssetType::VideoClip;

    // From a JSON description {"length": seconds, "width": px, "height": px, "frameRate": fps}.
    // Null with a reason in `error` otherwise.
    static std::shared_ptr<VideoClip> Decode(std::span<const std::uint8_t> bytes,
                                             std::string* error = nullptr);

    VideoClip(double length, int width, int height, double frameRate)
        : _length(length), _width(width), _height(height), _frameRate(frameRate) {}

    double length() const { return _length; }
    int width() const { return _width; }
    int height() const { return _height; }
    double frameRate() const { return _frameRate; }
    std::uint64_t frameCount() const { return static_cast<std::uint64_t>(_length * _frameRate + 0.5); }

private:
    double _length;
    int _width;
    int _height;
    double _frameRate;
};

}  // namespace Engine
