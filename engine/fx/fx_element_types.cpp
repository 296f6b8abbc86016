#include "engine/fx/fx_element_types.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "engine/bundle/component_types.hpp"
#include "engine/bundle/field_values.hpp"
#include "engine/fx/animation.hpp"
#include "engine/fx/animator.hpp"
#include "engine/fx/audio_source.hpp"
#include "engine/fx/bonework/skeleton_animation.hpp"
#include "engine/fx/particle_system.hpp"
#include "engine/fx/playable_director.hpp"
#include "engine/fx/renderer.hpp"

namespace Engine {
namespace {

// The elements of an array field of objects (none when it is missing or not an array).
nlohmann::json ObjectArray(const FieldValues& fields, std::string_view key) {
    const auto text = fields.JsonOf(key);
    if (!text) return nlohmann::json::array();
    auto value = nlohmann::json::parse(*text, nullptr, false);
    return value.is_array() ? value : nlohmann::json::array();
}

// A member of an element, or `fallback` when it is missing or of another type.
float NumberOf(const nlohmann::json& element, const char* key, float fallback = 0.0f) {
    const auto it = element.find(key);
    return it != element.end() && it->is_number() ? it->get<float>() : fallback;
}
bool BoolOf(const nlohmann::json& element, const char* key) {
    const auto it = element.find(key);
    return it != element.end() && it->is_boolean() && it->get<bool>();
}
std::optional<std::string> TextOf(const nlohmann::json& element, const char* key) {
    const auto it = element.find(key);
    if (it == element.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

void ReadCurve(const FieldValues& fields, std::string_view key, MinMaxCurve& curve) {
    FieldValues values;
    if (!fields.Read(key, values)) return;
    float constant = 0.0f, min = 0.0f, max = 0.0f;
    if (values.Read("constant", constant))
        curve = MinMaxCurve::Constant(constant);
    else if (values.Read("min", min) && values.Read("max", max))
        curve = MinMaxCurve::Between(min, max);
}

PlayableOutput OutputOf(const std::string& name) {
    if (name == "AudioSource") return PlayableOutput::AudioSource;
    if (name == "Animator") return PlayableOutput::Animator;
    if (name == "GameObject") return PlayableOutput::GameObject;
    return PlayableOutput::None;
}

}  // namespace

void RegisterFxElementTypes() {
    ComponentTypes::Register<ParticleSystem>("ParticleSystem", [](ParticleSystem& ps, const FieldValues& f) {
        f.Read("duration", ps.duration);
        f.Read("loop", ps.loop);
        f.Read("startLifetime", ps.startLifetime);
        f.Read("useUnscaledTime", ps.useUnscaledTime);
        f.Read("playOnAwake", ps.playOnAwake);
        f.Read("rateOverTime", ps.rateOverTime);
        f.Read("emissionEnabled", ps.emissionEnabled);
        f.Read("startRotation3D", ps.startRotation3D);
        ReadCurve(f, "startRotation", ps.startRotation);
        ReadCurve(f, "startRotationX", ps.startRotationX);
        ReadCurve(f, "startRotationY", ps.startRotationY);
        ReadCurve(f, "startRotationZ", ps.startRotationZ);
    });
    ComponentTypes::Register<ParticleSystemRenderer>(
        "ParticleSystemRenderer", [](ParticleSystemRenderer& r, const FieldValues& f) {
            f.ReadEnum("renderMode", r.renderMode, ParticleSystemRenderMode::None);
            f.ReadEnum("alignment", r.alignment, ParticleSystemRenderSpace::Velocity);
            f.Read("lengthScale", r.lengthScale);
            f.Read("sortingOrder", r.sortingOrder);
        });
    ComponentTypes::Register<MeshRenderer>(
        "MeshRenderer", [](MeshRenderer& r, const FieldValues& f) { f.Read("sortingOrder", r.sortingOrder); });
    ComponentTypes::Register<TrailRenderer>("TrailRenderer", [](TrailRenderer& r, const FieldValues& f) {
        f.Read("sortingOrder", r.sortingOrder);
        f.Read("time", r.time);
    });
    ComponentTypes::Register<Animation>("Animation", [](Animation& a, const FieldValues& f) {
        f.Read("clip", a.clip);
        f.Read("playAutomatically", a.playAutomatically);
        for (const auto& clip : ObjectArray(f, "clips"))
            if (auto name = clip.is_object() ? TextOf(clip, "name") : std::nullopt)
                a.AddClip(*name, NumberOf(clip, "length"), BoolOf(clip, "loop"));
    });
    ComponentTypes::Register<Animator>("Animator", [](Animator& a, const FieldValues& f) {
        f.Read("speed", a.speed);
        f.Read("stateLength", a.stateLength);
    });
    ComponentTypes::Register<Bonework::SkeletonAnimation>(
        "SkeletonAnimation", [](Bonework::SkeletonAnimation& s, const FieldValues& f) {
            const auto animations = ObjectArray(f, "animations");
            if (!animations.empty()) {
                auto data = std::make_shared<Bonework::SkeletonData>();
                for (const auto& a : animations)
                    if (auto name = a.is_object() ? TextOf(a, "name") : std::nullopt)
                        data->animations.push_back({*name, NumberOf(a, "duration")});
                s.skeletonData = std::move(data);
            }
            f.Read("animationName", s.animationName);
            f.Read("loop", s.loop);
            f.Read("timeScale", s.timeScale);
        });
    ComponentTypes::Register<PlayableDirector>("PlayableDirector", [](PlayableDirector& d, const FieldValues& f) {
        auto timeline = std::make_shared<TimelineAsset>();
        f.Read("length", timeline->length);
        for (const auto& t : ObjectArray(f, "tracks")) {
            if (!t.is_object()) continue;
            TrackAsset track;
            track.name = TextOf(t, "name").value_or("");
            track.muted = BoolOf(t, "muted");
            if (t.contains("outputs") && t["outputs"].is_array())
                for (const auto& o : t["outputs"])
                    if (o.is_string()) track.outputs.push_back({track.name, OutputOf(o.get<std::string>())});
            timeline->tracks.push_back(std::move(track));
        }
        d.playableAsset = std::move(timeline);
        f.ReadEnum("extrapolationMode", d.extrapolationMode, DirectorWrapMode::None);
        f.Read("playOnAwake", d.playOnAwake);
        f.Read("unscaled", d.unscaled);
    });
    ComponentTypes::Register<AudioSource>("AudioSource", [](AudioSource& a, const FieldValues& f) {
        f.Read("loop", a.loop);
        f.Read("playOnAwake", a.playOnAwake);
        f.Read("mute", a.mute);
        f.Read("volume", a.volume);
    });
}

}  // namespace Engine
