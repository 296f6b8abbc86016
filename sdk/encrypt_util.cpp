/*
 * Computes MD5 digests, HMAC-MD5 signatures and Base64 text over raw bytes, with OpenSSL behind
 * the signatures and the Base64. Text overloads view their characters as bytes without copying
 * them, and the keyed digest forwards to a single HMAC routine. OpenSSL failures and malformed
 * Base64 surface as CryptoError.
 */
#include "sdk/encrypt_util.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "engine/platform/md5_digest.hpp"

namespace NetWork::SDK {

namespace {

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::optional<std::string> EncryptUtil::GetMd5Hash(std::span<const std::uint8_t> bytes) {
    // Empty input has no digest here, unlike plain MD5, so callers must handle the missing value;
    // the keyed form still signs an empty text.
    if (bytes.empty()) return std::nullopt;
    return Engine::Md5Digest::Of(bytes);
}

std::optional<std::string> EncryptUtil::GetMd5Hash(std::string_view text) { return GetMd5Hash(AsBytes(text)); }

std::string EncryptUtil::GetMd5Hash(std::string_view text, std::string_view secretKey) {
    return MD5EncryptWithKey(text, secretKey);
}

std::string EncryptUtil::MD5EncryptWithKey(std::string_view input, std::string_view key) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // HMAC() with a null key pointer would pick a random key; an empty key must still be the empty key.
    static const unsigned char noKey = 0;
    const void* keyData = key.empty() ? &noKey : static_cast<const void*>(key.data());
    if (!HMAC(EVP_md5(), keyData, static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &size))
        throw CryptoError("HMAC-MD5 failed");
    return Engine::ToHex({mac, size});
}

std::string EncryptUtil::ToBase64(std::span<const std::uint8_t> bytes) {
    // Four characters for each started group of three bytes: 4 bytes give 4 * (6 / 3) = 8.
    // EVP_EncodeBlock also writes a NUL, which falls on the string's own terminator.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

Bytes EncryptUtil::FromBase64(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') compact.push_back(c);
    if (compact.size() % 4 != 0) throw CryptoError("malformed Base64 text: length is not a multiple of 4");
    const std::size_t padding = compact.ends_with("==") ? 2 : compact.ends_with('=') ? 1 : 0;
    // Only the last one or two characters may be padding, so "A===" fails at position 1. Positions
    // count after whitespace was dropped.
    for (std::size_t i = 0; i < compact.size() - padding; ++i) {
        const char c = compact[i];
        const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                           c == '/';
        if (!valid) throw CryptoError("malformed Base64 text: invalid character at position " + std::to_string(i));
    }
    Bytes bytes(compact.size() / 4 * 3);
    const int decoded = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(compact.data()),
                                        static_cast<int>(compact.size()));
    if (decoded < 0) throw CryptoError("malformed Base64 text");
    // EVP_DecodeBlock counts padding as decoded zero bytes: "QQ==" reports 3, and taking off 2
    // leaves the one real byte.
    bytes.resize(static_cast<std::size_t>(decoded) - padding);
    return bytes;
}

}  // namespace NetWork::SDK
