/*
 * Gives every engine object a registry slot on construction and takes it back on destruction, so
 * that ids can be checked without touching freed memory. Slots are reused, and a generation
 * counter tells the old and new occupants apart. Destruction requests go to the running player's
 * world.
 */
#include "engine/object.hpp"

#include <atomic>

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
}  // namespace

ObjectId ObjectRegistry::Register(Object* object) {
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
    // If slot 5 is retired at generation 1, its next object gets {5, 2} and the old id {5, 1}
    // resolves to null.
    return ObjectId{index, slots[index].generation};
}

void ObjectRegistry::Retire(ObjectId id) {
    auto& slots = Slots();
    // Retiring the same id twice stops here, so a slot cannot enter the free list twice.
    if (id.index == 0 || id.index >= slots.size() || slots[id.index].generation != id.generation) return;
    slots[id.index].object = nullptr;
    // Generation 0 is never handed out, so a wrapped counter cannot revive an old id as null-looking.
    if (++slots[id.index].generation == 0) slots[id.index].generation = 1;
    FreeSlots().push_back(id.index);
}

// Slot 0 is reserved for the null id: 6 slots with 2 free mean 3 live objects.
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
