#include "framework/net/jni.hpp"

#include <cstdint>
#include <sstream>

#include "engine/web/java_bridge.hpp"
#include "framework/log/rd.hpp"

namespace Framework::Networking {

std::string JNI::ArgumentText(const std::any& argument) {
    if (!argument.has_value()) return "null";
    // The pointer form of any_cast yields null unless the stored type matches exactly, without
    // conversions, so each supported type needs its own test. A short matches none of them and is
    // shown by its type name.
    if (auto* s = std::any_cast<std::string>(&argument)) return *s;
    if (auto* c = std::any_cast<const char*>(&argument)) return *c ? *c : "null";
    if (auto* b = std::any_cast<bool>(&argument)) return *b ? "True" : "False";
    if (auto* i = std::any_cast<int>(&argument)) return std::to_string(*i);
    if (auto* u = std::any_cast<unsigned>(&argument)) return std::to_string(*u);
    if (auto* l = std::any_cast<long>(&argument)) return std::to_string(*l);
    if (auto* ll = std::any_cast<long long>(&argument)) return std::to_string(*ll);
    if (auto* ull = std::any_cast<unsigned long>(&argument)) return std::to_string(*ull);
    auto real = [](double value) {
        std::ostringstream out;
        out << value;
        return out.str();
    };
    if (auto* f = std::any_cast<float>(&argument)) return real(*f);
    if (auto* d = std::any_cast<double>(&argument)) return real(*d);
    return argument.type().name();
}

void JNI::Call(const std::string& className, const std::string& apiName, const std::vector<std::any>& args) {
    // Only how many arguments: the bridge's calls carry tokens, order signatures and account data.
    std::string line = "SDK " + className + "." + apiName + ".(";
    if (!args.empty()) line += std::to_string(args.size()) + (args.size() == 1 ? " argument)" : " arguments)");
    Log::RD::Log(line);
    Engine::AndroidJavaClass javaClass(className);
    javaClass.CallStatic(apiName, args);
}

}  // namespace Framework::Networking
