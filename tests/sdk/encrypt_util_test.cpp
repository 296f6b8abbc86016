/*
 * Checks MD5, HMAC-MD5 and Base64 against known results, and digests of objects against digests of
 * their JSON text. One function name serves both hashes: a second argument, the key, turns the
 * plain digest into a keyed one. The two forms differ on empty input, which has no plain digest
 * but does have a keyed one.
 */
#include "sdk/encrypt_util.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using NetWork::SDK::CryptoError;
using NetWork::SDK::EncryptUtil;

TEST(EncryptUtilTest, Md5MatchesRfc1321Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : vectors) EXPECT_EQ(EncryptUtil::GetMd5Hash(text), digest) << text;
}

TEST(EncryptUtilTest, EmptyInputHasNoDigest) {
    // Text, C string and byte span all answer nullopt, although MD5 itself is defined for zero
    // bytes. Callers have to check the result before using it.
    EXPECT_EQ(EncryptUtil::GetMd5Hash(std::string_view()), std::nullopt);
    EXPECT_EQ(EncryptUtil::GetMd5Hash(static_cast<const char*>(nullptr)), std::nullopt);
    EXPECT_EQ(EncryptUtil::GetMd5Hash(std::span<const std::uint8_t>()), std::nullopt);
}

TEST(EncryptUtilTest, HmacMd5MatchesRfc2202Vectors) {
    // Each entry holds key, data and expected code. The 80-byte keys are longer than MD5's 64-byte
    // block, so HMAC hashes them to 16 bytes first.
    const std::tuple<std::string, std::string, const char*> vectors[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        {"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19",
         std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
        {std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    // The function takes the data first and the key second, the reverse of the table's order.
    for (const auto& [key, data, mac] : vectors) EXPECT_EQ(EncryptUtil::GetMd5Hash(data, key), mac) << data;
}

// Passing a key selects the keyed form even when that key is empty, so the answer is a code and
// not nullopt.
TEST(EncryptUtilTest, HmacWithEmptyKeyIsTheEmptyKeyMac) {
    // The well-known HMAC-MD5 of empty key and empty message.
    EXPECT_EQ(EncryptUtil::GetMd5Hash(std::string_view(), std::string_view()), "74e6f7298a9c2d168935f58c001bad88");
}

// The order in Fields() decides the JSON text and with it the digest; swapping the two entries
// would change each signature.
struct SignedBody {
    std::string account;
    int type = 0;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("account", &SignedBody::account), Field("type", &SignedBody::type));
    }
};

TEST(EncryptUtilTest, ObjectDigestsAreOverTheJsonForm) {
    const SignedBody body{"u1", 2};
    // Has to match the generated text byte for byte, without spaces.
    const std::string json = R"({"account":"u1","type":2})";
    EXPECT_EQ(EncryptUtil::GetMd5Hash(body), EncryptUtil::GetMd5Hash(std::string_view(json)));
    EXPECT_EQ(EncryptUtil::GetMd5Hash(body, "k"), EncryptUtil::GetMd5Hash(json, "k"));
}

TEST(EncryptUtilTest, Base64RoundTripsAndRejectsMalformedText) {
    const std::string sample = "\x00\xff\x10 any bytes";
    const NetWork::SDK::Bytes bytes(sample.begin(), sample.end());
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        NetWork::SDK::Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(EncryptUtil::FromBase64(EncryptUtil::ToBase64(prefix)), prefix) << n;
    }
    // "foo" fills one group of four characters; the single byte left over gives two characters and
    // two padding signs.
    EXPECT_EQ(EncryptUtil::ToBase64(NetWork::SDK::Bytes{'f', 'o', 'o', 'b'}), "Zm9vYg==");
    // Line breaks inside the text are skipped.
    EXPECT_EQ(EncryptUtil::FromBase64("Zm9v\r\nYg=="), (NetWork::SDK::Bytes{'f', 'o', 'o', 'b'}));
    // Covers an incomplete group, a character outside the alphabet, and padding that is too early
    // or too long.
    for (const char* bad : {"Zm9", "Zm9v!A==", "Zm=v", "=m9v", "Zg===", "Z==="})
        EXPECT_THROW(EncryptUtil::FromBase64(bad), CryptoError) << bad;
}

}  // namespace
