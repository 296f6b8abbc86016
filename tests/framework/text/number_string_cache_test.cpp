/*
 * Checks a cache that hands out one shared text per number, with a separate table for each number
 * type. The tables are static, so each test starts with Reset.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/text/number_string_cache.hpp"

using Framework::NumberStringCache;

namespace {

TEST(NumberStringCacheTest, SameTextObjectAndBoundedTables) {
    NumberStringCache::Reset();
    const auto first = NumberStringCache::Get(42);
    EXPECT_EQ(*first, "42");
    EXPECT_EQ(NumberStringCache::Get(42), first);
    // With 42 these are 101 different numbers. The last finds 100 entries, empties the table and
    // is then its only entry.
    for (int i = 0; i < 100; ++i) NumberStringCache::Get(1000 + i);
    EXPECT_EQ(NumberStringCache::Count(NumberStringCache::Kind::Int), 1);  // the 101st emptied the table
    EXPECT_EQ(*first, "42");  // a text handed out stays valid
    // The old text is still held by first, so a different pointer proves that a new text was made.
    EXPECT_NE(NumberStringCache::Get(42), first);
}

TEST(NumberStringCacheTest, EveryKindHasItsOwnTable) {
    NumberStringCache::Reset();
    EXPECT_EQ(*NumberStringCache::Get(std::uint32_t{4000000000u}), "4000000000");
    EXPECT_EQ(*NumberStringCache::Get(std::uint64_t{18446744073709551615ull}), "18446744073709551615");
    EXPECT_EQ(*NumberStringCache::Get(-7), "-7");
    EXPECT_EQ(*NumberStringCache::Get(0.1f), "0.1");
    EXPECT_EQ(*NumberStringCache::Get(-0.0f), "-0");
    EXPECT_EQ(NumberStringCache::Count(NumberStringCache::Kind::Float), 2);
    NumberStringCache::Reset();
    EXPECT_EQ(NumberStringCache::Count(NumberStringCache::Kind::Uint), 0);
}

}  // namespace
