/*
 * Encrypts or decrypts a single RSA block through OpenSSL's EVP interface, with the key taken from
 * XML text on each call. Both public methods share one routine, which loads the key, checks the
 * data length against the modulus and then runs the cipher. OpenSSL objects sit in owning
 * pointers, so a throw at any step releases what was already created.
 */
#include "sdk/rsa_helper_utility.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <tinyxml2.h>

#include <memory>
#include <string>

namespace NetWork::SDK {

namespace {

// Drops what OpenSSL queued for this thread, so a later TLS caller does not read our failure.
[[noreturn]] void Fail(const std::string& message) {
    ERR_clear_error();
    throw CryptoError(message);
}

// Makes a stateless unique_ptr deleter from an OpenSSL free function. Big numbers are paired with
// BN_clear_free, which wipes the value before releasing it, because they can hold private key
// parts.
template <auto Free>
struct Deleter {
    template <class T>
    void operator()(T* p) const { Free(p); }
};
using BigNum = std::unique_ptr<BIGNUM, Deleter<BN_clear_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;

// The XML key text's components, in the order the key parameters are built.
struct Component {
    const char* element;
    const char* param;
};
constexpr Component PublicComponents[] = {{"Modulus", OSSL_PKEY_PARAM_RSA_N}, {"Exponent", OSSL_PKEY_PARAM_RSA_E}};
constexpr Component PrivateComponents[] = {
    {"D", OSSL_PKEY_PARAM_RSA_D},          {"P", OSSL_PKEY_PARAM_RSA_FACTOR1},
    {"Q", OSSL_PKEY_PARAM_RSA_FACTOR2},    {"DP", OSSL_PKEY_PARAM_RSA_EXPONENT1},
    {"DQ", OSSL_PKEY_PARAM_RSA_EXPONENT2}, {"InverseQ", OSSL_PKEY_PARAM_RSA_COEFFICIENT1}};

// Reads one child element as an unsigned big-endian number. Missing, undecodable and empty text
// each fail with a message that names the element but not its content.
BigNum ReadComponent(const tinyxml2::XMLElement& root, const char* name) {
    const tinyxml2::XMLElement* element = root.FirstChildElement(name);
    if (!element || !element->GetText())
        Fail(std::string("malformed RSA key text: <") + name + "> is missing");
    Bytes bytes;
    try {
        bytes = EncryptUtil::FromBase64(element->GetText());
    } catch (const CryptoError&) {
        Fail(std::string("malformed RSA key text: <") + name + "> is not Base64");
    }
    if (bytes.empty()) Fail(std::string("malformed RSA key text: <") + name + "> is empty");
    BigNum number(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
    if (!number) Fail("RSA key component could not be read");
    return number;
}

Key LoadKey(std::string_view xml, bool needPrivate) {
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS)
        Fail(std::string("malformed RSA key text: ") + document.ErrorStr());
    const tinyxml2::XMLElement* root = document.RootElement();
    if (!root || std::string_view(root->Name()) != "RSAKeyValue")
        Fail("malformed RSA key text: root element is not <RSAKeyValue>");

    std::vector<BigNum> numbers;
    for (const auto& c : PublicComponents) numbers.push_back(ReadComponent(*root, c.element));
    // The presence of <D> alone marks a private key. From then on the other private elements are
    // required as well, even when the key is only used to encrypt.
    const bool hasPrivate = root->FirstChildElement("D") != nullptr;
    if (needPrivate && !hasPrivate) Fail("RSA key text holds no private key");
    if (hasPrivate)
        for (const auto& c : PrivateComponents) numbers.push_back(ReadComponent(*root, c.element));

    ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!builder) Fail("RSA key could not be built");
    // One index runs through both loops, so numbers must hold the public components first and the
    // private ones after them, in table order, just as they were read.
    std::size_t index = 0;
    for (const auto& c : PublicComponents)
        if (OSSL_PARAM_BLD_push_BN(builder.get(), c.param, numbers[index++].get()) != 1)
            Fail("RSA key could not be built");
    if (hasPrivate)
        for (const auto& c : PrivateComponents)
            if (OSSL_PARAM_BLD_push_BN(builder.get(), c.param, numbers[index++].get()) != 1)
                Fail("RSA key could not be built");
    // The builder only refers to the pushed numbers; this call copies their values, so numbers
    // must stay alive until here.
    Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &raw, hasPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        Fail("malformed RSA key text: the components do not form an RSA key");
    return Key(raw);
}

// Decryption insists on a private key, while encryption accepts either kind. The key is loaded
// first because the length limits depend on its modulus.
Bytes Run(bool encrypt, std::span<const std::uint8_t> data, std::string_view keyText) {
    Key key = LoadKey(keyText, !encrypt);
    KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!context || (encrypt ? EVP_PKEY_encrypt_init(context.get()) : EVP_PKEY_decrypt_init(context.get())) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1)
        Fail("RSA cipher could not be set up");
    const std::size_t modulusBytes = static_cast<std::size_t>(EVP_PKEY_get_size(key.get()));
    // PKCS#1 v1.5 padding takes at least 11 bytes, so 12 is the smallest modulus with room for
    // data. The check also keeps the unsigned subtraction below from wrapping.
    if (modulusBytes < 12) Fail("RSA key is too small for PKCS#1 padding");
    // Long input is refused, not split into blocks: a 2048-bit key has a 256-byte modulus and
    // takes at most 245 bytes.
    if (encrypt && data.size() > modulusBytes - 11)
        Fail("RSA data is too long for the key: at most " + std::to_string(modulusBytes - 11) + " bytes");
    if (!encrypt && data.size() != modulusBytes)
        Fail("RSA cipher text must be " + std::to_string(modulusBytes) + " bytes");

    std::size_t size = 0;
    auto step = encrypt ? EVP_PKEY_encrypt : EVP_PKEY_decrypt;
    // With a null output pointer the call only reports the buffer size needed.
    if (step(context.get(), nullptr, &size, data.data(), data.size()) != 1)
        Fail(encrypt ? "RSA encryption failed" : "RSA decryption failed");
    Bytes output(size);
    if (step(context.get(), output.data(), &size, data.data(), data.size()) != 1)
        Fail(encrypt ? "RSA encryption failed" : "RSA decryption failed");
    // For decryption the first size is an upper bound; the second call sets the real length once
    // the padding is removed, so the surplus is cut off.
    output.resize(size);
    return output;
}

}  // namespace

Bytes RSAHelperUtility::EncryptData(std::span<const std::uint8_t> data, std::string_view publicKey) {
    return Run(true, data, publicKey);
}

Bytes RSAHelperUtility::DecryptData(std::span<const std::uint8_t> data, std::string_view privateKey) {
    return Run(false, data, privateKey);
}

}  // namespace NetWork::SDK
