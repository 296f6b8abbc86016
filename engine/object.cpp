/*
 * Gives each engine object a slot in one process-wide table, so that an id can be checked for
 * staleness when it is resolved. The Object constructor takes the slot and the destructor gives it
 * back; freed slots wait in a list and are reused under a new generation number. Requests to
 * destroy an object or keep it across scene loads go to the world of the current player.
 */
#include "engine/object.hpp"

#include <atomic>
#include <stdexcept>
#include <thread>

#include "engine/component.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/world.hpp"

namespace Engine {
namespace {
std::vector<std::uint32_t>& FreeSlots() {
    static std::vector<std::uint32_t> free;
    return free;
}
std::atomic<int> nextInstanceId{1};
// The thread of the registry: the one that made the first object.
std::atomic<std::thread::id> owner{};
}  // namespace

void ObjectRegistry::CheckThread() {
    const std::thread::id self = std::this_thread::get_id();
    const std::thread::id current = owner.load(std::memory_order_relaxed);
    // Before the first object there is nothing to resolve, and no thread owns the registry yet.
    if (current == self || current == std::thread::id{}) return;
    throw std::logic_error("engine objects are made, destroyed and resolved on the main thread only");
}

ObjectId ObjectRegistry::Register(Object* object) {
    std::thread::id unowned{};
    // Succeeds only while no thread owns the registry, so the first registration fixes the owner
    // and later ones are merely checked against it.
    owner.compare_exchange_strong(unowned, std::this_thread::get_id(), std::memory_order_relaxed);
    CheckThread();
    auto& slots = Slots();
    auto& free = FreeSlots();
    std::uint32_t index;
    if (!free.empty()) {
        index = free.back();
        free.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots.size());
        slots.emplace_back();
    }
    slots[index].object = object;
    return ObjectId{index, slots[index].generation};
}

void ObjectRegistry::Retire(ObjectId id) {
    CheckThread();
    auto& slots = Slots();
    // A null, stale or repeated id stops here; otherwise a slot could enter the free list twice
    // and be given to two objects.
    if (id.index == 0 || id.index >= slots.size() || slots[id.index].generation != id.generation) return;
    // If slot 5 is at generation 3, it moves on to 4 here, so an old id {5, 3} stays stale even
    // after a new object takes the slot.
    slots[id.index].object = nullptr;
    // Generation 0 is never handed out, so a wrapped counter cannot revive an old id as null-looking.
    if (++slots[id.index].generation == 0) slots[id.index].generation = 1;
    FreeSlots().push_back(id.index);
}

// Slot 0 is reserved for the null id, hence the minus one: 10 slots with 3 free give 6 live
// objects.
std::size_t ObjectRegistry::LiveCount() { return Slots().size() - 1 - FreeSlots().size(); }

Object::Object() : _id(ObjectRegistry::Register(this)), _instanceId(nextInstanceId.fetch_add(1)) {}

Object::~Object() { ObjectRegistry::Retire(_id); }

void Object::Destroy(Object* object) {
    if (!object || object->_destroyed) return;
    if (auto* player = Player::Current()) {
        player->world().Destroy(*object);
    } else {
        DestroyImmediate(object);
    }
}

void Object::DestroyImmediate(Object* object) {
    if (!object) return;
    if (auto* player = Player::Current()) {
        player->world().DestroyImmediate(*object);
    }
}

void Object::DontDestroyOnLoad(Object* object) {
    if (!object || object->_destroyed) return;
    GameObject* go = dynamic_cast<GameObject*>(object);
    if (!go) {
        if (auto* component = dynamic_cast<Component*>(object)) go = component->gameObject();
    }
    if (!go) return;
    if (auto* player = Player::Current()) player->world().MoveToPersistentScene(*go->root());
}

}  // namespace Engine
