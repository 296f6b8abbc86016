/*
 * Stands in for calls into Java and for the messages Java sends back. Static calls and fields are
 * answered from tables in one process-wide Bridge, on the caller's thread. Messages go the other
 * way: SendMessage queues them from any thread and asks the installed player for a frame, and that
 * player's frame hook runs DeliverMessages, which hands them to components. The bridge's mutex
 * guards the tables, the queue and the wake handle, and it is released before a registered method
 * or a receiver runs, since either may call the bridge again.
 */
#include "engine/web/java_bridge.hpp"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/component.hpp"
#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/reset_registry.hpp"

namespace Engine {
namespace {

struct Message {
    std::string objectName, method, text;
};

struct Bridge {
    std::mutex mutex;
    std::map<std::string, std::map<std::string, JavaBridge::StaticMethod>> classes;
    std::map<std::pair<std::string, std::string>, std::any> fields;
    std::deque<Message> messages;
    // The installed player's wake handle, taken and read under the lock; cleared when its
    // delivery goes.
    std::shared_ptr<WakeHandle> wake;
};

Bridge& TheBridge() {
    // Made on first use, so code that runs during static initialization can already reach the
    // bridge.
    static Bridge bridge;
    return bridge;
}

std::atomic<int> openHandles{0};

// Delivers the queued messages once a frame, in the frame-hook phase; a service of the player's
// context, so it goes with the player.
class JavaBridgeDelivery {
public:
    explicit JavaBridgeDelivery(Player& player)
        : _wake(player.wakeHandle()),
          _hook(player.AddFrameHook(Action([] { JavaBridge::DeliverMessages(); }))) {
        std::lock_guard lock(TheBridge().mutex);
        // From here on SendMessage wakes this player. Messages queued earlier woke nobody, but
        // they are still in the queue and go out with the next delivery.
        TheBridge().wake = _wake;
    }
    ~JavaBridgeDelivery() {
        _hook.Disconnect();
        std::lock_guard lock(TheBridge().mutex);
        // A player installed later has put its own handle here. If A is installed and then B, the
        // end of A must leave B's handle alone, or messages would no longer wake B.
        if (TheBridge().wake == _wake) TheBridge().wake = nullptr;
    }
    JavaBridgeDelivery(const JavaBridgeDelivery&) = delete;
    JavaBridgeDelivery& operator=(const JavaBridgeDelivery&) = delete;

private:
    std::shared_ptr<WakeHandle> _wake;
    Connection _hook;
};

}  // namespace

void JavaBridge::RegisterClass(const std::string& className, std::map<std::string, StaticMethod> methods) {
    std::lock_guard lock(TheBridge().mutex);
    // Replaces the class's whole method table; methods of an earlier registration are not merged
    // in.
    TheBridge().classes[className] = std::move(methods);
}

void JavaBridge::UnregisterClass(const std::string& className) {
    std::lock_guard lock(TheBridge().mutex);
    TheBridge().classes.erase(className);
}

bool JavaBridge::HasClass(const std::string& className) {
    std::lock_guard lock(TheBridge().mutex);
    return TheBridge().classes.contains(className);
}

void JavaBridge::SetStaticField(const std::string& className, const std::string& field, std::any value) {
    std::lock_guard lock(TheBridge().mutex);
    TheBridge().fields[{className, field}] = std::move(value);
}

std::any JavaBridge::GetStaticField(const std::string& className, const std::string& field) {
    std::lock_guard lock(TheBridge().mutex);
    auto it = TheBridge().fields.find({className, field});
    if (it == TheBridge().fields.end())
        throw JavaException("java.lang.NoSuchFieldError: no static field \"" + field + "\" in " + className);
    return it->second;
}

std::any JavaObject::Call(const std::string& method, const std::vector<std::any>& args) const {
    auto it = _methods.find(method);
    if (it == _methods.end())
        throw JavaException("java.lang.NoSuchMethodError: no method \"" + method + "\" in " + _className);
    return it->second(args);
}

std::any JavaBridge::CallStatic(const std::string& className, const std::string& method, const std::vector<std::any>& args) {
    StaticMethod target;
    {
        std::lock_guard lock(TheBridge().mutex);
        auto cls = TheBridge().classes.find(className);
        if (cls == TheBridge().classes.end()) throw JavaException("java.lang.ClassNotFoundException: " + className);
        auto it = cls->second.find(method);
        if (it == cls->second.end())
            throw JavaException("java.lang.NoSuchMethodError: no static method \"" + method + "\" in " + className);
        // The function is copied under the lock, so the call below stays valid even if another
        // thread unregisters the class in the meantime.
        target = it->second;
    }
    return target(args);  // outside the lock: the method may call the bridge again
}

void JavaBridge::Install(Player& player) {
    // A second call for the same player leaves the first delivery in place, so the player keeps
    // one frame hook for the bridge.
    if (!player.context().Contains<JavaBridgeDelivery>())
        player.context().Emplace<JavaBridgeDelivery>(player);
}

void JavaBridge::SendMessage(const std::string& objectName, const std::string& method, const std::string& message) {
    std::shared_ptr<WakeHandle> wake;
    {
        std::lock_guard lock(TheBridge().mutex);
        TheBridge().messages.push_back({objectName, method, message});
        // Copying the shared pointer keeps the handle alive after the lock is released, even if
        // the delivery goes at that moment. The message is queued before the request, so the frame
        // it brings about finds it.
        wake = TheBridge().wake;
    }
    if (wake) wake->RequestFrame();
}

std::size_t JavaBridge::DeliverMessages() {
    std::deque<Message> messages;
    {
        std::lock_guard lock(TheBridge().mutex);
        // Takes the whole queue in one step. A message sent by a receiver during this delivery
        // lands in the emptied queue and waits for the next call, so receivers that answer each
        // other cannot keep this loop running forever.
        messages.swap(TheBridge().messages);
    }
    std::size_t delivered = 0;
    for (auto& message : messages) {
        // Looked up anew for each message, because handling an earlier one may have destroyed the
        // object or created it.
        auto* object = GameObject::FindByName(message.objectName);
        if (!object) {
            Debug::LogWarning("SendMessage: object " + message.objectName + " not found!");
            continue;
        }
        // Collected first: a receiver may add or destroy components while it handles the message.
        std::vector<std::pair<Handle<Component>, JavaMessageReceiver*>> receivers;
        // The handle is kept beside the raw receiver pointer because the pointer alone cannot show
        // that the component has gone. If the first receiver destroys the second, the second
        // handle tests false and its pointer is never used.
        for (auto& component : object->components())
            if (auto* receiver = dynamic_cast<JavaMessageReceiver*>(component.get()); receiver && !component->IsDestroyed())
                receivers.emplace_back(component.get(), receiver);
        for (auto& [handle, receiver] : receivers)
            if (handle) receiver->OnJavaMessage(message.method, message.text);
        // Counts messages whose object was found, whether or not it has a receiver: of three
        // messages, one for a missing object, the answer is 2.
        ++delivered;
    }
    return delivered;
}

// Copying is deleted, so each increment here is matched by one decrement in the destructor.
AndroidJavaClass::AndroidJavaClass(std::string className) : _className(std::move(className)) { ++openHandles; }

AndroidJavaClass::~AndroidJavaClass() { --openHandles; }

std::any AndroidJavaClass::CallStatic(const std::string& method, const std::vector<std::any>& args) const {
    return JavaBridge::CallStatic(_className, method, args);
}

int AndroidJavaClass::openCount() { return openHandles.load(); }

namespace {
// Returns the tables and the queue to empty. The wake handle is left alone, since it belongs to
// the installed delivery, which clears it in its destructor; the open-handle count also stays,
// because live AndroidJavaClass objects will still decrement it.
const ResetRegistration kReset{"JavaBridge", [] {
    std::lock_guard lock(TheBridge().mutex);
    TheBridge().classes.clear();
    TheBridge().fields.clear();
    TheBridge().messages.clear();
}};
}  // namespace

}  // namespace Engine
