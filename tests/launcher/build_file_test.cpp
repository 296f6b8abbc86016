/*
 * Feeds build files to BuildFile::Parse and Load and checks the three outcomes: a value that is
 * accepted, a member that is ignored with a warning, and a BuildFileError that names the offending
 * member. Most cases append members to a small valid file, so that one thing is wrong at a time.
 * The error texts are mostly compared in full, which makes their wording part of what is checked.
 * Load is tested for paths it must refuse, among them input beyond the size limit.
 */
#include "launcher/build_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace {

// Returns a complete file with `extra` placed after the last member and before the closing brace.
// `extra` must therefore be empty or begin with a comma, as in `, "production": true`.
std::string Build(const std::string& extra) {
    return R"({"applicationVersion": "1.0.0", "platform": "Corvel",
               "runtimeConfiguration": {"strings": [{"key": "AppVersion", "val": "1.0.1"}]},
               "lines": {"production": ["http://p/1", "http://p/2", "https://p/3"],
                         "test": ["http://t/1", "http://t/2", "http://t/3"]})" +
           extra + "}";
}

TEST(BuildFileTest, MembersAndTheirDefaults) {
    const auto build = BuildFile::Parse(Build(R"(, "codeSigningKey": "PEM", "splash": {"logos": []},
                                              "localTestServer": "http://10.0.0.1:10082")"),
                                        "b.json");
    EXPECT_EQ(build.applicationVersion, "1.0.0");
    EXPECT_EQ(build.platform, ReleasePlatform::Corvel);
    ASSERT_NE(build.runtimeConfiguration, nullptr);
    EXPECT_EQ(build.productionLines[2], "https://p/3");
    EXPECT_EQ(build.testLines[0], "http://t/1");
    EXPECT_FALSE(build.production);
    EXPECT_EQ(build.codeSigningKey, "PEM");
    EXPECT_EQ(build.localTestServer, "http://10.0.0.1:10082");
    // The section is kept as compact JSON text and not as it was written: the space after the
    // colon in the file is gone here.
    EXPECT_EQ(build.sections.at("splash"), R"({"logos":[]})");
    EXPECT_FALSE(build.analytics);
    EXPECT_FALSE(build.crashReport);
    EXPECT_TRUE(build.warnings.empty());  // "AppVersion" 1.0.1 against 1.0.0: a test build, as declared
}

TEST(BuildFileTest, DisagreementsAreWarningsAndWrongTypesErrors) {
    const auto build = BuildFile::Parse(Build(R"(, "production": true, "lines2": 1)"), "b.json");
    // Asserted rather than expected, because the two lines below index the vector and would read
    // past its end if a warning were missing.
    ASSERT_EQ(build.warnings.size(), 2u);
    EXPECT_EQ(build.warnings[0], "build file b.json: unknown member \"lines2\" is ignored");
    // The helper declares version 1.0.0 beside an "AppVersion" of 1.0.1, which means a test build.
    // That contradicts `"production": true`, and the file is still accepted, with a warning.
    EXPECT_NE(build.warnings[1].find("makes this a test build"), std::string::npos);

    // Unlike an unknown member, a known one of the wrong type is refused: a string for a flag, an
    // array or a number for a section, a number for the key.
    for (const char* extra : {R"(, "production": "yes")", R"(, "sdkConfig": [])", R"(, "splash": 1)",
                              R"(, "codeSigningKey": 5)"}) {
        SCOPED_TRACE(extra);
        EXPECT_THROW(BuildFile::Parse(Build(extra), "b.json"), BuildFileError);
    }
    // A file that cannot be opened ends in the same exception type as a malformed one, so a caller
    // needs one handler.
    EXPECT_THROW(BuildFile::Load("/nonexistent/b.json"), BuildFileError);
}

