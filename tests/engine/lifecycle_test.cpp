/*
 * Pins down the order of component callbacks and what happens when they destroy objects or throw.
 * Recorder components append their name and callback to one shared list, and the tests compare
 * that list after running frames of a manually clocked player. Destroy marks an object at once and
 * frees it at the end of the frame, while DestroyImmediate frees it on the spot. Many tests mix
 * the two from within a callback, where the engine is still walking its own lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/scene.hpp"
#include "engine/world.hpp"

using namespace Engine;

namespace {
// Shared by all recorders so that the order across objects is visible too. SetUp clears it, and
// some tests clear it again to drop the entries made while building the scene.
std::vector<std::string> events;

// Each callback records itself before running its hook, so whatever the hook sets off appears
// after it in the list. On an active object Awake and OnEnable run inside AddComponent, before a
// test can set the name or a hook, and are then recorded as "r".
class Recorder : public Component {
public:
    std::string tagName = "r";
    std::function<void(Recorder&)> onUpdate;
    std::function<void()> onDestroy;
    std::function<void()> onAwake;

protected:
    void Awake() override {
        events.push_back(tagName + ".Awake");
        if (onAwake) onAwake();
    }
    void OnEnable() override { events.push_back(tagName + ".OnEnable"); }
    void Start() override { events.push_back(tagName + ".Start"); }
    void Update() override {
        events.push_back(tagName + ".Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { events.push_back(tagName + ".LateUpdate"); }
    void OnDisable() override { events.push_back(tagName + ".OnDisable"); }
    void OnDestroy() override {
        events.push_back(tagName + ".OnDestroy");
        if (onDestroy) onDestroy();
    }
};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { events.clear(); }
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
};
}  // namespace

TEST_F(LifecycleTest, CallsRunInEngineOrder) {
    auto* go = GameObject::Create("a");
    auto* r = go->AddComponent<Recorder>();
    player.RunFrames(2);
    // Switching off and on takes effect at once and gives OnDisable and OnEnable, but no second
    // Awake or Start.
    go->SetActive(false);
    go->SetActive(true);
    Object::Destroy(r);
    // The component is marked destroyed but not yet freed, so the pointer may still be read here.
    // After the next frame it may not.
    EXPECT_EQ(r->IsDestroyed(), true);
    player.RunFrame();
    EXPECT_EQ(events, (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.Start", "r.Update", "r.LateUpdate",
                                                "r.Update", "r.LateUpdate", "r.OnDisable", "r.OnEnable",
                                                "r.OnDisable", "r.OnDestroy"}));
}

TEST_F(LifecycleTest, InactiveObjectWakesOnlyWhenActivated) {
    auto* go = GameObject::Create("a");
    // Deactivated before the component is added, so that AddComponent does not wake it.
    go->SetActive(false);
    go->AddComponent<Recorder>();
    player.RunFrame();
    EXPECT_TRUE(events.empty());
    go->SetActive(true);
    player.RunFrame();
    EXPECT_EQ(events, (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"}));
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
    auto* go = GameObject::Create("a");
    auto* first = go->AddComponent<Recorder>();
    first->onUpdate = [](Recorder& self) {
        // Adds a second recorder only while there is one. Without this limit each Update would add
        // another.
        if (!self.gameObject()->GetComponents<Recorder>().size() || self.gameObject()->GetComponents<Recorder>().size() == 1) {
            auto* added = self.gameObject()->AddComponent<Recorder>();
            // The new component has already recorded Awake and OnEnable as "r" by now; the clear
            // before the second frame drops those entries.
            added->tagName = "b";
        }
    };
    player.RunFrame();
    events.clear();
    player.RunFrame();
    // The late component's Start runs ahead of all updates of the frame, even that of the
    // component added before it.
    EXPECT_EQ(events, (std::vector<std::string>{"b.Start", "r.Update", "b.Update", "r.LateUpdate", "b.LateUpdate"}));
}

TEST_F(LifecycleTest, ObjectDestroyedDuringUpdateIsNotUpdatedAndFreedAtFrameEnd) {
    auto* killer = GameObject::Create("killer")->AddComponent<Recorder>();
    auto* victimObject = GameObject::Create("victim");
    auto* victim = victimObject->AddComponent<Recorder>();
    victim->tagName = "v";
    Handle<GameObject> victimHandle(victimObject);
    Handle<Recorder> componentHandle(victim);
    player.RunFrame();
    events.clear();
    // The killer was created first and updates first, so the victim is destroyed before its own
    // turn. It gets neither Update nor LateUpdate, and its teardown comes after the killer's
    // LateUpdate.
    killer->onUpdate = [&](Recorder&) {
        Object::Destroy(victimObject);
        // Handles turn empty at once, although the object is freed only when the frame ends.
        EXPECT_FALSE(victimHandle);
        EXPECT_FALSE(componentHandle);
    };
    player.RunFrame();
    EXPECT_EQ(events, (std::vector<std::string>{"r.Update", "r.LateUpdate", "v.OnDisable", "v.OnDestroy"}));
    EXPECT_EQ(victimHandle.Get(), nullptr);
    EXPECT_EQ(GameObject::FindByName("victim"), nullptr);
}

TEST_F(LifecycleTest, DestroyImmediateRunsCallbacksAndFreesNow) {
    auto* parent = GameObject::Create("p");
    auto* child = GameObject::Create("c", parent);
    auto* r = child->AddComponent<Recorder>();
    Handle<Recorder> handle(r);
    Object::DestroyImmediate(parent);
    // Freeing the parent takes the child along with its callbacks. No frame has run, so there is
    // no Start.
    EXPECT_EQ(events, (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.OnDisable", "r.OnDestroy"}));
    EXPECT_FALSE(handle);
    EXPECT_TRUE(player.world().activeScene()->GetAllGameObjects().empty());
}

// Both objects are queued for the end of the frame; the first one's OnDestroy frees the second at
// once (the whole object, or just its component), which the queue must not touch again.
TEST_F(LifecycleTest, OnDestroyMayDestroyImmediateWhatIsQueuedBesideIt) {
    for (bool wholeObject : {true, false}) {
        SCOPED_TRACE(wholeObject ? "game object" : "component");
        events.clear();
        auto* first = GameObject::Create("first")->AddComponent<Recorder>();
        first->tagName = "a";
        auto* second = GameObject::Create("second")->AddComponent<Recorder>();
        second->tagName = "b";
        player.RunFrame();
        events.clear();
        first->onDestroy = [second, wholeObject] {
            if (wholeObject) {
                Object::DestroyImmediate(second->gameObject());
            } else {
                Object::DestroyImmediate(second);
            }
        };
        Object::Destroy(first->gameObject());
        // The cast gives both branches a common type; a GameObject pointer and a Recorder pointer
        // have none of their own.
        Object::Destroy(wholeObject ? static_cast<Object*>(second->gameObject()) : second);
        player.RunFrame();
        // The second object's callbacks appear once, nested in the first one's OnDestroy. The
        // frame adds no updates, since both objects were already marked destroyed.
        EXPECT_EQ(events, (std::vector<std::string>{"a.OnDisable", "a.OnDestroy", "b.OnDisable", "b.OnDestroy"}));
        // When only the component was destroyed, its game object is still there and has to be
        // removed before the scene is used again.
        for (auto* g : player.world().activeScene()->GetRootGameObjects()) Object::DestroyImmediate(g);
    }
}

// While an object is torn down, one component's OnDestroy frees a sibling at once: the sibling
// still gets its callbacks and goes with the object.
TEST_F(LifecycleTest, OnDestroyMayDestroyImmediateASiblingBeingTornDown) {
    for (bool deferred : {true, false}) {
        SCOPED_TRACE(deferred ? "Destroy" : "DestroyImmediate");
        events.clear();
        auto* go = GameObject::Create("pair");
        auto* first = go->AddComponent<Recorder>();
        first->tagName = "a";
        auto* second = go->AddComponent<Recorder>();
        second->tagName = "b";
        // The third component shows that the walk goes on past the sibling that was freed in the
        // middle.
        go->AddComponent<Recorder>()->tagName = "c";
        first->onDestroy = [second] { Object::DestroyImmediate(second); };
        player.RunFrame();
        events.clear();
        if (deferred) {
            Object::Destroy(go);
            player.RunFrame();
        } else {
            Object::DestroyImmediate(go);
        }
        // The result is the same for both ways of destroying the object, with each component torn
        // down once and in the order it was added.
        EXPECT_EQ(events, (std::vector<std::string>{"a.OnDisable", "a.OnDestroy", "b.OnDisable", "b.OnDestroy",
                                                    "c.OnDisable", "c.OnDestroy"}));
        EXPECT_TRUE(player.world().activeScene()->GetAllGameObjects().empty());
    }
}

// A parent freed at once from a callback takes a child queued in the same batch with it.
TEST_F(LifecycleTest, OnDestroyMayDestroyImmediateTheParentOfAQueuedChild) {
    auto* trigger = GameObject::Create("trigger")->AddComponent<Recorder>();
    trigger->tagName = "t";
    auto* parent = GameObject::Create("parent");
    auto* child = GameObject::Create("child", parent)->AddComponent<Recorder>();
    child->tagName = "c";
    // The parent itself is not queued, but its child is, behind the trigger. Freeing the parent
    // takes the child too, so the queue must not tear the child down a second time.
    trigger->onDestroy = [parent] { Object::DestroyImmediate(parent); };
    player.RunFrame();
    events.clear();
    Object::Destroy(trigger->gameObject());
    Object::Destroy(child->gameObject());
    player.RunFrame();
    EXPECT_EQ(events, (std::vector<std::string>{"t.OnDisable", "t.OnDestroy", "c.OnDisable", "c.OnDestroy"}));
    EXPECT_TRUE(player.world().activeScene()->GetAllGameObjects().empty());
}

TEST_F(LifecycleTest, ObjectsDestroyedBeforeThePlayerGoesGetTheirCallbacks) {
    {
        Player local{PlayerOptions{.clock = ClockKind::Manual}};
        auto* r = GameObject::Create("a")->AddComponent<Recorder>();
        // No frame follows. The object is still queued when the local player goes out of scope,
        // and the player's destructor has to finish the job.
        Object::Destroy(r->gameObject());
    }
    EXPECT_EQ(events, (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.OnDisable", "r.OnDestroy"}));
}

TEST_F(LifecycleTest, OnDestroyAtShutdownMayFreeAnotherRootAtOnce) {
    {
        Player local{PlayerOptions{.clock = ClockKind::Manual}};
        auto* first = GameObject::Create("first")->AddComponent<Recorder>();
        first->tagName = "a";
        auto* second = GameObject::Create("second")->AddComponent<Recorder>();
        second->tagName = "b";
        // Nothing is queued here: the player's destructor tears down the roots, and this hook
        // frees one that it has not reached yet.
        first->onDestroy = [second] { Object::DestroyImmediate(second->gameObject()); };
        events.clear();
    }
    EXPECT_EQ(events, (std::vector<std::string>{"a.OnDisable", "a.OnDestroy", "b.OnDisable", "b.OnDestroy"}));
}

TEST_F(LifecycleTest, HierarchyActiveStateAndSearchIncludingInactive) {
    auto* root = GameObject::Create("root");
    auto* a = GameObject::Create("a", root);
    auto* b = GameObject::Create("b", a);
    b->AddComponent<Recorder>();
    a->SetActive(false);
    // Deactivating a parent leaves the child's own flag alone and changes only its effective
    // state.
    EXPECT_TRUE(b->activeSelf());
    EXPECT_FALSE(b->activeInHierarchy());
    // The search skips inactive objects unless told otherwise, while Find below follows its path
    // through them.
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), nullptr);
    EXPECT_NE(root->GetComponentInChildren<Recorder>(true), nullptr);
    EXPECT_EQ(root->Find("a/b"), b);
    b->SetParent(root);
    // Moved out from under the inactive object, the child is active again without a call to
    // SetActive. The root now has both as direct children.
    EXPECT_TRUE(b->activeInHierarchy());
    EXPECT_EQ(root->childCount(), 2);
}

TEST_F(LifecycleTest, ExceptionInUpdateIsLoggedAndNextFrameRuns) {
    std::vector<std::string> logged;
    Debug::LogListener listener = [&](const std::string& message, const std::string&, LogType type) {
        if (type == LogType::Exception) logged.push_back(message);
    };
    Debug::AddLogListener(listener);
    Debug::SetConsoleEnabled(false);
    auto* r = GameObject::Create("a")->AddComponent<Recorder>();
    r->onUpdate = [](Recorder&) { throw std::runtime_error("boom"); };
    player.RunFrames(2);
    Debug::RemoveLogListener(listener);
    Debug::SetConsoleEnabled(true);
    // Two frames log two exceptions, so a throwing Update is called again in the next frame and
    // the component is not switched off.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("boom"), std::string::npos);
}

TEST_F(LifecycleTest, ExceptionInAwakeIsLoggedAndTheOtherComponentsStillWake) {
    std::vector<std::string> logged;
    Debug::LogListener listener = [&](const std::string& message, const std::string&, LogType type) {
        if (type == LogType::Exception) logged.push_back(message);
    };
    Debug::AddLogListener(listener);
    Debug::SetConsoleEnabled(false);
    auto* go = GameObject::Create("a");
    // Keeps the components asleep until the throwing hook is in place; on an active object Awake
    // would have run before it could be set.
    go->SetActive(false);
    auto* first = go->AddComponent<Recorder>();
    first->tagName = "a";
    first->onAwake = [] { throw std::runtime_error("awake failed"); };
    go->AddComponent<Recorder>()->tagName = "b";
    EXPECT_NO_THROW(go->SetActive(true));
    player.RunFrame();
    Debug::RemoveLogListener(listener);
    Debug::SetConsoleEnabled(true);
    // The component whose Awake threw is still enabled, started and updated like the other one.
    // Its Awake entry is there because it is recorded before the hook throws.
    EXPECT_EQ(events, (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable", "a.Start", "b.Start",
                                                "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"}));
    // One message after activation and a frame: the failed Awake is not tried again.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("awake failed"), std::string::npos);
}

// A component's Awake frees its own object at once (a duplicate singleton, say): activation stops
// there instead of walking a freed object.
namespace {
// Records only Awake and OnDestroy, so the lists below say nothing about whether it was enabled or
// disabled.
class FreesItsObjectInAwake : public Component {
protected:
    void Awake() override {
        events.push_back("s.Awake");
        // The component goes with its object, so no member may be used after this call.
        Object::DestroyImmediate(gameObject());
    }
    void OnDestroy() override { events.push_back("s.OnDestroy"); }
};
}  // namespace

TEST_F(LifecycleTest, AwakeMayFreeItsOwnObjectAtOnce) {
    for (bool viaSetActive : {true, false}) {
        SCOPED_TRACE(viaSetActive ? "SetActive" : "AddComponent");
        events.clear();
        auto* go = GameObject::Create("duplicate");
        Handle<GameObject> handle(go);
        if (viaSetActive) {
            go->SetActive(false);
            go->AddComponent<FreesItsObjectInAwake>();
            // This sibling and the child below come after the component that frees the object.
            // They must not wake, and having never woken they get no OnDestroy either, which is
            // why the expected list holds just two entries.
            go->AddComponent<Recorder>();
            GameObject::Create("child", go)->AddComponent<Recorder>();
            go->SetActive(true);
        } else {
            // The object is active, so it is gone by the time AddComponent returns; the result is
            // deliberately not used.
            go->AddComponent<FreesItsObjectInAwake>();
        }
        EXPECT_FALSE(handle);
        EXPECT_EQ(events, (std::vector<std::string>{"s.Awake", "s.OnDestroy"}));
        player.RunFrame();
        EXPECT_TRUE(player.world().activeScene()->GetAllGameObjects().empty());
    }
}

// A queued child's OnDestroy frees its still living parent at once, while the child's own teardown
// is still walking it.
TEST_F(LifecycleTest, OnDestroyMayDestroyImmediateItsLivingParent) {
    auto* parent = GameObject::Create("parent");
    parent->AddComponent<Recorder>()->tagName = "p";
    auto* child = GameObject::Create("child", parent)->AddComponent<Recorder>();
    child->tagName = "c";
    // A second component on the child, so that part of the child's teardown is still to come when
    // the hook frees the parent.
    child->gameObject()->AddComponent<Recorder>()->tagName = "d";
    child->onDestroy = [parent] { Object::DestroyImmediate(parent); };
    player.RunFrame();
    events.clear();
    Object::Destroy(child->gameObject());
    player.RunFrame();
    // The parent is not queued and still gets its updates in this frame, unlike the child. Its
    // teardown then runs inside the child's first OnDestroy, and the child's second component
    // follows last, once.
    EXPECT_EQ(events, (std::vector<std::string>{"p.Update", "p.LateUpdate", "c.OnDisable", "c.OnDestroy",
                                                "p.OnDisable", "p.OnDestroy", "d.OnDisable", "d.OnDestroy"}));
    EXPECT_TRUE(player.world().activeScene()->GetAllGameObjects().empty());
}
