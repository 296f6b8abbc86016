#include "launcher/build_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace {

std::string Build(const std::string& extra) {
    return R"({"applicationVersion": "1.0.0", "platform": "Corvel",
               "runtimeConfiguration": {"strings": [{"key": "AppVersion", "val": "1.0.1"}]},
               "lines": {"production": ["http://p/1", "http://p/2", "https://p/3"],
                         "test": ["http://t/1", "http://t/2", "http://t/3"]})" +
           extra + "}";
}

TEST(BuildFileTest, MembersAndTheirDefaults) {
    const auto build = BuildFile::Parse(Build(R"(, "codeSigningKey": "PEM", "analytics": {"appId": "x"},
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
    EXPECT_EQ(build.sections.at("analytics"), R"({"appId":"x"})");
    EXPECT_TRUE(build.warnings.empty());  // "AppVersion" 1.0.1 against 1.0.0: a test build, as declared
}

TEST(BuildFileTest, DisagreementsAreWarningsAndWrongTypesErrors) {
    const auto build = BuildFile::Parse(Build(R"(, "production": true, "lines2": 1)"), "b.json");
    ASSERT_EQ(build.warnings.size(), 2u);
    EXPECT_EQ(build.warnings[0], "build file b.json: unknown member \"lines2\" is ignored");
    EXPECT_NE(build.warnings[1].find("makes this a test build"), std::string::npos);

    for (const char* extra : {R"(, "production": "yes")", R"(, "sdkConfig": [])", R"(, "splash": 1)",
                              R"(, "codeSigningKey": 5)"}) {
        SCOPED_TRACE(extra);
        EXPECT_THROW(BuildFile::Parse(Build(extra), "b.json"), BuildFileError);
    }
    EXPECT_THROW(BuildFile::Load("/nonexistent/b.json"), BuildFileError);
}

// The client sends requests to every address of a build file: a "file://" line or base would read
// the device's own files.
TEST(BuildFileTest, AddressesOtherThanHttpOrHttpsAreRefusedByMember) {
    const std::string lines = R"("lines": {"production": ["http://p/1", "http://p/2", "http://p/3"],
                                           "test": ["http://t/1", "http://t/2", "http://t/3"]})";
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
            EXPECT_NE(std::string(error.what()).find("member \"" + member + "\": expected"), std::string::npos)
                << error.what();
        }
    }
    EXPECT_NO_THROW(BuildFile::Parse(build(R"("versionUrl": "HTTPS://v/", "urls": ["http://cdn/"])",
                                           R"("intranetCheck": "http://10.0.0.2:10049/query")"),
                                     "b.json"));
}

TEST(BuildFileTest, AFileLongerThanTheCapIsRefusedUnread) {
    TestSupport::TempDir dir;
    const std::filesystem::path file = dir / "b.json";
    TestSupport::WriteFile(file, std::string(BuildFile::kMaxBytes + 1, ' '));
    for (const auto& path : {file, std::filesystem::path("/dev/zero"), dir.path()}) {
        SCOPED_TRACE(path);
        try {
            BuildFile::Load(path);
            ADD_FAILURE() << "accepted";
        } catch (const BuildFileError& error) {
            const std::string what = error.what();
            EXPECT_TRUE(what.find("longer than 1048576 bytes") != std::string::npos ||
                        what.find("is a directory") != std::string::npos)
                << what;
        }
    }
}

}  // namespace
