/*
 * Makes throwaway signing keys for the tests: each call generates a new pair and returns both
 * halves as PEM text, so a signature made with one pair does not verify under another.
 */
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <string>

namespace CodeTest {

struct KeyPair {
    std::string publicPem, privatePem;
};

// A fresh Ed25519 key pair in PEM text.
inline KeyPair NewKeyPair() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                           EVP_PKEY_free);
    auto pem = [&](bool isPrivate) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        if (isPrivate) {
            PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        } else {
            PEM_write_bio_PUBKEY(bio.get(), key.get());
        }
        // The pointer leads into the BIO's own buffer, so the bytes are copied into the string
        // before the unique_ptr frees the BIO.
        char* data = nullptr;
        long size = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, static_cast<std::size_t>(size));
    };
    return {pem(false), pem(true)};
}

}  // namespace CodeTest
