/*
 * Exercises helpers that replace crashes on absent things with defaults, and the singletons used
 * beside them. Safe answers a null container, a bad index or a missing key with a default value,
 * and skips an empty callback or one whose receiver is destroyed by returning false. Real failures
 * still come through: exceptions from a callback, wrong dynamic arguments and writing under a null
 * key all throw. Singletons are created on first use, announced through a hook and registered for
 * a process-wide reset.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/reset_registry.hpp"
#include "framework/core/safe.hpp"
#include "framework/core/shared_variable.hpp"
#include "framework/core/singleton.hpp"

using Framework::Safe;

namespace {

class Receiver : public Engine::Component {
public:
    void Hit() { ++calls; }
    int calls = 0;
};

TEST(SafeTest, ListsAnswerDefaultsOutOfRange) {
    std::vector<int> list{1, 2, 3, 4, 5};
    // Five elements make 0 to 4 valid, so 5 is the first index past the end. Set returns false
    // there instead of growing the list.
    for (int index : {-1, 5, 99}) {
        EXPECT_TRUE(Safe::IsOutOfRange(&list, index));
        EXPECT_EQ(Safe::Get(&list, index), 0);
        EXPECT_FALSE(Safe::Set(&list, index, 9));
    }
    EXPECT_EQ(Safe::Get(&list, 4), 5);
    EXPECT_TRUE(Safe::Set(&list, 0, 9));
    EXPECT_EQ(list.front(), 9);
    const std::vector<std::string>* missing = nullptr;
    EXPECT_TRUE(Safe::IsOutOfRange(missing, 0));
    EXPECT_EQ(Safe::Get(missing, 0), "");
}

TEST(SafeTest, MapsAnswerDefaultsForMissingKeysAndEmptyTextKeys) {
    // The value 1 stored under the empty key makes the refusal visible: a plain lookup would
    // return 1, but Get returns 0.
    std::unordered_map<std::string, int> byName{{"", 1}, {"a", 2}};
    EXPECT_EQ(Safe::Get(&byName, std::string("")), 0);
    EXPECT_EQ(Safe::Get(&byName, std::string("a")), 2);
    EXPECT_EQ(Safe::Get(&byName, std::string("b")), 0);
    EXPECT_EQ(Safe::Get(&byName, "a"), 2);
    const char* nullKey = nullptr;
    // Building a std::string from a null pointer is undefined, so a null key has to be caught
    // before any conversion.
    EXPECT_EQ(Safe::Get(&byName, nullKey), 0);
    EXPECT_EQ(Safe::Get(&byName, nullptr), 0);
    // Reading with a null key gives a default, but writing throws, since the value would otherwise
    // be lost silently. The size check shows that nothing was inserted.
    EXPECT_THROW(Safe::Set(&byName, nullKey, 3), std::invalid_argument);
    EXPECT_EQ(byName.size(), 2u);
    std::map<int, std::string> byId;
    EXPECT_TRUE(Safe::Set(&byId, 3, std::string("x")));
    EXPECT_EQ(Safe::Get(&byId, 3), "x");
    std::map<int, std::string>* none = nullptr;
    EXPECT_FALSE(Safe::Set(none, 3, std::string("x")));
    EXPECT_EQ(Safe::Get(none, 3), "");
}

TEST(SafeTest, CallsSkipMissingAndDeadCallbacksButPassFailuresThrough) {
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    auto* receiver = Engine::GameObject::Create("r")->AddComponent<Receiver>();
    const auto bound = Engine::Action::Bind<&Receiver::Hit>(receiver);
    EXPECT_TRUE(Safe::CallA(bound));
    EXPECT_FALSE(Safe::CallA(Engine::Action{}));
    int sum = 0;
    EXPECT_TRUE(Safe::CallAT(Engine::Delegate<void(int)>([&](int a) { sum += a; }), 1));
    EXPECT_TRUE(Safe::CallATT(Engine::Delegate<void(int, int)>([&](int a, int b) { sum += a * b; }), 2, 3));
    EXPECT_TRUE(Safe::CallATTT(Engine::Delegate<void(int, const std::string&, float)>(
                                   [&](int a, const std::string& b, float c) { sum += a + static_cast<int>(b.size() + c); }),
                               1, "ab", 1.0f));
    const Engine::Delegate<void(int, const std::string&)> dynamic([&](int a, const std::string& b) { sum += a + static_cast<int>(b.size()); });
    EXPECT_TRUE(Safe::CallD(dynamic, std::vector<std::any>{10, std::string("abc")}));
    // CallD checks its arguments at run time: here one is missing for two parameters, and in the
    // next call an int stands where a string is expected.
    EXPECT_THROW(Safe::CallD(dynamic, std::vector<std::any>{10}), std::invalid_argument);
    EXPECT_THROW(Safe::CallD(dynamic, std::vector<std::any>{10, 5}), std::invalid_argument);
    EXPECT_THROW(Safe::CallA(Engine::Action([] { throw std::runtime_error("x"); })), std::runtime_error);
    // The terms are 1, 2 * 3 = 6, 1 + (2 + 1) = 4 and 10 + 3 = 13. The rejected CallD calls add
    // nothing, so they threw before reaching the callback.
    EXPECT_EQ(sum, 1 + 6 + 4 + 13);

    Engine::Object::Destroy(receiver);
    EXPECT_FALSE(Safe::CallA(bound));
    // The single call dates from before Destroy; the delegate did not reach the destroyed
    // receiver.
    EXPECT_EQ(receiver->calls, 1);
    EXPECT_TRUE(Safe::IsNull(receiver));
    EXPECT_TRUE(Safe::IsNull(Engine::Handle<Receiver>(receiver)));
    EXPECT_TRUE(Safe::IsNull(static_cast<Engine::Object*>(nullptr)));
    player.RunFrame();
    // After the frame the check uses the id held by the delegate, not the raw receiver pointer.
    EXPECT_TRUE(Safe::IsNull(bound.ReceiverId()));
}

struct Counted : Framework::Singleton<Counted>, Framework::IResetable {
    void Reset() override { ++resets; }
    int resets = 0;
};

TEST(SingletonTest, CreatedOnFirstUseThenTheHookRuns) {
    std::vector<Framework::IResetable*> seen;
    bool sawInstance = false;
    Framework::SingletonEvent::newEvent = [&](Framework::IResetable& created) {
        seen.push_back(&created);
        sawInstance = Counted::instance() == &created;  // stored before the hook runs
    };
    // The lower-case instance() only looks and may return null, while Instance() creates; this
    // expectation needs Counted to be unused until here.
    EXPECT_EQ(Counted::instance(), nullptr);
    Counted& one = Counted::Instance();
    EXPECT_EQ(&Counted::Instance(), &one);
    // The hook is static and captures local variables by reference, so it must be cleared before
    // they go out of scope.
    Framework::SingletonEvent::newEvent = {};
    EXPECT_EQ(seen, std::vector<Framework::IResetable*>{&one});
    EXPECT_TRUE(sawInstance);
    // Its creation registered its reset with the process's registry.
    Engine::ResetRegistry::ResetAll();
    // ResetAll calls Reset on the existing object and does not replace it, so references taken
    // earlier stay usable.
    EXPECT_EQ(one.resets, 1);
    EXPECT_EQ(&Counted::Instance(), &one);
}

TEST(SharedVariableTest, DirectionConstants) {
    auto& shared = Framework::SharedVariable::Instance();
    EXPECT_EQ(shared.forward, (Engine::Vector3{0, 0, 1}));
    EXPECT_EQ(shared.left, (Engine::Vector3{-1, 0, 0}));
    // An all-zero quaternion describes no rotation, so the last component is 1 despite the field's
    // name.
    EXPECT_EQ(shared.zeroQuaternion, (Framework::Quaternion{0, 0, 0, 1}));
    EXPECT_EQ(shared.camera(), nullptr);
}

}  // namespace
