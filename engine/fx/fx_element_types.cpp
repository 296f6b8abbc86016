/*
 * Binds the fields of effect elements in templates and scene descriptions to component members.
 * RegisterFxElementTypes gives ComponentTypes a list of bindings per type: simple fields go
 * straight to a member, while curves, clip lists, animations and timelines pass through the local
 * helpers, which pick nested JSON apart. Wrongly shaped entries in those nested parts are skipped
 * or replaced by a default rather than reported, so one bad entry does not cost the others in its
 * list.
 */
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
    // Only the outer array is checked. Its elements may be of any type, so callers test is_object
    // before they read members.
    const auto text = fields.JsonOf(key);
    if (!text) return nlohmann::json::array();
    // With exceptions turned off, malformed text parses to a discarded value. That is not an
    // array, so it ends as an empty list like any other wrong type.
    auto value = nlohmann::json::parse(*text, nullptr, false);
    return value.is_array() ? value : nlohmann::json::array();
}

// A member of an element, or `fallback` when it is missing or of another type.
float NumberOf(const nlohmann::json& element, const char* key, float fallback = 0.0f) {
    const auto it = element.find(key);
    // Integers count as numbers, so 2 reads as 2.0, while the text "2" gives the fallback.
    return it != element.end() && it->is_number() ? it->get<float>() : fallback;
}
// True only for a JSON true: a missing member, the number 1 and the text "true" all read as false.
bool BoolOf(const nlohmann::json& element, const char* key) {
    const auto it = element.find(key);
    return it != element.end() && it->is_boolean() && it->get<bool>();
}
// An empty optional means missing or not text, which keeps that case apart from a member that is
// present but holds an empty string.
std::optional<std::string> TextOf(const nlohmann::json& element, const char* key) {
    const auto it = element.find(key);
    if (it == element.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Changes the curve only when the field holds a constant or both ends of a range. The constant is
// tried first, so {"constant": 1, "min": 0, "max": 2} gives a fixed 1; with "min" alone the curve
// keeps its value.
void ReadCurve(const FieldValues& fields, std::string_view key, MinMaxCurve& curve) {
    FieldValues values;
    if (!fields.Read(key, values)) return;
    float constant = 0.0f, min = 0.0f, max = 0.0f;
    if (values.Read("constant", constant))
        curve = MinMaxCurve::Constant(constant);
    else if (values.Read("min", min) && values.Read("max", max))
        curve = MinMaxCurve::Between(min, max);
}

// The match is exact and case-sensitive. Any other name gives None, and the output still stays on
// its track.
PlayableOutput OutputOf(const std::string& name) {
    if (name == "AudioSource") return PlayableOutput::AudioSource;
    if (name == "Animator") return PlayableOutput::Animator;
    if (name == "GameObject") return PlayableOutput::GameObject;
    return PlayableOutput::None;
}

// A director's timeline: its length and tracks, each with its outputs.
std::shared_ptr<TimelineAsset> TimelineOf(const FieldValues& f) {
    auto timeline = std::make_shared<TimelineAsset>();
    f.Read("length", timeline->length);
    for (const auto& t : ObjectArray(f, "tracks")) {
        // A skipped entry leaves no gap, so track indexes count objects only: in [7, {"name":
        // "x"}] the object becomes track 0.
        if (!t.is_object()) continue;
        TrackAsset track;
        // A track without a name is kept with an empty one, unlike clips and skeleton animations,
        // which are dropped without a name.
        track.name = TextOf(t, "name").value_or("");
        track.muted = BoolOf(t, "muted");
        // Each output takes its track's name as its stream name, and entries that are not text are
        // passed over.
        if (t.contains("outputs") && t["outputs"].is_array())
            for (const auto& o : t["outputs"])
                if (o.is_string()) track.outputs.push_back({track.name, OutputOf(o.get<std::string>())});
        // The track is moved only now, because the outputs above copy its name.
        timeline->tracks.push_back(std::move(track));
    }
    return timeline;
}

}  // namespace

void RegisterFxElementTypes() {
    using namespace Fields;
    // The four rotation fields go through ReadCurve because each fills a whole MinMaxCurve, mode
    // included, from a nested object.
    ComponentTypes::Register<ParticleSystem>(
        "ParticleSystem", {Value("duration", &ParticleSystem::duration), Value("loop", &ParticleSystem::loop),
                           Value("startLifetime", &ParticleSystem::startLifetime),
                           Value("useUnscaledTime", &ParticleSystem::useUnscaledTime),
                           Value("playOnAwake", &ParticleSystem::playOnAwake),
                           Value("rateOverTime", &ParticleSystem::rateOverTime),
                           Value("emissionEnabled", &ParticleSystem::emissionEnabled),
                           Value("startRotation3D", &ParticleSystem::startRotation3D),
                           With("startRotation", &ParticleSystem::startRotation, ReadCurve),
                           With("startRotationX", &ParticleSystem::startRotationX, ReadCurve),
                           With("startRotationY", &ParticleSystem::startRotationY, ReadCurve),
                           With("startRotationZ", &ParticleSystem::startRotationZ, ReadCurve)});
    // The numbers in a description follow declaration order, for example 1 for Stretch and 4 for
    // Velocity. Reordering either enum would change what existing descriptions mean.
    ComponentTypes::Register<ParticleSystemRenderer>(
        "ParticleSystemRenderer",
        {Enum("renderMode", &ParticleSystemRenderer::renderMode, ParticleSystemRenderMode::None),
         Enum("alignment", &ParticleSystemRenderer::alignment, ParticleSystemRenderSpace::Velocity),
         Value("lengthScale", &ParticleSystemRenderer::lengthScale),
         Value("sortingOrder", &ParticleSystemRenderer::sortingOrder)});
    ComponentTypes::Register<MeshRenderer>("MeshRenderer",
                                           {Value("sortingOrder", &MeshRenderer::sortingOrder)});
    ComponentTypes::Register<TrailRenderer>(
        "TrailRenderer",
        {Value("sortingOrder", &TrailRenderer::sortingOrder), Value("time", &TrailRenderer::time)});
    ComponentTypes::Register<Animation>(
        "Animation",
        {Value("clip", &Animation::clip), Value("playAutomatically", &Animation::playAutomatically),
         Custom<Animation>([](Animation& a, const FieldValues& f) {
             // A clip needs a text name, since states are looked up by it. A missing length
             // becomes 0, for which normalizedTime stays 0, and a missing loop flag means the clip
             // plays once.
             for (const auto& clip : ObjectArray(f, "clips"))
                 if (auto name = clip.is_object() ? TextOf(clip, "name") : std::nullopt)
                     a.AddClip(*name, NumberOf(clip, "length"), BoolOf(clip, "loop"));
         })});
    ComponentTypes::Register<Animator>(
        "Animator", {Value("speed", &Animator::speed), Value("stateLength", &Animator::stateLength)});
    using Bonework::SkeletonAnimation;
    ComponentTypes::Register<SkeletonAnimation>(
        "SkeletonAnimation",
        {Custom<SkeletonAnimation>([](SkeletonAnimation& s, const FieldValues& f) {
             const auto animations = ObjectArray(f, "animations");
             // With no list or an empty one the data pointer is left alone, so a fresh component
             // wakes without a skeleton or state. A list whose entries are all unusable still
             // creates data, with no animations in it.
             if (animations.empty()) return;
             auto data = std::make_shared<Bonework::SkeletonData>();
             for (const auto& a : animations)
                 if (auto name = a.is_object() ? TextOf(a, "name") : std::nullopt)
                     data->animations.push_back({*name, NumberOf(a, "duration")});
             // Handed over only once it is filled: the component sees the data as const, and
             // FindAnimation gives out raw pointers to animations, which later growth of the
             // vector could leave dangling.
             s.skeletonData = std::move(data);
         }),
         Value("animationName", &SkeletonAnimation::animationName), Value("loop", &SkeletonAnimation::loop),
         Value("timeScale", &SkeletonAnimation::timeScale)});
    // The timeline is built from the element's own "length" and "tracks" fields. This binding sets
    // a new asset even when there are no tracks, so the director then has a timeline rather than a
    // null asset.
    ComponentTypes::Register<PlayableDirector>(
        "PlayableDirector",
        {Custom<PlayableDirector>(
             [](PlayableDirector& d, const FieldValues& f) { d.playableAsset = TimelineOf(f); }),
         Enum("extrapolationMode", &PlayableDirector::extrapolationMode, DirectorWrapMode::None),
         Value("playOnAwake", &PlayableDirector::playOnAwake),
         Value("unscaled", &PlayableDirector::unscaled)});
    ComponentTypes::Register<AudioSource>(
        "AudioSource", {Value("loop", &AudioSource::loop), Value("playOnAwake", &AudioSource::playOnAwake),
                        Value("mute", &AudioSource::mute), Value("volume", &AudioSource::volume)});
}

}  // namespace Engine
