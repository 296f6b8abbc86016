// The hand-written codec against protoc's code for the same schema files: bytes written by one
// must read in the other to the same content, and where protoc's writer is deterministic (map keys
// sorted) the bytes must be identical to ours for a map filled in that order.
#include <gtest/gtest.h>

#include <google/protobuf/stubs/logging.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "AssetPackage.pb.h"
#include "LanguageDataStruct.pb.h"
#include "Version.pb.h"
#include "framework/locale/key_value.hpp"
#include "launcher/update/asset_package.hpp"
#include "launcher/update/version_info.hpp"

namespace {

namespace Ours = Framework::Vcs;
namespace Ref = Reference::Vcs;
using Bytes = std::vector<std::uint8_t>;

// Built from the iterator range, so zero bytes inside the message are kept.
std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Protoc's runtime writes map entries in no fixed order by default; the deterministic flag sorts
// them by key, which makes a comparison of bytes meaningful.
std::string Deterministic(const google::protobuf::MessageLite& message) {
    std::string out;
    google::protobuf::io::StringOutputStream stream(&out);
    google::protobuf::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);
    message.SerializeToCodedStream(&coded);
    // The coded stream takes buffer space from the string ahead of need. Trim flushes it and hands
    // back the unused part; without it the string could still carry spare bytes at its end when it
    // is returned.
    coded.Trim();
    return out;
}

// A manifest with awkward content: empty and multi-byte names, large numbers, defaults, empty
// packages; names inserted in sorted order so that deterministic output can be compared byte for byte.
Ours::Packages GeneratedManifest(unsigned seed, int packages, int files) {
    // The standard fixes the output of mt19937, so the seed in a failure message is enough to
    // rebuild the same manifest.
    std::mt19937 random(seed);
    Ours::Packages manifest;
    std::vector<std::string> pkgNames{"", "base", "dll", "og", "ot", "rawdata", "underline", "包"};
    // The minimum keeps resize from growing the list: asking for 9 packages still gives these 8,
    // and 1 leaves only the empty name.
    pkgNames.resize(std::min<std::size_t>(pkgNames.size(), static_cast<std::size_t>(packages)));
    for (const auto& pkgName : pkgNames) {
        Ours::Package& package = manifest.pkgs[pkgName];
        package.versionCode = random() % 3 == 0 ? 0 : random();
        std::vector<std::string> names;
        // Ranges from 0 to files inclusive, so a package without assets can occur.
        int count = static_cast<int>(random() % static_cast<unsigned>(files + 1));
        // The first name and every seventh after it hold a two-byte character, so lengths in bytes
        // and in characters differ.
        for (int i = 0; i < count; ++i) names.push_back("f" + std::to_string(random() % 100000) + (i % 7 == 0 ? "_é.dll" : ".ab"));
        if (random() % 4 == 0) names.push_back("");
        std::sort(names.begin(), names.end());
        // The same random number can come up twice. unique drops only neighbours, so it needs the
        // sort above.
        names.erase(std::unique(names.begin(), names.end()), names.end());
        for (const auto& name : names) {
            Ours::Asset asset;
            // About one value in five is 0, the proto3 default, which a writer leaves out of the
            // message; the reader must supply it again.
            asset.versionCode = random() % 5 == 0 ? 0 : random();
            if (random() % 5 != 0) {
                static constexpr char hex[] = "0123456789abcdef";
                for (int d = 0; d < 32; ++d) asset.md5 += hex[random() % 16];
            }
            // About a fifth of the sizes are 0, two fifths random and two fifths the largest
            // 32-bit value, which takes five bytes as a varint.
            asset.size = random() % 5 == 0 ? 0 : (random() % 2 ? random() : 0xFFFFFFFFu);
            asset.options = random() % 4;
            package.assets.Set(name, asset);
        }
    }
    return manifest;
}

void ExpectSameAsset(const Ours::Asset& ours, const Ref::Asset& ref, const std::string& where) {
    EXPECT_EQ(ours.versionCode, ref.versioncode()) << where;
    EXPECT_EQ(ours.md5, ref.md5()) << where;
    EXPECT_EQ(ours.size, ref.size()) << where;
    EXPECT_EQ(ours.options, ref.options()) << where;
}

