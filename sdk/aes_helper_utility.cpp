/*
 * Encrypts and decrypts text through OpenSSL's EVP interface, with one function, Run, serving both
 * directions. The string calls turn the Base64 key and vector into bytes and pass them through the
 * AES object to Run; encryption returns Base64 and decryption expects it. Failures that Run
 * detects go through Fail and end in an exception, so no partial output is returned.
 */
#include "sdk/aes_helper_utility.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace NetWork::SDK {

const AESHelperUtility::AES AESHelperUtility::_aes{};

namespace {

// Drops what OpenSSL queued for this thread, so a later TLS caller does not read our failure.
[[noreturn]] void Fail(const std::string& message) {
    ERR_clear_error();
    throw CryptoError(message);
}

// The AES block is 16 bytes for every key size; it is also the vector's size and the most that
// padding can add.
constexpr std::size_t BlockSize = 16;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// The key length alone picks the variant: 16 bytes give AES-128. Fail does not return, so the
// default case needs no value.
const EVP_CIPHER* CipherForKey(std::size_t keySize) {
    switch (keySize) {
        case 16: return EVP_aes_128_cbc();
        case 24: return EVP_aes_192_cbc();
        case 32: return EVP_aes_256_cbc();
        default:
            Fail("AES key must be 16, 24 or 32 bytes, not " + std::to_string(keySize));
    }
}

Bytes Run(bool encrypt, std::span<const std::uint8_t> input, std::span<const std::uint8_t> key,
          std::span<const std::uint8_t> iv) {
    const EVP_CIPHER* cipher = CipherForKey(key.size());
    if (iv.size() != BlockSize)
        Fail("AES initialisation vector must be 16 bytes, not " + std::to_string(iv.size()));
    // Empty cipher text passes this test and fails in the final step, which finds no last block to
    // take padding from.
    if (!encrypt && input.size() % BlockSize != 0)
        Fail("AES cipher text is not a whole number of 16-byte blocks");

    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        Fail("AES cipher could not be set up");

    // Padding adds 1 to 16 bytes, so one spare block is enough: 5 bytes encrypt to 16, and 16
    // bytes to 32, filling the buffer exactly.
    Bytes output(input.size() + BlockSize);
    int written = 0;
    if (EVP_CipherUpdate(context.get(), output.data(), &written, input.data(), static_cast<int>(input.size())) != 1)
        Fail(encrypt ? "AES encryption failed" : "AES decryption failed");
    // Decryption holds the last block back until this step, which checks and strips the padding; a
    // wrong key mostly shows up here.
    int finalWritten = 0;
    if (EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten) != 1)
        Fail(encrypt ? "AES encryption failed" : "AES decryption failed: padding is invalid");
    output.resize(static_cast<std::size_t>(written + finalWritten));
    return output;
}

// A view without a copy, so the text has to outlive the span.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Bytes AESHelperUtility::AES::Encrypt(std::span<const std::uint8_t> plain, std::span<const std::uint8_t> key,
                                     std::span<const std::uint8_t> iv) const {
    return Run(true, plain, key, iv);
}

Bytes AESHelperUtility::AES::Decrypt(std::span<const std::uint8_t> cipher, std::span<const std::uint8_t> key,
                                     std::span<const std::uint8_t> iv) const {
    return Run(false, cipher, key, iv);
}

std::string AESHelperUtility::AESEncrypt(std::string_view EncryptString, std::string_view EncryptKey,
                                         std::string_view EncryptValue) {
    const Bytes key = EncryptUtil::FromBase64(EncryptKey);
    const Bytes iv = EncryptUtil::FromBase64(EncryptValue);
    return EncryptUtil::ToBase64(_aes.Encrypt(AsBytes(EncryptString), key, iv));
}

// Here EncryptString is the Base64 cipher text, not the text to encrypt.
std::string AESHelperUtility::AESDecrypt(std::string_view EncryptString, std::string_view EncryptKey,
                                         std::string_view EncryptValue) {
    const Bytes key = EncryptUtil::FromBase64(EncryptKey);
    const Bytes iv = EncryptUtil::FromBase64(EncryptValue);
    const Bytes plain = _aes.Decrypt(EncryptUtil::FromBase64(EncryptString), key, iv);
    // Only views `plain`; the return below makes the copy.
    std::string_view text(reinterpret_cast<const char*>(plain.data()), plain.size());
    // The text reader takes a leading byte-order mark as a marker, not as text.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return std::string(text);
}

}  // namespace NetWork::SDK
