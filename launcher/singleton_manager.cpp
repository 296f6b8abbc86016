/*
 * Keeps a process-wide list of resettable singletons, filled by a hook that is told of new ones.
 * Initialize has to run before the singletons that should be covered are created; Reset then walks
 * them in order of creation.
 */
#include "launcher/singleton_manager.hpp"

#include "engine/object.hpp"
#include "engine/reset_registry.hpp"
#include "framework/core/singleton.hpp"

namespace {
std::optional<std::vector<SingletonManager::Entry>>& list() {
    static std::optional<std::vector<SingletonManager::Entry>> value;
    return value;
}
}  // namespace

void SingletonManager::Initialize() {
    // Replaces an existing list, so a second call forgets the entries collected before.
    list().emplace();
    list()->reserve(32);
    Framework::SingletonEvent::newEvent = &SingletonManager::OnNewEvent;
}

void SingletonManager::Reset() {
    if (!list()) return;
    // By index: a reset may create further singletons, which the hook appends.
    for (std::size_t i = 0; i < list()->size(); ++i) {
        // Copied, because a singleton created during Reset may make the vector reallocate.
        const Entry entry = (*list())[i];
        if (!entry.resetable) continue;
        // The id is resolved before the pointer is used, since the pointer dangles once an engine
        // object is gone. Entries with a null id skip this test.
        if (!entry.object.IsNull()) {
            const auto* object = Engine::ObjectRegistry::Resolve(entry.object);
            if (!object || object->IsDestroyed()) continue;
        }
        entry.resetable->Reset();
    }
}

const std::optional<std::vector<SingletonManager::Entry>>& SingletonManager::resetables() { return list(); }

void SingletonManager::OnNewEvent(Framework::IResetable& resetable) {
    if (!list()) return;
    Entry entry{&resetable, {}};
    if (auto* object = dynamic_cast<Engine::Object*>(&resetable)) entry.object = object->GetObjectId();
    list()->push_back(entry);
}

void SingletonManager::ResetState() {
    list().reset();
    Framework::SingletonEvent::newEvent = {};
}

namespace {
const Engine::ResetRegistration kReset{"SingletonManager", [] { SingletonManager::ResetState(); }};
}  // namespace
