/*
 * Signs and verifies release documents with Ed25519 over their SHA-256 digest, and remembers the
 * highest release version taken. Both sides first reduce a document to a digest, from memory or
 * from a file, and then share one signing and one verifying function. The client routines fetch
 * the signature first and hash afterwards, handing back a text that is empty on success. The
 * trusted key is the one piece of process-wide state: SetTrustedKey must have run before a
 * verification can succeed, and Rollback and Taken do nothing without it.
 */
#include "launcher/update/release_signature.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <fstream>
#include <limits>
#include <vector>

#include "engine/platform/files.hpp"
#include "engine/platform/player_prefs.hpp"
#include "engine/web/web_request.hpp"
#include "launcher/game_requests.hpp"

namespace ReleaseSignature {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;
using Digest = std::array<std::uint8_t, 32>;

// Holds null until SetTrustedKey succeeds. Being a function-local static, it is constructed on
// first use, whatever the order in which other statics are initialised.
Key& TrustedKey() {
    static Key key;
    return key;
}

Key ReadKey(std::string_view pem, bool isPrivate) {
    // The memory BIO reads `pem` in place without copying it, so the text must outlive `bio`. The
    // explicit length means that no terminating zero is needed.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio) return nullptr;
    Key key(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                      : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // PEM can hold other key types, such as RSA. They are refused here, because the rest of the
    // code relies on 64-byte Ed25519 signatures.
    if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

// The SHA-256 digest of a file, read piece by piece; nullopt with `error` when it cannot be read.
std::optional<Digest> DigestOfFile(const std::filesystem::path& file, std::string* error) {
    Context context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    const bool read = Engine::Files::ReadPieces(
        file,
        [&](std::span<const std::uint8_t> piece) {
            return EVP_DigestUpdate(context.get(), piece.data(), piece.size()) == 1;
        },
        error);
    Digest digest{};
    unsigned int size = 0;
    if (!read || EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1 || size != digest.size())
        return std::nullopt;
    return digest;
}

std::optional<Digest> DigestOf(std::span<const std::uint8_t> bytes) {
    Digest digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
        size != digest.size())
        return std::nullopt;
    return digest;
}

// Turns each obstacle into a reason, nullopt meaning verified. A missing key is a problem too, not
// a pass, so a caller that accepts unsigned documents has to ask enabled() first.
std::optional<std::string> ProblemOfDigest(const std::optional<Digest>& digest, std::string_view signature) {
    const Key& key = TrustedKey();
    if (!key) return "no trusted key is set";
    if (!digest) return "its digest cannot be computed";
    if (signature.size() != kSize)
        return "the signature has " + std::to_string(signature.size()) + " bytes, not " + std::to_string(kSize);
    Context context(EVP_MD_CTX_new());
    // OpenSSL wants a null digest type for Ed25519 and offers it only through the one-shot call.
    // The message being verified is the 32-byte SHA-256 digest itself. Failure may be 0 or
    // negative, hence the comparison with 1.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         digest->data(), digest->size()) != 1)
        return "the signature does not verify with the release signing key";
    return std::nullopt;
}

std::optional<std::string> SignDigest(const std::optional<Digest>& digest, std::string_view privateKeyPem,
                                      std::string* error) {
    Key key = ReadKey(privateKeyPem, true);
    if (!key) {
        if (error) *error = "not an Ed25519 private key";
        return std::nullopt;
    }
    std::string signature(kSize, '\0');
    // EVP_DigestSign reads the buffer's capacity from `length` and writes back the number of bytes
    // it produced.
    std::size_t length = signature.size();
    Context context(EVP_MD_CTX_new());
    if (!digest || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, digest->data(),
                       digest->size()) != 1 ||
        length != kSize) {
        // DigestOfFile may already have said why the file could not be read; that more exact
        // reason is kept.
        if (error && error->empty()) *error = "signing failed";
        return std::nullopt;
    }
    return signature;
}

// Fetches ADDRESS.sig into `signature`; answers why it could not.
struct Fetched {
    std::string signature;
    std::string problem;
};

// The parameters are taken by value so that they live in the coroutine's frame across the wait.
// The result goes through a shared object that the awaiting routine also holds.
Engine::Routine FetchSignature(std::string address, std::shared_ptr<Fetched> into) {
    const std::string sigAddress = address + std::string(Suffix);
    auto request = Engine::WebRequest::Get(sigAddress);
    GameRequests::Bound(*request);
    // A signature has exactly 64 bytes, so the request is bounded to that. A shorter answer is
    // turned down by the size check in ProblemOfDigest.
    request->maxBodyBytes = kSize;
    co_await request->SendWebRequest();
    if (request->result() != Engine::WebRequestResult::Success) {
        into->problem = "its signature " + sigAddress + " cannot be fetched: " + request->error();
    } else if (request->responseCode() != 200) {
        into->problem = "its signature " + sigAddress + " answered " + std::to_string(request->responseCode());
    } else {
        into->signature = request->text();
    }
}

}  // namespace

