/*
 * Checks the static helpers behind an update: size units, the choice of assets to fetch, manifest
 * files, message texts and stored flags. The selection tests share one small pair of manifests,
 * and their expected sums and orders are worked out by hand from it, so a change to that pair
 * affects several tests. A null local manifest means that nothing is installed. Tests that touch
 * the disk work in a temporary directory of their own.
 */
#include "launcher/update/download_utility.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/platform/application.hpp"
#include "engine/platform/player_prefs.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using Framework::Vcs::Asset;
using Framework::Vcs::AssetFullInfo;
using Framework::Vcs::Packages;
using Info = DownloadUtility::AssetInformation;

// The version code is the same for all entries, so two entries with the same size and options can
// differ in md5 alone.
Asset Entry(std::string md5, std::uint32_t size, std::uint32_t options) {
    return Asset{.versionCode = 2, .md5 = std::move(md5), .size = size, .options = options};
}

// Remote: base {a, b (optional), c}, extra {d, a}. Local: base {a equal, b with upper-case md5}.
struct Manifests {
    Packages remote;
    Packages local;
    Manifests() {
        auto& base = remote.pkgs["base"].assets;
        base.Set("a", Entry("aa", 100, 1));
        base.Set("b", Entry("bb", 200, 2));
        base.Set("c", Entry("cc", 300, 1));
        auto& extra = remote.pkgs["extra"].assets;
        // Option bit 1 marks an asset as required and bit 2 as optional. Here d has both and the
        // second "a" has neither, so the minimum size counts d but not the 50 bytes of extra/a.
        // Putting d before a also shows that results follow insertion order, not the alphabet.
        extra.Set("d", Entry("dd", 400, 3));
        extra.Set("a", Entry("a2", 50, 0));
        auto& localBase = local.pkgs["base"].assets;
        localBase.Set("a", Entry("aa", 100, 1));
        localBase.Set("b", Entry("BB", 200, 2));
    }
};

std::vector<std::string> Names(const std::vector<AssetFullInfo>& infos) {
    std::vector<std::string> names;
    for (const auto& info : infos) names.push_back(info.pkg + "/" + info.name);
    return names;
}

TEST(DownloadUtility, UnitConversionsAndBits) {
    // Kilobytes have a lower limit of 1, so 0 and 512 bytes (half a kilobyte) both give 1.
    // Megabytes have no such limit and 0 stays 0.
    EXPECT_FLOAT_EQ(DownloadUtility::ToKb(0), 1.0f);
    EXPECT_FLOAT_EQ(DownloadUtility::ToKb(512), 1.0f);
    EXPECT_FLOAT_EQ(DownloadUtility::ToKb(1536), 1.5f);
    EXPECT_FLOAT_EQ(DownloadUtility::ToMb(0), 0.0f);
    EXPECT_FLOAT_EQ(DownloadUtility::ToMb(524288), 0.5f);
    // The ULL factor keeps the product in 64 bits; five gigabytes do not fit in 32. The result is
    // 5 * 1024 megabytes.
    EXPECT_FLOAT_EQ(DownloadUtility::ToMb(5ULL * DownloadUtility::Gb), 5120.0f);
    // The first argument is a set of bits: 3 contains both flags, while 2 has the optional one
    // alone.
    EXPECT_TRUE(DownloadUtility::IsSet(3, Info::Optional));
    EXPECT_TRUE(DownloadUtility::IsSet(1, Info::IsRequired));
    EXPECT_FALSE(DownloadUtility::IsSet(2, Info::IsRequired));
    EXPECT_FALSE(DownloadUtility::IsSet(0, Info::Optional));
}

TEST(DownloadUtility, SizesStillNeeded) {
    Manifests m;
    // Required and missing or changed: c (300) and d (400, its package is missing locally). The
    // optional b, whose md5 differs only in case, counts for the maximum only.
    EXPECT_EQ(DownloadUtility::GetNewestMinSize(m.local, m.remote), 700u);
    // The maximum ignores the option bits: b, c, d and extra/a give 950. Without a local manifest
    // base/a joins them, for 1050.
    EXPECT_EQ(DownloadUtility::GetNewestMaxSize(&m.local, m.remote), 200u + 300u + 400u + 50u);
    EXPECT_EQ(DownloadUtility::GetNewestMaxSize(nullptr, m.remote), 1050u);
    EXPECT_EQ(DownloadUtility::GetNewestMaxSize(&m.remote, m.remote), 0u);
    // An empty local manifest makes base/a needed as well: 100 + 300 + 400 required bytes.
    EXPECT_EQ(DownloadUtility::GetNewestMinSize(Packages{}, m.remote), 800u);
}

