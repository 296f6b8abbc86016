#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/delegate.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"

using namespace Engine;

namespace {
// Not an engine object, so the tests bind it through a shared_ptr.
struct Plain {
    int hits = 0;
    void Hit() { ++hits; }
    void Other() {}
};
// A component, and therefore allowed as a receiver by its bare address.
class Receiver : public Component {
public:
    int hits = 0;
    void Hit() { ++hits; }
};
void FreeA() {}
void FreeB() {}
}  // namespace

TEST(DelegateTest, EqualityFollowsFunctionAndReceiver) {
    auto p1 = std::make_shared<Plain>(), p2 = std::make_shared<Plain>();
    auto lambda = [] {};
    std::string big(100, 'x');
    auto onHeap = [big] { (void)big.size(); };
    Action heapA = onHeap;
    // Copied from heapA and not built from onHeap again. Equality follows copies of a delegate:
    // two delegates built separately from one lambda are unequal, as a case below shows.
    Action heapB = heapA;
    Action copyA = lambda;
    Action copyB = copyA;
    struct Case {
        const char* name;
        Action a, b;
        bool equal;
    };
    const Case cases[] = {
        {"same member, same object", Action::Bind<&Plain::Hit>(p1), Action::Bind<&Plain::Hit>(p1), true},
        {"same member, other object", Action::Bind<&Plain::Hit>(p1), Action::Bind<&Plain::Hit>(p2), false},
        {"other member, same object", Action::Bind<&Plain::Hit>(p1), Action::Bind<&Plain::Other>(p1), false},
        {"same free function", Action(&FreeA), Action(&FreeA), true},
        {"other free function", Action(&FreeA), Action(&FreeB), false},
        {"copies of one lambda", copyA, copyB, true},
        {"copies of one lambda kept on the heap", heapA, heapB, true},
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
    // The lambda does not use the receiver. Passing it ties the delegate's life to that object,
    // which is what makes it dead below, while the unbound one stays alive.
    Action lambdaOnReceiver(receiver, [&] { ++captured; });
    Action unbound([&] { ++captured; });
    bound();
    lambdaOnReceiver();
    EXPECT_EQ(receiver->hits, 1);
    EXPECT_FALSE(bound.IsDead());
    // No frame is run: the delegates are dead as soon as the object is marked destroyed.
    Object::Destroy(receiver->gameObject());
    EXPECT_TRUE(bound.IsDead());
    EXPECT_TRUE(lambdaOnReceiver.IsDead());
    EXPECT_FALSE(unbound.IsDead());
    EXPECT_THROW(bound(), std::logic_error);
}

TEST(DelegateTest, ReceiverHeldWeaklyIsKeptForTheCallAndMakesTheDelegateDeadWhenGone) {
    auto plain = std::make_shared<Plain>();
    auto bound = Action::Bind<&Plain::Hit>(plain);
    int captured = 0;
    Action lambdaOnReceiver(std::weak_ptr<Plain>(plain), [&] { ++captured; });
    bound();
    lambdaOnReceiver();
    EXPECT_EQ(plain->hits, 1);
    EXPECT_EQ(captured, 1);
    // Two delegates refer to the object, yet the test's own pointer is the one owner counted.
    EXPECT_EQ(plain.use_count(), 1);  // held weakly

    // The only owner lets go during the call: the receiver lives until the call returns.
    struct Dropper {
        // Points to the slot that holds the one strong reference to this object, so the object can
        // drop its own owner.
        std::shared_ptr<std::shared_ptr<Dropper>> self;
        int hits = 0;
        void Drop() {
            // From here on nothing but the running call can keep the object alive, and the next
            // line still writes to it.
            self->reset();
            ++hits;
        }
    };
    // The slot owns the Dropper and the Dropper owns the slot. Drop breaks this cycle by emptying
    // the slot, so both are freed.
    auto slot = std::make_shared<std::shared_ptr<Dropper>>(std::make_shared<Dropper>());
    (*slot)->self = slot;
    auto drop = Action::Bind<&Dropper::Drop>(*slot);
    drop();  // ASan reports the write to hits if the receiver was freed before it
    EXPECT_TRUE(drop.IsDead());

    plain.reset();
    EXPECT_TRUE(bound.IsDead());
    EXPECT_TRUE(lambdaOnReceiver.IsDead());
    EXPECT_THROW(bound(), std::logic_error);
    EXPECT_THROW(lambdaOnReceiver(), std::logic_error);
}

// A receiver given by a bare address that could dangle is refused at compile time.
template <class T>
concept BindsByAddress = requires(T* receiver) { Action::Bind<&T::Hit>(receiver); };
// A Plain cannot tell a delegate that it is gone, so its bare pointer is refused. A Receiver is a
// component and can. The last two lines ask the same of the constructor that takes a receiver and
// a callable.
static_assert(!BindsByAddress<Plain>);
static_assert(BindsByAddress<Receiver>);
static_assert(!std::is_constructible_v<Action, Plain*, void (*)()>);
static_assert(std::is_constructible_v<Action, Receiver*, void (*)()>);

TEST(DelegateTest, SmallLambdaSurvivesItsDelegateBeingReplacedWhileItRuns) {
    // Two captured pointers: stored inside the delegate, which the call itself frees.
    std::vector<Action> slots;
    int hits = 0;
    slots.emplace_back([list = &slots, counter = &hits] {
        // Clearing the vector destroys the delegate whose callable is running at this moment, so
        // InvokeUnchecked has to keep the callable alive by other means until it returns.
        list->clear();
        list->shrink_to_fit();
        ++*counter;  // reads a capture after its delegate is gone
    });
    slots[0].InvokeUnchecked();
    EXPECT_EQ(hits, 1);
}

TEST(DelegateTest, HeapCallableSurvivesItsOnlyDelegateBeingDestroyedWhileItRuns) {
    // Captures that do not fit inline: the closure lives on the heap, owned by this one delegate.
    auto slot = std::make_unique<Action>();
    std::string seen;
    *slot = Action([&slot, &seen, text = std::string(64, 'x')] {
        slot.reset();
        seen = text;  // reads a capture after its delegate is gone (ASan catches a freed closure)
    });
    (*slot)();
    EXPECT_EQ(seen, std::string(64, 'x'));
    EXPECT_EQ(slot, nullptr);
}

TEST(DelegateTest, AHeapCallableLivesAsLongAsItsLastCopy) {
    // The closure owns `token`: its use count tells how many closures are alive.
    auto token = std::make_shared<int>(0);
    const auto make = [&] { return Action([token, text = std::string(64, 'x')] { ++*token; }); };
    const auto small = Action([p = token.get()] { ++*p; });
    struct Case {
        const char* name;
        void (*act)(Action& a, Action& b, const Action& other);
        long closures;  // alive afterwards, of the two that `a` and `b` started with
    };
    const Case cases[] = {
        {"copy", [](Action& a, Action&, const Action&) { Action c = a; c(); }, 2},
        {"copy assigned over another heap callable", [](Action& a, Action& b, const Action&) { b = a; }, 1},
        {"copy assigned to itself", [](Action& a, Action&, const Action&) { a = *&a; }, 2},
        {"moved", [](Action& a, Action&, const Action&) { Action c = std::move(a); c(); }, 1},
        {"moved over another heap callable", [](Action& a, Action& b, const Action&) { b = std::move(a); }, 1},
        {"overwritten by an inline callable", [](Action& a, Action&, const Action& other) { a = other; }, 1},
        {"overwritten by an empty delegate", [](Action& a, Action&, const Action&) { a = Action{}; }, 1},
    };
    for (const auto& c : cases) {
        {
            Action a = make(), b = make();
            c.act(a, b, small);
            EXPECT_EQ(token.use_count() - 1, c.closures) << c.name;
            if (a) a();
            if (b) b();
        }
        EXPECT_EQ(token.use_count(), 1) << c.name;
    }
}

TEST(DelegateTest, EmptyDelegateThrowsBadFunctionCall) {
    Action empty;
    EXPECT_FALSE(empty);
    EXPECT_THROW(empty(), std::bad_function_call);
    Delegate<int(int)> twice = [](int x) { return 2 * x; };
    EXPECT_EQ(twice(21), 42);
    // Moved from, a delegate is empty, not a thunk without its callable.
    Action onHeap = [text = std::string(64, 'x')] { (void)text.size(); };
    const Action taken = std::move(onHeap);
    EXPECT_FALSE(onHeap);  // NOLINT(bugprone-use-after-move)
    EXPECT_THROW(onHeap(), std::bad_function_call);
    EXPECT_NO_THROW(taken());
}
