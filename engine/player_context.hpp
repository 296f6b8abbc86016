#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Engine {

// The services of one player, one per type: the web layer's transport, the tween runner, the queue
// of later-frame work, the framework's runtime objects. Each layer adds its own; the engine does
// not know the framework's types. Services go in the reverse order they came (Clear, and the
// player's teardown), so a service may rely on every one added before it.
class PlayerContext {
public:
    PlayerContext() = default;
    ~PlayerContext() { Clear(); }
    PlayerContext(const PlayerContext&) = delete;
    PlayerContext& operator=(const PlayerContext&) = delete;

    // Makes the service of type T; throws std::logic_error when there is one already.
    template <class T, class... Args>
    T& Emplace(Args&&... args) {
        if (Find<T>())
            throw std::logic_error(std::string("the player has a service ") + typeid(T).name() + " already");
        auto slot = std::make_unique<Holder<T>>(std::forward<Args>(args)...);
        T& value = slot->value;
        _slots.push_back(Slot{Key<T>(), std::move(slot)});
        return value;
    }

    // The service of type T, or null.
    template <class T>
    T* Find() const {
        for (const auto& slot : _slots)
            if (slot.key == Key<T>() && slot.holder)
                return &static_cast<Holder<T>*>(slot.holder.get())->value;
        return nullptr;
    }

    // The service of type T; throws std::logic_error when there is none.
    template <class T>
    T& Get() const {
        if (T* value = Find<T>()) return *value;
        throw std::logic_error(std::string("the player has no service ") + typeid(T).name());
    }

    template <class T>
    bool Contains() const {
        return Find<T>() != nullptr;
    }

    // Destroys the service of type T; false when there was none. A service may erase itself or
    // another one while it is being destroyed.
    template <class T>
    bool Erase() {
        for (auto& slot : _slots)
            if (slot.key == Key<T>() && slot.holder) {
                auto holder = std::move(slot.holder);
                std::erase_if(_slots, [](const Slot& s) { return !s.holder; });
                holder.reset();
                return true;
            }
        return false;
    }

    // Destroys every service, newest first.
    void Clear() {
        while (!_slots.empty()) {
            auto holder = std::move(_slots.back().holder);
            _slots.pop_back();
            holder.reset();
        }
    }

    std::size_t size() const { return _slots.size(); }

private:
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <class T>
    struct Holder final : HolderBase {
        template <class... Args>
        explicit Holder(Args&&... args) : value(std::forward<Args>(args)...) {}
        T value;
    };
    struct Slot {
        const void* key;
        std::unique_ptr<HolderBase> holder;
    };
    // One address per type, the same in every translation unit.
    template <class T>
    static inline const char kKey = 0;
    template <class T>
    static const void* Key() {
        return &kKey<T>;
    }

    std::vector<Slot> _slots;
};

}  // namespace Engine