TEST(DownloadUtility, UpdateSelection) {
    Manifests m;
    auto names = [](const std::vector<DownloadUtility::SelectedAsset>& selected) {
        std::vector<std::string> out;
        for (const auto& s : selected) out.push_back(std::string(s.pkg) + "/" + std::string(s.name));
        return out;
    };
    EXPECT_EQ(names(DownloadUtility::SelectDownloadAssets(nullptr, m.remote)),
              (std::vector<std::string>{"base/a", "base/b", "base/c", "extra/d", "extra/a"}));
    auto selected = DownloadUtility::SelectDownloadAssets(&m.local, m.remote);
    // base/a drops out because its local entry is equal. extra/a stays, because a package's assets
    // are compared with the local package of the same name, and extra is not installed.
    EXPECT_EQ(names(selected), (std::vector<std::string>{"base/b", "base/c", "extra/d", "extra/a"}));
    // The selection points into the remote manifest instead of holding copies, so that manifest
    // must stay alive and unchanged while the selection is in use.
    EXPECT_EQ(selected[0].asset, m.remote.pkgs.Find("base")->assets.Find("b"));
    EXPECT_TRUE(DownloadUtility::SelectDownloadAssets(&m.remote, m.remote).empty());
}

TEST(DownloadUtility, NamedFilesThatNeedFetching) {
    Manifests m;
    std::vector<std::string> none;
    // Without a remote manifest or without names there is no result at all, which callers can tell
    // apart from an empty list.
    EXPECT_EQ(DownloadUtility::GetNewestAssetFullInfo(&m.local, nullptr, std::vector<std::string>{"a"}), std::nullopt);
    EXPECT_EQ(DownloadUtility::GetNewestAssetFullInfo(&m.local, &m.remote, none), std::nullopt);

    // "a" is current in base but listed again, differently, in extra; "zz" is listed nowhere.
    std::vector<std::string> bundles{"c", "a", "zz", "d"};
    // The result follows the order of the requested names, and for one name the order of the
    // packages. So c comes first, then a from extra, then d, and the unknown zz leaves no trace.
    auto infos = DownloadUtility::GetNewestAssetFullInfo(&m.local, &m.remote, bundles);
    ASSERT_TRUE(infos);
    EXPECT_EQ(Names(*infos), (std::vector<std::string>{"base/c", "extra/a", "extra/d"}));
    EXPECT_EQ((*infos)[0].asset, Entry("cc", 300, 1));
    auto all = DownloadUtility::GetNewestAssetFullInfo(nullptr, &m.remote, bundles);
    EXPECT_EQ(Names(*all), (std::vector<std::string>{"base/c", "base/a", "extra/a", "extra/d"}));
}

TEST(DownloadUtility, ObsoleteFilesOfOnePackageAreAppended) {
    Manifests m;
    // An entry put in beforehand shows that the call appends to the caller's list and does not
    // clear it. It has no name, hence "earlier/" below.
    std::vector<AssetFullInfo> infos{AssetFullInfo{.pkg = "earlier"}};
    DownloadUtility::GetObsoletePackageAssets(&m.local, &m.remote, "base", infos);
    EXPECT_EQ(Names(infos), (std::vector<std::string>{"earlier/", "base/b", "base/c"}));
    DownloadUtility::GetObsoletePackageAssets(&m.local, &m.remote, "extra", infos);
    DownloadUtility::GetObsoletePackageAssets(&m.local, &m.remote, "missing", infos);
    DownloadUtility::GetObsoletePackageAssets(&m.local, nullptr, "base", infos);
    // The three entries so far plus d and a from extra make five; the unknown package and the null
    // remote add none.
    EXPECT_EQ(infos.size(), 5u);
    infos.clear();
    DownloadUtility::GetObsoletePackageAssets(nullptr, &m.remote, "base", infos);
    // With no local manifest, all three assets of base count, including the unchanged a.
    EXPECT_EQ(infos.size(), 3u);
}

