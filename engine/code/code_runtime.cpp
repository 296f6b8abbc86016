#include "engine/code/code_runtime.hpp"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/code/module_host.hpp"
#include "engine/debug_log.hpp"
#include "engine/reset_registry.hpp"

namespace Engine {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestDeleter>;

struct RuntimeState {
    Key trustedKey;
    bool unsignedAllowed = false;
    std::vector<std::unique_ptr<CodeModule>> modules;
    // Modules whose HotbootModuleInit answered non-zero: not answered by Find, but kept mapped, as
    // the module may have handed the host addresses of its code before it failed.
    std::vector<std::unique_ptr<CodeModule>> unready;
};

RuntimeState& State() {
    static RuntimeState state;
    return state;
}

Key ReadKey(std::string_view pem, bool isPrivate) {
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    Key key(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                      : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

bool Fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

const CodeModule* Refuse(std::string* error, const std::string& reason) {
    Debug::LogError("CodeRuntime: " + reason);
    if (error) *error = reason;
    return nullptr;
}

}  // namespace

CodeModule::~CodeModule() {
    if (_file >= 0) ::close(_file);
}

void* CodeModule::Symbol(const std::string& symbol) const {
    return ::dlsym(_handle, symbol.c_str());
}

bool CodeRuntime::SetTrustedKey(std::string_view publicKeyPem, std::string* error) {
    Key key = ReadKey(publicKeyPem, false);
    if (!key) return Fail(error, "not an Ed25519 public key");
    State().trustedKey = std::move(key);
    return true;
}

void CodeRuntime::ClearTrustedKey() {
    State().trustedKey.reset();
}

bool CodeRuntime::hasTrustedKey() {
    return State().trustedKey != nullptr;
}

void CodeRuntime::SetUnsignedAllowed(bool allowed) {
    State().unsignedAllowed = allowed;
}

std::optional<std::vector<std::uint8_t>> CodeRuntime::Sign(std::span<const std::uint8_t> image,
                                                           std::string_view privateKeyPem,
                                                           std::string* error) {
    Key key = ReadKey(privateKeyPem, true);
    if (!key) {
        Fail(error, "not an Ed25519 private key");
        return std::nullopt;
    }
    std::vector<std::uint8_t> out(image.begin(), image.end());
    out.resize(image.size() + kSignatureSize);
    std::size_t length = kSignatureSize;
    Digest context(EVP_MD_CTX_new());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), out.data() + image.size(), &length, image.data(), image.size()) != 1 ||
        length != kSignatureSize) {
        Fail(error, "signing failed");
        return std::nullopt;
    }
    const auto magic = SignatureMagic();
    out.insert(out.end(), magic.begin(), magic.end());
    return out;
}

const CodeModule* CodeRuntime::Find(const std::string& name) {
    for (const auto& module : State().modules)
        if (module->name() == name) return module.get();
    return nullptr;
}

namespace {

constexpr std::size_t kTrailerSize = CodeRuntime::kSignatureSize + CodeRuntime::SignatureMagic().size();

bool HasTrailer(std::span<const std::uint8_t> image) {
    const auto magic = CodeRuntime::SignatureMagic();
    return image.size() > kTrailerSize &&
           std::memcmp(image.data() + image.size() - magic.size(), magic.data(), magic.size()) == 0;
}

// Why the bytes are not a module signed with the trusted key; empty when they are.
std::string SignatureProblem(const RuntimeState& state, std::span<const std::uint8_t> signedImage) {
    if (!state.trustedKey) return "no trusted key is set; modules are not loaded unchecked";
    if (!HasTrailer(signedImage)) return "not a signed module";
    const std::size_t imageSize = signedImage.size() - kTrailerSize;
    Digest context(EVP_MD_CTX_new());
    if (!context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, state.trustedKey.get()) != 1 ||
        EVP_DigestVerify(context.get(), signedImage.data() + imageSize, CodeRuntime::kSignatureSize,
                         signedImage.data(), imageSize) != 1)
        return "the signature does not verify with the trusted key";
    return {};
}

std::string Sha256(std::span<const std::uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
    return std::string(reinterpret_cast<const char*>(digest), size);
}

// The shared object without the trailer, where there is one.
std::span<const std::uint8_t> ObjectOf(std::span<const std::uint8_t> image) {
    return HasTrailer(image) ? image.first(image.size() - kTrailerSize) : image;
}

}  // namespace

const CodeModule* CodeRuntime::Load(const std::string& name, std::span<const std::uint8_t> signedImage,
                                    std::string* error) {
    auto& state = State();
    if (const std::string problem = SignatureProblem(state, signedImage); !problem.empty()) {
        if (!state.unsignedAllowed) return Refuse(error, name + ": " + problem);
        Debug::LogWarning("CodeRuntime: " + name + " is loaded without a valid signature (" + problem +
                          "), as this developer build allows");
    }
    const std::span<const std::uint8_t> object = ObjectOf(signedImage);
    const std::string digest = Sha256(object);
    if (const auto* loaded = Find(name)) {
        if (loaded->digest() == digest) return loaded;
        return Refuse(error, name + ": another module is loaded under this name; a restart loads the new one");
    }

    const int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC);
    if (fd < 0) return Refuse(error, name + ": no in-memory file: " + std::strerror(errno));
    std::size_t written = 0;
    while (written < object.size()) {
        const ssize_t n = ::write(fd, object.data() + written, object.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int code = errno;
            ::close(fd);
            return Refuse(error, name + ": cannot write the in-memory file: " + std::strerror(code));
        }
        written += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        ::close(fd);
        return Refuse(error, name + ": cannot be loaded: " + (reason ? reason : "unknown error"));
    }
    auto module = std::make_unique<CodeModule>(name, handle, fd, digest);
    auto* init = module->Function<int(const HotbootHost*)>("HotbootModuleInit");
    if (!init) {
        // Nothing of it has run but its static initialisers; nothing can refer to it.
        ::dlclose(handle);
        module.reset();
        return Refuse(error, name + ": exports no HotbootModuleInit");
    }
    // Named before it runs: should the module's init crash the process or never return, this is
    // the last line on the console. Not an error, since a start that succeeds writes none.
    Debug::Log("CodeRuntime: " + name + ": HotbootModuleInit runs");
    if (const int status = init(&ModuleHost::Table()); status != 0) {
        state.unready.push_back(std::move(module));
        return Refuse(error, name + ": HotbootModuleInit answered " + std::to_string(status));
    }
    state.modules.push_back(std::move(module));
    Debug::Log("CodeRuntime: loaded " + name);
    return state.modules.back().get();
}

// Loaded modules stay for the process (their code may still be referenced); the key and the
// developer switch go back to their start.
namespace {
const ResetRegistration kReset{"CodeRuntime", [] {
    CodeRuntime::ClearTrustedKey();
    CodeRuntime::SetUnsignedAllowed(false);
}};
}  // namespace

}  // namespace Engine
