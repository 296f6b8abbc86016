/*
 * Checks Md5Digest against known digests, and that one body gives the same digest whole, in uneven
 * pieces and read from a file.
 */
#include "engine/platform/md5_digest.hpp"

#include <gtest/gtest.h>

#include "engine/platform/files.hpp"
#include "tests/engine/platform/platform_test_support.hpp"

using Engine::Md5Digest;

TEST(Md5Digest, KnownDigestsWholeInPiecesAndOfFiles) {
    EXPECT_EQ(Md5Digest::Of(std::string_view("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Digest::Of(std::string_view("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Engine::ToHex(std::vector<std::uint8_t>{0x00, 0x0f, 0xa0, 0xff}), "000fa0ff");

    std::string body;
    // The pattern repeats every 251 bytes, which does not line up with the 64-byte blocks of MD5.
    for (int i = 0; i < 300000; ++i)
        body.push_back(static_cast<char>(static_cast<unsigned>(i) * 7919u % 251u));
    Md5Digest pieces;
    // The steps run 1, 4, 13, 40 and so on, never above 65537, so pieces end at varied places
    // within a block. substr shortens the last piece to what is left.
    for (std::size_t at = 0, step = 1; at < body.size(); at += step, step = step * 3 % 65537 + 1)
        pieces.Update(std::string_view(body).substr(at, step));
    EXPECT_EQ(pieces.size(), body.size());
    const std::string whole = Md5Digest::Of(body);
    EXPECT_EQ(pieces.HexDigest(), whole);
    pieces.Update(std::string_view("abc"));
    EXPECT_EQ(pieces.HexDigest(), "900150983cd24fb0d6963f7d28e17f72") << "the digest did not start over";

    PlatformTest::TempDir dir;
    ASSERT_TRUE(Engine::Files::WriteAllText(dir / "body", body));
    EXPECT_EQ(Md5Digest::OfFile(dir / "body"), whole);
    EXPECT_THROW(Md5Digest::OfFile(dir / "missing"), std::runtime_error);
    EXPECT_THROW(Md5Digest::OfFile(dir.path()), std::runtime_error);
}
