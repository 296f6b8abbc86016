/*
 * Stores named secrets encrypted with AES-256-GCM, with the key in one private file and the values
 * as base64 text in a JSON file beside it. Opening a store loads or creates the key first and
 * reads the values only if that worked; without a key, Get, Set and Delete all give up. Values
 * stay encrypted in memory and are decrypted on each Get, while Set and Delete write the whole
 * file before changing the map. The static Credentials calls share one store, opened on first use
 * in the persistent data directory and serialised by a mutex.
 */
#include "engine/platform/credential_store.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/files.hpp"

namespace Engine {

namespace {

// A blob is the version byte, a 12-byte nonce, the ciphertext and a 16-byte tag, in that order.
// Encrypt and Decrypt both compute their offsets from it, so a new layout needs a new version
// number.
constexpr std::uint8_t kFormatVersion = 1;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr unsigned kPrivateMode = 0600;

using Bytes = std::vector<std::uint8_t>;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// The entry name is authenticated with its value, so a value moved to another name fails too.
std::string AssociatedData(std::string_view name) { return "hotboot-credential:" + std::string(name); }

std::string ToBase64(const Bytes& bytes) {
    // Four characters for every started group of three bytes: 29 bytes make 10 groups and 40
    // characters. The encoder also writes a terminating zero, which lands on the string's own
    // terminator.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::optional<Bytes> FromBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    Bytes bytes(text.size() / 4 * 3);
    int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    // The decoder counts padding as zero bytes, so it has to be taken off: 40 characters decode to
    // 30 bytes, and one '=' brings them back to 29.
    std::size_t padding = 0;
    if (text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

std::optional<Bytes> Encrypt(const std::array<std::uint8_t, 32>& key, std::string_view name, std::string_view secret) {
    // GCM ciphertext is as long as its input, so a 5-byte secret needs 1 + 12 + 5 + 16 = 34 bytes.
    Bytes blob(1 + kNonceSize + secret.size() + kTagSize);
    blob[0] = kFormatVersion;
    std::uint8_t* nonce = blob.data() + 1;
    std::uint8_t* cipherText = nonce + kNonceSize;
    // Drawn anew for each encryption, because reusing a nonce under the same key breaks GCM's
    // secrecy and authentication.
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new());
    auto aad = AssociatedData(name);
    int length = 0;
    // The order is fixed by the cipher: the associated data goes in first, with a null output,
    // then the secret, and the tag can be read only after the final call.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) != 1 ||
        EVP_EncryptUpdate(context.get(), cipherText, &length, reinterpret_cast<const unsigned char*>(secret.data()),
                          static_cast<int>(secret.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipherText + length, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                            cipherText + secret.size()) != 1)
        return std::nullopt;
    return blob;
}

std::optional<std::string> Decrypt(const std::array<std::uint8_t, 32>& key, std::string_view name, const Bytes& blob) {
    // The smallest valid blob is 29 bytes, an empty secret. This check also keeps the subtraction
    // for cipherSize from wrapping below zero.
    if (blob.size() < 1 + kNonceSize + kTagSize || blob[0] != kFormatVersion) return std::nullopt;
    const std::uint8_t* nonce = blob.data() + 1;
    const std::uint8_t* cipherText = nonce + kNonceSize;
    std::size_t cipherSize = blob.size() - 1 - kNonceSize - kTagSize;
    // Copied because the OpenSSL control call takes a pointer to non-const data.
    Bytes tag(cipherText + cipherSize, cipherText + cipherSize + kTagSize);
    std::string plain(cipherSize, '\0');
    CipherContext context(EVP_CIPHER_CTX_new());
    auto aad = AssociatedData(name);
    int length = 0;
    // The tag is checked by the final call, so the text in plain is unverified until the whole
    // chain has succeeded.
    bool ok = context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
              EVP_DecryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                                static_cast<int>(aad.size())) == 1 &&
              EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, cipherText,
                                static_cast<int>(cipherSize)) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1 &&
              EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &length) == 1;
    if (!ok) {
        // Wiped because the decrypted bytes may already be in the buffer although the check
        // failed.
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

}  // namespace

CredentialStore::CredentialStore(std::filesystem::path directory) : _directory(std::move(directory)) {
    // The key comes first: without it the values could not be used, and the values file is left
    // untouched.
    _available = LoadOrCreateKey();
    if (_available) LoadValues();
}

// OPENSSL_cleanse is used because the compiler may drop an ordinary fill of memory that is about
// to go away.
CredentialStore::~CredentialStore() { OPENSSL_cleanse(_key.data(), _key.size()); }

bool CredentialStore::LoadOrCreateKey() {
    auto path = _directory / KeyFileName();
    // O_NOFOLLOW makes the open fail if the key file's own name is a symbolic link.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // A new key is made only when the file does not exist. Any other error refuses the store,
    // since replacing an existing key would make every saved entry undecryptable.
    if (fd < 0 && errno == ENOENT) {
        std::string error;
        if (!Files::CreateDirectories(_directory, &error)) {
            Debug::LogError("credential store: " + error);
            return false;
        }
        std::array<std::uint8_t, 32> fresh{};
        if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) {
            Debug::LogError("credential store: no random source for a new key");
            return false;
        }
        bool written = Files::WriteAllBytes(path, fresh, &error, kPrivateMode);
        OPENSSL_cleanse(fresh.data(), fresh.size());
        if (!written) {
            Debug::LogError("credential store: " + error);
            return false;
        }
        // The new file is opened again and passes through the same checks and read as an existing
        // one, so _key is filled in a single place.
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        Debug::LogError("credential store: cannot open the key file " + path.string() + ": " + std::strerror(errno));
        return false;
    }
    // Checked on the open descriptor, so the file cannot be swapped between check and read.
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    std::string refusal;
    if (!ok || !S_ISREG(info.st_mode)) {
        refusal = "is not a regular file";
    } else if (info.st_uid != ::geteuid()) {
        refusal = "belongs to another user";
    } else if ((info.st_mode & 077) != 0) {
        // The mask 077 covers the group and other bits: mode 0640 leaves 040 and is refused, while
        // 0600 leaves 0.
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        refusal = std::string("can be read by others (mode ") + mode + "; it must be 0600)";
    } else if (info.st_size != static_cast<off_t>(_key.size())) {
        refusal = "has the wrong size";
    }
    ssize_t got = refusal.empty() ? ::read(fd, _key.data(), _key.size()) : -1;
    ::close(fd);
    // A short read counts as a failure too, as a partly filled key must not be used.
    if (refusal.empty() && got != static_cast<ssize_t>(_key.size())) refusal = "cannot be read";
    if (!refusal.empty()) {
        // Clears any part of the key that was read before the refusal.
        OPENSSL_cleanse(_key.data(), _key.size());
        Debug::LogError("credential store: refusing the key file " + path.string() + ": it " + refusal);
        return false;
    }
    return true;
}

