#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/data_reflection.hpp"

namespace NetWork::SDK {

using Bytes = std::vector<std::uint8_t>;

// Raised for malformed Base64, keys of the wrong size or form, and failed decryption. The message
// says what was wrong; it never carries key material or the text being processed.
class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// MD5 digests and HMAC-MD5 signatures as 32 lowercase hexadecimal digits. The digested texts can
// carry an account password: nothing here logs them.
class EncryptUtil {
public:
    static std::optional<std::string> GetMd5Hash(std::span<const std::uint8_t> bytes);
    static std::optional<std::string> GetMd5Hash(std::string_view text);
    static std::optional<std::string> GetMd5Hash(const char* text) {
        return text ? GetMd5Hash(std::string_view(text)) : std::nullopt;
    }
    static std::string GetMd5Hash(std::string_view text, std::string_view secretKey);

    // Digests of a data object's JSON form.
    template <Framework::Data::DataClass T>
    static std::optional<std::string> GetMd5Hash(const T& obj) {
        return GetMd5Hash(std::string_view(Framework::Data::ToJsonText(obj)));
    }
    template <Framework::Data::DataClass T>
    static std::string GetMd5Hash(const T& obj, std::string_view secretKey) {
        return MD5EncryptWithKey(Framework::Data::ToJsonText(obj), secretKey);
    }

    // Standard Base64 (with padding). Decoding ignores line breaks and throws CryptoError for any
    // other character outside the alphabet, a wrong length or misplaced padding.
    static std::string ToBase64(std::span<const std::uint8_t> bytes);
    static Bytes FromBase64(std::string_view text);

private:
    static std::string MD5EncryptWithKey(std::string_view input, std::string_view key);
};

}  // namespace NetWork::SDK
