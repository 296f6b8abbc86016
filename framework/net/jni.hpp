#pragma once

#include <any>
#include <string>
#include <vector>

namespace Framework::Networking {

// The one entry through which the client calls static methods of Java classes.
class JNI {
public:
    // Writes "SDK CLASS.METHOD.(N arguments)" to the run log (never the arguments), then calls the static method through the
    // engine's Java bridge; a Java exception (Engine::JavaException) reaches the caller after the
    // class handle has been released.
    static void Call(const std::string& className, const std::string& apiName, const std::vector<std::any>& args = {});
    // The text form of an argument as the log line shows it ("null" for an absent one).
    static std::string ArgumentText(const std::any& argument);
};

}  // namespace Framework::Networking
