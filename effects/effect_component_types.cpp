/*
 * Connects effect templates to components: registration ties each field name to a member, a setter
 * or a reader function. A player's "nodes" field goes through ReadNodes, which turns JSON into
 * AuthoredNode entries holding timings and paths only; finding the objects is left to
 * AuthoredNode::Resolve. Values of the wrong JSON type are tolerated, becoming zero, a missing
 * unit or a skipped node.
 */
#include "effects/effect_component_types.hpp"

#include <nlohmann/json.hpp>

#include <string_view>
#include <vector>

#include "effects/delay.hpp"
#include "effects/duration.hpp"
#include "effects/flipable_camera.hpp"
#include "effects/particle_system_player.hpp"
#include "effects/video_player.hpp"
#include "engine/bundle/component_types.hpp"
#include "engine/fx/fx_element_types.hpp"

namespace {

// An absent key or a value that is not an array gives nullopt, which leaves the unit out of the
// node. An empty array is different: it gives a unit that is present with no paths.
AuthoredNode::Paths PathsOf(const nlohmann::json& node, const char* key) {
    const auto it = node.find(key);
    if (it == node.end() || !it->is_array()) return std::nullopt;
    std::vector<std::string> paths;
    for (const auto& p : *it)  // A path that is not a text names no object: a missing entry.
        paths.push_back(p.is_string() ? p.get<std::string>() : std::string("\n"));
    return paths;
}

// A number written as a string, such as "1.5", also reads as 0.
float NumberOf(const nlohmann::json& node, const char* key) {
    const auto it = node.find(key);
    return it != node.end() && it->is_number() ? it->get<float>() : 0.0f;
}

// The effect's branches, each with its delay, run time and the paths of its parts by kind.
void ReadNodes(const Engine::FieldValues& fields, std::string_view key, std::vector<AuthoredNode>& out) {
    const auto text = fields.JsonOf(key);
    if (!text) return;
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // array, so the next check covers both cases.
    const auto nodes = nlohmann::json::parse(*text, nullptr, false);
    if (!nodes.is_array()) return;
    for (const auto& n : nodes) {
        // Skipped entries leave no gap: an array of object, number, object adds two nodes, in
        // their order.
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
        out.push_back(std::move(node));
    }
}

}  // namespace

// The names given here are the ones templates use, so renaming one breaks the templates that hold
// it.
void RegisterEffectTypes() {
    using namespace Engine::Fields;
    using Engine::ComponentTypes;
    Engine::RegisterFxElementTypes();
    ComponentTypes::Register<ParticleSystemPlayer>(
        "ParticleSystemPlayer", {Value("duration", &ParticleSystemPlayer::duration),
                                 Setter("unscaled", &ParticleSystemPlayer::SetUnscaled),
                                 With("nodes", &ParticleSystemPlayer::authoredNodes, ReadNodes)});
    using Framework::ParticleSystem::VideoPlayer;
    ComponentTypes::Register<VideoPlayer>(
        "VideoPlayer", {Value("id", &VideoPlayer::id), Value("depth", &VideoPlayer::depth),
                        Enum("aspectRatio", &VideoPlayer::aspectRatio, Engine::VideoAspectRatio::Stretch),
                        Enum("source", &VideoPlayer::source, Engine::VideoSource::Url),
                        Value("initOnAwake", &VideoPlayer::initOnAwake),
                        Value("playOnAwake", &VideoPlayer::playOnAwake), Value("loop", &VideoPlayer::loop),
                        Value("url", &VideoPlayer::url), Setter("mute", &VideoPlayer::SetMuted),
                        Value("delay", &VideoPlayer::delay), Value("duration", &VideoPlayer::duration)});
    ComponentTypes::Register<Delay>("Delay", {Value("delayTime", &Delay::delayTime)});
    ComponentTypes::Register<Duration>("Duration", {Value("duration", &Duration::duration)});
    ComponentTypes::Register<FlipableCamera>("FlipableCamera");
    ComponentTypes::Register<ParticleSystemNodeSkeletonAnimation>("ParticleSystemNodeSkeletonAnimation");
}