TEST(BuildFileTest, TheAnalyticsAndCrashReportSectionsAreCheckedByMember) {
    // This text and `crash` below leave their closing brace off, so that a test can add one more
    // member before closing the section, as is done with "region".
    const std::string analytics = R"("analytics": {"productionAppId": "0123456789abcdef0123456789abcdef",
                                                   "testAppId": "fedcba9876543210fedcba9876543210",
                                                   "server": "https://sync.example/sync")";
    const std::string crash = R"("crashReport": {"appId": "crash-app", "channelId": "0a1b2c3d4e")";
    const auto build = BuildFile::Parse(Build(", " + analytics + "}, " + crash + R"(, "region": 1})"), "b.json");
    ASSERT_TRUE(build.analytics);
    EXPECT_EQ(build.analytics->productionAppId, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(build.analytics->testAppId, "fedcba9876543210fedcba9876543210");
    EXPECT_EQ(build.analytics->server, "https://sync.example/sync");
    ASSERT_TRUE(build.crashReport);
    EXPECT_EQ(build.crashReport->appId, "crash-app");
    EXPECT_EQ(build.crashReport->channelId, "0a1b2c3d4e");
    EXPECT_FALSE(build.crashReport->server);  // reports wait on the device
    EXPECT_EQ(build.warnings,
              std::vector<std::string>{"build file b.json: unknown member \"crashReport.region\" is ignored"});

    // Each pair holds the members to add and the message expected after the "build file b.json: "
    // prefix. The ids are checked for length and for case: the upper-case id has the right 32
    // digits and is refused, and the channel id "0a1b2c3d4" is one digit short of 10.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("analytics": {"testAppId": "fedcba9876543210fedcba9876543210", "server": "http://s/"})",
         R"(member "analytics.productionAppId": missing)"},
        {R"("analytics": {"productionAppId": "0123456789ABCDEF0123456789ABCDEF",
                          "testAppId": "fedcba9876543210fedcba9876543210", "server": "http://s/"})",
         R"(member "analytics.productionAppId": expected 32 lowercase hexadecimal digits)"},
        {R"("analytics": {"productionAppId": "0123456789abcdef0123456789abcdef", "testAppId": "fedcba98",
                          "server": "http://s/"})",
         R"(member "analytics.testAppId": expected 32 lowercase hexadecimal digits)"},
        {R"("analytics": {"productionAppId": "0123456789abcdef0123456789abcdef",
                          "testAppId": "fedcba9876543210fedcba9876543210"})",
         R"(member "analytics.server": missing)"},
        {R"("analytics": {"productionAppId": "0123456789abcdef0123456789abcdef",
                          "testAppId": "fedcba9876543210fedcba9876543210", "server": "file:///sync"})",
         R"(member "analytics.server": expected an http or https address)"},
        {R"("crashReport": {"appId": "", "channelId": "0a1b2c3d4e"})", R"(member "crashReport.appId": must not be empty)"},
        {R"("crashReport": {"appId": "a", "channelId": "0a1b2c3d4"})",
         R"(member "crashReport.channelId": expected 10 lowercase hexadecimal digits)"},
        {R"("crashReport": {"appId": "a", "channelId": "0a1b2c3d4e", "server": 5})",
         R"(member "crashReport.server": expected a string)"},
        {R"("crashReport": [])", R"(member "crashReport": expected an object)"},
    };
    for (const auto& [members, message] : cases) {
        SCOPED_TRACE(members);
        try {
            BuildFile::Parse(Build(", " + members), "b.json");
            // Reached only when Parse accepts the members. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const BuildFileError& error) {
            EXPECT_EQ(std::string(error.what()), "build file b.json: " + message);
        }
    }
}

