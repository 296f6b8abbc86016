/*
 * Pins down what a CallbackList does when its listeners change it, throw or destroy things while
 * it is being walked. The first test runs a table of cases on a fresh Walk, with up to two walks
 * started per case, and compares the recorded names; the second sends a similar disturbance
 * through button clicks, operation completion, log listeners and scene loading. The rest cover
 * removal by equality and use from several threads at once. In the single-threaded tests listeners
 * record their names in order, so the expected lists show both who ran and when.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/async_operation.hpp"
#include "engine/callback_list.hpp"
#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/scene.hpp"
#include "engine/scene_manager.hpp"
#include "engine/ui/button.hpp"

using namespace Engine;

namespace {
// Global because CountFailure is handed over as a plain function pointer and has no other state;
// it is reset before each case.
int reportedFailures = 0;
void CountFailure(std::exception_ptr) {
    ++reportedFailures;
}

class Receiver : public Component {};

// Three listeners "A", "B", "C" registered in that order (C by value, the others by connection);
// a case gives A and B something to do while they run.
struct Walk {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    // Held by pointer so that a listener can destroy the list from inside its own walk.
    std::unique_ptr<CallbackList<void()>> list = std::make_unique<CallbackList<void()>>(&CountFailure);
    std::vector<std::string> calls;
    Connection a, b;
    Action c;
    // C is bound to this component; once it is destroyed, C must be passed over.
    Handle<Receiver> cReceiver = GameObject::Create("receiver of C")->AddComponent<Receiver>();
    std::function<void(Walk&)> whileA, whileB;
    bool once = false;  // walks are one-shot (InvokeOnce)
    int depth = 0;
    int runs = 0;  // walks begun

    Action Note(const char* name) {
        return [this, name] { calls.push_back(name); };
    }
    // Uses list just once, to start the walk: a listener may have reset it by the time the call
    // returns.
    void Run() {
        ++runs;
        ++depth;
        if (once)
            list->InvokeOnce();
        else
            list->Invoke();
        --depth;
    }
};

struct ReentrancyCase {
    const char* name;
    std::function<void(Walk&)> whileA, whileB;
    std::vector<std::string> first, second;  // calls of the first walk, of the one after it
    // Total over both walks: a B that throws in each gives 2, while a one-shot list is empty the
    // second time and gives 1.
    int failures = 0;
    bool once = false;
};
}  // namespace

// The rule of every listener list: one removed during a walk is not called, one added is called
// from the next walk, a throwing one is reported and the others run.
TEST(CallbackListTest, ReentrancyDuringAWalk) {
    // In the nested row, the outer A removes C and starts an inner walk that calls A and B; then
    // the outer walk goes on to B, giving A, A, B, B. In the nested one-shot row A is already used
    // up, so the inner walk does not call it again and the recursion ends.
    const ReentrancyCase cases[] = {
        {"A removes C by value", [](Walk& w) { w.list->RemoveFirst(w.c); }, {}, {"A", "B"}, {"A", "B"}},
        {"A disconnects B", [](Walk& w) { w.b.Disconnect(); }, {}, {"A", "C"}, {"A", "C"}},
        {"B disconnects A, already called",
         {},
         [](Walk& w) { w.a.Disconnect(); },
         {"A", "B", "C"},
         {"B", "C"}},
        {"B disconnects itself", {}, [](Walk& w) { w.b.Disconnect(); }, {"A", "B", "C"}, {"A", "C"}},
        {"A adds D once",
         [](Walk& w) {
             if (w.runs == 1) w.list->Add(w.Note("D"));
         },
         {},
         {"A", "B", "C"},
         {"A", "B", "C", "D"}},
        {"A removes C and adds it again",
         [](Walk& w) {
             // On the second walk C must be left alone; removing it again would hide that the
             // re-added C is called.
             if (w.runs == 1 && w.list->RemoveFirst(w.c)) w.list->Add(w.c);
         },
         {},
         {"A", "B"},
         {"A", "B", "C"}},
        {"B throws",
         {},
         [](Walk&) { throw std::runtime_error("B failed"); },
         {"A", "B", "C"},
         {"A", "B", "C"},
         2},
        {"A clears the list", [](Walk& w) { w.list->Clear(); }, {}, {"A"}, {}},
        {"A destroys C's receiver",
         [](Walk& w) { Object::DestroyImmediate(w.cReceiver.Get()); },
         {},
         {"A", "B"},
         {"A", "B"}},
        {"A destroys the list", [](Walk& w) { w.list.reset(); }, {}, {"A", "B", "C"}, {}},
        {"A walks again, without C",
         [](Walk& w) {
             if (w.depth > 1) return;
             w.list->RemoveFirst(w.c);
             w.Run();
         },
         {},
         {"A", "A", "B", "B"},
         {"A", "A", "B", "B"}},
        {"one-shot: each is called once", {}, {}, {"A", "B", "C"}, {}, 0, true},
        {"one-shot: A walks again", [](Walk& w) { w.Run(); }, {}, {"A", "B", "C"}, {}, 0, true},
        {"one-shot: B throws",
         {},
         [](Walk&) { throw std::runtime_error("B failed"); },
         {"A", "B", "C"},
         {},
         1,
         true},
    };
    for (const auto& c : cases) {
        reportedFailures = 0;
        Walk w;
        w.whileA = c.whileA;
        w.whileB = c.whileB;
        w.once = c.once;
        // The listeners hold a reference to w, so it must stay in place while the list is in use.
        // A and B record their names before acting, so a throwing B still shows up.
        w.a = w.list->Connect([&w] {
            w.calls.push_back("A");
            if (w.whileA) w.whileA(w);
        });
        w.b = w.list->Connect([&w] {
            w.calls.push_back("B");
            if (w.whileB) w.whileB(w);
        });
        w.c = Action(w.cReceiver.Get(), [&w] { w.calls.push_back("C"); });
        w.list->Add(w.c);

        w.Run();
        EXPECT_EQ(w.calls, c.first) << c.name;
        w.calls.clear();
        // The list is gone after the case that destroys it, so that case expects no further calls.
        if (w.list) w.Run();
        EXPECT_EQ(w.calls, c.second) << c.name << ", the walk after";
        EXPECT_EQ(reportedFailures, c.failures) << c.name;
    }
}

// The engine's event lists follow that rule: a listener that removes a later one and then throws
// leaves the others running (a button used to call the removed one, an operation's completion used
// to stop at the throwing one).
TEST(CallbackListTest, EngineListsFollowTheRule) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    Debug::SetConsoleEnabled(false);
    SceneManager::RegisterBuiltInScene(0, "Scenes/Walk.scene", {});
    Button* button = GameObject::Create("button")->AddComponent<Button>();
    auto operation = std::make_shared<AsyncOperation>();
    // What the log and scene rows registered, newest last, to be removed again.
    std::vector<Debug::LogListener> logListeners;
    // The wrappers made below are new delegates, so removal needs the stored one rather than the
    // Action inside it.
    std::vector<Delegate<void(Scene&)>> sceneListeners;
    struct EventList {
        const char* name;
        std::function<void(const Action&)> add;
        std::function<void(const Action&)> removeLast;  // removes the one added last; unset: no removal
        std::function<void()> raise;
    };
    const EventList lists[] = {
        {"button click", [&](const Action& a) { button->onClick.AddListener(a); },
         [&](const Action& a) { button->onClick.RemoveListener(a); }, [&] { button->Click(); }},
        {"operation completion",
         [&](const Action& a) { operation->OnCompleted([a](AsyncOperation&) { a(); }); },
         {},
         [&] { operation->Complete(); }},
        {"log listeners",
         [&](const Action& a) {
             logListeners.emplace_back([a](const std::string&, const std::string&, LogType) { a(); });
             Debug::AddLogListener(logListeners.back());
         },
         [&](const Action&) { Debug::RemoveLogListener(logListeners.back()); }, [] { Debug::Log("walk"); }},
        {"scene loaded",
         [&](const Action& a) {
             sceneListeners.emplace_back([a](Scene&) { a(); });
             SceneManager::AddSceneLoadedListener(sceneListeners.back());
         },
         [&](const Action&) { SceneManager::RemoveSceneLoadedListener(sceneListeners.back()); },
         [] { SceneManager::LoadScene(0); }},
    };
    for (const auto& list : lists) {
        std::vector<std::string> calls;
        const Action last = [&calls] { calls.push_back("last"); };
        // Disturbs the walk in two ways at once: it takes out the last listener where the row
        // allows it, then throws. "second" must still run.
        list.add([&] {
            calls.push_back("first");
            if (list.removeLast) list.removeLast(last);
            throw std::runtime_error("first failed");
        });
        list.add([&calls] { calls.push_back("second"); });
        list.add(last);
        list.raise();
        // With no way to remove it, "last" runs too, which shows the walk carries on to the end
        // after the throw.
        if (list.removeLast)
            EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"})) << list.name;
        else
            EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "last"})) << list.name;
        // These listeners refer to locals of this pass, so they must be gone before a later row
        // logs or loads a scene. Ones from earlier rows are still in the vectors and are simply
        // removed again.
        for (const auto& listener : logListeners) Debug::RemoveLogListener(listener);
        for (const auto& listener : sceneListeners) SceneManager::RemoveSceneLoadedListener(listener);
    }
    Debug::SetConsoleEnabled(true);
}

TEST(CallbackListTest, RemovalByValueTakesTheFirstTheLastOrEveryEqualListener) {
    std::vector<std::string> calls;
    const Action a = [&calls] { calls.push_back("a"); };
    const Action b = [&calls] { calls.push_back("b"); };
    struct Case {
        const char* name;
        std::function<std::size_t(CallbackList<void()>&)> remove;
        std::size_t removed;
        std::vector<std::string> left;  // the calls of a walk afterwards
    };
    // Starting from a, b, a: removing the first a leaves b, a; removing the last leaves a, b;
    // removing all leaves b. A separately made lambda equals neither, so nothing goes.
    const Case cases[] = {
        {"first", [&](CallbackList<void()>& l) { return std::size_t(l.RemoveFirst(a)); }, 1, {"b", "a"}},
        {"last", [&](CallbackList<void()>& l) { return std::size_t(l.RemoveLast(a)); }, 1, {"a", "b"}},
        {"all", [&](CallbackList<void()>& l) { return l.RemoveAll(a); }, 2, {"b"}},
        {"none equal",
         [&](CallbackList<void()>& l) { return l.RemoveAll(Action([] {})); },
         0,
         {"a", "b", "a"}},
    };
    for (const auto& c : cases) {
        CallbackList<void()> list;
        list.Add(a);
        list.Add(b);
        list.Add(a);
        calls.clear();
        EXPECT_EQ(c.remove(list), c.removed) << c.name;
        list.Invoke();
        EXPECT_EQ(calls, c.left) << c.name;
        EXPECT_EQ(list.Count(), c.left.size()) << c.name;
    }
    CallbackList<void()> unique;
    EXPECT_TRUE(unique.AddUnique(a));
    // A copy of a listener counts as equal to it, so the second add is refused.
    EXPECT_FALSE(unique.AddUnique(Action(a)));
    EXPECT_EQ(unique.Count(), 1u);
}

// Certificate checks are connected, disconnected and walked from transfer threads and the main
// thread at once; ThreadSanitizer (./dev tsan) reports any unguarded access.
TEST(CallbackListThreadTest, ConnectDisconnectAndWalkFromManyThreads) {
    CallbackList<void(int)> list;
    std::atomic<long> calls{0};
    const Connection kept = list.Connect([&calls](int) { calls.fetch_add(1, std::memory_order_relaxed); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                // Goes out of scope at the end of each turn and so disconnects, while other
                // threads may be walking. Without that the final count would not fall back to 1.
                Connection temporary =
                    list.Connect([&calls](int) { calls.fetch_add(1, std::memory_order_relaxed); });
                list.ForEach([](const Delegate<void(int)>& callback) { callback.InvokeUnchecked(1); });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // 2000 walks with two certain calls each give at least 4000; a walk may also meet listeners of
    // other threads, so the total has no exact value.
    EXPECT_GE(calls.load(), 4 * 500 * 2);  // each walk saw at least the kept one and its own
    EXPECT_EQ(list.Count(), 1u);
}
