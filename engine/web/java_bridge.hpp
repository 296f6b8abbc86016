#pragma once

#include <any>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace Engine {

// What a Java call throws back at its caller (an unknown class or method, or the method's own
// failure).
class JavaException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Player;

// A Java instance as a call answers it (held in the answer's std::any as a shared pointer): its
// methods by name. Unknown methods throw JavaException.
class JavaObject {
public:
    using Method = std::function<std::any(const std::vector<std::any>& args)>;
    JavaObject(std::string className, std::map<std::string, Method> methods)
        : _className(std::move(className)), _methods(std::move(methods)) {}

    const std::string& className() const { return _className; }
    std::any Call(const std::string& method, const std::vector<std::any>& args = {}) const;

private:
    std::string _className;
    std::map<std::string, Method> _methods;
};

// What a component implements to receive the messages Java sends to its scene object.
class JavaMessageReceiver {
public:
    virtual ~JavaMessageReceiver() = default;
    virtual void OnJavaMessage(const std::string& method, const std::string& message) = 0;
};

// The stand-in for the Android Java bridge: C++ classes registered under a Java class name answer
// static calls by method name. Their replies, which Java sends as messages to a named scene object
// from any thread, are queued and delivered on the main thread, in order, once a frame, to the
// JavaMessageReceiver components of the first active object of that name.
class JavaBridge {
public:
    using StaticMethod = std::function<std::any(const std::vector<std::any>& args)>;

    static void RegisterClass(const std::string& className, std::map<std::string, StaticMethod> methods);
    static void UnregisterClass(const std::string& className);
    static bool HasClass(const std::string& className);
    // A static field of a registered (or not yet registered) class; reading an unset one throws.
    static void SetStaticField(const std::string& className, const std::string& field, std::any value);
    static std::any GetStaticField(const std::string& className, const std::string& field);

    // Calls a static method; throws JavaException for an unknown class or method.
    static std::any CallStatic(const std::string& className, const std::string& method, const std::vector<std::any>& args);

    // Delivers the messages to the player's objects from now on, once a frame in its frame-hook phase
    // (a service of its context, which goes with the player).
    static void Install(Player& player);
    // Any thread: queues a message for the scene object `objectName` and wakes the player.
    static void SendMessage(const std::string& objectName, const std::string& method, const std::string& message);
    // Main thread: delivers the queued messages; a message for a missing object is dropped with a
    // warning. Answers how many were delivered.
    static std::size_t DeliverMessages();
};

// A handle on one Java class, as the engine's bridge offers it.
class AndroidJavaClass {
public:
    explicit AndroidJavaClass(std::string className);
    ~AndroidJavaClass();
    AndroidJavaClass(const AndroidJavaClass&) = delete;
    AndroidJavaClass& operator=(const AndroidJavaClass&) = delete;

    const std::string& className() const { return _className; }
    std::any CallStatic(const std::string& method, const std::vector<std::any>& args = {}) const;
    std::any GetStatic(const std::string& field) const { return JavaBridge::GetStaticField(_className, field); }
    // Handles currently open, across the process (to see that callers release them).
    static int openCount();

private:
    std::string _className;
};

}  // namespace Engine