// The update's concurrency: 1 without the member, and only whole numbers from 1 to 32.
TEST(BuildFileTest, TheUpdateConcurrencyIsAWholeNumberFromOneToThirtyTwo) {
    EXPECT_EQ(BuildFile::Parse(Build(""), "b.json").updateConcurrency, 1);
    // An empty section counts like an absent one and leaves the default of 1.
    EXPECT_EQ(BuildFile::Parse(Build(R"(, "update": {})"), "b.json").updateConcurrency, 1);
    EXPECT_EQ(BuildFile::Parse(Build(R"(, "update": {"concurrency": 8})"), "b.json").updateConcurrency, 8);
    EXPECT_EQ(BuildFile::Parse(Build(R"(, "update": {"concurrency": 32})"), "b.json").updateConcurrency, 32);
    // 0 and 33 lie just outside the range. 2.5, the string and `true` check that nothing is
    // rounded or converted to a number, and 18446744073709551615 is 2^64 - 1, which fits an
    // unsigned 64-bit integer but not a signed one.
    for (const char* value : {"0", "33", "-1", "2.5", "\"8\"", "true", "18446744073709551615"}) {
        SCOPED_TRACE(value);
        try {
            BuildFile::Parse(Build(std::string(R"(, "update": {"concurrency": )") + value + "}"), "b.json");
            ADD_FAILURE() << "accepted";
        } catch (const BuildFileError& error) {
            EXPECT_EQ(std::string(error.what()),
                      R"(build file b.json: member "update.concurrency": expected a whole number from 1 to 32)");
        }
    }
}

TEST(BuildFileTest, TheSplashSectionNamesLogosAndTheirDurations) {
    // The durations sit on the limits as well as between them: 0 and 60 are both accepted, and
    // 0.25 has an exact float value, so comparing with == is sound.
    const auto build = BuildFile::Parse(
        Build(R"(, "splash": {"logos": ["StudioLogo", "GameLogo"], "fadeInDuration": 0.25, "stayDuration": 0,
                             "fadeOutDuration": 60, "sound": true})"),
        "b.json");
    EXPECT_EQ(build.splash.logos, (std::vector<std::string>{"StudioLogo", "GameLogo"}));
    EXPECT_EQ(build.splash.fadeInDuration, 0.25f);
    EXPECT_EQ(build.splash.stayDuration, 0.0f);
    EXPECT_EQ(build.splash.fadeOutDuration, 60.0f);
    EXPECT_EQ(build.warnings, std::vector<std::string>{"build file b.json: unknown member \"splash.sound\" is ignored"});
    // What is absent keeps the scene's values.
    const auto empty = BuildFile::Parse(Build(R"(, "splash": {"logos": []})"), "b.json");
    // `"logos": []` gives a list that is present and empty, whereas a file without the section
    // gives no list at all. The two must stay distinct, since only an absent list leaves the
    // scene's own value in place.
    EXPECT_EQ(empty.splash.logos, std::vector<std::string>{});
    EXPECT_FALSE(empty.splash.stayDuration);
    EXPECT_FALSE(BuildFile::Parse(Build(""), "b.json").splash.logos);

    // The expected texts begin in the middle of the member's name: the check below puts `member
    // "splash.` in front, so `logos": expected` becomes `member "splash.logos": expected`. A
    // single bad entry, such as an empty name beside a good one, refuses the whole list.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("logos": "StudioLogo")", "logos\": expected an array of texture names"},
        {R"("logos": ["StudioLogo", ""])", "logos\": expected an array of texture names"},
        {R"("logos": [1])", "logos\": expected an array of texture names"},
        {R"("stayDuration": -1)", "stayDuration\": expected seconds from 0 to 60"},
        {R"("fadeInDuration": 3600)", "fadeInDuration\": expected seconds from 0 to 60"},
        {R"("fadeOutDuration": "1")", "fadeOutDuration\": expected seconds from 0 to 60"},
    };
    for (const auto& [members, message] : cases) {
        SCOPED_TRACE(members);
        try {
            BuildFile::Parse(Build(R"(, "splash": {)" + members + "}"), "b.json");
            ADD_FAILURE() << "accepted";
        } catch (const BuildFileError& error) {
            EXPECT_EQ(std::string(error.what()), "build file b.json: member \"splash." + message);
        }
    }
}

