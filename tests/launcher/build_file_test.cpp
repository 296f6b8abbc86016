/*
 * Parses build files made from one valid base document plus a few extra members, and checks the
 * parsed values, the warnings for odd but usable input and the errors for members of the wrong
 * type or an unreadable file.
 */
#include "launcher/build_file.hpp"

#include <gtest/gtest.h>

namespace {

// `extra` is pasted in before the closing brace, so it has to begin with a comma.
std::string Build(const std::string& extra) {
    return R"({"applicationVersion": "1.0.0", "platform": "Corvel",
               "runtimeConfiguration": {"strings": [{"key": "AppVersion", "val": "1.0.1"}]},
               "lines": {"production": ["p1", "p2", "p3"], "test": ["t1", "t2", "t3"]})" +
           extra + "}";
}

TEST(BuildFileTest, MembersAndTheirDefaults) {
    const auto build = BuildFile::Parse(Build(R"(, "codeSigningKey": "PEM", "analytics": {"appId": "x"},
                                              "localTestServer": "http://10.0.0.1:10082")"),
                                        "b.json");
    EXPECT_EQ(build.applicationVersion, "1.0.0");
    EXPECT_EQ(build.platform, ReleasePlatform::Corvel);
    ASSERT_NE(build.runtimeConfiguration, nullptr);
    EXPECT_EQ(build.productionLines[2], "p3");
    EXPECT_EQ(build.testLines[0], "t1");
    EXPECT_FALSE(build.production);
    EXPECT_EQ(build.codeSigningKey, "PEM");
    EXPECT_EQ(build.localTestServer, "http://10.0.0.1:10082");
    // A section is kept as JSON text, written out again without the spaces of the input.
    EXPECT_EQ(build.sections.at("analytics"), R"({"appId":"x"})");
    EXPECT_TRUE(build.warnings.empty());  // "AppVersion" 1.0.1 against 1.0.0: a test build, as declared
}

TEST(BuildFileTest, DisagreementsAreWarningsAndWrongTypesErrors) {
    // "production" conflicts with an AppVersion of 1.0.1 against applicationVersion 1.0.0, which
    // marks a test build; parsing still succeeds.
    const auto build = BuildFile::Parse(Build(R"(, "production": true, "lines2": 1)"), "b.json");
    ASSERT_EQ(build.warnings.size(), 2u);
    EXPECT_EQ(build.warnings[0], "build file b.json: unknown member \"lines2\" is ignored");
    EXPECT_NE(build.warnings[1].find("makes this a test build"), std::string::npos);

    // Known names with values of the wrong type, unlike "lines2" above, whose unknown name only
    // earns a warning.
    for (const char* extra : {R"(, "production": "yes")", R"(, "sdkConfig": [])", R"(, "splash": 1)",
                              R"(, "codeSigningKey": 5)"}) {
        SCOPED_TRACE(extra);
        EXPECT_THROW(BuildFile::Parse(Build(extra), "b.json"), BuildFileError);
    }
    EXPECT_THROW(BuildFile::Load("/nonexistent/b.json"), BuildFileError);
}

}  // namespace
