/*
 * Turns a node's description into a node that holds the actual components under a given root.
 * Parts looks up one list of paths, and Resolve makes a unit for each list that is present.
 */
#include "effects/authored_node.hpp"

#include "engine/game_object.hpp"

namespace {

// Gives one entry per path in the same order; a missing object or component leaves an empty entry
// instead of shortening the list.
template <class T>
UnitList<T> Parts(Engine::GameObject& root, const std::vector<std::string>& paths) {
    UnitList<T> parts;
    for (const std::string& path : paths) {
        Engine::GameObject* object = path.empty() ? &root : root.Find(path);
        parts.emplace_back(object ? object->GetComponent<T>() : nullptr);
    }
    return parts;
}

}  // namespace

ParticleSystemNode AuthoredNode::Resolve(Engine::GameObject& root) const {
    ParticleSystemNode node;
    node.delay = delay;
    node.duration = duration;
    if (psu) node.psu.emplace().pss = Parts<Engine::ParticleSystem>(root, *psu);
    if (au) node.au.emplace().animations = Parts<Engine::Animation>(root, *au);
    if (atu) node.atu.emplace().animators = Parts<Engine::Animator>(root, *atu);
    // These two lists share one unit, so either is enough to create it, and the absent one stays
    // empty.
    if (sas || smrs) {
        auto& unit = node.sau.emplace();
        if (sas) unit.sas = Parts<Engine::Bonework::SkeletonAnimation>(root, *sas);
        if (smrs) unit.smrs = Parts<Engine::MeshRenderer>(root, *smrs);
    }
    if (iu) node.iu.emplace().images = Parts<Engine::Image>(root, *iu);
    if (ru) node.ru.emplace().rs = Parts<Engine::Renderer>(root, *ru);
    if (tu) node.tu.emplace().trails = Parts<Engine::TrailRenderer>(root, *tu);
    if (pscu) node.pscu.emplace().pscs = Parts<ParticleSystemComponent>(root, *pscu);
    if (tlu) node.tlu.emplace().playableDirectors = Parts<Engine::PlayableDirector>(root, *tlu);
    return node;
}