// The client sends requests to every address of a build file: a "file://" line or base would read
// the device's own files.
TEST(BuildFileTest, AddressesOtherThanHttpOrHttpsAreRefusedByMember) {
    const std::string lines = R"("lines": {"production": ["http://p/1", "http://p/2", "http://p/3"],
                                           "test": ["http://t/1", "http://t/2", "http://t/3"]})";
    // Assembles a file from runtime settings and further members. Members that bring their own
    // "lines" replace the default ones, since the object would otherwise hold that key twice;
    // others are appended after the defaults, with a comma only when there are any.
    const auto build = [&](const std::string& runtime, const std::string& members) {
        const bool ownLines = members.find("\"lines\"") != std::string::npos;
        return R"({"applicationVersion": "1.0.0", "platform": "Pelcar", "runtimeConfiguration": {)" + runtime +
               "}, " + (ownLines ? members : lines + (members.empty() ? "" : ", " + members)) + "}";
    };
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"", R"("lines": {"production": ["file:///etc/passwd", "http://p/2", "http://p/3"],
                          "test": ["http://t/1", "http://t/2", "http://t/3"]})", "lines.production"},
        {"", R"("lines": {"production": ["http://p/1", "http://p/2", "http://p/3"],
                          "test": ["http://t/1", "ftp://t/2", "http://t/3"]})", "lines.test"},
        {"", R"("lines": {"production": ["http://p/1", "p2", "http://p/3"],
                          "test": ["http://t/1", "http://t/2", "http://t/3"]})", "lines.production"},
        {R"("versionUrl": "file:///etc/passwd")", "", "runtimeConfiguration.versionUrl"},
        {R"("urls": ["http://cdn/", "file:///srv"])", "", "runtimeConfiguration.urls"},
        {"", R"("localTestServer": "gopher://office")", "localTestServer"},
        {"", R"("intranetCheck": "file:///query")", "intranetCheck"},
        {"", R"("accountService": "http:///no-host")", "accountService"},
    };
    for (const auto& [runtime, members, member] : cases) {
        SCOPED_TRACE(members);
        try {
            BuildFile::Parse(build(runtime, members), "b.json");
            ADD_FAILURE() << "accepted";
        } catch (const BuildFileError& error) {
            // Compares only up to "expected", because the rows cover several kinds of member. What
            // matters here is that the error names the right one, and for a list that is the list
            // and not the entry.
            EXPECT_NE(std::string(error.what()).find("member \"" + member + "\": expected"), std::string::npos)
                << error.what();
        }
    }
    // The counterpart to the refusals: the scheme is recognised in upper case too, and an address
    // with a port and a path passes.
    EXPECT_NO_THROW(BuildFile::Parse(build(R"("versionUrl": "HTTPS://v/", "urls": ["http://cdn/"])",
                                           R"("intranetCheck": "http://10.0.0.2:10049/query")"),
                                     "b.json"));
}

TEST(BuildFileTest, AFileLongerThanTheCapIsRefusedUnread) {
    TestSupport::TempDir dir;
    const std::filesystem::path file = dir / "b.json";
    // One byte over the limit, 1048577 spaces. The content is no valid JSON either, but the error
    // must be about the length, which shows that the limit is applied before parsing.
    TestSupport::WriteFile(file, std::string(BuildFile::kMaxBytes + 1, ' '));
    // /dev/zero never ends and has no useful size to ask for, so the limit has to hold while
    // reading and not just by the reported file size. The last path is the directory itself.
    for (const auto& path : {file, std::filesystem::path("/dev/zero"), dir.path()}) {
        SCOPED_TRACE(path);
        try {
            BuildFile::Load(path);
            ADD_FAILURE() << "accepted";
        } catch (const BuildFileError& error) {
            const std::string what = error.what();
            // The three paths share one check, so either message will do: the length for the file
            // and the device, the other for the directory.
            EXPECT_TRUE(what.find("longer than 1048576 bytes") != std::string::npos ||
                        what.find("is a directory") != std::string::npos)
                << what;
        }
    }
}

}  // namespace
