#pragma once

#include <optional>
#include <string>

namespace Engine {

// Reads the local addresses a web request accepts: "file://PATH" and the Android package form
// "jar:file://PACKAGE!/PATH" (the entry PATH of the ZIP file PACKAGE). Paths are percent-decoded.
class LocalFileReader {
public:
    static bool IsLocalAddress(const std::string& url);

    struct Result {
        bool ok = false;
        std::string body;
        std::string error;  // set when !ok
    };
    static Result Read(const std::string& url);
};

}  // namespace Engine