void CredentialStore::LoadValues() {
    auto path = _directory / ValuesFileName();
    if (!Files::Exists(path)) return;
    auto text = Files::ReadAllText(path);
    // With exceptions switched off, bad JSON gives a discarded value, which fails the is_object
    // test below just as a failed read does.
    nlohmann::json document = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    bool valid = document.is_object() && document.value("version", 0) == 1 && document.contains("entries") &&
                 document["entries"].is_object();
    if (valid) {
        // Entries are kept as their base64 text, and those that are not strings are skipped.
        // Damage inside an entry shows up when Get decrypts it.
        for (const auto& [name, value] : document["entries"].items())
            if (value.is_string()) _values.emplace(name, value.get<std::string>());
        return;
    }
    // Unreadable: keep it aside rather than overwrite it with the next Set.
    auto aside = path;
    aside += ".corrupt";
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    Debug::LogWarning("credential store: " + path.string() + " is unreadable; moved aside to " + aside.string());
}

// Takes the map as an argument so that callers can write a changed copy before adopting it as
// _values.
bool CredentialStore::SaveValues(const std::map<std::string, std::string, std::less<>>& values) {
    nlohmann::json entries = nlohmann::json::object();
    for (const auto& [name, blob] : values) entries[name] = blob;
    nlohmann::json document{{"version", 1}, {"entries", std::move(entries)}};
    std::string error;
    if (Files::WriteAllText(_directory / ValuesFileName(), document.dump(), &error, kPrivateMode)) return true;
    Debug::LogError("credential store: " + error);
    return false;
}

std::optional<std::string> CredentialStore::Get(std::string_view name) const {
    if (!_available) return std::nullopt;
    auto found = _values.find(name);
    if (found == _values.end()) return std::nullopt;
    auto blob = FromBase64(found->second);
    auto secret = blob ? Decrypt(_key, name, *blob) : std::nullopt;
    // Bad base64, an unknown version, another key and a failed tag all end here, and the caller
    // sees the same nullopt as for a missing name. The entry itself stays in the file.
    if (!secret)
        Debug::LogWarning("credential store: the entry \"" + std::string(name) +
                          "\" failed its integrity check and is treated as absent");
    return secret;
}

bool CredentialStore::Set(std::string_view name, std::string_view secret) {
    if (!_available) return false;
    auto blob = Encrypt(_key, name, secret);
    if (!blob) {
        Debug::LogError("credential store: encryption failed for the entry \"" + std::string(name) + "\"");
        return false;
    }
    // Works on a copy, so a failed save leaves memory agreeing with what was stored before. An
    // existing entry of this name is replaced.
    auto values = _values;
    values[std::string(name)] = ToBase64(*blob);
    if (!SaveValues(values)) return false;
    _values = std::move(values);
    return true;
}

bool CredentialStore::Delete(std::string_view name) {
    if (!_available) return false;
    auto found = _values.find(name);
    // Deleting a name that is absent counts as success and writes nothing.
    if (found == _values.end()) return true;
    auto values = _values;
    values.erase(std::string(name));
    if (!SaveValues(values)) return false;
    _values = std::move(values);
    return true;
}

namespace {

struct CredentialsState {
    std::mutex mutex;
    std::unique_ptr<CredentialStore> store;
};

CredentialsState& Shared() {
    static CredentialsState state;
    return state;
}

// Opens the shared store if needed and runs the action with the mutex held, so Close cannot
// destroy the store during a call. The action must not call Credentials again, as the mutex is not
// recursive.
template <class Action>
auto WithStore(Action action) {
    auto& state = Shared();
    std::lock_guard lock(state.mutex);
    // Asking for the path takes Application's mutex inside this one and creates the directory if
    // needed.
    if (!state.store) state.store = std::make_unique<CredentialStore>(Application::persistentDataPath());
    return action(*state.store);
}

}  // namespace

std::optional<std::string> Credentials::Get(std::string_view name) {
    return WithStore([&](CredentialStore& s) { return s.Get(name); });
}

bool Credentials::Set(std::string_view name, std::string_view secret) {
    return WithStore([&](CredentialStore& s) { return s.Set(name, secret); });
}

bool Credentials::Delete(std::string_view name) {
    return WithStore([&](CredentialStore& s) { return s.Delete(name); });
}

void Credentials::Close() {
    auto& state = Shared();
    std::lock_guard lock(state.mutex);
    // Nothing has to be saved, since each successful Set or Delete has already written the file.
    // Destroying the store wipes its key, and the next call opens a new one in whatever data
    // directory is configured then.
    state.store.reset();
}

}  // namespace Engine
