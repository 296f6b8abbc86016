/*
 * Decodes a video description in three stages: valid JSON object, four numeric members, values in
 * range. The first stage that fails sets the reason and gives null, so a clip is built only from
 * values that passed them all.
 */
#include "engine/bundle/video_clip.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace Engine {

std::shared_ptr<VideoClip> VideoClip::Decode(std::span<const std::uint8_t> bytes, std::string* error) {
    auto fail = [error](const char* reason) -> std::shared_ptr<VideoClip> {
        if (error) *error = reason;
        return nullptr;
    };
    // The last argument turns parse exceptions off; malformed text gives a discarded value, tested
    // next.
    auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return fail("video description is not a JSON object");
    // A missing key yields JSON null, which fails the number test below just like a wrong type.
    // value() throws on anything but an object, so the object test must come first.
    const auto& length = json.value("length", nlohmann::json());
    const auto& width = json.value("width", nlohmann::json());
    const auto& height = json.value("height", nlohmann::json());
    const auto& frameRate = json.value("frameRate", nlohmann::json());
    if (!length.is_number() || !width.is_number_integer() || !height.is_number_integer() ||
        !frameRate.is_number())
        return fail("video description needs \"length\", \"width\", \"height\" and \"frameRate\" numbers");
    const double seconds = length.get<double>();
    const double fps = frameRate.get<double>();
    const auto w = width.get<long long>();
    const auto h = height.get<long long>();
    // Zero length is allowed but a zero frame rate is not. Width and height are compared as long
    // long before the cast to int, so 4294967297 is refused and cannot shrink to 1.
    if (!std::isfinite(seconds) || seconds < 0 || !std::isfinite(fps) || fps <= 0 || w < 1 || h < 1 ||
        w > 0x7fffffff || h > 0x7fffffff)
        return fail("video description has an out-of-range value");
    return std::make_shared<VideoClip>(seconds, static_cast<int>(w), static_cast<int>(h), fps);
}

}  // namespace Engine
