/*
 * Drives the bundle command in-process and checks its exit codes and captured text. Before each
 * test the fixture writes an image, a scene and three linked specs into a temporary directory; the
 * tests build a bundle or a manifest from them, or write a raw bundle, and then list the result.
 * Listings are mostly compared as whole strings, failures by a fragment of the error.
 */
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <sstream>

#include "apps/hotboot/commands.hpp"
#include "tests/engine/bundle/bundle_fixtures.hpp"
#include "tests/support/temp_dir.hpp"

namespace {
struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs `hotboot bundle ...` in-process with its output captured.
Result RunBundle(std::vector<std::string> args) {
    // A new app for each run, so no parse state carries over from an earlier one.
    CLI::App app;
    app.require_subcommand(1);
    Hotboot::AddBundleCommand(app);
    args.insert(args.begin(), "bundle");
    std::reverse(args.begin(), args.end());  // CLI11 takes the arguments last first
    std::ostringstream out, err;
    // The redirection has to come before the parse, because parsing also carries out the command
    // and its output would otherwise reach the real streams.
    auto* oldOut = std::cout.rdbuf(out.rdbuf());
    auto* oldErr = std::cerr.rdbuf(err.rdbuf());
    // The exit code lives outside this function, so a failure from an earlier run would show up in
    // this one without the reset.
    Hotboot::SetExitCode(0);
    int code;
    try {
        app.parse(args);
        code = Hotboot::ExitCode();
    } catch (const CLI::ParseError& e) {
        // A usage error is reported with CLI11's own code instead of the command's. The
        // exception's message is not printed, so it does not appear in err.
        code = e.get_exit_code();
    }
    // The old buffers go back before out and err are destroyed, or cout and cerr would point at
    // dead buffers.
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    return {code, out.str(), err.str()};
}

class BundleCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One 16x16 image serves as the texture and as the source of the sprite, whose 8x8
        // rectangle lies inside it.
        TestSupport::WriteFile(dir / "logo.png", BundleFixtures::Text(BundleFixtures::Png(16, 16)));
        TestSupport::WriteFile(dir / "home.json", R"({"objects": [{"name": "Camera"}]})");
        TestSupport::WriteFile(dir / "ui_home.json", R"({"name": "ui_home",
            "assets": [{"name": "logo", "type": "texture", "file": "logo.png"},
                       {"name": "icon", "type": "sprite", "file": "logo.png", "rect": [0, 0, 8, 8]}],
            "scenes": [{"path": "Assets/Scenes/Home.scene", "file": "home.json"}],
            "dependencies": ["common"]})");
        // The specs form a chain: ui_home names common, and common names base. That gives the
        // manifest test an indirect dependency to find.
        TestSupport::WriteFile(dir / "common.json", R"({"name": "common", "dependencies": ["base"]})");
        TestSupport::WriteFile(dir / "base.json", R"({"name": "base"})");
    }
    TestSupport::TempDir dir;
};
}  // namespace

TEST_F(BundleCommandTest, BuildThenListAsJsonAtAnOffset) {
    // The offset given here is repeated in both listings, so the round trip covers writing and
    // reading at the same non-zero position.
    auto built = RunBundle({"build", dir / "ui_home.json", "-o", dir / "ui_home.bundle", "--offset", "128"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_NE(built.out.find("bundle 'ui_home', 2 assets, 1 scene"), std::string::npos) << built.out;

    auto listed = RunBundle({"ls", dir / "ui_home.bundle", "--offset", "128", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(
        listed.out,
        R"({"name":"ui_home","assets":[{"name":"logo","type":"texture"},{"name":"icon","type":"sprite"}],)"
        R"("scenes":["Assets/Scenes/Home.scene"]})"
        "\n");
    // In the plain listing the type fills a nine-character column: "texture" is followed by two
    // spaces, "sprite" by three.
    auto plain = RunBundle({"ls", dir / "ui_home.bundle", "--offset", "128"});
    EXPECT_EQ(plain.out,
              "ui_home: 2 assets, 1 scene\n  texture  logo\n  sprite   icon\n  scene    "
              "Assets/Scenes/Home.scene\n");
}

TEST_F(BundleCommandTest, ListingsEscapeControlCharactersInNames) {
    // The raw string passes the escapes on unchanged, so they turn into real control characters
    // only when the bundle's JSON is parsed.
    BundleFixtures::WriteRawBundle(dir / "odd.bundle", {{"bundle.json", R"({"format": 1, "name": "odd\nname",
        "assets": [{"name": "\u001b[31mred", "type": "text", "entry": "a"}],
        "scenes": [{"path": "Assets/\r\u0085.scene", "entry": "a"}]})"},
                                                        {"a", "x"}});
    auto plain = RunBundle({"ls", dir / "odd.bundle"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out,
              "odd\\nname: 1 asset, 1 scene\n  text     \\x1b[31mred\n  scene    Assets/\\r\\u0085.scene\n");
    auto json = RunBundle({"ls", dir / "odd.bundle", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // The only newline allowed is the one ending the output, which shows that the newline in the
    // bundle name was escaped.
    EXPECT_EQ(json.out.find('\x1b'), std::string::npos) << json.out;
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1) << json.out;
}

TEST_F(BundleCommandTest, ManifestListsEveryBundlesTransitiveDependencies) {
    auto built = RunBundle(
        {"manifest", dir / "ui_home.json", dir / "common.json", dir / "base.json", "-o", dir / "deps"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    auto listed = RunBundle({"ls", dir / "deps", "--json"});
    // ui_home names only common in its spec, yet base is listed after it; base itself gets an
    // empty list instead of being left out.
    EXPECT_EQ(listed.out,
              R"({"name":"deps","assets":[{"name":"AssetBundleManifest","type":"manifest"}],"scenes":[],)"
              R"("dependencies":{"ui_home":["common","base"],"common":["base"],"base":[]}})"
              "\n");
}

TEST_F(BundleCommandTest, FailuresAreOneLineAndANonZeroExit) {
    TestSupport::WriteFile(dir / "bad.json",
                           R"({"name": "bad", "assets": [{"name": "x", "type": "mesh", "file": "x"}]})");
    TestSupport::WriteFile(dir / "junk.bundle", "not a bundle");
    // Each row pairs the arguments with a fragment the error text must contain. The last one
    // passes ui_home without the spec of its dependency.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"build", dir / "missing.json", "-o", dir / "out.bundle"}, "missing.json"},
        {{"build", dir / "bad.json", "-o", dir / "out.bundle"}, "unknown type \"mesh\""},
        {{"ls", dir / "missing.bundle"}, "missing.bundle"},
        {{"ls", dir / "junk.bundle"}, "not a ZIP archive"},
        {{"manifest", dir / "ui_home.json", "-o", dir / "deps"},
         "depends on 'common', which is not among the specs"},
    };
    for (const auto& [args, reason] : cases) {
        SCOPED_TRACE(args.front() + " " + args[1]);
        auto result = RunBundle(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.out.empty());
        EXPECT_NE(result.err.find(reason), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    // Two rows name this file as their output, so its absence shows that a failed build leaves
    // nothing behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bundle"));
    EXPECT_NE(RunBundle({"build", dir / "ui_home.json"}).exitCode, 0);  // no output file given
    // The parser itself turns down a negative offset, hence its validation code and not the 1 that
    // the unreadable bundle gives above.
    EXPECT_EQ(RunBundle({"ls", dir / "junk.bundle", "--offset", "-3"}).exitCode,
              static_cast<int>(CLI::ExitCodes::ValidationError));
}
