// Feeds arbitrary bytes to the loader of game-code images as a downloaded "*.dll": the bytes as
// they are, and the bytes signed with the publisher's key and then changed in one byte. Neither
// may pass the signature check, so nothing is ever loaded; the check itself must survive any
// trailer, short or long.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/code/code_runtime.hpp"

namespace {

struct Keys {
    std::string publicPem;
    std::string privatePem;
};

std::string PemOf(EVP_PKEY* key, bool isPrivate) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    const int written = isPrivate
                            ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                            : PEM_write_bio_PUBKEY(bio.get(), key);
    if (written != 1) std::abort();
    char* text = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &text);
    return std::string(text, static_cast<std::size_t>(size));
}

const Keys& TheKeys() {
    static const Keys keys = [] {
        EVP_PKEY* key = nullptr;
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &key) != 1)
            std::abort();
        Keys made{PemOf(key, false), PemOf(key, true)};
        EVP_PKEY_free(key);
        if (!Engine::CodeRuntime::SetTrustedKey(made.publicPem)) std::abort();
        return made;
    }();
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Keys& keys = TheKeys();
    const std::span<const std::uint8_t> image(data, size);
    std::string error;
    if (Engine::CodeRuntime::Load("Fuzz.dll", image, &error) || error.empty()) std::abort();

    auto signedImage = Engine::CodeRuntime::Sign(image, keys.privatePem, &error);
    if (!signedImage) std::abort();
    std::size_t at = 0;
    for (std::size_t i = 0; i < size && i < 8; ++i) at = at * 251 + data[i];
    (*signedImage)[at % signedImage->size()] ^= static_cast<std::uint8_t>(1u << (size % 8));
    error.clear();
    if (Engine::CodeRuntime::Load("Fuzz.dll", *signedImage, &error) || error.empty()) std::abort();
    return 0;
}