// Equal sizes plus finding each of our names on the other side prove that the name sets are the
// same, because map keys are unique. Lookup by name keeps the check independent of map order.
void ExpectSameManifest(const Ours::Packages& ours, const Ref::Packages& ref) {
    ASSERT_EQ(ours.pkgs.size(), ref.pkgs().size());
    for (const auto& [pkgName, package] : ours.pkgs) {
        auto found = ref.pkgs().find(pkgName);
        ASSERT_NE(found, ref.pkgs().end()) << pkgName;
        const Ref::Package& refPackage = found->second;
        EXPECT_EQ(package.versionCode, refPackage.versioncode()) << pkgName;
        ASSERT_EQ(package.assets.size(), refPackage.assets().size()) << pkgName;
        for (const auto& [name, asset] : package.assets) {
            auto refAsset = refPackage.assets().find(name);
            ASSERT_NE(refAsset, refPackage.assets().end()) << pkgName << "/" << name;
            ExpectSameAsset(asset, refAsset->second, pkgName + "/" + name);
        }
    }
}

// Fills protoc's message through its own setters, so its bytes owe nothing to our writer and test
// our reader on their own.
Ref::Packages ToReference(const Ours::Packages& ours) {
    Ref::Packages ref;
    for (const auto& [pkgName, package] : ours.pkgs) {
        // Indexing the map adds the entry, so a package with version 0 and no assets is still
        // present on the other side.
        Ref::Package& refPackage = (*ref.mutable_pkgs())[pkgName];
        refPackage.set_versioncode(package.versionCode);
        for (const auto& [name, asset] : package.assets) {
            Ref::Asset& refAsset = (*refPackage.mutable_assets())[name];
            refAsset.set_versioncode(asset.versionCode);
            refAsset.set_md5(asset.md5);
            refAsset.set_size(asset.size);
            refAsset.set_options(asset.options);
        }
    }
    return ref;
}

class ReferenceCodec : public ::testing::Test {
protected:
    // protoc's runtime logs every rejected string; the rejection itself is what is checked.
    static void SetUpTestSuite() { google::protobuf::SetLogHandler(nullptr); }
};

TEST_F(ReferenceCodec, ManifestsCrossBothWays) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // 1 + seed % 8 gives each count from 1 to 8 five times over the 40 seeds: seed 7 gives 8
        // packages and seed 8 gives 1, the empty name alone.
        Ours::Packages ours = GeneratedManifest(seed, 1 + static_cast<int>(seed % 8), 40);
        Bytes ourBytes = ours.ToByteArray();

        Ref::Packages ref;
        ASSERT_TRUE(ref.ParseFromString(AsString(ourBytes))) << "seed " << seed;
        ExpectSameManifest(ours, ref);
        EXPECT_EQ(AsString(ourBytes), Deterministic(ref)) << "seed " << seed;

        Ref::Packages built = ToReference(ours);
        // Written without the deterministic flag, so the map entries may come in any order and our
        // parser must not depend on it.
        std::string refBytes = built.SerializeAsString();
        Ours::Packages read = Ours::Packages::Parser.ParseFrom(refBytes);
        ExpectSameManifest(read, built);
        EXPECT_EQ(AsString(ours.ToByteArray()), Deterministic(built));
    }
}

TEST_F(ReferenceCodec, AuxiliaryMessagesCrossBothWays) {
    Ours::AssetFullInfoList list;
    list.assets.push_back({.pkg = "base", .name = "a.ab", .asset = Ours::Asset{.versionCode = 3, .md5 = "m", .size = 4, .options = 1}});
    // An asset that is present but holds only defaults, against none at all in the next entry. The
    // first is written as a field of length 0 and the second not at all, and has_asset must tell
    // them apart below.
    list.assets.push_back({.pkg = "", .name = "b", .asset = Ours::Asset{}});
    list.assets.push_back({.pkg = "x", .name = "", .asset = std::nullopt});
    Ref::AssetFullInfoList refList;
    ASSERT_TRUE(refList.ParseFromString(AsString(list.ToByteArray())));
    ASSERT_EQ(refList.assets_size(), 3);
    EXPECT_EQ(refList.assets(0).pkg(), "base");
    EXPECT_EQ(refList.assets(0).asset().size(), 4u);
    EXPECT_TRUE(refList.assets(1).has_asset());
    EXPECT_FALSE(refList.assets(2).has_asset());
    // A repeated field keeps its order, so plain serialization can be compared here without
    // sorting.
    EXPECT_EQ(AsString(list.ToByteArray()), refList.SerializeAsString());
    EXPECT_EQ(Ours::AssetFullInfoList::Parser.ParseFrom(refList.SerializeAsString()), list);

    // Negative zero equals 0.0f but has its sign bit set, so it must be written and not dropped as
    // a default. The last value rounds to the smallest negative denormal, with bits 0x80000001.
    for (float size : {0.0f, -0.0f, 1.5f, 3.4e38f, -1e-45f}) {
        Ref::AssetWithNameAndSize ref;
        ref.set_name("n");
        ref.set_size(size);
        ref.mutable_asset()->set_md5("q");
        Ours::AssetWithNameAndSize ours = Ours::AssetWithNameAndSize::Parser.ParseFrom(ref.SerializeAsString());
        // Compared as bits, since == would accept 0.0f for -0.0f.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(ours.size), std::bit_cast<std::uint32_t>(size));
        EXPECT_EQ(ours.asset->md5, "q");
        EXPECT_EQ(AsString(ours.ToByteArray()), ref.SerializeAsString()) << size;
    }

    Ref::Version refVersion;
    refVersion.set_version(12);
    (*refVersion.mutable_fileinfos())["a"].set_md5("aa");
    (*refVersion.mutable_fileinfos())["b"].set_version(7);
    Ours::Version version = Ours::Version::Parser.ParseFrom(Deterministic(refVersion));
    EXPECT_EQ(version.version, 12u);
    EXPECT_EQ(version.fileInfos.Find("a")->md5, "aa");
    EXPECT_EQ(version.fileInfos.Find("b")->version, 7u);
    EXPECT_EQ(AsString(version.ToByteArray()), Deterministic(refVersion));
}

