#include "engine/web/java_bridge.hpp"

#include <atomic>
#include <mutex>
#include <utility>

namespace Engine {
namespace {

struct Bridge {
    std::mutex mutex;
    std::map<std::string, std::map<std::string, JavaBridge::StaticMethod>> classes;
    JavaBridge::MessageHandler handler;
};

Bridge& TheBridge() {
    static Bridge bridge;
    return bridge;
}

std::atomic<int> openHandles{0};

}  // namespace

void JavaBridge::RegisterClass(const std::string& className, std::map<std::string, StaticMethod> methods) {
    std::lock_guard lock(TheBridge().mutex);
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

std::any JavaBridge::CallStatic(const std::string& className, const std::string& method, const std::vector<std::any>& args) {
    StaticMethod target;
    {
        std::lock_guard lock(TheBridge().mutex);
        auto cls = TheBridge().classes.find(className);
        if (cls == TheBridge().classes.end()) throw JavaException("java.lang.ClassNotFoundException: " + className);
        auto it = cls->second.find(method);
        if (it == cls->second.end())
            throw JavaException("java.lang.NoSuchMethodError: no static method \"" + method + "\" in " + className);
        target = it->second;
    }
    return target(args);  // outside the lock: the method may call the bridge again
}

void JavaBridge::SetMessageHandler(MessageHandler handler) {
    std::lock_guard lock(TheBridge().mutex);
    TheBridge().handler = std::move(handler);
}

bool JavaBridge::SendMessage(const std::string& objectName, const std::string& method, const std::string& message) {
    MessageHandler handler;
    {
        std::lock_guard lock(TheBridge().mutex);
        handler = TheBridge().handler;
    }
    if (!handler) return false;
    handler(objectName, method, message);
    return true;
}

AndroidJavaClass::AndroidJavaClass(std::string className) : _className(std::move(className)) { ++openHandles; }

AndroidJavaClass::~AndroidJavaClass() { --openHandles; }

std::any AndroidJavaClass::CallStatic(const std::string& method, const std::vector<std::any>& args) const {
    return JavaBridge::CallStatic(_className, method, args);
}

int AndroidJavaClass::openCount() { return openHandles.load(); }

}  // namespace Engine
