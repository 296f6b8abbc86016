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

    // Makes the service of type T; throws std::logic_error when there is one already, or while the
    // services are being cleared (a service made then would outlive the teardown it missed).
    template <class T, class... Args>
    T& Emplace(Args&&... args) {
        if (_clearing)
            throw std::logic_error(std::string("the player's services are being cleared: no new service ") +
                                   typeid(T).name());
        if (Find<T>())
            throw std::logic_error(std::string("the player has a service ") + typeid(T).name() + " already");
        auto slot = std::make_unique<Holder<T>>(std::forward<Args>(args)...);
        T& value = slot->value;
        _slots.push_back(Slot{Key<T>(), std::move(slot)});
        return value;
    }

    // The service of type T, made from `args` when there is none (Emplace's refusals apply).
    template <class T, class... Args>
    T& GetOrEmplace(Args&&... args) {
        if (T* value = Find<T>()) return *value;
        return Emplace<T>(std::forward<Args>(args)...);
    }

    // The service of type T, or null.
    template <class T>
    T* Find() {
        for (const auto& slot : _slots)
            if (slot.key == Key<T>() && slot.holder) return &static_cast<Holder<T>*>(slot.holder.get())->value;
        return nullptr;
    }
    template <class T>
    const T* Find() const {
        return const_cast<PlayerContext*>(this)->Find<T>();
    }

    // The service of type T; throws std::logic_error when there is none.
    template <class T>
    T& Get() {
        if (T* value = Find<T>()) return *value;
        throw std::logic_error(std::string("the player has no service ") + typeid(T).name());
    }
    template <class T>
    const T& Get() const {
        return const_cast<PlayerContext*>(this)->Get<T>();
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

    // Destroys every service, newest first. A service may erase others while it goes, but none is
    // made until the last has gone.
    void Clear() {
        const bool outer = !_clearing;
        _clearing = true;
        while (!_slots.empty()) {
            auto holder = std::move(_slots.back().holder);
            _slots.pop_back();
            holder.reset();
        }
        if (outer) _clearing = false;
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
    bool _clearing = false;
};

}  // namespace Engine
