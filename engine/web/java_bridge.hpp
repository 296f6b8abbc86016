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

// The stand-in for the Android Java bridge: C++ classes registered under a Java class name answer
// static calls by method name. Replies that Java would send as messages to a named scene object go
// through SendMessage, delivered on the main thread by the host's message handler.
class JavaBridge {
public:
    using StaticMethod = std::function<std::any(const std::vector<std::any>& args)>;
    using MessageHandler = std::function<void(const std::string& objectName, const std::string& method,
                                              const std::string& message)>;

    static void RegisterClass(const std::string& className, std::map<std::string, StaticMethod> methods);
    static void UnregisterClass(const std::string& className);
    static bool HasClass(const std::string& className);

    // Calls a static method; throws JavaException for an unknown class or method.
    static std::any CallStatic(const std::string& className, const std::string& method, const std::vector<std::any>& args);

    static void SetMessageHandler(MessageHandler handler);
    // Java side: a message for the scene object `objectName`; dropped (false) when no handler is set.
    static bool SendMessage(const std::string& objectName, const std::string& method, const std::string& message);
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
    // Handles currently open, across the process (to see that callers release them).
    static int openCount();

private:
    std::string _className;
};

}  // namespace Engine
