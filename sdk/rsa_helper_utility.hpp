#pragma once

#include <string_view>

#include "sdk/encrypt_util.hpp"

namespace NetWork::SDK {

// RSA block encryption with PKCS#1 v1.5 padding and keys in the XML key text form
// (<RSAKeyValue><Modulus>, <Exponent>, and for a private key <P>, <Q>, <DP>, <DQ>, <InverseQ>, <D>,
// each Base64). Malformed key text, a public key given for decryption, data too long for the key
// and a failed decryption throw CryptoError.
class RSAHelperUtility {
public:
    static Bytes EncryptData(std::span<const std::uint8_t> data, std::string_view publicKey);
    static Bytes DecryptData(std::span<const std::uint8_t> data, std::string_view privateKey);
};

}  // namespace NetWork::SDK
