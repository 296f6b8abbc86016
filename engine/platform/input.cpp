/*
 * Turns injected events into the input state that one frame sees. The Inject calls only append to
 * a queue under a mutex. BeginFrame first ages the state of the last frame, then takes the whole
 * queue and replays it in order until an event conflicts with a change this frame already shows,
 * and puts the rest back at the front. The getters read the resulting state without a lock, so
 * they and BeginFrame have to run on the same thread.
 */
#include "engine/platform/input.hpp"

#include <algorithm>
#include <cctype>
#include <deque>
#include <mutex>
#include <set>
#include <stdexcept>

#include "engine/platform/system_info.hpp"
#include "engine/reset_registry.hpp"

namespace Engine {

namespace {

// One record serves every kind of event: a touch uses id, phase and position, a mouse button id
// and down, a mouse move position, and a key down and key. The other fields are filler.
struct InputEvent {
    enum class Kind { Touch, MouseButton, MousePosition, Key } kind;
    int id = 0;  // finger or button
    TouchPhase phase = TouchPhase::Began;
    bool down = false;
    Vector2 position;
    std::string key;
};

// Pressed-state of a set of buttons or keys: held, and pressed or released in this frame.
template <class Id>
struct Buttons {
    // An id enters pressed or released only when held really changes. BeginFrame of Input asks
    // ChangedThisFrame before Apply, so an id is in at most one of the two during a frame.
    std::set<Id> held, pressed, released;

    void BeginFrame() {
        pressed.clear();
        released.clear();
    }
    bool ChangedThisFrame(const Id& id) const { return pressed.count(id) || released.count(id); }
    // Repeats are ignored: a second down for a held key inserts nothing and so is no new press,
    // and an up for a key that is not held is no release.
    void Apply(const Id& id, bool down) {
        if (down && held.insert(id).second) pressed.insert(id);
        if (!down && held.erase(id)) released.insert(id);
    }
};

// The mutex guards pending alone. The members after it belong to the thread that runs BeginFrame
// and reads the input.
struct InputState {
    std::mutex pendingMutex;
    std::deque<InputEvent> pending;

