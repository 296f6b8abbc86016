/*
 * Runs the hotboot publish command on small content trees in temporary directories and checks its
 * exit code, its messages and the files it leaves. WriteContent lays out a valid release with a
 * code-signing key, a test changes one part of it or passes other options, and Publish starts the
 * command. The result is then read back through ReadManifest, ReadArchive and the JSON parser and
 * compared with expected bytes and version codes. Tests that publish several times work on one
 * tree, so the order of their calls decides which release counts as the previous one. The error
 * and warning tests are tables that build a fresh tree for each row.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <zip.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/hotboot/static_file_server.hpp"
#include "engine/code/code_runtime.hpp"
#include "engine/platform/atomic_file.hpp"
#include "framework/core/util.hpp"
#include "launcher/update/asset_package.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Framework::Vcs::Packages;
using Json = nlohmann::json;
using TestSupport::ReadFile;
using TestSupport::RunHotboot;
using TestSupport::WriteFile;

// The folder below --package where the built-in files are expected. It is a literal, so a change
// of the platform's folder name fails these tests until this constant follows.
const std::string kPlatformFolder = "17f1c6a51ecb95fa3a89778a48eb51c6";

// Gives the digest in the text form of the manifest's md5 field, so the two compare as plain
// strings.
std::string Md5(const std::string& bytes) {
    return *Framework::Util::GetMd5Hash(bytes);
}

// The span handed to the parser only borrows the bytes, so the file content is held in a named
// local that outlives the parse.
Packages ReadManifest(const std::string& path) {
    std::string bytes = ReadFile(path);
    return Packages::Parser.ParseFrom(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Package name -> file name -> version code, in manifest order.
std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::uint32_t>>>> Codes(
    const Packages& m) {
    // Vectors rather than maps: the comparison then also fails when packages or files come out in
    // another order.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::uint32_t>>>> out;
    for (const auto& [pkg, package] : m.pkgs) {
        // The package goes in before its files are looked at. An empty package such as "og" thus
        // still appears, with an empty list, and out.back() below is the package being filled.
        out.push_back({pkg, {}});
        for (const auto& [name, asset] : package.assets)
            out.back().second.push_back({name, asset.versionCode});
    }
    return out;
}

// Unpacks the whole archive into a map from entry name to content. The map sorts its names, so a
// caller that cares about the order inside the archive passes a vector for it. If the archive
// can't be opened, the test is marked failed and an empty map comes back.
std::map<std::string, std::string> ReadArchive(const std::string& path,
                                               std::vector<std::string>* order = nullptr) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    EXPECT_NE(archive, nullptr) << path;
    std::map<std::string, std::string> entries;
    if (!archive) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // stat.size is the uncompressed size and zip_fread delivers uncompressed bytes, so the
        // buffer fits the entry whether it was stored or deflated.
        std::string bytes(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
        entries[stat.name] = bytes;
        if (order) order->push_back(stat.name);
    }
    zip_close(archive);
    return entries;
}

// A fresh Ed25519 key pair held as PEM text. Tests write the private half to a file for --key or
// --release-key and check signatures with the public half. Two instances hold different keys,
// which is how a test plays a second signer.
struct Publisher {
    std::string publicPem, privatePem;
    Publisher() {
        // The key object lives only as long as this constructor; what stays is the two PEM
        // strings.
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
            EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
        auto pem = [&](bool isPrivate) {
            std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
            // No cipher and no passphrase, so the private key is written unencrypted and a command
            // can read it without a prompt.
            if (isPrivate)
                PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
            else
                PEM_write_bio_PUBKEY(bio.get(), key.get());
            char* data = nullptr;
            // The pointer obtained here leads into memory that the BIO owns. The return below
            // copies the bytes into a string before the BIO is freed at the end of the lambda.
            long size = BIO_get_mem_data(bio.get(), &data);
            return std::string(data, static_cast<std::size_t>(size));
        };
        publicPem = pem(false);
        privatePem = pem(true);
    }
    // The signed image's trailer verifies over the original image.
    bool Verifies(const std::string& original, const std::string& published) const {
        // A signed image is the original bytes, then kSignatureSize bytes of signature, then the
        // magic. The three checks below establish that layout before any cryptography runs.
        const auto magic = Engine::CodeRuntime::SignatureMagic();
        const std::size_t trailer = Engine::CodeRuntime::kSignatureSize + magic.size();
        // The exact length comes first because the later steps count on it: taking the magic from
        // the end and reading a full signature after the original both stay inside the string. For
        // "main image" the published file must be 10 bytes plus the trailer.
        if (published.size() != original.size() + trailer) return false;
        if (published.compare(0, original.size(), original) != 0) return false;
        if (published.substr(published.size() - magic.size()) != magic) return false;
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(
            BIO_new_mem_buf(publicPem.data(), static_cast<int>(publicPem.size())), BIO_free);
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
            PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        // The digest argument is null because Ed25519 hashes the message itself; OpenSSL refuses a
        // separate digest for this key type and takes the message in a single call.
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get());
        auto* signature = reinterpret_cast<const unsigned char*>(published.data() + original.size());
        // EVP_DigestVerify returns 1 for a match and 0 or a negative value otherwise, so comparing
        // with 1 treats errors as a failed verification too.
        return EVP_DigestVerify(context.get(), signature, Engine::CodeRuntime::kSignatureSize,
                                reinterpret_cast<const unsigned char*>(original.data()),
                                original.size()) == 1;
    }
};

// A release's content: five packages (one empty), code, an entry and a built-in list.
void WriteContent(const fs::path& root, const std::string& privateKey) {
    // The files are overwritten but nothing is deleted. A test that calls this again to restore
    // the content must itself remove any file it added.
    const std::string content = (root / "content").string();
    WriteFile(content + "/runtime_configuration.json", R"({"dbFile": "db.bytes"})");
    WriteFile(content + "/base/ui.ab", "ui bundle");
    WriteFile(content + "/base/font.ab", "font bundle");
    WriteFile(content + "/ot/story.ab", "story");
    WriteFile(content + "/dll/Assembly-Main.dll", "main image");
    // At 100000 bytes this is by far the largest file, and the test with the file-size limit
    // depends on that: the limit lies between this file and the small ones.
    WriteFile(content + "/rawdata/intro.mp4", std::string(100000, 'v'));
    // With no file in it the package folder has to be created explicitly. It shows that an empty
    // package keeps its place in the manifest.
    fs::create_directories(content + "/og");
    WriteFile(content + "/entry.json",
              R"({"appver": "1.0.0", "api": ["http://127.0.0.1:1/api"], "cdn": ["http://127.0.0.1:1/res"]})");
    // Four lines, of which two name a file: the comment and the blank line don't count. That is
    // why the tests expect 2 built-in files.
    WriteFile(content + "/builtin.txt",
              "# shipped inside the application\nbase/ui.ab\n\ndll/Assembly-Main.dll\n");
    // The key lies beside the content folder, not in it; publish refuses a signing key that is
    // inside CONTENT.
    WriteFile(root / "key.pem", privateKey);
}

// Supplies only the content folder and the application version. Callers add --out and --resv
// themselves, and their options follow the fixed ones.
TestSupport::ProcessResult Publish(const fs::path& root, std::vector<std::string> extra) {
    std::vector<std::string> args = {"publish", (root / "content").string(), "--version", "1.0.0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunHotboot(args);
}

// Gives each test its own directory with a complete, valid release and a matching key, so a test
// spells out only what differs from that. The members are built before the constructor's body
// runs, so the directory and the key exist when the content is written.
class PublishCommand : public ::testing::Test {
protected:
    PublishCommand() { WriteContent(dir.path(), publisher.privatePem); }

    // This member hides the free function of the same name. The leading :: is what reaches it;
    // without it the call would recurse into itself.
    TestSupport::ProcessResult Publish(std::vector<std::string> extra) {
        return ::Publish(dir.path(), extra);
    }

    // Walks the tree recursively and fails on any name that AtomicFile uses for a file still being
    // written, so a publish that leaves a half-finished write behind is noticed.
    void ExpectNoTemporaries(const fs::path& root) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            EXPECT_FALSE(Engine::AtomicFile::IsTemporaryName(entry.path().filename().string()))
                << entry.path();
        }
    }

    // dir / "name" gives a string, ready for arguments and messages, while dir.path() gives a
    // filesystem path.
    TestSupport::TempDir dir;
    Publisher publisher;
};

TEST_F(PublishCommand, FirstReleaseWritesFilesManifestArchivePackageAndEntry) {
    // An entry for another application version is there beforehand, so the publish has to merge
    // into versions.json rather than replace it.
    WriteFile(dir / "cdn/versions.json", R"({"and0.9.0": {"resv": 3, "cdn": ["old"]}})");
    auto result = Publish({"--out", dir / "cdn", "--resv", "5", "--zip", "2", "--key", dir / "key.pem",
                           "--base", "http://127.0.0.1:8080/res", "--base", "http://127.0.0.1:8081/res",
                           "--package", dir / "app"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The output is compared in full. The five files are font.ab, ui.ab, Assembly-Main.dll,
    // story.ab and intro.mp4; with no previous release they all fall under 5. The archive line
    // says 4 files because the dll package is left out, and its manifest isn't counted.
    EXPECT_EQ(result.out, "wrote " + (dir / "cdn/5/db.bytes") + ": 5 packages, 5 files, 5 under 5\n" +
                              "wrote " + (dir / "cdn/zip/2/zipFile.zip") + ": 4 files, " +
                              std::to_string(fs::file_size(dir / "cdn/zip/2/zipFile.zip")) + " bytes\n" +
                              "wrote " + (dir / ("app/" + kPlatformFolder + "/db.bytes")) +
                              ": 2 built-in files\n" + "wrote " + (dir / "cdn/versions.json") +
                              ": and1.0.0 resv 5\n");

    // The server manifest: packages and files in name order, each under version code 5.
    Packages manifest = ReadManifest(dir / "cdn/5/db.bytes");
    using Files = std::vector<std::pair<std::string, std::uint32_t>>;
    EXPECT_EQ(Codes(manifest), (decltype(Codes(manifest)){{"base", Files{{"font.ab", 5}, {"ui.ab", 5}}},
                                                          {"dll", Files{{"Assembly-Main.dll", 5}}},
                                                          {"og", Files{}},
                                                          {"ot", Files{{"story.ab", 5}}},
                                                          {"rawdata", Files{{"intro.mp4", 5}}}}));
    const auto& ui = *manifest.pkgs.Find("base")->assets.Find("ui.ab");
    EXPECT_EQ(ui.md5, Md5("ui bundle"));
    // "ui bundle" is 9 bytes long.
    EXPECT_EQ(ui.size, 9u);
    EXPECT_EQ(ui.options, 1u);
    EXPECT_EQ(ReadFile(dir / "cdn/5/ui.ab"), "ui bundle");

    // Code is published signed, and described by the signed bytes.
    std::string code = ReadFile(dir / "cdn/5/Assembly-Main.dll");
    // The manifest must describe what a client downloads. With the trailer the file is longer than
    // the 10 bytes of "main image", so a size or MD5 taken before signing would fail the checks
    // that follow.
    EXPECT_TRUE(publisher.Verifies("main image", code));
    const auto& dll = *manifest.pkgs.Find("dll")->assets.Find("Assembly-Main.dll");
    EXPECT_EQ(dll.md5, Md5(code));
    EXPECT_EQ(dll.size, code.size());

    // The archive holds the files of the packages it installs, plus their manifest.
    auto archive = ReadArchive(dir / "cdn/zip/2/zipFile.zip");
    // Four content files and the manifest, stored under the name "zipfile". The count is taken
    // first because archive[...] below inserts an empty entry for a name that is missing.
    ASSERT_EQ(archive.size(), 5u);
    EXPECT_EQ(archive["font.ab"], "font bundle");
    EXPECT_EQ(archive["intro.mp4"], std::string(100000, 'v'));
    EXPECT_EQ(archive.count("Assembly-Main.dll"), 0u);
    std::string zipfile = archive["zipfile"];
    Packages archiveManifest = Packages::Parser.ParseFrom(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(zipfile.data()), zipfile.size()));
    std::vector<std::string> archivePackages;
    for (const auto& [pkg, package] : archiveManifest.pkgs) archivePackages.push_back(pkg);
    EXPECT_EQ(archivePackages, (std::vector<std::string>{"base", "og", "ot", "rawdata"}));
    // Compares the package as a whole, so its entry in the archive's manifest must equal the
    // server manifest's in each field that the comparison covers.
    EXPECT_EQ(*archiveManifest.pkgs.Find("base"), *manifest.pkgs.Find("base"));

    // The built-in folder holds the listed files and a manifest of exactly those.
    const std::string builtIn = dir / ("app/" + kPlatformFolder);
    Packages builtInManifest = ReadManifest(builtIn + "/db.bytes");
    EXPECT_EQ(Codes(builtInManifest), (decltype(Codes(manifest)){{"base", Files{{"ui.ab", 5}}},
                                                                 {"dll", Files{{"Assembly-Main.dll", 5}}}}));
    EXPECT_EQ(ReadFile(builtIn + "/ui.ab"), "ui bundle");
    // The built-in copy of the code is the signed one, byte for byte the same as on the server.
    EXPECT_EQ(ReadFile(builtIn + "/Assembly-Main.dll"), code);
    EXPECT_FALSE(fs::exists(builtIn + "/font.ab"));

    // The entry: entry.json's members, the release's versions and the bases; other entries stay.
    Json versions = Json::parse(ReadFile(dir / "cdn/versions.json"));
    EXPECT_EQ(versions["and0.9.0"], Json::parse(R"({"resv": 3, "cdn": ["old"]})"));
    Json entry = versions["and1.0.0"];
    EXPECT_EQ(entry["appver"], "1.0.0");
    EXPECT_EQ(entry["api"], Json::parse(R"(["http://127.0.0.1:1/api"])"));
    EXPECT_EQ(entry["resv"], 5);
    EXPECT_EQ(entry["zipVersion"], 2);
    // The size is text and counts gigabytes. An archive of roughly 100 kB at most is far below a
    // hundredth of one, yet the entry reads 0.01 and not zero.
    EXPECT_EQ(entry["zipSize"], "0.01");
    // The two --base values, in the order given, take the place of the "cdn" list in entry.json.
    EXPECT_EQ(entry["cdn"], Json::parse(R"(["http://127.0.0.1:8080/res", "http://127.0.0.1:8081/res"])"));
    ExpectNoTemporaries(dir.path());
}

TEST_F(PublishCommand, NextReleaseKeepsTheVersionCodeOfEveryUnchangedFile) {
    ASSERT_EQ(Publish({"--out", dir / "cdn", "--resv", "1", "--zip", "1", "--key", dir / "key.pem", "--base",
                       "http://a/res"})
                  .exitCode,
              0);
    // One file changes, one is new and one goes away, while the rest stay. The entry also loses
    // its "cdn" member, so the download address must be carried over from the previous release.
    WriteFile(dir / "content/base/ui.ab", "ui bundle, second cut");
    WriteFile(dir / "content/base/new.ab", "new");
    fs::remove(dir / "content/ot/story.ab");
    WriteFile(dir / "content/entry.json", R"({"appver": "1.0.0", "api": ["http://127.0.0.1:1/api"]})");

    // Into a fresh tree that must serve every file on its own, and into the same tree.
    for (const std::string& out : {dir / "mirror", dir / "cdn"}) {
        // The mirror has to come first. Publishing into cdn moves the tree that --previous reads
        // to release 2, and after that another release 2 would be refused as not above it.
        auto result =
            Publish({"--out", out, "--previous", dir / "cdn", "--resv", "2", "--key", dir / "key.pem"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        Packages manifest = ReadManifest(out + "/2/db.bytes");
        using Files = std::vector<std::pair<std::string, std::uint32_t>>;
        // ui.ab changed and new.ab is new, so they carry 2; the others keep 1. The dll is signed
        // again but keeps its code, since Ed25519 gives the same signature for the same key and
        // bytes. "ot" has lost its last file and stays as an empty package, because its folder
        // still exists.
        EXPECT_EQ(Codes(manifest),
                  (decltype(Codes(manifest)){{"base", Files{{"font.ab", 1}, {"new.ab", 2}, {"ui.ab", 2}}},
                                             {"dll", Files{{"Assembly-Main.dll", 1}}},
                                             {"og", Files{}},
                                             {"ot", Files{}},
                                             {"rawdata", Files{{"intro.mp4", 1}}}}));
        // Looks up each file where a client would, in the folder of its own version code: font.ab
        // under 1, ui.ab under 2. For the mirror, which starts empty, this means that unchanged
        // files were written under 1 as well.
        for (const auto& [pkg, package] : manifest.pkgs) {
            for (const auto& [name, asset] : package.assets) {
                EXPECT_EQ(Md5(ReadFile(out + "/" + std::to_string(asset.versionCode) + "/" + name)),
                          asset.md5)
                    << name;
            }
        }
        // Without --zip the entry still points at the archive that exists; the bases stay too.
        Json entry = Json::parse(ReadFile(out + "/versions.json"))["and1.0.0"];
        EXPECT_EQ(entry["resv"], 2);
        EXPECT_EQ(entry["zipVersion"], 1);
        EXPECT_EQ(entry["cdn"], Json::parse(R"(["http://a/res"])"));
    }

    EXPECT_EQ(ReadFile(dir / "cdn/1/ui.ab"), "ui bundle") << "the release before still serves its own copy";
    // The mirror's folder 1 holds what release 2 still refers to. Its ui.ab has code 2, so the old
    // copy isn't brought along.
    EXPECT_FALSE(fs::exists(dir / "mirror/1/ui.ab"));

    // A resource version not above the previous one would change files a live release serves.
    std::string before = ReadFile(dir / "cdn/versions.json");
    // After the loop cdn stands at release 2, so asking for 2 again tests the boundary: an equal
    // number is refused just like a lower one.
    auto again = Publish({"--out", dir / "cdn", "--previous", dir / "cdn", "--resv", "2"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("must be above the previous release's 2"), std::string::npos) << again.err;
    EXPECT_EQ(ReadFile(dir / "cdn/versions.json"), before);
}

// The tree is laid out as the client's downloader asks for it: served on loopback, every file of
// the manifest arrives at BASE/versionCode/NAME with its MD5.
TEST_F(PublishCommand, TheClientDownloaderFetchesThePublishedRelease) {
    ASSERT_EQ(Publish({"--out", dir / "cdn", "--resv", "1", "--key", dir / "key.pem"}).exitCode, 0);
    // After the second publish the manifest mixes codes: ui.ab is under 2 and the rest under 1.
    // The download therefore has to build its paths from the code of each file, not from the
    // release number.
    WriteFile(dir / "content/base/ui.ab", "second");
    ASSERT_EQ(
        Publish({"--out", dir / "cdn", "--previous", dir / "cdn", "--resv", "2", "--key", dir / "key.pem"})
            .exitCode,
        0);
    Hotboot::StaticFileServer server(dir / "cdn");
    server.Start();
    Packages manifest = ReadManifest(dir / "cdn/2/db.bytes");
    std::string base = server.url();
    base.pop_back();  // the downloader puts the "/" between base and version itself
    // A download argument has the form NAME:VERSION:MD5. The manifest is asked for with a dash in
    // the digest's place, while the files after it take their digests from the manifest.
    std::vector<std::string> args = {"download", "--base", base, "--dest", dir / "client", "db.bytes:2:-"};
    for (const auto& [pkg, package] : manifest.pkgs) {
        for (const auto& [name, asset] : package.assets) {
            args.push_back(name + ":" + std::to_string(asset.versionCode) + ":" + asset.md5);
        }
    }
    // The server must stay up until this call returns, as the download runs inside it; the checks
    // that follow read local files.
    auto result = RunHotboot(args);
    server.Stop();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(dir / "client/ui.ab"), "second");
    EXPECT_EQ(ReadFile(dir / "client/font.ab"), "font bundle");
    EXPECT_TRUE(publisher.Verifies("main image", ReadFile(dir / "client/Assembly-Main.dll")));
    EXPECT_EQ(ReadFile(dir / "client/db.bytes"), ReadFile(dir / "cdn/2/db.bytes"));
}

// The signatures are checked the way another client would: the openssl command line verifying
// the Ed25519 signature over the SHA-256 digest of each document's bytes.
TEST_F(PublishCommand, AReleaseKeySignsTheDocumentsAnIndependentCheckVerifies) {
    // This key is separate from the fixture's code-signing key. It signs the release's documents
    // and is passed with --release-key; --key isn't given here at all.
    Publisher release;
    WriteFile(dir / "release.pem", release.privatePem);
    WriteFile(dir / "release.pub.pem", release.publicPem);
    auto result = Publish({"--out", dir / "cdn", "--resv", "4", "--zip", "3", "--release-key", dir / "release.pem"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto openssl = [&](const std::string& name, const std::string& sig) {
        // The check takes two steps because the signed message is the digest and not the document:
        // first the raw SHA-256 digest goes into a file, then that file is verified as the
        // message.
        auto digest = TestSupport::RunProcess(
            {"/usr/bin/openssl", "dgst", "-sha256", "-binary", "-out", dir / "digest", dir / ("cdn/" + name)});
        EXPECT_EQ(digest.exitCode, 0) << digest.err;
        // With -rawin the input is taken as the message itself, which Ed25519 then hashes
        // internally.
        return TestSupport::RunProcess({"/usr/bin/openssl", "pkeyutl", "-verify", "-pubin", "-inkey", dir / "release.pub.pem",
                                        "-rawin", "-in", dir / "digest", "-sigfile", dir / ("cdn/" + sig)});
    };
    for (const std::string name : {"versions.json", "4/db.bytes", "zip/3/zipFile.zip"}) {
        // A raw Ed25519 signature is 64 bytes, so this rules out a text or wrapped encoding of it.
        EXPECT_EQ(fs::file_size(dir / ("cdn/" + name + ".sig")), 64u) << name;
        const auto verified = openssl(name, name + ".sig");
        EXPECT_EQ(verified.exitCode, 0) << name << ": " << verified.out << verified.err;
        EXPECT_NE(verified.out.find("Signature Verified Successfully"), std::string::npos) << verified.out;
    }
    // The check is real: a signature of another document does not pass for this one.
    EXPECT_NE(openssl("versions.json", "4/db.bytes.sig").exitCode, 0);
    // Files are verified by their digests in the signed manifest, not signed one by one.
    EXPECT_FALSE(fs::exists(dir / "cdn/4/ui.ab.sig"));
}

// A path that names a version may sit in a CDN cache for a year: publish never writes other bytes
// there, and refuses before it writes anything.
TEST_F(PublishCommand, OtherBytesUnderAVersionCodedPathAreRefusedBeforeAnyWrite) {
    WriteFile(dir / "release.pem", publisher.privatePem);
    // The full argument list is kept in one variable because the identical command runs again
    // below, and two of the cases reuse it with changed content.
    const std::vector<std::string> release = {"--out", dir / "cdn", "--resv", "1", "--zip", "1", "--key",
                                              dir / "key.pem", "--release-key", dir / "release.pem"};
    ASSERT_EQ(Publish(release).exitCode, 0);
    // Maps each file below cdn to its bytes. Comparing two such maps catches a file that was
    // added, removed or altered.
    const auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir / "cdn"))
            if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path());
        return files;
    };
    // The same release again changes nothing, the archive included (it is not built anew).
    const auto published = snapshot();
    // Publishing again can only succeed if signing is repeatable. Ed25519 is deterministic, so the
    // same key and bytes give the same trailers and .sig files.
    auto again = Publish(release);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(snapshot(), published);

    Publisher other;
    WriteFile(dir / "other.pem", other.privatePem);
    // change runs on restored content just before the publish. path is the file below cdn that the
    // refusal must name.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> args;
        std::string path;
    };
    // The rows clash at different places. A changed ui.ab differs from 1/ui.ab itself. new.ab has
    // no copy under 1, so the clash appears in the manifest that now lists it. Release 2 puts its
    // files under 2, but its archive holds another manifest and collides at zip/1. With another
    // key the documents stay equal and only their signatures differ.
    const Case cases[] = {
        {"a changed file", [&] { WriteFile(dir / "content/base/ui.ab", "ui bundle, changed"); }, release, "1/ui.ab"},
        {"a changed manifest entry", [&] { WriteFile(dir / "content/base/new.ab", "new"); }, release, "1/db.bytes"},
        {"another release's archive under its version", [] {},
         {"--out", dir / "cdn", "--resv", "2", "--zip", "1", "--key", dir / "key.pem", "--release-key",
          dir / "release.pem"},
         "zip/1/zipFile.zip"},
        {"a signature by another key", [] {},
         {"--out", dir / "cdn", "--resv", "1", "--zip", "1", "--key", dir / "key.pem", "--release-key",
          dir / "other.pem"},
         "1/db.bytes.sig"},
    };
    for (const auto& c : cases) {
        // WriteContent doesn't delete, so new.ab from an earlier row would still be in the content
        // and change the manifest of the rows after it. Removing a file that isn't there is no
        // error, which covers the first round.
        fs::remove(dir / "content/base/new.ab");
        WriteContent(dir.path(), publisher.privatePem);
        c.change();
        auto result = Publish(c.args);
        EXPECT_EQ(result.exitCode, 1) << c.what;
        EXPECT_NE(result.err.find(dir / ("cdn/" + c.path) + ": already published with other bytes"),
                  std::string::npos)
            << c.what << ": " << result.err;
        // One newline means one line of message: the publish stops at the first conflict it
        // reports.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(snapshot(), published) << c.what;
    }
    ExpectNoTemporaries(dir.path());
}

// A disk that fills up half-way (the file-size limit) leaves the tree without a new entry.
TEST_F(PublishCommand, AWriteThatFailsHalfWayAnnouncesNothing) {
    TestSupport::ProcessOptions limited;
    // The small files fit under this limit and the 100000 bytes of intro.mp4 don't, so the failure
    // comes in the middle of that file and the message has to name it.
    limited.fileSizeLimit = 50000;  // below intro.mp4
    auto result =
        TestSupport::RunHotboot({"publish", dir / "content", "--version", "1.0.0", "--out", dir / "cdn",
                                 "--resv", "1", "--zip", "1", "--key", dir / "key.pem"},
                                limited);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("intro.mp4"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    // versions.json is what makes a release known, so it must not exist after a failed write. The
    // test makes no demand on smaller files already stored under 1.
    EXPECT_FALSE(fs::exists(dir / "cdn/versions.json"));
    EXPECT_FALSE(fs::exists(dir / "cdn/1/intro.mp4"));
    ExpectNoTemporaries(dir.path());
}

TEST(PublishCommandErrors, BadInputIsOneLineAndPublishesNothing) {
    Publisher publisher;
    // arrange spoils one thing in a valid tree and receives its root. args are extra options whose
    // values are paths relative to that root. says is a part of the message and not the whole of
    // it.
    struct Case {
        const char* what;
        std::function<void(const std::string& root)> arrange;
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {"no build file",
         [](const std::string& root) { fs::remove(root + "/content/runtime_configuration.json"); },
         {},
         "--build FILE"},
        {"dbFile not a plain name",
         [](const std::string& root) {
             // Parses as a correct string but leads to the parent folder, so it is refused for
             // being more than a file name.
             WriteFile(root + "/content/runtime_configuration.json", R"({"dbFile": "../db"})");
         },
         {},
         "dbFile is not a plain file name"},
        {"unknown built-in file",
         [](const std::string& root) {
             // The first line is valid and the second names a missing file, so the message must
             // carry line number 2.
             WriteFile(root + "/content/builtin.txt", "base/ui.ab\nbase/absent.ab\n");
         },
         {"--package", "app"},
         "builtin.txt:2: \"base/absent.ab\""},
        {"entry not an object",
         [](const std::string& root) { WriteFile(root + "/content/entry.json", "[1]"); },
         {},
         "entry.json: not a JSON object"},
        {"not a key",
         [](const std::string& root) { WriteFile(root + "/key.pem", "not a key"); },
         {"--key", "key.pem"},
         "not signed"},
        {"not a release signing key",
         [](const std::string& root) { WriteFile(root + "/release.pem", "not a key"); },
         {"--release-key", "release.pem"},
         "--release-key"},
        {"one name, two contents",
         [](const std::string& root) { WriteFile(root + "/content/ot/ui.ab", "other"); },
         {},
         "another package holds a different file of that name"},
        {"a name the client keeps",
         [](const std::string& root) { WriteFile(root + "/content/base/tmp", "x"); },
         {},
         "the client keeps its own file under that name"},
        {"no previous release", [](const std::string&) {}, {"--previous", "nowhere"}, "versions.json"},
        {"a control character in a name",
         [](const std::string& root) { WriteFile(root + "/content/base/a\nb", "x"); },
         {},
         "file name holds a control character"},
        // Names, links and places the client or the next release would take wrongly.
        {"a temporary's name",
         [](const std::string& root) { WriteFile(root + "/content/base/ui.ab.~tmp-7-1", "x"); },
         {},
         "the client refuses to store a file of that name"},
        {"a backslash in a name",
         [](const std::string& root) { WriteFile(root + "/content/base/a\\b", "x"); },
         {},
         "the client refuses to store a file of that name"},
        {"a package linked out of CONTENT",
         [](const std::string& root) { fs::create_directory_symlink("/etc", root + "/content/etc"); },
         {},
         "a symbolic link out of"},
        {"a file linked out of CONTENT",
         [](const std::string& root) { fs::create_symlink("/etc/passwd", root + "/content/base/passwd"); },
         {},
         "a symbolic link out of"},
        {"an entry linked out of CONTENT",
         [](const std::string& root) {
             // The link's target is a complete and valid entry. The refusal can therefore come
             // only from the link leaving CONTENT, not from what the file says.
             WriteFile(root + "/secret.json", R"({"appver": "1.0.0", "api": ["a"], "cdn": ["http://a"]})");
             fs::remove(root + "/content/entry.json");
             fs::create_symlink(root + "/secret.json", root + "/content/entry.json");
         },
         {},
         "a symbolic link out of"},
        {"--out inside CONTENT", [](const std::string&) {}, {"--out", "content/base/cdn"}, "inside CONTENT"},
        {"the signing key inside CONTENT",
         [](const std::string& root) { fs::copy_file(root + "/key.pem", root + "/content/base/key.pem"); },
         {"--key", "content/base/key.pem"},
         "--key"},
        // Entries the client refuses.
        {"no connector address",
         [](const std::string& root) {
             // An empty array has the right type, so this reaches the check for at least one
             // address rather than the type check.
             WriteFile(root + "/content/entry.json", R"({"appver": "1.0.0", "api": []})");
         },
         {},
         "entry member \"api\": the client needs at least one connector address"},
        {"no download address",
         [](const std::string& root) {
             // Neither the entry nor a --base option gives a download address, and there is no
             // previous release to take one from.
             WriteFile(root + "/content/entry.json", R"({"appver": "1.0.0", "api": ["http://a/api"]})");
         },
         {},
         "entry member \"cdn\": the client needs at least one download address"},
        {"a download address of another scheme",
         [](const std::string& root) {
             WriteFile(root + "/content/entry.json",
                       R"({"appver": "1.0.0", "api": ["a"], "cdn": ["file:///etc"]})");
         },
         {},
         "file:///etc is no http:// or https:// address"},
        {"no application version",
         [](const std::string& root) {
             WriteFile(root + "/content/entry.json", R"({"api": ["a"], "cdn": ["http://a"]})");
         },
         {},
         "entry member \"appver\""},
    };
    for (const auto& c : cases) {
        TestSupport::TempDir dir;
        WriteContent(dir.path(), publisher.privatePem);
        c.arrange(dir.path().string());
        std::vector<std::string> args = {"--resv", "1"};
        // A row that brings its own --out must not get the default as well, or the option would
        // appear twice.
        if (std::find(c.args.begin(), c.args.end(), "--out") == c.args.end())
            args.insert(args.end(), {"--out", dir / "cdn"});
        // Paths of the case are inside its directory.
        for (const auto& arg : c.args) args.push_back(arg.starts_with("--") ? arg : dir / arg);
        auto result = Publish(dir.path(), args);
        EXPECT_EQ(result.exitCode, 1) << c.what;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.what << ": " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        // Both output trees must be missing altogether, so the input has to be checked before the
        // first folder is created.
        EXPECT_FALSE(fs::exists(dir / "cdn")) << c.what;
        EXPECT_FALSE(fs::exists(dir / "app")) << c.what;
    }
}

// Each member the client reads with another JSON type, or out of its range, is refused.
TEST(PublishCommandErrors, AnEntryMemberOfTheWrongTypeIsRefused) {
    // The number rows sit at different limits: 3000000000 is an integer but above the 32-bit
    // maximum of 2147483647, 1.5 is not an integer, and -1 is a valid integer that this member
    // doesn't allow. "nan" is text, as zipSize requires, but no usable size.
    const std::pair<const char*, const char*> cases[] = {
        {R"("api": "http://a/api")", "entry member \"api\": expected an array of strings"},
        {R"("cdn": ["http://a", 5])", "entry member \"cdn\": expected an array of strings"},
        {R"("updateEnabled": "yes")", "entry member \"updateEnabled\": expected true or false"},
        {R"("appver": 5)", "entry member \"appver\": expected a string"},
        {R"("guideEnable": true)", "entry member \"guideEnable\": expected a 32-bit integer"},
        {R"("localTime": 3000000000)", "entry member \"localTime\": expected a 32-bit integer"},
        {R"("activeImageId": 1.5)", "entry member \"activeImageId\": expected a 32-bit integer"},
        {R"("zipSize": "nan")", "entry member \"zipSize\": expected a number of gigabytes as text"},
        {R"("zipVersion": -1)", "entry member \"zipVersion\": must not be negative"},
    };
    Publisher publisher;
    for (const auto& [member, says] : cases) {
        TestSupport::TempDir dir;
        WriteContent(dir.path(), publisher.privatePem);
        // The row's member is appended to an otherwise valid entry. For "api", "cdn" and "appver"
        // the name then occurs twice, and the expected message shows that the later value is the
        // one that gets checked.
        WriteFile(dir / "content/entry.json",
                  std::string(R"({"appver": "1.0.0", "api": ["http://a/api"], "cdn": ["http://a"], )") +
                      member + "}");
        auto result = Publish(dir.path(), {"--out", dir / "cdn", "--resv", "1"});
        EXPECT_EQ(result.exitCode, 1) << member;
        // rfind with position 0 can match only at the start, so the message must begin with the
        // command's name followed directly by this text.
        EXPECT_EQ(result.err.rfind(std::string("hotboot publish: ") + says, 0), 0u)
            << member << ": " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_FALSE(fs::exists(dir / "cdn")) << member;
    }
}

// What the client takes but will not do as the release asks is a warning; the release is written.
TEST(PublishCommandWarnings, TheClientWillNotDoWhatTheReleaseAsks) {
    Publisher publisher;
    // Turning the PEM text into a JSON value and dumping it adds the quotes and escapes the line
    // breaks, which a JSON string can't hold as they are.
    const std::string key = ", \"codeSigningKey\": " + Json(publisher.publicPem).dump();
    // A template with two marks: %r for more members of runtimeConfiguration and %k for more
    // members at the top level. What replaces them begins with a comma or is empty, so the text
    // stays valid JSON either way.
    const std::string build = R"({"applicationVersion": "1.0.0", "platform": "Pelcar",
        "runtimeConfiguration": {"assetEnv": "Bundles", "dbFile": "db.bytes"%r},
        "lines": {"production": ["http://a/v", "http://a/v", "http://a/v"],
                  "test": ["http://a/v", "http://a/v", "http://a/v"]}%k})";
    // Version 1.0.0 begins with "1.0", so this setting silences the warning about the archive
    // prefix. Without it the prefix is "2.3", which the version doesn't match.
    const std::string prefix = R"(, "strings": [{"key": "zipAppVersionPrefix", "val": "1.0"}])";
    // The closing brace is left off; the rows that use this entry append it.
    const std::string entry = R"({"appver": "1.0.0", "api": ["http://a/api"], "cdn": ["http://a"])";
    struct Case {
        const char* what;
        std::string entry;
        std::string runtimeExtra;
        std::string buildExtra;
        std::vector<std::string> args;
        std::vector<std::string> warnings;
    };
    // The first row is the baseline and must stay silent. The next two each leave out one setting
    // of it. The last combines four causes and passes no --zip, so with no earlier release the
    // entry names no archive. The warnings are listed in the order they are printed.
    const Case cases[] = {
        {"nothing to warn about", entry + "}", prefix, key, {"--zip", "1", "--key", "key.pem"}, {}},
        {"the default archive prefix",
         entry + "}",
         "",
         key,
         {"--zip", "1", "--key", "key.pem"},
         {"build file BUILD: version 1.0.0 does not begin with the string \"zipAppVersionPrefix\" \"2.3\", "
          "so "
          "an unpacked archive never counts as installed"}},
        {"no key in the build, and code published unsigned",
         entry + "}",
         prefix,
         "",
         {"--zip", "1"},
         {"build file BUILD: no \"codeSigningKey\", so its clients load no game code",
          "1 game-code file(s) (.dll) published unsigned (no --key): clients load only game code that their "
          "build's \"codeSigningKey\" verifies"}},
        {"another application version",
         R"({"appver": "1.0.1", "api": ["http://a/api"], "cdn": ["http://a"], "updateEnabled": false})",
         prefix + R"(, "updateMethod": "None")",
         key,
         {"--key", "key.pem"},
         {"build file BUILD: runtimeConfiguration.updateMethod is not \"Http\", so its clients run no "
          "resource update",
          "entry member \"appver\" is \"1.0.1\": clients of 1.0.0 are sent to \"appuri\" for a new "
          "application and get no resource update",
          "entry member \"updateEnabled\" is false: clients skip the resource update",
          "the entry names no first-package archive: a fresh installation cannot start (publish once with "
          "--zip)"}},
    };
    for (const auto& c : cases) {
        TestSupport::TempDir dir;
        WriteContent(dir.path(), publisher.privatePem);
        WriteFile(dir / "content/entry.json", c.entry);
        std::string text = build;
        text.replace(text.find("%r"), 2, c.runtimeExtra);
        text.replace(text.find("%k"), 2, c.buildExtra);
        WriteFile(dir / "build.json", text);
        std::vector<std::string> args = {"--out", dir / "cdn", "--resv", "1", "--build", dir / "build.json"};
        // Only key.pem is turned into a path; the archive number "1" has to reach the command
        // unchanged.
        for (const auto& arg : c.args) args.push_back(arg == "key.pem" ? dir / arg : arg);
        auto result = Publish(dir.path(), args);
        // A warning doesn't change the exit code: the publish still ends with 0.
        ASSERT_EQ(result.exitCode, 0) << c.what << ": " << result.err;
        std::string expected;
        for (auto line : c.warnings) {
            // The path of the build file differs in each run, so the rows write BUILD and the real
            // path is put in here. The search respects case, so the words "build file" before it
            // don't match.
            if (auto at = line.find("BUILD"); at != std::string::npos)
                line.replace(at, 5, dir / "build.json");
            expected += "hotboot publish: warning: " + line + "\n";
        }
        // The whole error output is compared, so an extra, missing or reordered warning fails the
        // row, and the baseline row demands no output at all.
        EXPECT_EQ(result.err, expected) << c.what;
        EXPECT_TRUE(fs::exists(dir / "cdn/versions.json")) << c.what;
    }
}

// A dry run prints what a publish would write, and leaves every file as it was.
TEST_F(PublishCommand, ADryRunPrintsWhatItWouldWriteAndWritesNothing) {
    ASSERT_EQ(Publish({"--out", dir / "cdn", "--resv", "1", "--zip", "1", "--key", dir / "key.pem"}).exitCode,
              0);
    WriteFile(dir / "content/base/ui.ab", "ui bundle, second cut");
    // Covers the whole test directory, not just cdn, so a write into the content folder or next to
    // the keys would be noticed as well.
    auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path());
        return files;
    };
    const auto before = snapshot();
    auto result = Publish({"--out", dir / "cdn", "--previous", dir / "cdn", "--resv", "2", "--zip", "2",
                           "--key", dir / "key.pem", "--package", dir / "app", "--dry-run"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(fs::exists(dir / "cdn/2"));
    EXPECT_FALSE(fs::exists(dir / "app"));
    // The lambda is called on the spot, which lets the list of output lines be const.
    const auto lines = [&] {
        std::vector<std::string> out;
        std::stringstream in(result.out);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }();
    ASSERT_EQ(lines.size(), 5u) << result.out;
    // "ui bundle, second cut" is 21 bytes. It is plain data and gets no signature, so the
    // published size equals the content size.
    EXPECT_EQ(lines[0], "would write " + (dir / "cdn/2/ui.ab") + ": 21 bytes");  // the only changed file
    // The release still has five files, but only ui.ab falls under 2; the other four keep code 1.
    EXPECT_EQ(lines[1], "would write " + (dir / "cdn/2/db.bytes") + ": 5 packages, 5 files, 1 under 2");
    // The archive's size is given as an approximation here, so the line is compared only up to the
    // word "about".
    EXPECT_EQ(lines[2].rfind("would write " + (dir / "cdn/zip/2/zipFile.zip") + ": 4 files, about ", 0), 0u);
    EXPECT_EQ(lines[3],
              "would write " + (dir / ("app/" + kPlatformFolder + "/db.bytes")) + ": 2 built-in files");
    // The text ends with a space and the entry follows it as JSON on the same line. Its length is
    // therefore where the parse below begins.
    const std::string announce = "would write " + (dir / "cdn/versions.json") + ": and1.0.0 resv 2 ";
    ASSERT_EQ(lines[4].rfind(announce, 0), 0u) << lines[4];
    Json entry = Json::parse(lines[4].substr(announce.size()));
    EXPECT_EQ(entry["resv"], 2);
    EXPECT_EQ(entry["zipVersion"], 2);
    EXPECT_EQ(entry["api"], Json::parse(R"(["http://127.0.0.1:1/api"])"));
}

}  // namespace