TEST_F(ReferenceCodec, LanguageTablesCrossBothWays) {
    Framework::Locale::KeyValue ours;
    // Keys on both sides of varint lengths: 127 takes one byte, 128 two, 16384 three and the last
    // two five. They ascend, as the byte comparison with sorted output needs.
    for (std::uint32_t key : {0u, 1u, 127u, 128u, 16384u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        // Even keys get an empty text, so key 0 is an entry whose key and value are both defaults
        // and which must still survive.
        ours.texts.Set(key, key % 2 ? "第" + std::to_string(key) + "行\\n" : std::string());
    }
    Reference::Locale::KeyValue ref;
    ASSERT_TRUE(ref.ParseFromString(AsString(ours.ToByteArray())));
    ASSERT_EQ(ref.texts().size(), ours.texts.size());
    for (const auto& [key, text] : ours.texts) EXPECT_EQ(ref.texts().at(key), text);
    EXPECT_EQ(AsString(ours.ToByteArray()), Deterministic(ref));
    EXPECT_EQ(Framework::Locale::KeyValue::Parser.ParseFrom(ref.SerializeAsString()), ours);
}

// Damaged copies of a manifest: each codec must accept exactly what the other accepts, with the
// same content.
TEST_F(ReferenceCodec, DamagedManifestsAreJudgedAlike) {
    std::string valid = AsString(GeneratedManifest(7, 4, 6).ToByteArray());
    std::mt19937 random(99);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = valid;
        int edits = 1 + static_cast<int>(random() % 3);
        // One to three edits in a row, each on the result of the one before: a byte replaced, a
        // single bit flipped, the tail cut off or a byte inserted.
        for (int e = 0; e < edits; ++e) {
            std::size_t at = random() % damaged.size();
            switch (random() % 4) {
                case 0: damaged[at] = static_cast<char>(random()); break;
                case 1: damaged[at] = static_cast<char>(damaged[at] ^ (1 << (random() % 8))); break;
                case 2: damaged.resize(at); break;
                default: damaged.insert(at, 1, static_cast<char>(random())); break;
            }
            // A cut at position 0 leaves nothing, and the next edit would then compute a remainder
            // by zero. Starting again from the valid bytes means that a round can end with an
            // undamaged copy.
            if (damaged.empty()) damaged = valid;
        }
        Ref::Packages ref;
        bool refAccepts = ref.ParseFromString(damaged);
        bool oursAccepts = true;
        Ours::Packages ours;
        try {
            ours = Ours::Packages::Parser.ParseFrom(damaged);
        } catch (const Framework::Protobuf::InvalidProtocolBufferException&) {
            oursAccepts = false;
        }
        // Stops at the first disagreement; with both seeds fixed, the round number is enough to
        // reach the same bytes again.
        ASSERT_EQ(oursAccepts, refAccepts) << "round " << round;
        if (oursAccepts) {
            ++accepted;
            ExpectSameManifest(ours, ref);
        }
    }
    // Without one accepted copy the content comparison would never have run.
    EXPECT_GT(accepted, 0);
}

}  // namespace
