// Feeds arbitrary text to the readers of scene descriptions and scene-object templates, as they
// come out of bundles: each answers a tree within the nesting limit or a reason, never anything
// else (the root counts as the first level).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/bundle/game_object_template.hpp"
#include "engine/bundle/object_template.hpp"

namespace {

int Depth(const Engine::ObjectTemplate& object) {
    int deepest = 0;
    for (const auto& child : object.children) deepest = std::max(deepest, Depth(child));
    return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::string reason;
    if (auto scene = Engine::SceneDescription::Decode(bytes, &reason)) {
        for (const auto& root : scene->roots())
            if (Depth(root) > Engine::ObjectTemplate::kMaxDepth + 1) std::abort();
    } else if (reason.empty()) {
        std::abort();
    }
    reason.clear();
    if (auto object = Engine::GameObjectTemplate::Decode(bytes, &reason)) {
        if (Depth(object->root()) > Engine::ObjectTemplate::kMaxDepth + 1) std::abort();
    } else if (reason.empty()) {
        std::abort();
    }
    return 0;
}
