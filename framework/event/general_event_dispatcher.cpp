/*
 * Calls the listeners of a numeric key in registration order and keeps running passes correct
 * while listeners add or remove others. Each pass puts its position and end on the _passes stack,
 * so nested dispatches are tracked together. Removals go through RemoveAt, which corrects every
 * pass over the same list and parks the removed listener in _retired until the stack is empty. Key
 * records are not erased, even when their lists run empty, and Dispatch relies on that.
 */
#include "framework/event/general_event_dispatcher.hpp"

#include <algorithm>

namespace Framework::Event {

class GeneralEventDispatcher::PassScope {
public:
    PassScope(GeneralEventDispatcher& d, ActivePass& pass) : _d(d) { _d._passes.push_back(&pass); }
    ~PassScope() {
        _d._passes.pop_back();
        if (_d._passes.empty()) {
            // Moved to a local first: destroying a listener may run code that dispatches again and
            // fills _retired anew.
            auto retired = std::move(_d._retired);
            _d._retired.clear();
        }
    }

private:
    GeneralEventDispatcher& _d;
};

template <class Listener>
void GeneralEventDispatcher::ObserveIn(std::uint32_t key, const Listener& listener) {
    if (listener.IsEmpty()) return;
    auto it = events.find(key);
    if (it == events.end()) {
        GeneralEventInfo info;
        info.callbacks.reserve(CallbackCapacity);
        info.callbackWithParams.reserve(CallbackCapacity);
        it = events.emplace(key, std::move(info)).first;
    }
    auto& list = ListOf<Listener>(it->second);
    // Equality is checked within one shape's list, so a second registration keeps the first one's
    // place in the order.
    if (std::find(list.begin(), list.end(), listener) != list.end()) return;
    list.push_back(listener);
}

template <class Listener>
void GeneralEventDispatcher::IgnoreIn(std::uint32_t key, const Listener& listener) {
    if (listener.IsEmpty()) return;
    auto it = events.find(key);
    if (it == events.end()) return;
    auto& list = ListOf<Listener>(it->second);
    auto found = std::find(list.begin(), list.end(), listener);
    if (found != list.end()) RemoveAt(list, static_cast<std::size_t>(found - list.begin()));
}

template <class Listener>
void GeneralEventDispatcher::RemoveAt(std::vector<Listener>& list, std::size_t index) {
    // A listener removed during a pass may be the one running: keep its callable alive until the
    // outermost pass ends.
    if (!_passes.empty()) _retired.push_back(std::make_shared<Listener>(std::move(list[index])));
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    for (ActivePass* pass : _passes) {
        if (pass->list != &list) continue;
        // With position 2 and limit 4, removing index 0 gives position 1 and limit 3, still on the
        // same listener. Removing index 2 keeps the position, where the next listener now sits. A
        // listener added during the pass lies at or past the limit, so removing it changes
        // neither.
        if (index < pass->limit) --pass->limit;
        if (index < pass->position)
            --pass->position;
        else if (index == pass->position)
            pass->currentRemoved = true;
    }
}

template <class Listener, class... A>
void GeneralEventDispatcher::Pass(std::vector<Listener>& list, const A&... args) {
    ActivePass pass{&list, 0, list.size(), false};
    // Declared after `pass` so that it is destroyed first: _passes never points at a finished
    // pass, even when a listener throws.
    PassScope scope(*this, pass);
    // Positions and the end are kept right by RemoveAt when listeners leave during the pass; the
    // end never exceeds the list's current length.
    while (pass.position < pass.limit && pass.position < list.size()) {
        Listener& l = list[pass.position];
        if (l.IsDead()) {
            RemoveAt(list, pass.position);
            // RemoveAt has flagged this pass too. Left set, the flag would hold the position after
            // the next call and run that listener twice.
            pass.currentRemoved = false;
            continue;
        }
        l.InvokeUnchecked(args...);
        if (pass.currentRemoved)
            pass.currentRemoved = false;
        else
            ++pass.position;
    }
}

void GeneralEventDispatcher::Observe(std::uint32_t key, const Callback& listener) { ObserveIn(key, listener); }
void GeneralEventDispatcher::Observe(std::uint32_t key, const CallbackWithParams& listener) { ObserveIn(key, listener); }
void GeneralEventDispatcher::Ignore(std::uint32_t key, const Callback& listener) { IgnoreIn(key, listener); }
void GeneralEventDispatcher::Ignore(std::uint32_t key, const CallbackWithParams& listener) { IgnoreIn(key, listener); }

void GeneralEventDispatcher::Dispatch(std::uint32_t key, const ObjectArray& args) {
    auto it = events.find(key);
    if (it == events.end()) return;
    // Map nodes stay put when other keys are added, so the reference survives the pass.
    GeneralEventInfo& info = it->second;
    // Each Pass takes its limit when it starts, so an array listener added by a no-argument
    // listener still runs in this dispatch.
    Pass(info.callbacks);
    Pass(info.callbackWithParams, args);
}

}  // namespace Framework::Event
