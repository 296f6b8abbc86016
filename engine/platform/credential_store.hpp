#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Engine {

// Protected credential store: secrets by name, encrypted at rest with AES-256-GCM under a random
// key of this device. The key lives in "credential.key" (mode 0600) beside the values file
// "credentials.dat"; a key file that anyone but its owner can read, or that is not ours, is
// refused and the store stays unavailable. A value that fails its integrity check (tampered, or
// encrypted under another key) reads as absent, with a warning that names the entry only.
// Secrets never reach the log.
class CredentialStore {
public:
    static constexpr std::string_view KeyFileName() { return "credential.key"; }
    static constexpr std::string_view ValuesFileName() { return "credentials.dat"; }

    explicit CredentialStore(std::filesystem::path directory);
    ~CredentialStore();
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;

    // False when the key could not be created or was refused; every call then fails.
    bool available() const { return _available; }

    std::optional<std::string> Get(std::string_view name) const;
    bool Has(std::string_view name) const { return Get(name).has_value(); }
    // Written atomically: after a crash the file holds the old set of values or the new one.
    bool Set(std::string_view name, std::string_view secret);
    bool Delete(std::string_view name);

private:
    bool LoadOrCreateKey();
    void LoadValues();
    bool SaveValues(const std::map<std::string, std::string, std::less<>>& values);

    std::filesystem::path _directory;
    std::array<std::uint8_t, 32> _key{};
    bool _available = false;
    // Name -> Base64 of version byte, nonce, ciphertext and tag.
    std::map<std::string, std::string, std::less<>> _values;
};

// The engine's credential facade over one CredentialStore in the persistent data directory,
// opened on first use.
class Credentials {
public:
    static std::optional<std::string> Get(std::string_view name);
    static bool Set(std::string_view name, std::string_view secret);
    static bool Delete(std::string_view name);
    // Closes the store; the next call opens it again (in the current persistent data directory).
    static void Close();
};

}  // namespace Engine
