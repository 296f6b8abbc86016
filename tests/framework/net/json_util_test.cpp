/*
 * Checks the typed readers that look up a key or an index in parsed JSON and hand the result out
 * through a reference. They tell three outcomes apart: a found value returns true and logs
 * nothing, a missing one returns false with the default and a log line, and a number or text that
 * does not fit the wanted type throws. The fixture clears the shared run log first, so each test
 * can search it from empty.
 */
#include "framework/net/json_util.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "framework/log/rd.hpp"

using Framework::Log::RD;
using Framework::Networking::JsonUtil;

namespace {

std::string Log() { return RD::GetLog().value_or(""); }

class JsonUtilTest : public ::testing::Test {
protected:
    JsonUtilTest() { RD::Clear(); }
    nlohmann::json data =
        nlohmann::json::parse(R"({"b":true,"n":3,"z":0,"big":18446744073709551615,"s":"text","a":[1,2],"o":{"x":1}})");
};

TEST_F(JsonUtilTest, FoundValuesAndDefaults) {
    bool flag = false;
    EXPECT_TRUE(JsonUtil::TryGetBool(&data, "b", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(JsonUtil::TryIntGetBool(&data, "n", flag));
    EXPECT_TRUE(flag);
    // The default is true but the stored 0 wins, so the flag turns false: a default applies only
    // to a miss.
    EXPECT_TRUE(JsonUtil::TryIntGetBool(&data, "z", flag, true));
    EXPECT_FALSE(flag);
    // 18446744073709551615 is the largest unsigned 64-bit value. It fits no signed integer, yet it
    // must still count as non-zero.
    EXPECT_TRUE(JsonUtil::TryIntGetBool(&data, "big", flag));
    EXPECT_TRUE(flag);
    std::int32_t number = 0;
    EXPECT_TRUE(JsonUtil::TryGetInt(&data, "n", number));
    EXPECT_EQ(number, 3);
    std::string text;
    EXPECT_TRUE(JsonUtil::TryGetString(&data, "s", text));
    EXPECT_EQ(text, "text");
    const nlohmann::json* member = nullptr;
    EXPECT_TRUE(JsonUtil::TryGetData(&data, "o", member));
    EXPECT_EQ((*member)["x"], 1);
    EXPECT_TRUE(JsonUtil::TryGetArray(&data, "a", member));
    const nlohmann::json* element = nullptr;
    EXPECT_TRUE(JsonUtil::TryGetArrayElement(member, 1, element));
    EXPECT_EQ(*element, 2);
    EXPECT_EQ(Log(), "");

    EXPECT_FALSE(JsonUtil::TryGetInt(&data, "missing", number, 7));
    EXPECT_EQ(number, 7);
    // Null data takes the same path as a missing key: default written, false returned, key named
    // in the log.
    EXPECT_FALSE(JsonUtil::TryGetString(nullptr, "s", text, "dflt"));
    EXPECT_EQ(text, "dflt");
    EXPECT_NE(Log().find("jsondata key missing not found"), std::string::npos);
    EXPECT_NE(Log().find("jsondata key s not found"), std::string::npos);
}

TEST_F(JsonUtilTest, ArrayMissesAndWrongTypes) {
    const nlohmann::json* member = nullptr;
    EXPECT_FALSE(JsonUtil::TryGetArray(&data, "s", member));
    EXPECT_EQ(member, nullptr);
    EXPECT_EQ(Log(), "") << "a member of another type logs nothing";
    EXPECT_FALSE(JsonUtil::TryGetArray(&data, "none", member));
    EXPECT_NE(Log().find("jsondata key none not found"), std::string::npos);

    const nlohmann::json& array = data["a"];
    // The array has two elements, so -1 and 2 are the nearest indexes outside the valid range 0 to
    // 1.
    for (int index : {-1, 2}) {
        EXPECT_FALSE(JsonUtil::TryGetArrayElement(&array, index, member));
        EXPECT_NE(Log().find("jsondata is null or index " + std::to_string(index) + " out of range"), std::string::npos);
    }
    EXPECT_FALSE(JsonUtil::TryGetArrayElement(nullptr, 0, member));

    std::int32_t number = 0;
    EXPECT_THROW(JsonUtil::TryGetInt(&data, "s", number), nlohmann::json::type_error);

    // Numbers that are no int are the reader's error too, never a cut value.
    const auto numbers = nlohmann::json::parse(
        R"({"wide":4294967297,"low":-2147483649,"big":18446744073709551615,"half":1.5,"yes":true,"min":-2147483648})");
    // "wide" is 2^32 + 1 and would read as 1 if cut to 32 bits, and "low" is one below the
    // smallest int. Setting number to 7 before each read shows that a throwing read leaves the
    // output untouched.
    for (const char* key : {"wide", "low", "big", "half", "yes"}) {
        SCOPED_TRACE(key);
        number = 7;
        EXPECT_THROW(JsonUtil::TryGetInt(&numbers, key, number), nlohmann::json::exception);
        EXPECT_EQ(number, 7);
    }
    // The smallest 32-bit int is still in range, which pins the lower limit exactly between this
    // value and "low".
    EXPECT_TRUE(JsonUtil::TryGetInt(&numbers, "min", number));
    EXPECT_EQ(number, -2147483648);
    bool flag = false;
    EXPECT_THROW(JsonUtil::TryIntGetBool(&numbers, "half", flag), nlohmann::json::type_error);
}

}  // namespace
