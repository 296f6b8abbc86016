/*
 * Checks AES in CBC mode against the openssl command in both directions, then checks how the
 * helper reports malformed input and what it does with a leading byte order mark. The fixture
 * builds one key per tested length and gives it to the helper as Base64 and to the command as hex,
 * so both sides work from the same bytes. Cipher text passes between them as Base64 through files
 * in a scratch directory.
 */
#include "sdk/aes_helper_utility.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "crypto_test_support.hpp"

namespace {

using NetWork::SDK::AESHelperUtility;
using NetWork::SDK::CryptoError;
using NetWork::SDK::EncryptUtil;

// Zero padding keeps two digits for each byte (0x0a becomes "0a"), as openssl expects for -K; the
// third element of buf holds the terminating zero.
std::string Hex(const NetWork::SDK::Bytes& bytes) {
    std::string hex;
    char buf[3];
    for (auto b : bytes) std::snprintf(buf, sizeof buf, "%02x", b), hex += buf;
    return hex;
}

struct KeySize {
    const char* cipher;
    std::size_t bytes;
};

class AesInteropTest : public ::testing::TestWithParam<KeySize> {
protected:
    std::string KeyBase64() const {
        NetWork::SDK::Bytes key(GetParam().bytes);
        // Gives 1, 8, 15 and so on; the last of 32 bytes is 31 * 7 + 1 = 218, so no value
        // overflows a byte and no two are equal.
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
        return EncryptUtil::ToBase64(key);
    }
    std::string KeyHex() const { return Hex(EncryptUtil::FromBase64(KeyBase64())); }
    static constexpr const char* Iv = "AAECAwQFBgcICQoLDA0ODw==";  // bytes 00..0f
    static constexpr const char* IvHex = "000102030405060708090a0b0c0d0e0f";
    crypto_test::ScratchDir dir;
};

TEST_P(AesInteropTest, OpensslDecryptsWhatWeEncrypt) {
    // Empty, under one block, exactly one block (a whole padding block follows), and multi-byte text.
    for (std::string plain : {std::string(), std::string("abc"), std::string(16, 'x'), std::string("账号 password=α1")}) {
        const std::string cipher = AESHelperUtility::AESEncrypt(plain, KeyBase64(), Iv);
        crypto_test::WriteFile(dir / "cipher.b64", cipher + "\n");
        // The output file is reused for each text, so the assertion must stop the test when
        // openssl fails; otherwise the next line could read the result of the previous round.
        ASSERT_EQ(crypto_test::Run(std::string("openssl enc -d -") + GetParam().cipher + " -K " + KeyHex() + " -iv " +
                                   IvHex + " -a -A -in " + (dir / "cipher.b64") + " -out " +
                                   (dir / "plain")),
                  0);
        EXPECT_EQ(crypto_test::ReadFile(dir / "plain"), plain);
    }
}

TEST_P(AesInteropTest, WeDecryptWhatOpensslEncrypts) {
    const std::string plain = "{\"account\":\"玩家\",\"password\":\"s3cret\"}";
    crypto_test::WriteFile(dir / "plain", plain);
    ASSERT_EQ(crypto_test::Run(std::string("openssl enc -e -") + GetParam().cipher + " -K " + KeyHex() + " -iv " +
                               IvHex + " -a -A -in " + (dir / "plain") + " -out " +
                               (dir / "cipher.b64")),
              0);
    std::string cipher = crypto_test::ReadFile(dir / "cipher.b64");
    EXPECT_EQ(AESHelperUtility::AESDecrypt(cipher, KeyBase64(), Iv), plain);
}

// Test names end in the key length in bits, for example 16 * 8 = 128.
INSTANTIATE_TEST_SUITE_P(KeyLengths, AesInteropTest,
                         ::testing::Values(KeySize{"aes-128-cbc", 16}, KeySize{"aes-192-cbc", 24},
                                           KeySize{"aes-256-cbc", 32}),
                         [](const auto& info) { return std::to_string(info.param.bytes * 8); });

TEST(AesHelperUtilityTest, EachMalformedInputGivesOneCryptoError) {
    const std::string key16 = "AAECAwQFBgcICQoLDA0ODw==";
    const std::string iv = key16;
    const std::string good = AESHelperUtility::AESEncrypt("hello", key16, iv);
    std::string flipped = good;  // the last byte of the last block changes the padding
    const auto last = EncryptUtil::FromBase64(good);
    auto tampered = last;
    // "hello" is padded from 5 to 16 bytes, so the cipher text is a single block and one changed
    // byte scrambles all of its decrypted form. Key and vector are fixed, so the outcome is the
    // same in each run.
    tampered.back() ^= 0x5a;
    flipped = EncryptUtil::ToBase64(tampered);

    // The message is a fragment to be found in the error text, not the whole text. The calls
    // capture by reference and run later, in the loop below.
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"key of 15 bytes", [&] { AESHelperUtility::AESEncrypt("x", "AAECAwQFBgcICQoLDA0O", iv); }, "16, 24 or 32"},
        {"key of 20 bytes", [&] { AESHelperUtility::AESDecrypt(good, "AAECAwQFBgcICQoLDA0ODxAREhM=", iv); }, "not 20"},
        {"vector of 8 bytes", [&] { AESHelperUtility::AESEncrypt("x", key16, "AAECAwQFBgc="); }, "initialisation vector"},
        {"key not Base64", [&] { AESHelperUtility::AESEncrypt("x", "AAEC*wQFBgcICQoLDA0ODw==", iv); }, "Base64"},
        {"cipher not Base64", [&] { AESHelperUtility::AESDecrypt("abc", key16, iv); }, "Base64"},
        {"cipher of partial block", [&] { AESHelperUtility::AESDecrypt("AAECAwQ=", key16, iv); }, "16-byte blocks"},
        {"bad padding", [&] { AESHelperUtility::AESDecrypt(flipped, key16, iv); }, "padding"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const CryptoError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(AesHelperUtilityTest, LeadingByteOrderMarkIsNotText) {
    const std::string key = "AAECAwQFBgcICQoLDA0ODw==";
    // The escape ends at BF because 'o' is not a hex digit. Five bytes go in and two come out, so
    // a round trip does not preserve text that starts with this mark.
    const std::string cipher = AESHelperUtility::AESEncrypt("\xEF\xBB\xBFok", key, key);
    EXPECT_EQ(AESHelperUtility::AESDecrypt(cipher, key, key), "ok");
}

}  // namespace
