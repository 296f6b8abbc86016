#pragma once

#include <string>
#include <string_view>

#include "sdk/encrypt_util.hpp"

namespace NetWork::SDK {

// AES text encryption for the account service: CBC, PKCS#7 padding, 16-byte blocks. The key is the
// Base64 text of 16, 24 or 32 bytes (AES-128, -192 or -256), the initialisation vector the Base64
// text of 16 bytes. Malformed Base64, a key or vector of another size, and a wrong padding or
// length on decryption throw CryptoError.
class AESHelperUtility {
public:
    static std::string AESEncrypt(std::string_view EncryptString, std::string_view EncryptKey,
                                  std::string_view EncryptValue);
    static std::string AESDecrypt(std::string_view EncryptString, std::string_view EncryptKey,
                                  std::string_view EncryptValue);

    class AES {
    public:
        Bytes Encrypt(std::span<const std::uint8_t> plain, std::span<const std::uint8_t> key,
                      std::span<const std::uint8_t> iv) const;
        Bytes Decrypt(std::span<const std::uint8_t> cipher, std::span<const std::uint8_t> key,
                      std::span<const std::uint8_t> iv) const;
    };

private:
    static const AES _aes;
};

}  // namespace NetWork::SDK
