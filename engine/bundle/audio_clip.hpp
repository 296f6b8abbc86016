#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/bundle/asset_type.hpp"
#include "engine/object.hpp"

namespace Engine {

// What the headless engine knows of a sound: its length and format, no samples.
class AudioClip final : public Object {
public:
    static constexpr AssetType kType = AssetType::AudioClip;

    // From a RIFF/WAVE file (its "fmt " and "data" chunks) or from a JSON description
    // {"length": seconds, "channels": n, "frequency": hz}. Null with a reason in `error` otherwise.
    static std::shared_ptr<AudioClip> Decode(std::span<const std::uint8_t> bytes,
                                             std::string* error = nullptr);

    AudioClip(double length, int channels, int frequency, std::int64_t samples)
        : _length(length), _channels(channels), _frequency(frequency), _samples(samples) {}

    double length() const { return _length; }
    int channels() const { return _channels; }
    int frequency() const { return _frequency; }
    std::int64_t samples() const { return _samples; }

private:
    double _length;
    int _channels;
    int _frequency;
    std::int64_t _samples;
};

}  // namespace Engine
