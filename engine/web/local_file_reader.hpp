#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// Reads the local addresses a web request accepts: "file://PATH" and the Android package form
// "jar:file://PACKAGE!/PATH" (the entry PATH of the ZIP file PACKAGE). Paths are percent-decoded.
class LocalFileReader {
public:
    static bool IsLocalAddress(const std::string& url);

    // Hands the content to `piece` as it is read, up to 64 KiB at a time, so memory does not grow
    // with the file; a false answer stops the read (ok false, error empty). `size` counts what was
    // handed over.
    using PieceReader = std::function<bool(std::string_view piece)>;
    struct Streamed {
        bool ok = false;
        std::uint64_t size = 0;
        std::string error;  // set when the file could not be read
    };
    static Streamed Stream(const std::string& url, const PieceReader& piece);

    // The names of the files directly inside the folder at `url` (a local address, or a plain
    // path): for a package, the entries one level below PATH, in the package's order; none when
    // the folder or the package cannot be read.
    static std::vector<std::string> ListFiles(const std::string& url);
};

}  // namespace Engine
