/*
 * Pins down how structs that list their fields are written to JSON text and read back. The sample
 * types cover a base with its own fields, an optional, an enumeration, nested items and numbers of
 * several widths. Writing follows the field list, while reading goes by name and leaves a field
 * alone when the value does not fit it. Malformed or too deeply nested text throws
 * std::invalid_argument instead.
 */
#include "framework/core/data_reflection.hpp"

#include <gtest/gtest.h>

namespace {

using namespace Framework::Data;

enum class Kind : std::int32_t { A = 1, B = 2 };

struct Item {
    std::string id;
    std::uint32_t count = 0;
    static constexpr auto Fields() { return FieldList(Field("id", &Item::id), Field("count", &Item::count)); }
};

struct Header {
    std::string sign;
    std::int64_t time = 0;
    static constexpr auto Fields() { return FieldList(Field("sign", &Header::sign), Field("time", &Header::time)); }
};

// Declared out of alphabetical order on purpose: the list order is what is written.
struct Order : Header {
    std::optional<std::string> zeta;
    bool paid = false;
    Kind kind = Kind::A;
    double amount = 0;
    // The default is not zero, so a test can tell a field left alone from one that was reset.
    std::int32_t small = 7;
    std::vector<Item> items;
    std::vector<std::string> tags;
    static constexpr auto Fields() {
        // The base's fields are joined in front, which is why "sign" and "time" open the written
        // object.
        return std::tuple_cat(Header::Fields(),
                              FieldList(Field("zeta", &Order::zeta), Field("paid", &Order::paid),
                                        Field("kind", &Order::kind), Field("amount", &Order::amount),
                                        Field("small", &Order::small), Field("items", &Order::items),
                                        Field("tags", &Order::tags)));
    }
};

TEST(DataReflectionTest, WritesBaseFieldsFirstThenDeclarationOrderCompactly) {
    Order order;
    order.sign = "s";
    order.time = -5;
    order.paid = true;
    order.kind = Kind::B;
    order.amount = 6.5;
    order.items = {{"x", 2}};
    order.tags = {"a", "引号\""};
    EXPECT_EQ(ToJsonText(order), R"({"sign":"s","time":-5,"zeta":"","paid":true,"kind":2,"amount":6.5,"small":7,)"
                                 R"("items":[{"id":"x","count":2}],"tags":["a","引号\""]})");
}

TEST(DataReflectionTest, ReadsByNameAndLeavesWhatDoesNotFit) {
    // The keys are shuffled and one is unknown, so only the names can match them. 4294967296 is
    // 2^32, which cut to 32 bits would read as 0 and not as the expected 7.
    const Order order = FromJsonText<Order>(R"({
        "tags": ["t"], "unknown": {"deep": [1]}, "time": 1700000000123, "kind": 2,
        "small": 4294967296, "paid": "yes", "zeta": null, "amount": 3,
        "items": [{"id": "i1", "count": 5}, {"count": -1}], "sign": 12
    })");
    EXPECT_EQ(order.time, 1700000000123);
    EXPECT_EQ(order.kind, Kind::B);
    EXPECT_EQ(order.small, 7);      // out of 32-bit range: left as it was
    EXPECT_FALSE(order.paid);       // a string is not a bool
    EXPECT_EQ(order.zeta, std::nullopt);
    EXPECT_DOUBLE_EQ(order.amount, 3);
    EXPECT_EQ(order.sign, "");      // a number is not a string
    // An item with a field that does not fit still takes its place in the list; only that field
    // keeps its default.
    ASSERT_EQ(order.items.size(), 2u);
    EXPECT_EQ(order.items[0].id, "i1");
    EXPECT_EQ(order.items[0].count, 5u);
    EXPECT_EQ(order.items[1].count, 0u);  // negative count does not fit an unsigned field
    EXPECT_EQ(order.tags, (std::vector<std::string>{"t"}));
}

TEST(DataReflectionTest, RoundTripsAndRejectsMalformedText) {
    Order order;
    order.zeta = "z";
    order.items = {{"a", 1}, {"b", 2}};
    const std::string text = ToJsonText(order);
    // Order has no equality operator, so the texts are compared: what was read must write the same
    // text again.
    EXPECT_EQ(ToJsonText(FromJsonText<Order>(text)), text);
    // A number beyond a double's range is malformed text too, not another kind of error.
    for (const char* bad : {"", "{", "[1]", "\"text\"", "{\"a\":1}}", "{\"code\":200e520}"})
        EXPECT_THROW(FromJsonText<Order>(bad), std::invalid_argument) << bad;
}

TEST(DataReflectionTest, DeeplyNestedTextIsRefusedInsteadOfExhaustingTheStack) {
    // The object is one level itself, so MaxJsonDepth - 1 brackets inside it come to exactly
    // MaxJsonDepth levels.
    const auto nested = [](int depth) {
        return "{\"tags\":" + std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']') + "}";
    };
    EXPECT_NO_THROW(FromJsonText<Order>(nested(Framework::Data::MaxJsonDepth - 1)));
    EXPECT_THROW(FromJsonText<Order>(nested(100000)), std::invalid_argument);
}

struct Position {
    float x = 0;
    float y = 0;
    float z = 0;
    static constexpr auto Fields() {
        return FieldList(Field("x", &Position::x), Field("y", &Position::y), Field("z", &Position::z));
    }
};

TEST(DataReflectionTest, FloatsAreWrittenInTheirOwnShortestFormAndReadBackExactly) {
    // Widened to a double, 0.1f would print as 0.10000000149011612. The last value is the smallest
    // normal float, where a lost digit would change what is read back.
    const Position p{0.1f, 3.0f, -1.17549435e-38f};
    const std::string text = ToJsonText(p);
    EXPECT_EQ(text, R"({"x":0.1,"y":3.0,"z":-1.1754944e-38})");
    const Position back = FromJsonText<Position>(text);
    EXPECT_EQ(back.x, p.x);
    EXPECT_EQ(back.y, p.y);
    EXPECT_EQ(back.z, p.z);

    // Both numbers fit a double, so the text is well formed, but they lie beyond the largest
    // float, about 3.4e38.
    const Position outOfRange = FromJsonText<Position>(R"({"x":1e300,"y":-1e39,"z":2})");
    EXPECT_EQ(outOfRange.x, 0.0f);  // beyond a float: left as it was
    EXPECT_EQ(outOfRange.y, 0.0f);
    EXPECT_EQ(outOfRange.z, 2.0f);
}

TEST(DataReflectionTest, InvalidUtf8IsReplacedNotThrown) {
    // The byte FF never occurs in UTF-8. It becomes one U+FFFD, which is EF BF BD in the expected
    // text.
    Item item{"\xFF", 1};
    EXPECT_EQ(ToJsonText(item), "{\"id\":\"\xEF\xBF\xBD\",\"count\":1}");
}

}  // namespace