bool SetTrustedKey(std::string_view publicKeyPem, std::string* error) {
    Key key = ReadKey(publicKeyPem, false);
    if (!key) {
        if (error) *error = "not an Ed25519 public key";
        return false;
    }
    // Replaced only after the new key has parsed, so a bad PEM leaves the earlier key in force.
    TrustedKey() = std::move(key);
    return true;
}

void ClearTrustedKey() { TrustedKey().reset(); }

bool enabled() { return TrustedKey() != nullptr; }

std::optional<std::string> Problem(std::span<const std::uint8_t> bytes, std::string_view signature) {
    return ProblemOfDigest(DigestOf(bytes), signature);
}

std::optional<std::string> Sign(std::span<const std::uint8_t> bytes, std::string_view privateKeyPem,
                                std::string* error) {
    return SignDigest(DigestOf(bytes), privateKeyPem, error);
}

std::optional<std::string> SignFile(const std::filesystem::path& file, std::string_view privateKeyPem,
                                    std::string* error) {
    // The file is hashed before the key is looked at; if both fail, the key's message replaces the
    // file's.
    return SignDigest(DigestOfFile(file, error), privateKeyPem, error);
}

std::optional<std::string> Rollback(std::int64_t resv) {
    if (!enabled() || !Engine::PlayerPrefs::HasKey(InstalledResvKey)) return std::nullopt;
    const int installed = Engine::PlayerPrefs::GetInt(InstalledResvKey, 0);
    // An equal version passes, so the installed release can be taken again. With 9 installed, 9
    // and 10 pass and 8 is refused.
    if (resv >= installed) return std::nullopt;
    return "its \"resv\" " + std::to_string(resv) + " is lower than the " + std::to_string(installed) +
           " installed (a rolled-back release must be published under a higher \"resv\")";
}

void Taken(std::int64_t resv) {
    // The setting is stored as an int, so a value that would not fit is not recorded rather than
    // cut down by the cast below.
    if (!enabled() || resv < 0 || resv > std::numeric_limits<int>::max()) return;
    if (Engine::PlayerPrefs::HasKey(InstalledResvKey) && Engine::PlayerPrefs::GetInt(InstalledResvKey, 0) >= resv)
        return;
    Engine::PlayerPrefs::SetInt(InstalledResvKey, static_cast<int>(resv));
}

Engine::Routine Verify(std::string address, std::string bytes, std::shared_ptr<std::string> problem) {
    auto fetched = std::make_shared<Fetched>();
    co_await FetchSignature(address, fetched);
    if (fetched->problem.empty()) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        fetched->problem = Problem({data, bytes.size()}, fetched->signature).value_or("");
    }
    *problem = std::move(fetched->problem);
}

Engine::Routine VerifyFile(std::string address, std::filesystem::path file, std::shared_ptr<std::string> problem) {
    auto fetched = std::make_shared<Fetched>();
    co_await FetchSignature(address, fetched);
    if (!fetched->problem.empty()) {
        *problem = std::move(fetched->problem);
        co_return;
    }
    // Read a few megabytes a frame, so that hashing a large archive does not hold the frame loop.
    constexpr std::size_t kBytesPerFrame = 16 * 1024 * 1024;
    std::ifstream in(file, std::ios::binary);
    Context context(EVP_MD_CTX_new());
    if (!in || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        *problem = "read " + file.string() + ": cannot be opened";
        co_return;
    }
    std::vector<char> buffer(1024 * 1024);
    std::size_t sinceFrame = 0;
    // The last read usually comes up short and sets the end-of-file state, yet gcount still tells
    // how many bytes arrived, so they are hashed before the loop ends.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto count = static_cast<std::size_t>(in.gcount());
        if (count > 0 && EVP_DigestUpdate(context.get(), buffer.data(), count) != 1) break;
        sinceFrame += count;
        // With 1 MiB pieces this gives way after every 16 full reads; a 40 MiB file waits for two
        // frames.
        if (sinceFrame >= kBytesPerFrame) {
            sinceFrame = 0;
            co_await Engine::NextFrame{};
        }
    }
    Digest digest{};
    unsigned int size = 0;
    // The loop also ends on a read error, so only a stream that reached its end without bad()
    // counts as read whole. Otherwise the digest of a truncated read would be reported as a bad
    // signature.
    if (in.bad() || !in.eof() || EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1 || size != digest.size()) {
        *problem = "read " + file.string() + ": failed";
        co_return;
    }
    *problem = ProblemOfDigest(digest, fetched->signature).value_or("");
}

}  // namespace ReleaseSignature
