/*
 * Checks how a server manifest is vetted before the update uses it. Problem takes a parsed
 * manifest and returns nothing when it is acceptable, or one sentence naming the first fault;
 * Parse starts from raw bytes, applies the size and count bounds, and throws. The tests build
 * small manifests in memory, so no server or disk is involved.
 */
#include "launcher/update/manifest_check.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using Framework::Vcs::Asset;
using Framework::Vcs::Packages;

// One package with one file. The default digest "m" is no real MD5: these checks compare digests
// as text and do not verify their form.
Packages Listing(const std::string& pkg, const std::string& name, const std::string& md5 = "m") {
    Packages manifest;
    manifest.pkgs[pkg].assets.Set(name, Asset{1, md5, 1, 1});
    return manifest;
}

TEST(ManifestCheck, NamesTheUpdateCannotStoreAreRefusedWithTheNameEscaped) {
    // The name is a std::string so that the case with an embedded NUL keeps all three characters;
    // printed is the escaped form expected in the message.
    const struct {
        std::string name;
        const char* printed;  // empty: accepted
    } cases[] = {
        {"a.bundle", ""},
        {"..a", ""},
        {"", "\"\""},
        {".", "\".\""},
        {"..", "\"..\""},
        {"../x", "\"../x\""},
        {"/abs", "\"/abs\""},
        {"a\\b", "\"a\\\\b\""},
        {std::string("a\0b", 3), "\"a\\x00b\""},
        {"x.bundle.~tmp-12-3", "\"x.bundle.~tmp-12-3\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        const auto problem = ManifestCheck::Problem(Listing("base", c.name), "db.bytes");
        if (*c.printed == '\0') {
            EXPECT_EQ(problem, std::nullopt);
            continue;
        }
        ASSERT_TRUE(problem);
        EXPECT_EQ(*problem, std::string("package \"base\" lists ") + c.printed + ", which is no plain file name");
    }
    for (const char* own : {"tmp", "zipfile", "zipFile.zip", "db.bytes"})
        EXPECT_EQ(ManifestCheck::Problem(Listing("og", own), "db.bytes"),
                  std::string("package \"og\" lists \"") + own + "\", one of the client's own files");
}

TEST(ManifestCheck, OneNameIsOneContentAcrossPackages) {
    Packages same = Listing("base", "a", "m1");
    // The version code differs, 9 against 1, and is ignored: the digest alone decides whether two
    // listings are the same content.
    same.pkgs["og"].assets.Set("a", Asset{9, "m1", 1, 1});
    EXPECT_EQ(ManifestCheck::Problem(same, "db.bytes"), std::nullopt) << "listed twice with one digest: one file";

    Packages two = same;
    // Digests are compared case-sensitively, so "M1" conflicts with "m1".
    two.pkgs["ot"].assets.Set("a", Asset{9, "M1", 1, 1});
    EXPECT_EQ(ManifestCheck::Problem(two, "db.bytes"),
              "\"a\" is listed with two digests, \"m1\" in package \"base\" and \"M1\" in package \"ot\"");
}

TEST(ManifestCheck, BoundsAreCheckedBeforeAnythingIsParsed) {
    Packages manifest;
    for (int i = 0; i < 3; ++i) manifest.pkgs["base"].assets.Set("f" + std::to_string(i), Asset{1, "m", 1, 1});
    manifest.pkgs["og"].assets.Set("g", Asset{});
    const auto bytes = manifest.ToByteArray();
    EXPECT_EQ(ManifestCheck::CountFiles(bytes), 4u);
    EXPECT_EQ(ManifestCheck::Parse(bytes, "m", "db.bytes"), manifest);

    Packages many;
    // The <= adds one entry beyond the limit, 100001 in all.
    for (std::size_t i = 0; i <= ManifestCheck::MaxFiles; ++i) many.pkgs["base"].assets.Set(std::to_string(i), Asset{});
    EXPECT_THROW(
        {
            try {
                // The message is checked here and the exception rethrown, so that EXPECT_THROW can
                // still check its type.
                ManifestCheck::Parse(many.ToByteArray(), "many", "db.bytes");
            } catch (const ManifestCheck::Refused& e) {
                EXPECT_STREQ(e.what(), "many: 100001 file entries, more than the 100000 a manifest may list");
                throw;
            }
        },
        ManifestCheck::Refused);

    const std::vector<std::uint8_t> huge(ManifestCheck::MaxBytes + 1, 0);
    EXPECT_THROW(ManifestCheck::Parse(huge, "huge", "db.bytes"), ManifestCheck::Refused);
    // Damaged encoding surfaces as the protobuf exception, not as Refused.
    EXPECT_THROW(ManifestCheck::Parse(std::vector<std::uint8_t>{0x0a, 0x05, 0x12}, "cut", "db.bytes"),
                 Framework::Protobuf::InvalidProtocolBufferException);
    EXPECT_THROW(ManifestCheck::Parse(Listing("base", "../x").ToByteArray(), "names", "db.bytes"), ManifestCheck::Refused);
}

}  // namespace