    std::vector<Touch> touches;
    Buttons<int> mouse;
    Buttons<std::string> keys;
    Vector2 mousePosition;
};

// Built on the first call, so code that runs during static initialisation finds it ready.
InputState& State() {
    static InputState state;
    return state;
}

// Injection and queries both pass through here, which is what makes "Escape" and "escape" the same
// key. The lambda takes unsigned char because tolower is undefined for negative values.
std::string KeyName(std::string_view name) {
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

void Enqueue(InputEvent event) {
    auto& state = State();
    std::lock_guard lock(state.pendingMutex);
    state.pending.push_back(std::move(event));
}

// Applies a touch event; false when it must wait for the next frame.
bool ApplyTouch(std::vector<Touch>& touches, const InputEvent& event) {
    // A finger is in the list at most once, since a touch is added only when this search finds
    // none.
    auto found = std::find_if(touches.begin(), touches.end(), [&](const Touch& t) { return t.fingerId == event.id; });
    bool ending = event.phase == TouchPhase::Ended || event.phase == TouchPhase::Canceled;
    if (found == touches.end()) {
        if (event.phase == TouchPhase::Began) touches.push_back({event.id, event.position, {}, TouchPhase::Began, 1});
        return true;  // moves and ends of an unknown finger are dropped
    }
    Touch& touch = *found;
    bool ended = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
    if (ended) return false;  // a new touch of the same finger starts next frame
    // With Began and Ended queued together, the first frame shows Began and Ended waits. The next
    // BeginFrame makes the touch Stationary, and then Ended is applied.
    if (ending && touch.phase == TouchPhase::Began) return false;  // Began is seen on its own first
    // Moves add up: from x 0 to 3 and then to 5 in one frame gives a delta of 5. A second Began
    // for a finger still down is handled as a move too.
    touch.deltaPosition = touch.deltaPosition + (event.position - touch.position);
    touch.position = event.position;
    if (ending) {
        touch.phase = event.phase;
    } else if (touch.phase != TouchPhase::Began) {
        touch.phase = TouchPhase::Moved;
    }
    return true;
}

}  // namespace

void Input::BeginFrame() {
    auto& state = State();
    // Finished touches have been visible for one frame. They go before the replay, so that a
    // waiting Began of the same finger finds its id free.
    std::erase_if(state.touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (auto& touch : state.touches) {
        touch.phase = TouchPhase::Stationary;
        touch.deltaPosition = {};
    }
    state.mouse.BeginFrame();
    state.keys.BeginFrame();

    std::deque<InputEvent> events;
    {
        std::lock_guard lock(state.pendingMutex);
        // Swapping keeps the lock short: other threads can go on injecting during the replay.
        events.swap(state.pending);
    }
    // Events are applied in order; the first that conflicts with this frame's changes stops the
    // pass, and it and everything after it go back to wait for the next frame.
    while (!events.empty()) {
        const InputEvent& event = events.front();
        bool applied = true;
        switch (event.kind) {
            case InputEvent::Kind::Touch:
                applied = ApplyTouch(state.touches, event);
                break;
            case InputEvent::Kind::MousePosition:
                state.mousePosition = event.position;
                break;
            case InputEvent::Kind::MouseButton:
                // For a queued press and release of button 0, the press is applied now; the
                // release finds 0 in pressed and waits, and the next frame reports it as released.
                applied = !state.mouse.ChangedThisFrame(event.id);
                if (applied) state.mouse.Apply(event.id, event.down);
                break;
            case InputEvent::Kind::Key:
                applied = !state.keys.ChangedThisFrame(event.key);
                if (applied) state.keys.Apply(event.key, event.down);
                break;
        }
        // Later events wait even if they do not conflict themselves. Skipping ahead would let a
        // later mouse move take effect before the release it followed.
        if (!applied) break;
        events.pop_front();
    }
    if (!events.empty()) {
        std::lock_guard lock(state.pendingMutex);
        // Newer events may have been queued since the swap, so the leftovers go in front of them
        // to keep the order of injection.
        state.pending.insert(state.pending.begin(), std::make_move_iterator(events.begin()),
                             std::make_move_iterator(events.end()));
    }
}

int Input::touchCount() { return static_cast<int>(State().touches.size()); }

Touch Input::GetTouch(int index) {
    // The caller gets a copy that outlives the frame, whereas touches() hands out the live list,
    // which the next BeginFrame changes.
    const auto& touches = State().touches;
    if (index < 0 || index >= static_cast<int>(touches.size()))
        throw std::out_of_range("Input.GetTouch: index " + std::to_string(index) + " out of bounds");
    return touches[static_cast<std::size_t>(index)];
}

const std::vector<Touch>& Input::touches() { return State().touches; }
bool Input::touchSupported() { return SystemInfo::supportsTouch(); }

bool Input::GetMouseButton(int button) { return State().mouse.held.count(button) > 0; }
bool Input::GetMouseButtonDown(int button) { return State().mouse.pressed.count(button) > 0; }
bool Input::GetMouseButtonUp(int button) { return State().mouse.released.count(button) > 0; }
Vector3 Input::mousePosition() { return Vector3(State().mousePosition); }

bool Input::GetKey(std::string_view name) { return State().keys.held.count(KeyName(name)) > 0; }
bool Input::GetKeyDown(std::string_view name) { return State().keys.pressed.count(KeyName(name)) > 0; }
bool Input::GetKeyUp(std::string_view name) { return State().keys.released.count(KeyName(name)) > 0; }
bool Input::anyKey() { return !State().keys.held.empty() || !State().mouse.held.empty(); }
bool Input::anyKeyDown() { return !State().keys.pressed.empty() || !State().mouse.pressed.empty(); }

void Input::InjectTouch(int fingerId, TouchPhase phase, Vector2 position) {
    if (phase == TouchPhase::Stationary) return;  // that is what no event means
    Enqueue({InputEvent::Kind::Touch, fingerId, phase, false, position, {}});
}

void Input::InjectMouseButton(int button, bool down) {
    Enqueue({InputEvent::Kind::MouseButton, button, TouchPhase::Began, down, {}, {}});
}

void Input::InjectMousePosition(Vector2 position) {
    Enqueue({InputEvent::Kind::MousePosition, 0, TouchPhase::Began, false, position, {}});
}

void Input::InjectKey(std::string_view name, bool down) {
    Enqueue({InputEvent::Kind::Key, 0, TouchPhase::Began, down, {}, KeyName(name)});
}

void Input::InjectClick(Vector2 position, int button) {
    // The move goes first so that the position is in place in the frame that shows the press. Each
    // call locks on its own, so events of other threads may fall in between.
    InjectMousePosition(position);
    InjectMouseButton(button, true);
    InjectMouseButton(button, false);
}

void Input::Reset() {
    auto& state = State();
    {
        // Only events queued up to this point are dropped; one injected after the lock is released
        // reaches the next BeginFrame.
        std::lock_guard lock(state.pendingMutex);
        state.pending.clear();
    }
    state.touches.clear();
    state.mouse = {};
    state.keys = {};
    state.mousePosition = {};
}

namespace {
const ResetRegistration kReset{"Input", [] { Input::Reset(); }};
}  // namespace

}  // namespace Engine
