#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// A game-code module loaded into the process. Modules stay loaded until the process ends.
class CodeModule {
public:
    // `file` is the in-memory file the module was loaded from; the module keeps it open. `digest`
    // is the SHA-256 of the shared object.
    CodeModule(std::string name, void* handle, int file, std::string digest)
        : _name(std::move(name)), _handle(handle), _file(file), _digest(std::move(digest)) {}
    ~CodeModule();
    CodeModule(const CodeModule&) = delete;
    CodeModule& operator=(const CodeModule&) = delete;

    const std::string& name() const { return _name; }
    const std::string& digest() const { return _digest; }
    // The address of an exported symbol, or null.
    void* Symbol(const std::string& symbol) const;
    template <class F>
    F* Function(const std::string& symbol) const {
        return reinterpret_cast<F*>(Symbol(symbol));
    }

private:
    std::string _name;
    void* _handle;
    int _file;
    std::string _digest;
};

// Loads game-code modules (shared objects) from bytes, after checking that the publisher signed
// them, and calls each module's HotbootModuleInit (engine/code/hotboot_module.h) once, right after
// it has loaded, with the host table of ModuleHost. A signed module is the shared object's image
// followed by a trailer: the 64-byte Ed25519 signature of the image, then the 8 bytes of
// SignatureMagic(). Only a module whose signature the
// trusted key verifies is loaded, from an anonymous in-memory file; nothing is written to disk.
// Each module's file stays open for the life of the process, so its "/proc/self/fd/N" path is
// never reused and the dynamic loader never answers one module for another. Main thread.
class CodeRuntime {
public:
    static constexpr std::string_view SignatureMagic() { return std::string_view("HBSIG\x01\r\n", 8); }
    static constexpr std::size_t kSignatureSize = 64;

    // The publisher's Ed25519 public key, PEM text. False (the previous key kept) when it is not one.
    static bool SetTrustedKey(std::string_view publicKeyPem, std::string* error = nullptr);
    static void ClearTrustedKey();
    static bool hasTrustedKey();
    // For a developer's build only: modules whose signature is missing or does not verify load as
    // well, each with a warning on the platform log. Off unless set.
    static void SetUnsignedAllowed(bool allowed);

    // Publishing side: the image with its trailer, signed with an Ed25519 private key (PEM).
    static std::optional<std::vector<std::uint8_t>> Sign(std::span<const std::uint8_t> image,
                                                         std::string_view privateKeyPem,
                                                         std::string* error = nullptr);

    // Verifies, loads and initialises a module; once the signature verifies, the same module loaded
    // before under this name is answered as it is. Null with the reason in `error` (and the
    // platform log) when the bytes are not a module signed with the trusted key, another module is
    // loaded under this name (modules cannot be unloaded), the image cannot be loaded, it exports
    // no HotbootModuleInit or that answers non-zero.
    static const CodeModule* Load(const std::string& name, std::span<const std::uint8_t> signedImage,
                                  std::string* error = nullptr);
    static const CodeModule* Find(const std::string& name);
};

}  // namespace Engine