TEST(DownloadUtility, FilesOfADirectoryAndTheirDigests) {
    TestSupport::TempDir dir;
    TestSupport::WriteFile(dir.path() / "abc.ab", "abc");
    TestSupport::WriteFile(dir.path() / "empty", "");
    std::filesystem::create_directories(dir.path() / "sub");
    TestSupport::WriteFile(dir.path() / "sub" / "deep.ab", "x");

    auto names = DownloadUtility::GetAllDownloadAssetsFiles(dir.path());
    // Directory iteration has no guaranteed order, so the names are sorted before the comparison.
    // The file in "sub" must not appear, as the listing does not descend into folders.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"abc.ab", "empty"}));
    EXPECT_TRUE(DownloadUtility::GetAllDownloadAssetsFiles(dir.path() / "missing").empty());

    EXPECT_EQ(DownloadUtility::GetFileMd5Hash(dir.path() / "abc.ab"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(DownloadUtility::GetFileMd5Hash(dir.path() / "empty"), "d41d8cd98f00b204e9800998ecf8427e");
    // Unlike the directory listing, which is empty for a missing path, hashing a missing file
    // throws.
    EXPECT_THROW(DownloadUtility::GetFileMd5Hash(dir.path() / "missing"), std::runtime_error);
}

}  // namespace

namespace {

TEST(DownloadUtility, ManifestFilesLoadAndReplace) {
    TestSupport::TempDir dir;
    auto path = dir.path() / "tmp";
    // A missing manifest is created empty and reads as no packages.
    EXPECT_EQ(DownloadUtility::LoadPackages(path), Packages{});
    EXPECT_TRUE(std::filesystem::exists(path));
    // Zero bytes are a valid protobuf message with no fields set, so the created file can be
    // loaded again as an empty manifest.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);

    Manifests m;
    ASSERT_TRUE(DownloadUtility::WritePackagesFile(path, m.remote));
    EXPECT_EQ(DownloadUtility::LoadPackages(path), m.remote);
    // The second manifest is the smaller one, so any rest of the first left in the file would show
    // up in the next load.
    ASSERT_TRUE(DownloadUtility::WritePackagesFile(path, m.local));
    EXPECT_EQ(DownloadUtility::LoadPackages(path), m.local);
    // Only the manifest is left: the temporary file was renamed over it.
    EXPECT_EQ(DownloadUtility::GetAllDownloadAssetsFiles(dir.path()), std::vector<std::string>{"tmp"});

    // Writing into a missing folder reports false and does not throw, whereas loading from there
    // throws, as the last check of this test shows.
    EXPECT_FALSE(DownloadUtility::WritePackagesFile(dir.path() / "no-such-dir" / "tmp", m.local));

    TestSupport::WriteFile(dir.path() / "damaged", std::string("\x0a\x09", 2));
    try {
        DownloadUtility::LoadPackages(dir.path() / "damaged");
        ADD_FAILURE() << "a damaged manifest must not load";
    } catch (const Framework::Protobuf::InvalidProtocolBufferException& e) {
        // The exception text has to name the file, so that a failed load can be traced to the
        // manifest at fault.
        EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
    }
    EXPECT_THROW(DownloadUtility::LoadPackages(dir.path() / "no-such-dir" / "tmp"), std::runtime_error);
}

}  // namespace

namespace {

TEST(DownloadUtility, MessageFormatting) {
    // An absent format and an empty one are treated alike: both give no text, not an empty string.
    EXPECT_EQ(DownloadUtility::Format(std::nullopt, 1), std::nullopt);
    EXPECT_EQ(DownloadUtility::Format("", 1), std::nullopt);
    EXPECT_EQ(DownloadUtility::Format("{0} of {1}", 3, 7), "3 of 7");
    EXPECT_EQ(DownloadUtility::Unescape(""), std::nullopt);
    // The raw literal holds a backslash followed by n, two characters that become one line break.
    EXPECT_EQ(DownloadUtility::Unescape(R"(a\nb)"), "a\nb");
    EXPECT_EQ(DownloadUtility::FormatUnescape(std::nullopt, 1.5f), std::nullopt);
    // The update dialog's text: the size with at most one decimal, then the escaped line break.
    EXPECT_EQ(DownloadUtility::FormatUnescape(R"(检测到更新（{0:0.#}MB），是否下载？\n（建议在wifi环境下下载）)",
                                              2.5f),
              "检测到更新（2.5MB），是否下载？\n（建议在wifi环境下下载）");
}

TEST(DownloadUtility, BoolSettings) {
    TestSupport::TempDir dir;
    Engine::ApplicationConfig config;
    config.persistentDataPath = dir.path().string();
    // The data path has to be set before the first access to PlayerPrefs. At the end the prefs are
    // closed before the configuration is reset and the temporary directory goes away.
    Engine::Application::Configure(config);

    // A key that was never stored reads as false here even though true is passed as the second
    // argument.
    EXPECT_FALSE(DownloadUtility::GetBoolPlayerSetting("never.stored", true));
    EXPECT_TRUE(DownloadUtility::SetBoolPlayerSetting("flag", true));
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("flag"), 1);
    EXPECT_TRUE(DownloadUtility::GetBoolPlayerSetting("flag", false));
    // The setter returns the flag it was given, so false here does not mean that storing failed.
    EXPECT_FALSE(DownloadUtility::SetBoolPlayerSetting("flag", false));
    EXPECT_FALSE(DownloadUtility::GetBoolPlayerSetting("flag", true));
    Engine::PlayerPrefs::SetInt("flag", 2);  // only 1 is true
    EXPECT_FALSE(DownloadUtility::GetBoolPlayerSetting("flag", false));

    Engine::PlayerPrefs::Close();
    Engine::Application::ResetConfiguration();
}

}  // namespace
