/*
 * Turns raw bytes into shared template and scene objects by viewing them as text for
 * ObjectTemplate's parsers; a failed parse gives a null pointer.
 */
#include "engine/bundle/game_object_template.hpp"

namespace Engine {
namespace {
// Borrows the bytes without copying or adding a terminating NUL, so the view is valid only as long
// as their memory.
std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
}  // namespace

std::shared_ptr<GameObjectTemplate> GameObjectTemplate::Decode(std::span<const std::uint8_t> bytes,
                                                               std::string* error) {
    auto root = ObjectTemplate::Parse(AsText(bytes), error);
    if (!root) return nullptr;
    return std::make_shared<GameObjectTemplate>(std::move(*root));
}

std::shared_ptr<const SceneDescription> SceneDescription::Decode(std::span<const std::uint8_t> bytes,
                                                                 std::string* error) {
    auto roots = ObjectTemplate::ParseScene(AsText(bytes), error);
    if (!roots) return nullptr;
    return std::make_shared<const SceneDescription>(std::move(*roots));
}

}  // namespace Engine
