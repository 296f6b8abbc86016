#include <gtest/gtest.h>

#include "engine/delegate.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"

using namespace Engine;

namespace {
struct Plain {
    int hits = 0;
    void Hit() { ++hits; }
    void Other() {}
};
class Receiver : public Component {
public:
    int hits = 0;
    void Hit() { ++hits; }
};
void FreeA() {}
void FreeB() {}
}  // namespace

TEST(DelegateTest, EqualityFollowsFunctionAndReceiver) {
    Plain p1, p2;
    auto lambda = [] {};
    Action copyA = lambda;
    Action copyB = copyA;
    struct Case {
        const char* name;
        Action a, b;
        bool equal;
    };
    const Case cases[] = {
        {"same member, same object", Action::Bind<&Plain::Hit>(&p1), Action::Bind<&Plain::Hit>(&p1), true},
        {"same member, other object", Action::Bind<&Plain::Hit>(&p1), Action::Bind<&Plain::Hit>(&p2), false},
        {"other member, same object", Action::Bind<&Plain::Hit>(&p1), Action::Bind<&Plain::Other>(&p1), false},
        {"same free function", Action(&FreeA), Action(&FreeA), true},
        {"other free function", Action(&FreeA), Action(&FreeB), false},
        {"copies of one lambda", copyA, copyB, true},
        {"two lambdas from one expression", Action(lambda), Action(lambda), false},
        {"two different lambdas", Action([] {}), Action([] {}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.name;
}

TEST(DelegateTest, ReceiverThatIsAnEngineObjectMakesTheDelegateDead) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    auto* receiver = GameObject::Create("r")->AddComponent<Receiver>();
    auto bound = Action::Bind<&Receiver::Hit>(receiver);
    int captured = 0;
    Action lambdaOnReceiver(receiver, [&] { ++captured; });
    Action unbound([&] { ++captured; });
    bound();
    lambdaOnReceiver();
    EXPECT_EQ(receiver->hits, 1);
    EXPECT_FALSE(bound.IsDead());
    Object::Destroy(receiver->gameObject());
    EXPECT_TRUE(bound.IsDead());
    EXPECT_TRUE(lambdaOnReceiver.IsDead());
    EXPECT_FALSE(unbound.IsDead());
    EXPECT_THROW(bound(), std::logic_error);
    Plain plain;
    EXPECT_FALSE(Action::Bind<&Plain::Hit>(&plain).IsDead());
}

TEST(DelegateTest, EmptyDelegateThrowsBadFunctionCall) {
    Action empty;
    EXPECT_FALSE(empty);
    EXPECT_THROW(empty(), std::bad_function_call);
    Delegate<int(int)> twice = [](int x) { return 2 * x; };
    EXPECT_EQ(twice(21), 42);
}
