/*
 * Registers effect components under the names that templates use, each with a function that copies
 * template fields into a new component where it has any. The engine's own effect elements are
 * registered first. A player's nodes are parsed from JSON into descriptions that still hold paths;
 * no object is looked up here. Values of the wrong shape are skipped or replaced by a default.
 */
#include "effects/effect_component_types.hpp"

#include <nlohmann/json.hpp>

#include "effects/delay.hpp"
#include "effects/duration.hpp"
#include "effects/flipable_camera.hpp"
#include "effects/particle_system_player.hpp"
#include "effects/video_player.hpp"
#include "engine/bundle/component_types.hpp"
#include "engine/bundle/field_values.hpp"
#include "engine/fx/fx_element_types.hpp"

namespace {

// An absent key or a value that is not an array gives no list, and so no unit, while an empty
// array gives a unit without parts. An entry that is not text can't become an empty path, because
// that would name the root.
AuthoredNode::Paths PathsOf(const nlohmann::json& node, const char* key) {
    const auto it = node.find(key);
    if (it == node.end() || !it->is_array()) return std::nullopt;
    std::vector<std::string> paths;
    for (const auto& p : *it) // A path that is not a text names no object: a missing entry.
        paths.push_back(p.is_string() ? p.get<std::string>() : std::string("\n"));
    return paths;
}

// Gives 0 for a missing key and for a value that is not a JSON number, so "2" in quotes also
// counts as 0.
float NumberOf(const nlohmann::json& node, const char* key) {
    const auto it = node.find(key);
    return it != node.end() && it->is_number() ? it->get<float>() : 0.0f;
}

}  // namespace

void RegisterEffectTypes() {
    Engine::RegisterFxElementTypes();
    Engine::ComponentTypes::Register<ParticleSystemPlayer>(
        "ParticleSystemPlayer", [](ParticleSystemPlayer& player, const Engine::FieldValues& f) {
            f.Read("duration", player.duration);
            bool unscaled = false;
            if (f.Read("unscaled", unscaled)) player.SetUnscaled(unscaled);
            const auto text = f.JsonOf("nodes");
            if (!text) return;
            // With exceptions turned off, malformed text gives a discarded value, which is not an
            // array and so ends the function on the next line. Reads of further fields belong
            // above the nodes, where these returns can't skip them.
            const auto nodes = nlohmann::json::parse(*text, nullptr, false);
            if (!nodes.is_array()) return;
            for (const auto& n : nodes) {
                // Dropped entries leave no gap: the nodes after them move up one place.
                if (!n.is_object()) continue;
                AuthoredNode node;
                node.delay = NumberOf(n, "delay");
                node.duration = NumberOf(n, "duration");
                node.psu = PathsOf(n, "psu");
                node.au = PathsOf(n, "au");
                node.atu = PathsOf(n, "atu");
                node.sas = PathsOf(n, "sas");
                node.smrs = PathsOf(n, "smrs");
                node.iu = PathsOf(n, "iu");
                node.ru = PathsOf(n, "ru");
                node.tu = PathsOf(n, "tu");
                node.pscu = PathsOf(n, "pscu");
                node.tlu = PathsOf(n, "tlu");
                player.authoredNodes.push_back(std::move(node));
            }
        });
    using Framework::ParticleSystem::VideoPlayer;
    Engine::ComponentTypes::Register<VideoPlayer>("VideoPlayer", [](VideoPlayer& v, const Engine::FieldValues& f) {
        f.Read("id", v.id);
        f.Read("depth", v.depth);
        int value = 0;
        // The range is checked before the cast, so 6 or -1 keeps the component's default. `value`
        // is used again for the source, but each test looks at it only after its own Read has
        // succeeded.
        if (f.Read("aspectRatio", value) && value >= 0 && value <= 5)
            v.aspectRatio = static_cast<Engine::VideoAspectRatio>(value);
        if (f.Read("source", value) && (value == 0 || value == 1)) v.source = static_cast<Engine::VideoSource>(value);
        f.Read("initOnAwake", v.initOnAwake);
        f.Read("playOnAwake", v.playOnAwake);
        f.Read("loop", v.loop);
        f.Read("url", v.url);
        bool mute = false;
        if (f.Read("mute", mute)) v.SetMuted(mute);
        f.Read("delay", v.delay);
        f.Read("duration", v.duration);
    });
    Engine::ComponentTypes::Register<Delay>("Delay", [](Delay& d, const Engine::FieldValues& f) {
        f.Read("delayTime", d.delayTime);
    });
    Engine::ComponentTypes::Register<Duration>("Duration", [](Duration& d, const Engine::FieldValues& f) {
        f.Read("duration", d.duration);
    });
    Engine::ComponentTypes::Register<FlipableCamera>("FlipableCamera");
    Engine::ComponentTypes::Register<ParticleSystemNodeSkeletonAnimation>("ParticleSystemNodeSkeletonAnimation");
}
