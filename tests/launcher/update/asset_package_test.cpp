/*
 * Pins down how the update manifest is stored and compared: its Protocol Buffers bytes, merging,
 * equality, JSON text and descriptors, and the ordered map beneath it. Packages maps package names
 * to Package, which maps file names to Asset, and both maps keep insertion order through writing
 * and reading. Many tests assemble bytes by hand with Concat and Text and pass them to a message's
 * Parser, so the format is checked independently of the writer. Others go from message to bytes
 * and back. Map equality ignores order, so order is checked separately through KeysOf or the
 * bytes.
 */
#include "launcher/update/asset_package.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "launcher/update/version_info.hpp"

namespace {

using namespace Framework::Vcs;
using Framework::Protobuf::InvalidProtocolBufferException;
using Bytes = std::vector<std::uint8_t>;

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Yields the bare characters, with no length in front and no terminator. Callers write the tag and
// length themselves.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The default options value of 1 is the number of the schema's Opt enum value. Pass 0 to get an
// asset whose options field is left out of the bytes.
Asset MakeAsset(std::uint32_t version, std::string md5, std::uint32_t size, std::uint32_t options = 1) {
    return Asset{.versionCode = version, .md5 = std::move(md5), .size = size, .options = options};
}

// Names deliberately out of alphabetical order, so that any sorting would show.
Packages SampleManifest() {
    // Mixes full and sparse content on purpose: "game.dll" has an empty md5 and size 0, "rawdata"
    // has no version code, and one package is empty. A round trip therefore also covers fields
    // that are not written at all.
    Packages manifest;
    Package& base = manifest.pkgs["base"];
    base.versionCode = 3;
    base.assets.Set("zeta.ab", MakeAsset(3, "0123456789abcdef0123456789abcdef", 1200));
    base.assets.Set("alpha.ab", MakeAsset(2, "fedcba9876543210fedcba9876543210", 300, 2));
    base.assets.Set("game.dll", MakeAsset(3, "", 0, 0));
    Package& raw = manifest.pkgs["rawdata"];
    raw.assets.Set("intro.mp4", MakeAsset(1, "00000000000000000000000000000000", 99999));
    // Indexing is enough to create the entry. The package has no content but must still survive
    // writing and reading.
    manifest.pkgs["aaa-empty"];
    return manifest;
}

// Flattens the manifest in iteration order, for example "base", "base/zeta.ab", "base/alpha.ab".
// Comparing two such lists reveals a change of order that operator== on the messages would accept.
std::vector<std::string> KeysOf(const Packages& manifest) {
    std::vector<std::string> keys;
    for (const auto& [name, package] : manifest.pkgs) {
        keys.push_back(name);
        for (const auto& [file, asset] : package.assets) keys.push_back(name + "/" + file);
    }
    return keys;
}

TEST(AssetPackageEncoding, FieldsUseTheirTagBytesInNumberOrder) {
    struct Case {
        const char* what;
        Bytes encoded;
        Bytes expected;
    };
    // A tag byte is the field number times 8 plus the wire type: 8 is field 1 as a varint, 18 is
    // field 2 with a length, and 21 is field 2 as four fixed bytes. The size 300 is 2 * 128 + 44,
    // so it is written as 44 with the continuation bit, 0xAC, then 2. The float 1.5 is 0x3FC00000
    // with its lowest byte first. A nested message that is present but empty still gets its tag
    // and a length of 0, as in 26, 0.
    const Case cases[] = {
        {"Asset", MakeAsset(5, "ab", 300, 2).ToByteArray(), {8, 5, 18, 2, 'a', 'b', 24, 0xAC, 0x02, 32, 2}},
        {"AssetWithNameAndSize",
         AssetWithNameAndSize{.name = "n", .size = 1.5f, .asset = Asset{.versionCode = 1}}.ToByteArray(),
         {10, 1, 'n', 21, 0x00, 0x00, 0xC0, 0x3F, 26, 2, 8, 1}},
        {"AssetFullInfo", AssetFullInfo{.pkg = "p", .name = "n", .asset = Asset{}}.ToByteArray(),
         {10, 1, 'p', 18, 1, 'n', 26, 0}},
        {"AssetFullInfoList", AssetFullInfoList{.assets = {AssetFullInfo{.pkg = "p"}, AssetFullInfo{}}}.ToByteArray(),
         {10, 3, 10, 1, 'p', 10, 0}},
        {"Package",
         [] {
             // Each map entry is a small message of its own with the key in field 1 and the value
             // in field 2. Here the key takes 3 bytes and the value 4, hence the entry length of
             // 7.
             Package p{.versionCode = 7};
             p.assets.Set("f", Asset{.size = 1});
             return p.ToByteArray();
         }(),
         {8, 7, 18, 7, 10, 1, 'f', 18, 2, 24, 1}},
        {"Packages",
         [] {
             // An empty package is still written as a value of length 0 (18, 0), which gives an
             // entry of 5 bytes.
             Packages p;
             p.pkgs["b"];
             return p.ToByteArray();
         }(),
         {10, 5, 10, 1, 'b', 18, 0}},
        {"FileInfo", FileInfo{.version = 2, .md5 = "x"}.ToByteArray(), {8, 2, 18, 1, 'x'}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.encoded, c.expected) << c.what;
    }
}

TEST(AssetPackageEncoding, DefaultsAreNotWritten) {
    EXPECT_TRUE(Asset{}.ToByteArray().empty());
    EXPECT_TRUE(Packages{}.ToByteArray().empty());
    EXPECT_TRUE(Package{}.ToByteArray().empty());
    EXPECT_TRUE(AssetWithNameAndSize{}.ToByteArray().empty());
    // No bytes at all is valid input and gives a message with every field at its default.
    EXPECT_EQ(Packages::Parser.ParseFrom(Bytes{}), Packages{});
    // -0.0 is not the default value: its bits are kept.
    EXPECT_EQ(AssetWithNameAndSize{.size = -0.0f}.ToByteArray(), (Bytes{21, 0, 0, 0, 0x80}));
}

TEST(AssetPackageEncoding, ReadingBackKeepsPackageAndFileOrder) {
    Packages manifest = SampleManifest();
    Bytes bytes = manifest.ToByteArray();
    // Length prefixes of nested messages depend on computed sizes, so the calculated total has to
    // match what is really written.
    EXPECT_EQ(bytes.size(), manifest.CalculateSize());
    Packages read = Packages::Parser.ParseFrom(bytes);
    EXPECT_EQ(read, manifest);
    EXPECT_EQ(KeysOf(read), KeysOf(manifest));
    // Identical bytes after a second write require the order to have been kept at both map levels.
    EXPECT_EQ(read.ToByteArray(), bytes);
}

TEST(AssetPackageEncoding, RepeatedKeyKeepsFirstPositionAndLaterValue) {
    // Builds one assets entry of a Package. For ("a", 1) the value is 24, 1, the body is 10, 1,
    // 'a', 18, 2, 24, 1, and the result is 18, 7 followed by that body. Lengths are cast to a
    // single byte, which holds only below 128.
    auto entry = [](std::string_view key, std::uint32_t size) {
        Bytes value = Asset{.size = size}.ToByteArray();
        Bytes body = Concat({{10, static_cast<std::uint8_t>(key.size())}, Text(key), {18, static_cast<std::uint8_t>(value.size())}, value});
        return Concat({{18, static_cast<std::uint8_t>(body.size())}, body});
    };
    // The second "a" has to change the size from 1 to 3 without moving the entry behind "b".
    Bytes bytes = Concat({entry("a", 1), entry("b", 2), entry("a", 3)});
    Package package = Package::Parser.ParseFrom(bytes);
    ASSERT_EQ(package.assets.size(), 2u);
    EXPECT_EQ(package.assets.At(0).first, "a");
    EXPECT_EQ(package.assets.At(0).second.size, 3u);
    EXPECT_EQ(package.assets.At(1).first, "b");

    // The same rule for assignments in memory.
    package.assets.Set("b", Asset{.size = 9});
    package.assets.Set("c", Asset{});
    EXPECT_EQ(package.assets.At(1).second.size, 9u);
    EXPECT_EQ(package.assets.At(2).first, "c");
}

TEST(AssetPackageEncoding, MapEntriesWithoutKeyOrValueReadAsDefaults) {
    // Entry with only a value, entry with only a key, entry with an unknown field and the value
    // field twice (the two merge).
    Bytes bytes = Concat({{10, 4, 18, 2, 8, 1},
                          {10, 3, 10, 1, 'k'},
                          {10, 16, 10, 1, 'm', 40, 9, 18, 2, 8, 4, 18, 5, 18, 3, 10, 1, 'z'}});
    Packages manifest = Packages::Parser.ParseFrom(bytes);
    ASSERT_EQ(manifest.pkgs.size(), 3u);
    // The entry had no field 1, so its key reads as the empty string and the entry is still
    // stored.
    EXPECT_EQ(manifest.pkgs.At(0).first, "");
    EXPECT_EQ(manifest.pkgs.At(0).second.versionCode, 1u);
    EXPECT_EQ(manifest.pkgs.At(1).first, "k");
    EXPECT_EQ(manifest.pkgs.At(1).second, Package{});
    // The first value field holds 8, 4 and the second holds an asset entry with only the key "z".
    // Had the second replaced the first, the version code would be back at 0.
    EXPECT_EQ(manifest.pkgs.At(2).second.versionCode, 4u);
    EXPECT_TRUE(manifest.pkgs.At(2).second.assets.Contains("z"));
}

TEST(AssetPackageEncoding, UnknownFieldsOfEveryWireTypeAreSkippedAndDropped) {
    const Bytes known = MakeAsset(4, "ff", 10, 1).ToByteArray();
    struct Case {
        const char* what;
        Bytes unknown;
    };
    // All but the last use field numbers that Asset does not define. In the group case 67 opens
    // group 8, 75 opens group 9 inside it, and 76 and 68 close them in reverse order. The
    // five-byte tag is the largest permitted field number, 536870911. In the last case 13 is field
    // 1 as fixed32: the number is known, but the wire type does not fit, so it must be skipped and
    // not taken as the version code.
    const Case cases[] = {
        {"varint", {40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {"fixed64", {49, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"length-delimited", {58, 3, 'x', 'y', 'z'}},
        {"group with nested group", {67, 8, 1, 75, 80, 2, 76, 68}},
        {"fixed32", {85, 1, 2, 3, 4}},
        {"large field number", {0xF8, 0xFF, 0xFF, 0xFF, 0x0F, 1}},
        {"known number, other wire type", {13, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        // The unknown field stands on both sides of the known ones. If the skip ended a byte early
        // or late, the fields after it would be misread.
        Asset read = Asset::Parser.ParseFrom(Concat({c.unknown, known, c.unknown}));
        EXPECT_EQ(read, MakeAsset(4, "ff", 10, 1)) << c.what;
        // Unknown fields are not carried along, so writing gives just the known bytes.
        EXPECT_EQ(read.ToByteArray(), known) << c.what;
    }
}

TEST(AssetPackageEncoding, NewerSchemaFieldReadsAndIsGoneAfterRewrite) {
    Packages manifest = SampleManifest();
    // An Asset with an extra field 5 (say, a priority) inside the "base"/"zeta.ab" entry.
    Bytes asset = Concat({MakeAsset(3, "0123456789abcdef0123456789abcdef", 1200).ToByteArray(), {40, 7}});
    // The message is built from the inside out because each level needs the finished length of the
    // one within. The lengths here are 43, 54, 58 and 66, all small enough for one byte.
    Bytes assetEntry = Concat({{10, 7}, Text("zeta.ab"), {18, static_cast<std::uint8_t>(asset.size())}, asset});
    Bytes package = Concat({{8, 3, 18, static_cast<std::uint8_t>(assetEntry.size())}, assetEntry});
    Bytes pkgEntry = Concat({{10, 4}, Text("base"), {18, static_cast<std::uint8_t>(package.size())}, package});
    Bytes file = Concat({{10, static_cast<std::uint8_t>(pkgEntry.size())}, pkgEntry});

    Packages read = Packages::Parser.ParseFrom(file);
    ASSERT_NE(read.pkgs.Find("base"), nullptr);
    EXPECT_EQ(*read.pkgs.Find("base")->assets.Find("zeta.ab"), MakeAsset(3, "0123456789abcdef0123456789abcdef", 1200));
    // The file of 68 bytes shrinks to 66, losing only the two bytes of the extra field. The
    // enclosing length values get smaller but still take one byte each, so nothing else changes in
    // size.
    EXPECT_EQ(read.ToByteArray().size(), file.size() - 2);
}

TEST(AssetPackageEncoding, DamagedInputIsAParseError) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Most cases use field 5, which Asset lacks, so the error has to come from the skipping code:
    // 43 opens group 5, 44 closes it, 52 closes group 6, and 46 and 47 carry wire types that do
    // not exist. The huge length is 4294967295, which would be -1 as a signed 32-bit number and
    // must not pass a bounds check that way. The wide tag sets bit 35. In the text cases 0xC3
    // lacks its continuation byte, ED A0 80 encodes U+D800, and C0 AF is a two-byte form of '/'.
    const Case cases[] = {
        {"truncated varint", {8, 0x80}},
        {"varint longer than ten bytes", {8, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
        {"length past the end", {18, 5, 'a', 'b'}},
        {"huge length", {18, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"field number zero", {0, 1}},
        {"tag wider than 32 bits", {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
        {"end group without group", {44}},
        {"group never closed", {43, 8, 1}},
        {"group closed with another number", {43, 52}},
        {"wire type 6", {46}},
        {"wire type 7", {47}},
        {"truncated fixed32", {45, 1, 2}},
        {"truncated fixed64", {41, 1, 2, 3, 4, 5, 6, 7}},
        {"invalid UTF-8 in md5", {18, 2, 0xC3, 0x28}},
        {"UTF-16 surrogate in md5", {18, 3, 0xED, 0xA0, 0x80}},
        {"overlong UTF-8 in md5", {18, 2, 0xC0, 0xAF}},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(Asset::Parser.ParseFrom(c.bytes), InvalidProtocolBufferException) << c.what;
    }
    // A nested message whose length runs past its entry.
    EXPECT_THROW(Packages::Parser.ParseFrom(Bytes{10, 4, 18, 5, 8, 1}), InvalidProtocolBufferException);
    // A string field with valid multibyte UTF-8 is fine.
    EXPECT_EQ(Asset::Parser.ParseFrom(Concat({{18, 6}, Text("\xE4\xB8\xAD\xE6\x96\x87")})).md5, "中文");
}

TEST(AssetPackageEncoding, EveryTruncationOfAManifestIsAParseError) {
    Packages manifest;
    // One package makes the file a single length-delimited field, so any cut leaves that length
    // unmet. With two packages, a cut exactly between them would be a valid shorter manifest.
    manifest.pkgs["base"] = SampleManifest().pkgs["base"];
    Bytes bytes = manifest.ToByteArray();
    // Starts at 1 because empty input parses as an empty manifest.
    for (std::size_t length = 1; length < bytes.size(); ++length) {
        Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_THROW(Packages::Parser.ParseFrom(prefix), InvalidProtocolBufferException) << "length " << length;
    }
}

TEST(AssetPackageMessages, MergeFollowsTheStandardRules) {
    Package into{.versionCode = 1};
    into.assets.Set("a", MakeAsset(1, "aa", 10));
    into.assets.Set("b", MakeAsset(1, "bb", 20));
    Package from{.versionCode = 0};
    from.assets.Set("b", Asset{.size = 99});
    from.assets.Set("c", MakeAsset(2, "cc", 30));
    into.MergeFrom(from);
    EXPECT_EQ(into.versionCode, 1u);  // default in `from` does not overwrite
    ASSERT_EQ(into.assets.size(), 3u);
    EXPECT_EQ(into.assets.At(1).second, Asset{.size = 99});  // map values are replaced, not merged
    EXPECT_EQ(into.assets.At(2).first, "c");

    AssetFullInfo info{.pkg = "p", .asset = MakeAsset(1, "aa", 10)};
    // Here the asset is a plain message field, so it is merged field by field: size becomes 5
    // while version code 1, md5 "aa" and options 1 stay. A map value would have been replaced as a
    // whole.
    info.MergeFrom(AssetFullInfo{.name = "n", .asset = Asset{.size = 5}});
    EXPECT_EQ(info, (AssetFullInfo{.pkg = "p", .name = "n", .asset = MakeAsset(1, "aa", 5)}));  // messages merge

    // Merging parsed messages is the same as parsing the concatenated bytes.
    Packages first = SampleManifest();
    Packages second;
    // This "base" holds one asset and no version code. If map values were merged, the result would
    // keep the three assets of the sample.
    second.pkgs["base"].assets.Set("alpha.ab", MakeAsset(9, "99", 9));
    second.pkgs["new"];
    Packages merged = first;
    merged.MergeFrom(second);
    Bytes concatenated = Concat({first.ToByteArray(), second.ToByteArray()});
    Packages parsed = Packages::Parser.ParseFrom(concatenated);
    // A map entry of the second message replaces the whole "base" package.
    EXPECT_EQ(parsed.pkgs.Find("base")->assets.size(), 1u);
    EXPECT_EQ(merged.pkgs.Find("base")->assets.size(), 1u);
    EXPECT_EQ(parsed, merged);

    // The third route to the same result reads directly into an existing message. The earlier
    // merge worked on a copy, so `first` is still the plain sample here.
    Bytes secondBytes = second.ToByteArray();
    Framework::Protobuf::CodedInputStream input(secondBytes);
    first.MergeFrom(input);
    EXPECT_EQ(first, merged);
}

TEST(AssetPackageMessages, EqualityHashAndCopies) {
    Packages a = SampleManifest();
    Packages b = a.Clone();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Hash(), b.Hash());
    // Changes a value two maps deep in the clone. The original must keep its md5, which shows that
    // the copy shares no nested data.
    b.pkgs["base"].assets["zeta.ab"].md5 = "0123456789ABCDEF0123456789ABCDEF";
    EXPECT_NE(a, b);  // letter case counts
    EXPECT_EQ(a.pkgs.Find("base")->assets.Find("zeta.ab")->md5, "0123456789abcdef0123456789abcdef");

    // Map equality does not depend on order.
    Package x, y;
    x.assets.Set("1", Asset{.size = 1});
    x.assets.Set("2", Asset{.size = 2});
    y.assets.Set("2", Asset{.size = 2});
    y.assets.Set("1", Asset{.size = 1});
    EXPECT_EQ(x, y);
    // Equal messages must have equal hashes, so the hash of a map may not depend on entry order
    // either.
    EXPECT_EQ(x.Hash(), y.Hash());

    // An absent message field differs from a present empty one.
    EXPECT_NE(AssetFullInfo{}, AssetFullInfo{.asset = Asset{}});
    float nan = std::numeric_limits<float>::quiet_NaN();
    // Float fields do not follow the language's ==, under which NaN differs from itself and 0.0
    // equals -0.0. This agrees with the written form, where -0.0 is kept and 0.0 is left out.
    EXPECT_EQ(AssetWithNameAndSize{.size = nan}, AssetWithNameAndSize{.size = nan});
    EXPECT_NE(AssetWithNameAndSize{.size = 0.0f}, AssetWithNameAndSize{.size = -0.0f});
}

TEST(AssetPackageMessages, ToStringIsTheJsonForm) {
    Package package{.versionCode = 2};
    package.assets.Set("b.ab", MakeAsset(2, "x", 5, 0));
    package.assets.Set("a.ab", Asset{});
    // Default values are omitted: "b.ab" shows no options because they are 0, and "a.ab" shrinks
    // to {}. The entries stay in insertion order, "b.ab" first.
    EXPECT_EQ(package.ToString(), R"({"versionCode":2,"assets":{"b.ab":{"versionCode":2,"md5":"x","size":5},"a.ab":{}}})");
    EXPECT_EQ(Packages{}.ToString(), "{}");
    // The float is printed with the fewest digits that identify it, not widened to a double, which
    // would show 0.10000000149.
    EXPECT_EQ((AssetWithNameAndSize{.name = "n", .size = 0.1f}.ToString()), R"({"name":"n","size":0.1})");
    // JSON has no literal for infinity, so it is written as a quoted string.
    EXPECT_EQ((AssetWithNameAndSize{.size = std::numeric_limits<float>::infinity()}.ToString()), R"({"size":"Infinity"})");
    EXPECT_EQ((AssetFullInfoList{.assets = {AssetFullInfo{.pkg = "p", .asset = Asset{}}}}.ToString()),
              R"({"assets":[{"pkg":"p","asset":{}}]})");
    EXPECT_EQ((Version{.version = 1}.ToString()), R"({"version":1})");
}

TEST(AssetPackageMessages, DescriptorsDescribeTheSchemas) {
    EXPECT_EQ(AssetPackageReflection::Descriptor.name, "AssetPackage.proto");
    EXPECT_EQ(AssetPackageReflection::Descriptor.package, "Framework.Vcs");
    EXPECT_EQ(AssetPackageReflection::Descriptor.messageTypes.size(), 6u);
    ASSERT_NE(AssetPackageReflection::Descriptor.FindEnumTypeByName("Option"), nullptr);
    EXPECT_EQ(AssetPackageReflection::Descriptor.FindEnumTypeByName("Option")->FindValueByName("Opt")->number, 1);
    EXPECT_EQ(Asset::Descriptor.FindFieldByNumber(Asset::OptionsFieldNumber)->name, "options");
    // Compares addresses: the message type and the file descriptor must refer to the same object,
    // not to equal copies.
    EXPECT_EQ(&Asset::Descriptor, AssetPackageReflection::Descriptor.FindMessageTypeByName("Asset"));
    const auto* pkgs = Packages::Descriptor.FindFieldByName("pkgs");
    ASSERT_NE(pkgs, nullptr);
    EXPECT_TRUE(pkgs->isMap);
    // A map field is described as a repeated entry message nested in its owner, with the value in
    // field 2.
    EXPECT_EQ(pkgs->messageType->fullName, "Framework.Vcs.Packages.PkgsEntry");
    EXPECT_EQ(pkgs->messageType->FindFieldByNumber(2)->messageType, &Package::Descriptor);
    EXPECT_EQ(Version::Descriptor.file, &VersionReflection::Descriptor);
    EXPECT_EQ(Version::Descriptor.FindFieldByNumber(Version::FileInfosFieldNumber)->messageType->name, "FileInfosEntry");
}

TEST(AssetPackageMessages, StreamsCarryTheSameBytes) {
    // Large enough to pass through the stream writer's buffer several times.
    Packages manifest;
    for (int p = 0; p < 3; ++p) {
        Package& package = manifest.pkgs["pkg" + std::to_string(p)];
        for (int i = 0; i < 3000; ++i) package.assets.Set("file" + std::to_string(i) + ".ab", MakeAsset(i, std::string(32, 'a'), i));
    }
    // Unlike the many short strings above, this is one key of 200000 bytes, so a single string
    // also has to be written and read in pieces when it exceeds a buffer.
    manifest.pkgs["huge"].assets.Set(std::string(200000, 'h'), Asset{});
    std::ostringstream out;
    manifest.WriteTo(out);
    Bytes bytes = manifest.ToByteArray();
    // The stream writer and the array writer must agree byte for byte before the stream reader is
    // tried on the result.
    EXPECT_EQ(out.str(), std::string(bytes.begin(), bytes.end()));
    std::istringstream in(out.str());
    EXPECT_EQ(Packages::Parser.ParseFrom(in), manifest);
}

TEST(MapField, LookupsSurviveGrowthAndRemoval) {
    Framework::Protobuf::MapField<std::string, int> map;
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(map.Add("k" + std::to_string(i), i));
    // Add refuses an existing key and leaves its value alone, unlike Set or an assignment through
    // operator[].
    EXPECT_FALSE(map.Add("k5", -1));
    EXPECT_EQ(*map.Find("k5"), 5);
    EXPECT_TRUE(map.Remove("k0"));
    EXPECT_FALSE(map.Remove("k0"));
    EXPECT_EQ(map.At(0).first, "k1");
    // Removing the first entry moves the rest up by one, so "k5" now sits at position 4. A lookup
    // that still used the old position would return the value of its neighbour.
    for (int i = 1; i < 1000; ++i) ASSERT_EQ(*map.Find("k" + std::to_string(i)), i);
    EXPECT_EQ(map.Find("k0"), nullptr);
    // A removed key has no claim to its old place: added again, it goes to the end.
    map["k0"] = 7;
    EXPECT_EQ(map.At(map.size() - 1).first, "k0");
    map.clear();
    EXPECT_TRUE(map.empty());
    // After clear the lookup has to be empty too, or it would point at entries that no longer
    // exist.
    EXPECT_EQ(map.Find("k1"), nullptr);
}

}  // namespace
