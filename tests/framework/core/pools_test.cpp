/*
 * Pins down which object each of three pools hands out next, and how the keyed argument bag
 * recycled by one of them answers lookups. ArgsPool is static and shared by the whole process, so
 * its test drains it first, while the other two pools are built inside their tests. Every Get and
 * Add changes what the next Get returns, so the expectations hold only in the order written.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/args_pool.hpp"
#include "framework/core/default_pool.hpp"
#include "framework/core/new_pool.hpp"

using namespace Framework;

namespace {

struct Item {
    int tag = 0;
};

TEST(ArgsTest, KindsAreSeparateKeySpacesWithDefaults) {
    Args args;
    EXPECT_EQ(args.GetInt(1, 7), 7);
    args.SetInt(1, 5);
    args.SetInt(1, 6);
    args.SetString(1, "s");
    args.SetObj(2, std::string("o"));
    EXPECT_EQ(args.GetInt(1, 0), 6);
    EXPECT_EQ(args.GetUint(1, 9u), 9u);
    EXPECT_FALSE(args.GetBool(1, false));
    EXPECT_FLOAT_EQ(args.GetFloat(1, 2.5f), 2.5f);
    EXPECT_EQ(args.GetString(1, "d"), "s");
    EXPECT_EQ(std::any_cast<std::string>(args.GetObj(2, {})), "o");
    args.Reset();
    EXPECT_EQ(args.GetInt(1, 7), 7);
    EXPECT_EQ(args.GetString(1, "d"), "d");
}

TEST(ArgsPoolTest, ReleasedBagsComeBackEmptyLastInFirstOutAndOnlyOnce) {
    while (ArgsPool::count() > 0) ArgsPool::Get();
    auto a = ArgsPool::Get();
    a->SetInt(1, 3);
    ArgsPool::Release(a);
    // The repeated release and the null one are ignored; otherwise two later Gets could give the
    // same bag to two users.
    ArgsPool::Release(a);
    ArgsPool::Release(nullptr);
    EXPECT_EQ(ArgsPool::count(), 1u);
    EXPECT_EQ(ArgsPool::Get(), a);
    EXPECT_NE(ArgsPool::Get(), a);
    // The value 3 was cleared on the way through the pool, so the default 7 comes back.
    EXPECT_EQ(a->GetInt(1, 7), 7);

    auto b = ArgsPool::Get();
    ArgsPool::Release(a);
    ArgsPool::Release(b);
    EXPECT_EQ(ArgsPool::Get(), b);
    EXPECT_EQ(ArgsPool::Get(), a);
}

TEST(NewPoolTest, HandsOutTheFirstMatchOrTheLastOrAFreshObject) {
    NewPool<Item> pool(4);
    auto fresh = pool.Get([](const Item&) { return true; });
    ASSERT_NE(fresh, nullptr);
    for (int tag : {1, 2, 3, 4}) pool.Add(std::make_unique<Item>(Item{tag}));
    auto even = [](const Item& i) { return i.tag % 2 == 0; };
    EXPECT_EQ(pool.Get(even)->tag, 2);
    // Tag 2 is gone, leaving 1, 3, 4; nothing matches, so the last one goes out instead of null.
    EXPECT_EQ(pool.Get([](const Item&) { return false; })->tag, 4);
    EXPECT_EQ(pool.Get()->tag, 3);
    EXPECT_EQ(pool.count(), 1);
    std::vector<std::unique_ptr<Item>> more;
    more.push_back(std::make_unique<Item>(Item{8}));
    more.push_back(std::make_unique<Item>(Item{9}));
    pool.Add(more);
    EXPECT_EQ(pool.count(), 3);
    EXPECT_EQ(pool.Get()->tag, 9);
}

TEST(DefaultPoolTest, NeverCreatesAndFallsBackOnlyWhenAsked) {
    DefaultPool<std::shared_ptr<Item>> pool(2);
    EXPECT_EQ(pool.Get(nullptr, true), nullptr);
    auto one = std::make_shared<Item>(Item{1});
    pool.Add(std::vector<std::shared_ptr<Item>>{one, std::make_shared<Item>(Item{2}), std::make_shared<Item>(Item{4})});
    pool.Add(one);  // no duplicate check: handed out twice
    auto none = [](const std::shared_ptr<Item>&) { return false; };
    EXPECT_EQ(pool.Get(none, false), nullptr);
    EXPECT_EQ(pool.count(), 4);
    // The pool holds 1, 2, 4 and 1 again, so the fallback to the last entry returns the second
    // copy of one.
    EXPECT_EQ(pool.Get(none, true), one);
    EXPECT_EQ(pool.Get([](const std::shared_ptr<Item>& i) { return i->tag % 2 == 0; }, false)->tag, 2);
    EXPECT_EQ(pool.Get({}, false)->tag, 4);
    EXPECT_EQ(pool.Get({}, false), one);
    EXPECT_EQ(pool.count(), 0);
}

}  // namespace
