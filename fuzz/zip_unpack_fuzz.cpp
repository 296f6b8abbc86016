// Feeds arbitrary bytes to the archive unpacker as a "zipFile.zip". The first byte chooses the
// input: the bytes as the archive itself, or the bytes as entry names (one a line) of an archive
// built around them. The destination holds a link that leads out of it. Whatever the archive,
// nothing is written outside the destination, no link is made and no temporary is left behind.
#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/platform/atomic_file.hpp"
#include "launcher/update/zip_helper.hpp"

namespace fs = std::filesystem;

namespace {

// A fresh directory for the process, removed when it ends.
struct Sandbox {
    Sandbox() {
        std::string pattern = (fs::temp_directory_path() / "zip-unpack-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
    }
    ~Sandbox() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    fs::path archive() const { return root / "zipFile.zip"; }
    fs::path destination() const { return root / "res"; }
    fs::path outside() const { return root / "outside"; }

    fs::path root;
};

const Sandbox& TheSandbox() {
    static const Sandbox sandbox;
    return sandbox;
}

void Reset(const Sandbox& sandbox) {
    std::error_code ec;
    fs::remove_all(sandbox.destination(), ec);
    fs::remove_all(sandbox.outside(), ec);
    fs::create_directories(sandbox.destination());
    fs::create_directories(sandbox.outside());
    fs::create_directory_symlink(sandbox.outside(), sandbox.destination() / "away");
}

void Check(const Sandbox& sandbox) {
    for (const auto& entry : fs::directory_iterator(sandbox.root))
        if (entry.path() != sandbox.archive() && entry.path() != sandbox.destination() &&
            entry.path() != sandbox.outside())
            std::abort();                                // something landed beside the destination
    if (!fs::is_empty(sandbox.outside())) std::abort();  // written through the link
    for (auto it = fs::recursive_directory_iterator(sandbox.destination());
         it != fs::recursive_directory_iterator(); ++it) {
        if (Engine::AtomicFile::IsTemporaryName(it->path().filename().string()))
            std::abort();  // a temporary left behind
        if (it->is_symlink()) {
            if (it->path() != sandbox.destination() / "away") std::abort();  // a link made by an entry
            it.disable_recursion_pending();
        }
    }
}

bool WriteArchiveOfNames(std::string_view names, const fs::path& path) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) return false;
    static const char body[] = "content";
    std::size_t at = 0;
    while (at < names.size()) {
        auto end = names.find('\n', at);
        if (end == std::string_view::npos) end = names.size();
        const std::string name(names.substr(at, end - at));
        at = end + 1;
        if (name.empty()) continue;
        if (name.back() == '/') {
            zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_RAW);
        } else if (zip_source_t* source = zip_source_buffer(archive, body, sizeof body - 1, 0)) {
            if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW) < 0) zip_source_free(source);
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Sandbox& sandbox = TheSandbox();
    Reset(sandbox);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        std::ofstream(sandbox.archive(), std::ios::binary | std::ios::trunc)
            .write(rest.data(), static_cast<std::streamsize>(rest.size()));
    } else if (!WriteArchiveOfNames(rest, sandbox.archive())) {
        return 0;
    }
    ZipHelper helper;
    (void)helper.DecompressFile(sandbox.archive().string(), sandbox.destination().string());
    Check(sandbox);
    return 0;
}
