/*
 * Checks RSA encryption and decryption with PKCS#1 v1.5 padding by exchanging messages with the
 * openssl command, then checks the error for each kind of bad key or input. Suite set-up leaves
 * the PEM files and two XML texts in static members, which the tests only read. Each side's output
 * reaches the other through a file in the shared scratch directory, opened by name through Path.
 */
#include "sdk/rsa_helper_utility.hpp"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <functional>
#include <memory>

#include "crypto_test_support.hpp"

namespace {

using NetWork::SDK::Bytes;
using NetWork::SDK::CryptoError;
using NetWork::SDK::EncryptUtil;
using NetWork::SDK::RSAHelperUtility;

// One 1024-bit key for the suite: made by the openssl command, handed to us as XML key text built
// from its components, and kept as PEM for the command's side of each exchange.
class RsaInteropTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = std::make_unique<crypto_test::ScratchDir>();
        ASSERT_EQ(crypto_test::Run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " +
                                   (*dir / "key.pem")),
                  0);
        // Derived from the private key file just written, so the two halves belong together.
        ASSERT_EQ(crypto_test::Run("openssl pkey -in " + (*dir / "key.pem") + " -pubout -out " +
                                   (*dir / "pub.pem")),
                  0);
        FILE* file = std::fopen((*dir / "key.pem").c_str(), "r");
        ASSERT_NE(file, nullptr);
        // No password callback is given because the key file is not encrypted. The returned key is
        // owned here and is freed at the end of set-up, after the last component is read.
        EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
        std::fclose(file);
        ASSERT_NE(key, nullptr);
        // OpenSSL allocates the number because bn starts as null, so it is freed here. The bytes
        // are big-endian without leading zeros: an exponent of 65537 takes three bytes, a 1024-bit
        // modulus 128.
        auto component = [&](const char* param) {
            BIGNUM* bn = nullptr;
            EVP_PKEY_get_bn_param(key, param, &bn);
            Bytes bytes(static_cast<std::size_t>(BN_num_bytes(bn)));
            BN_bn2bin(bn, bytes.data());
            BN_free(bn);
            return EncryptUtil::ToBase64(bytes);
        };
        const std::string pub = "<Modulus>" + component(OSSL_PKEY_PARAM_RSA_N) + "</Modulus><Exponent>" +
                                component(OSSL_PKEY_PARAM_RSA_E) + "</Exponent>";
        publicXml = "<RSAKeyValue>" + pub + "</RSAKeyValue>";
        // The parts must keep their pairing: DP belongs to P, DQ to Q, and InverseQ is the inverse
        // of Q modulo P. Swapping the two factors alone would make the key inconsistent.
        privateXml = "<RSAKeyValue>" + pub + "<P>" + component(OSSL_PKEY_PARAM_RSA_FACTOR1) + "</P><Q>" +
                     component(OSSL_PKEY_PARAM_RSA_FACTOR2) + "</Q><DP>" + component(OSSL_PKEY_PARAM_RSA_EXPONENT1) +
                     "</DP><DQ>" + component(OSSL_PKEY_PARAM_RSA_EXPONENT2) + "</DQ><InverseQ>" +
                     component(OSSL_PKEY_PARAM_RSA_COEFFICIENT1) + "</InverseQ><D>" +
                     component(OSSL_PKEY_PARAM_RSA_D) + "</D></RSAKeyValue>";
        EVP_PKEY_free(key);
    }
    // Lets go of the directory when the suite ends, not during the destruction of statics at
    // program exit.
    static void TearDownTestSuite() { dir.reset(); }

    static std::string Path(const char* name) { return *dir / name; }

    // Static because GoogleTest builds a new fixture object for each test, while the key is made
    // once.
    static inline std::unique_ptr<crypto_test::ScratchDir> dir;
    static inline std::string publicXml;
    static inline std::string privateXml;
};

TEST_F(RsaInteropTest, OpensslDecryptsWhatWeEncrypt) {
    const std::string message = "session key 0123456789";
    // The padding is random, so the cipher text differs from run to run; the test has openssl
    // decrypt it and does not compare it with a fixed value.
    const Bytes cipher = RSAHelperUtility::EncryptData(Bytes(message.begin(), message.end()), publicXml);
    // As long as the modulus, 1024 / 8 = 128 bytes, although the message has only 22.
    EXPECT_EQ(cipher.size(), 128u);
    // Built from iterators because the cipher may contain zero bytes, which would cut a C string
    // short.
    crypto_test::WriteFile(Path("cipher"), std::string(cipher.begin(), cipher.end()));
    ASSERT_EQ(crypto_test::Run("openssl pkeyutl -decrypt -inkey " + Path("key.pem") +
                               " -pkeyopt rsa_padding_mode:pkcs1 -in " + Path("cipher") + " -out " + Path("plain")),
              0);
    EXPECT_EQ(crypto_test::ReadFile(Path("plain")), message);
}

TEST_F(RsaInteropTest, WeDecryptWhatOpensslEncrypts) {
    // The padding takes at least 11 of the 128 bytes, which leaves 117; the error test below uses
    // 118.
    const std::string message(117, 'm');  // the longest message a 1024-bit key takes
    crypto_test::WriteFile(Path("message"), message);
    ASSERT_EQ(crypto_test::Run("openssl pkeyutl -encrypt -pubin -inkey " + Path("pub.pem") +
                               " -pkeyopt rsa_padding_mode:pkcs1 -in " + Path("message") + " -out " + Path("sealed")),
              0);
    const std::string sealed = crypto_test::ReadFile(Path("sealed"));
    const Bytes plain = RSAHelperUtility::DecryptData(Bytes(sealed.begin(), sealed.end()), privateXml);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), message);
}

TEST_F(RsaInteropTest, EachBadInputGivesOneCryptoError) {
    const Bytes data{'h', 'i'};
    const Bytes cipher = RSAHelperUtility::EncryptData(data, publicXml);
    Bytes corrupted = cipher;
    corrupted[5] ^= 0xff;
    std::string badModulus = publicXml;
    // Skips the nine characters of the tag and overwrites the first four of the value with signs
    // outside the Base64 alphabet. The length stays the same, so only the characters are at fault.
    badModulus.replace(badModulus.find("<Modulus>") + 9, 4, "!!!!");

    // The fragments name the element or size concerned, so a case passes only when the error comes
    // from the intended check.
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"not XML", [&] { RSAHelperUtility::EncryptData(data, "<RSAKeyValue><Modulus>"); }, "malformed RSA key text"},
        {"wrong root", [&] { RSAHelperUtility::EncryptData(data, "<Key/>"); }, "<RSAKeyValue>"},
        {"no exponent", [&] { RSAHelperUtility::EncryptData(data, "<RSAKeyValue><Modulus>AQAB</Modulus></RSAKeyValue>"); },
         "<Exponent> is missing"},
        {"modulus not Base64", [&] { RSAHelperUtility::EncryptData(data, badModulus); }, "<Modulus> is not Base64"},
        {"public key to decrypt", [&] { RSAHelperUtility::DecryptData(cipher, publicXml); }, "no private key"},
        {"message too long", [&] { RSAHelperUtility::EncryptData(Bytes(118, 'x'), publicXml); }, "too long"},
        {"cipher of wrong size", [&] { RSAHelperUtility::DecryptData(data, privateXml); }, "must be 128 bytes"},
        {"corrupted cipher", [&] { RSAHelperUtility::DecryptData(corrupted, privateXml); }, "decryption failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            // Reached only if the call returns. It records a failure without leaving the loop, so
            // the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const CryptoError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

}  // namespace
