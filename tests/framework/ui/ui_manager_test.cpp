/*
 * Exercises UIManager's static calls on test windows and dialogs and checks what they leave
 * behind: the current window and dialog, the caches, the events raised and the asset references
 * held. A queued open of a window that is not cached answers nullptr and completes during
 * Settle(), while OpenInternal finishes inside the call, so where a test settles is part of what
 * it checks. The manager's events go to one shared log that TakeEvents empties; the Journal
 * separately records what the windows themselves did. Tests empty either record after their
 * preparations, so that an exact comparison covers just the step being tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <string>
#include <vector>

#include "engine/debug_log.hpp"
#include "engine/reset_registry.hpp"
#include "engine/ui/camera.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/rect_transform.hpp"
#include "framework/log/rd.hpp"
#include "tests/framework/ui/ui_fixture.hpp"

namespace {

using namespace UIFixture;
using Engine::Canvas;
using Engine::RectTransform;

// Records the nine events as "event:name" ("event:none" for none).
class UIManagerTest : public UITest {
protected:
    // The base SetUp runs first, so the listeners are assigned after whatever it prepares. They
    // sit in static members of UIManager and hold `this`, so they must not be raised once this
    // fixture is gone.
    void SetUp() override {
        UITest::SetUp();
        // The lambda captures the bare `const char*`, which is enough because the names passed
        // below are string literals and outlive the listeners. `event` has to be captured by
        // value, as the outer call has returned by the time an event is raised.
        auto window = [this](const char* event) {
            return UIManager::WindowEvent([this, event](UIBase* ui) { events.push_back(std::string(event) + ":" + NameOf(ui)); });
        };
        // Dialog events carry a UIDialog rather than a UIBase, so they need a delegate type of
        // their own; the text recorded has the same form and shares the log, which lets one
        // comparison check the order across both kinds.
        auto dialog = [this](const char* event) {
            return UIManager::DialogEvent([this, event](UIDialog* ui) { events.push_back(std::string(event) + ":" + NameOf(ui)); });
        };
        UIManager::onOpen = window("open");
        UIManager::onWillBecomeVisible = window("visible");
        UIManager::onClose = window("close");
        UIManager::onOpenDialog = dialog("openDialog");
        UIManager::onDialogWillBecomeVisible = dialog("dialogVisible");
        UIManager::onHideDialog = dialog("hideDialog");
        UIManager::onCloseDialog = dialog("closeDialog");
    }
    // Hands the log over and leaves it empty, so each call sees what was raised since the previous
    // one. Tests also call it and drop the result, to discard the events of their preparations.
    std::vector<std::string> TakeEvents() { return std::exchange(events, {}); }

    std::vector<std::string> events;
};

using Strings = std::vector<std::string>;

TEST_F(UIManagerTest, AQueuedOpenSetsTheNewWindowUpUnderTheRootCanvas) {
    Strings calls;
    // The argument is read with any_cast<std::string>, which throws unless the stored type is
    // exactly std::string, and `at(0)` throws when no arguments were passed on. A lost or
    // converted argument therefore fails the test instead of being recorded as something else.
    auto callback = [&calls](const char* which) {
        return UIManager::UIDelegate([&calls, which](UIBase* ui, const UIManager::ObjectArray& args) {
            calls.push_back(std::string(which) + ":" + NameOf(ui) + ":" + std::any_cast<std::string>(args.at(0)));
        });
    };
    UIManager::size = {1600, 900};
    manager->anchor = {0.5f, 0.5f};
    // The argument is wrapped in std::string because a plain literal would be stored as a `const
    // char*` and fail the cast in the callback. nullptr is the normal answer here: the window does
    // not exist until its asset has loaded.
    EXPECT_EQ(UIManager::Open("ui", "A", nullptr, callback("pre"), callback("post"), {std::string("arg")}), nullptr);
    // onOpen is raised at the request, before there is a window to name, hence "none". A listener
    // cannot learn from it which window is coming.
    EXPECT_EQ(TakeEvents(), Strings{"open:none"});
    EXPECT_EQ(UIManager::currentUI(), nullptr);  // unchanged until the asset arrives
    Settle();

    auto* a = UIManager::currentUI();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "A");
    EXPECT_EQ(a->gameObject()->parent(), rootObject);
    EXPECT_EQ(calls, (Strings{"pre:A:arg", "post:A:arg"}));
    EXPECT_EQ(TakeEvents(), Strings{"visible:A"});  // a fresh window raises no open of its own
    EXPECT_EQ(Names(UIManager::uiCaches()), Strings{"A"});
    EXPECT_EQ(Refs("ui"), 1);

    auto* rect = a->GetComponent<RectTransform>();
    // UIManager::size goes into sizeDelta, and the one manager anchor goes into anchorMin,
    // anchorMax and pivot alike, so the window sits centred on its anchor point with no offset.
    EXPECT_EQ(rect->sizeDelta, (Engine::Vector2{1600, 900}));
    EXPECT_EQ(rect->anchorMin, (Engine::Vector2{0.5f, 0.5f}));
    EXPECT_EQ(rect->anchorMax, (Engine::Vector2{0.5f, 0.5f}));
    EXPECT_EQ(rect->pivot, (Engine::Vector2{0.5f, 0.5f}));
    EXPECT_EQ(rect->anchoredPosition, (Engine::Vector2{0, 0}));
    // Base order of the root canvas plus each canvas's own; the camera goes to the first canvas.
    EXPECT_EQ(a->sortingOrder(), 10);
    // With two canvases the window reports a range, 10 to 15, and sortingOrder() answers the lower
    // end of it.
    EXPECT_EQ(a->minSortingOrder(), 10);
    EXPECT_EQ(a->maxSortingOrder(), 15);
    EXPECT_EQ(a->canvas[0]->worldCamera.Get(), camera);
    EXPECT_EQ(a->canvas[1]->worldCamera.Get(), nullptr);
    EXPECT_FALSE(a->hided);
    EXPECT_TRUE(a->visible());
}

TEST_F(UIManagerTest, SynchronousOpensAnswerTheWindowAndOpenHomeUsesTheHomeNames) {
    // No Settle() follows: the synchronous form loads, shows and makes the window current before
    // it returns.
    auto* b = UIManager::OpenInternal("ui", "B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(UIManager::currentUI(), b);
    UIManager::HomeBundle = "ui";
    UIManager::HomeAsset = "Home";
    // Setting the home names opens nothing by itself. root() answers an existing home window, so
    // it stays null until OpenHome() has made one.
    EXPECT_EQ(UIManager::root(), nullptr);
    auto* home = UIManager::OpenHome();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->name, "Home");
    EXPECT_EQ(UIManager::root(), home);
    // The second open shows the order of a replacement by a new window: the request comes first,
    // the old window closes once the new one is to take over, and the new one is announced last.
    EXPECT_EQ(TakeEvents(), (Strings{"open:none", "visible:B", "open:none", "close:B", "visible:Home"}));
    ExpectBalanced();
}

TEST_F(UIManagerTest, OpeningTheCurrentWindowAgainOnlyReopensIt) {
    auto* a = Open("A");
    TakeEvents();
    // The first open has left its own entries, and the check below compares the whole journal, so
    // those must go first.
    Journal().clear();
    Strings calls;
    auto pre = UIManager::UIDelegate([&calls](UIBase*, const UIManager::ObjectArray&) { calls.push_back("pre"); });
    auto post = UIManager::UIDelegate([&calls](UIBase*, const UIManager::ObjectArray&) { calls.push_back("post"); });
    // This is the case in which the queued form does answer a window: A is already current, so
    // there is nothing to load or switch, and both callbacks run inside the call.
    EXPECT_EQ(UIManager::Open("ui", "A", nullptr, pre, post), a);
    EXPECT_EQ(calls, (Strings{"pre", "post"}));
    EXPECT_EQ(Journal(), Strings{"A:reopened"});
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(UIManager::OpenInternal("ui", "A"), a);
    // Gives a load that was queued by mistake the time to arrive. Depth 1 and one reference
    // afterwards show that neither call started another.
    Settle();
    EXPECT_EQ(UIManager::depth(), 1);
    EXPECT_EQ(Refs("ui"), 1);
}

// Bringing a cached window back: a current window that the new one belongs to is hidden and kept,
// any other is destroyed unless it is marked to stay.
TEST_F(UIManagerTest, SwitchingToACachedWindowHidesOrDestroysTheCurrentOne) {
    // `currentIsParent` decides whether the current window is passed as the parent of the open;
    // `kept` tells whether it must survive the switch, hidden, or be destroyed.
    struct Case {
        const char* current;
        bool currentIsParent;
        const char* next;
        bool kept;
    };
    const Case cases[] = {
        {"A", true, "B", true},        // `parent` is the current window
        {"A", false, "Child", true},   // no parent, parentAsset names the current window
        {"A", false, "B", false},      // unrelated
        {"Kept", false, "B", true},    // unrelated, but dontDestroy
        {"B", false, "Child", false},  // parentAsset names another window
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " -> " + c.next);
        // Each row starts from empty caches; a window kept by the row before would change the
        // depth and might be the one found for `next`.
        UIManager::Reset();
        auto* next = Open(c.next);
        // Passing `next` as the parent makes it related to the window opened over it, so it is
        // hidden rather than destroyed. Without that the open below would be a fresh load instead
        // of a return to a cached window.
        auto* current = Open(c.current, next);  // keeps `next` cached
        ASSERT_NE(next, current);
        // A handle turns false when its object is destroyed, so it can be asked after the switch,
        // when the raw pointer may no longer be used.
        Engine::Handle<UIBase> currentHandle = current;
        TakeEvents();
        // nullptr does not mean that nothing happened: the cached window is current as soon as
        // this returns, with no Settle(). Callers have to look at currentUI() instead of the
        // answer.
        EXPECT_EQ(UIManager::Open("ui", c.next, c.currentIsParent ? current : nullptr), nullptr);
        EXPECT_EQ(UIManager::currentUI(), next);
        // For a cached window onOpen names the window and comes after the close of the old one.
        // For a window still to be loaded it comes first and names none.
        EXPECT_EQ(TakeEvents(), (Strings{"close:" + std::string(c.current), "open:" + std::string(c.next),
                                         "visible:" + std::string(c.next)}));
        EXPECT_EQ(static_cast<bool>(currentHandle), c.kept);
        if (c.kept) {
            EXPECT_TRUE(currentHandle->hided);
        }
        // Two windows remain when the old one was kept hidden, as for A -> Child, and one when it
        // was destroyed, as for A -> B without a parent.
        EXPECT_EQ(UIManager::depth(), c.kept ? 2 : 1);
        ExpectBalanced();
    }
}

TEST_F(UIManagerTest, CloseUIGoesBackToTheParentTheNamedWindowOrHome) {
    UIManager::HomeBundle = "ui";
    UIManager::HomeAsset = "Home";
    // Without going back nothing is current afterwards.
    Open("A");
    UIManager::CloseUI(false);
    EXPECT_EQ(UIManager::currentUI(), nullptr);
    EXPECT_EQ(UIManager::depth(), 0);
    EXPECT_EQ(Count("A:cleanUp"), 1);
    UIManager::CloseUI(true);  // nothing current: nothing happens
    EXPECT_EQ(UIManager::currentUI(), nullptr);

    // Back to the parent, which was kept hidden.
    auto* a = Open("A");
    // A is given as the parent, so it stays cached and hidden beneath B and the close below can
    // return to that same instance, which the pointer comparison relies on.
    auto* b = Open("B", a);
    ASSERT_NE(b, nullptr);
    TakeEvents();
    UIManager::CloseUI(true);
    EXPECT_EQ(UIManager::currentUI(), a);
    EXPECT_EQ(TakeEvents(), (Strings{"close:B", "open:A", "visible:A"}));
    EXPECT_FALSE(a->hided);

    // No parent: the window named by parentBundle/parentAsset, opened at once.
    Open("Back");
    UIManager::CloseUI(true);
    EXPECT_EQ(NameOf(UIManager::currentUI()), "B");

    // Neither: home, opened at once.
    UIManager::CloseUI(true);
    EXPECT_EQ(NameOf(UIManager::currentUI()), "Home");
    ExpectBalanced();
}

TEST_F(UIManagerTest, ReturnToHomeDestroysTheOtherWindowsAndEveryDialogNotMarkedToStay) {
    UIManager::HomeBundle = "ui";
    UIManager::HomeAsset = "Home";
    auto* home = Open("Home");
    // Each window is opened with the one before as its parent, which keeps the whole chain Home,
    // Kept, A, B in the cache; otherwise the switches themselves would already have destroyed some
    // of them.
    Open("Kept", home);
    auto* a = Open("A", UIManager::currentUI());
    Open("B", a);
    OpenDialog("D1");
    auto* kept = OpenDialog("KeptD", UIManager::currentDialog());
    TakeEvents();
    UIManager::ReturnToHome();
    EXPECT_EQ(UIManager::currentUI(), home);
    EXPECT_EQ(Names(UIManager::uiCaches()), (Strings{"Home", "Kept"}));
    EXPECT_EQ(Names(UIManager::dialogCaches()), Strings{"KeptD"});
    EXPECT_TRUE(kept->hided);
    EXPECT_EQ(UIManager::currentDialog(), nullptr);
    // Of the windows destroyed just B, the current one, raises a close; A was hidden and goes
    // silently. The dialogs raise nothing either, although D1 is destroyed and KeptD, which was
    // current, is hidden.
    EXPECT_EQ(TakeEvents(), (Strings{"close:B", "open:Home", "visible:Home"}));
    ExpectBalanced();

    // Home current already: only the dialogs go.
    OpenDialog("D2");
    UIManager::ReturnToHome();
    EXPECT_EQ(UIManager::currentUI(), home);
    EXPECT_EQ(Names(UIManager::uiCaches()), (Strings{"Home", "Kept"}));
    EXPECT_EQ(Names(UIManager::dialogCaches()), Strings{"KeptD"});
    ExpectBalanced();

    // No home yet: it is opened after the hierarchy went.
    UIManager::Reset();
    Open("A");
    UIManager::ReturnToHome();
    EXPECT_EQ(NameOf(UIManager::currentUI()), "Home");
    EXPECT_EQ(Names(UIManager::uiCaches()), Strings{"Home"});
    ExpectBalanced();
}

TEST_F(UIManagerTest, DialogsStackOverTheWindowAndComeBackWhenTheTopOneCloses) {
    auto* window = Open("A");
    // Makes the starting state explicit, so that the `false` seen after the dialog opens can come
    // from the dialog alone.
    window->SetInteractable(true);
    auto* d1 = OpenDialog("D1");
    EXPECT_FALSE(window->interactable());
    TakeEvents();
    auto* d2 = OpenDialog("D2", d1);
    // D1 is hidden only after the new dialog was requested and just before it is shown. Being the
    // parent of D2 it stays cached, which is what the close below falls back on.
    EXPECT_EQ(TakeEvents(), (Strings{"openDialog:none", "hideDialog:D1", "dialogVisible:D2"}));
    EXPECT_TRUE(d1->hided);
    EXPECT_EQ(d2->parent(), d1);

    UIManager::CloseDialog(false);
    EXPECT_EQ(UIManager::currentDialog(), d1);
    EXPECT_EQ(TakeEvents(), (Strings{"closeDialog:D2", "openDialog:D1", "dialogVisible:D1"}));
    EXPECT_TRUE(d1->interactable());
    EXPECT_FALSE(d1->hided);
    // Closing the top dialog gives input back to D1 and not to the window, because a dialog is
    // still shown over it. The window gets it back when the last one closes.
    EXPECT_FALSE(window->interactable());
    EXPECT_EQ(Names(UIManager::dialogCaches()), Strings{"D1"});

    UIManager::CloseDialog(false);
    EXPECT_EQ(UIManager::currentDialog(), nullptr);
    EXPECT_TRUE(window->interactable());
    ExpectBalanced();
}

TEST_F(UIManagerTest, AnAdditiveDialogKeepsTheOneBelowShownButNotInteractable) {
    auto* d1 = OpenDialog("D1");
    d1->SetInteractable(true);
    // The third argument asks for the additive form: D1 stays on screen beneath D2 and loses its
    // input, but is not marked as hidden.
    auto* d2 = OpenDialog("D2", d1, true);
    EXPECT_EQ(UIManager::currentDialog(), d2);
    EXPECT_FALSE(d1->hided);
    EXPECT_TRUE(d1->visible());
    EXPECT_FALSE(d1->interactable());
    // Back to a cached dialog, additively too.
    UIManager::CloseDialog(false);
    TakeEvents();
    OpenDialog("D3", d1, true);
    EXPECT_TRUE(d1->visible());
    UIManager::OpenDialogAdditive("dlg", "D1");
    EXPECT_EQ(UIManager::currentDialog(), d1);
    // No hideDialog appears for either open, and D1, being cached, is named in its openDialog
    // event. It becomes current inside the call, without Settle().
    EXPECT_EQ(TakeEvents(), (Strings{"openDialog:none", "dialogVisible:D3", "openDialog:D1", "dialogVisible:D1"}));
    EXPECT_FALSE(UIManager::currentDialog()->hided);
}

TEST_F(UIManagerTest, ANonInterruptibleDialogIgnoresOpensAndClosesWithoutForce) {
    auto* sticky = OpenDialog("Sticky");
    TakeEvents();
    UIManager::OpenDialog("dlg", "D1");
    // The unchanged current dialog would prove little right after the call, since a load needs
    // frames to arrive. The empty log and the single reference show that the open was refused
    // before any load began.
    Settle();
    EXPECT_EQ(UIManager::currentDialog(), sticky);
    UIManager::CloseDialog(false);
    EXPECT_EQ(UIManager::currentDialog(), sticky);
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(Refs("dlg"), 1);
    UIManager::CloseDialog(true);
    EXPECT_EQ(UIManager::currentDialog(), nullptr);
    EXPECT_EQ(TakeEvents(), Strings{"closeDialog:Sticky"});
    ExpectBalanced();
}

TEST_F(UIManagerTest, ReopeningTheCurrentDialogCallsOnlyTheCallbacksAndOnReopened) {
    auto* d1 = OpenDialog("D1");
    TakeEvents();
    Journal().clear();
    int calls = 0;
    auto count = UIManager::UIDelegate([&calls](UIBase*, const UIManager::ObjectArray&) { ++calls; });
    // The same counter serves as pre-resume and post-resume callback, so 2 stands for one call of
    // each. It is checked without Settle(), as nothing has to be loaded.
    UIManager::OpenDialog("dlg", "D1", nullptr, count, count);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Journal(), Strings{"D1:reopened"});
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(UIManager::currentDialog(), d1);
}

TEST_F(UIManagerTest, CloseAllDialogsLeavesTheLastNonInterruptibleDialogOfTheChainCurrent) {
    auto* window = Open("A");
    auto* c = OpenDialog("D3");
    // Opened over a non-interruptible dialog only by making it interruptible for the moment.
    auto* b = OpenDialog("Sticky", c);
    // A dialog that is not interruptible refuses opens over it. The flag is lifted just long
    // enough to build the chain D1 over Sticky over D3, then set back before the close that is
    // being tested.
    b->SetInterruptible(true);
    auto* a = OpenDialog("D1", b);
    ASSERT_EQ(NameOf(a), "D1");
    b->SetInterruptible(false);
    // The dialogs D1 and D3 are destroyed below, so their survival is asked through handles and
    // not through the pointers.
    Engine::Handle<UIBase> ha = a, hc = c;
    TakeEvents();
    UIManager::CloseAllDialogs(false);
    EXPECT_EQ(UIManager::currentDialog(), b);
    EXPECT_FALSE(ha);
    EXPECT_FALSE(hc);
    // The chain is walked from the top down past Sticky: D1 closes, Sticky is skipped without an
    // event, and D3 beneath it still closes.
    EXPECT_EQ(TakeEvents(), (Strings{"closeDialog:D1", "closeDialog:D3"}));
    // The window answers input again although Sticky is still the current dialog; the fallback to
    // a remaining dialog here differs from the one in CloseDialog, which leaves the window without
    // input.
    EXPECT_TRUE(window->interactable());
    UIManager::CloseAllDialogs(true);
    EXPECT_EQ(UIManager::currentDialog(), nullptr);
    ExpectBalanced();
}

TEST_F(UIManagerTest, RemoveFromCacheAndRemoveDomainDestroyWhatTheyName) {
    auto* a = Open("A");
    // DomA is opened with A as its parent so that A stays cached; RemoveDomain needs both present
    // to show that it tells the window A from the domain of that name.
    Open("DomA", a);
    OpenDialog("DomD");
    OpenDialog("D1");
    // An empty name, an unknown name and a null pointer are all answered with false and remove
    // nothing. The cast spells out that the overload taking a window is meant.
    EXPECT_FALSE(UIManager::RemoveFromCache(""));
    EXPECT_FALSE(UIManager::RemoveFromCache("Nothing"));
    EXPECT_FALSE(UIManager::RemoveFromCache(static_cast<UIBase*>(nullptr)));
    EXPECT_TRUE(UIManager::RemoveFromCache("D1"));
    // DomD is still cached but does not move up to take the place of D1: removing the current
    // dialog this way leaves no dialog current.
    EXPECT_EQ(Names(UIManager::dialogCaches()), Strings{"DomD"});
    EXPECT_EQ(UIManager::currentDialog(), nullptr);  // it was current: absent from now on

    // The domain goes, the window named like it stays.
    UIManager::RemoveDomain("A");
    EXPECT_EQ(Names(UIManager::uiCaches()), Strings{"A"});
    EXPECT_TRUE(UIManager::dialogCaches().empty());
    EXPECT_EQ(UIManager::currentUI(), nullptr);  // DomA was current
    // An empty domain name matches nothing, so A is still there afterwards; it must not be read as
    // "every window without a domain".
    UIManager::RemoveDomain("");
    EXPECT_EQ(UIManager::depth(), 1);
    ExpectBalanced();

    // Closing a window closes its domain.
    UIManager::OpenInternal("ui", "DomA");
    UIManager::OpenDialog("dlg", "DomD");
    Settle();
    // Removing A by pointer takes DomA and DomD along, a window and a dialog, which is why nothing
    // at all is left alive.
    EXPECT_TRUE(UIManager::RemoveFromCache(a));
    EXPECT_TRUE(Live().empty());
    ExpectBalanced();
}

TEST_F(UIManagerTest, ForgetKeepsOnlyTheCurrentWindowAndResetKeepsNothing) {
    auto* a = Open("A");
    auto* kept = Open("Kept", a);
    Open("B", kept);
    OpenDialog("KeptD");
    OpenDialog("D1", UIManager::currentDialog());
    TakeEvents();
    UIManager::Forget();
    // Kept and KeptD go too: the mark that lets them survive a switch or a return to home does not
    // protect them here. Only the current dialog raises closeDialog; the hidden KeptD goes without
    // one.
    EXPECT_EQ(Names(UIManager::uiCaches()), Strings{"B"});
    EXPECT_TRUE(UIManager::dialogCaches().empty());
    EXPECT_EQ(UIManager::currentDialog(), nullptr);
    EXPECT_EQ(TakeEvents(), Strings{"closeDialog:D1"});
    ExpectBalanced();

    Open("Kept");
    OpenDialog("D2");
    UIManager::Reset();
    EXPECT_EQ(UIManager::depth(), 0);
    EXPECT_EQ(UIManager::currentUI(), nullptr);
    EXPECT_EQ(UIManager::currentDialog(), nullptr);
    EXPECT_TRUE(Live().empty());
    // With no window left the references must be back at 0 as well. A higher count would mean that
    // a window was destroyed without giving its reference back.
    EXPECT_EQ(Refs("ui"), 0);
    EXPECT_EQ(Refs("dlg"), 0);
}

TEST_F(UIManagerTest, WithNotDestroyEveryNewWindowIsOnlyHiddenWhenClosed) {
    manager->destroyMode = UIManager::DestroyMode::NotDestroy;
    auto* a = Open("A");
    // A and B are unrelated, so by the usual rule this open would destroy A. The mode has set
    // dontDestroy on A, and it is hidden instead.
    Open("B");
    EXPECT_TRUE(a->dontDestroy());
    EXPECT_TRUE(a->hided);
    UIManager::CloseUI(false);
    EXPECT_EQ(Names(UIManager::uiCaches()), (Strings{"A", "B"}));
    manager->destroyMode = UIManager::DestroyMode::Destroy;
    // Under Destroy the new window loses even the mark that its own asset sets, the one that keeps
    // Kept alive in the switching test. The mode is applied to windows as they are made.
    auto* kept = Open("Kept");
    EXPECT_FALSE(kept->dontDestroy());
    ExpectBalanced();
}

// Failed loads: nothing opens, the reference the load took goes back and no instance stays.
TEST_F(UIManagerTest, AFailedLoadReportsGivesItsReferenceBackAndLeavesNothingBehind) {
    struct Case {
        const char* bundle;
        const char* asset;
        bool dialog;
        const char* report;
    };
    // The rows fail at successive stages: no such asset, an asset that is not a GameObject, a
    // GameObject without a window component, and a window where a dialog was asked for. The later
    // ones have already loaded something that must be given back.
    const Case cases[] = {
        {"ui", "Missing", false, "加载失败 ui/Missing"},
        {"ui", "Text", false, "资源不是GameObject类型 ui/Text"},
        {"ui", "Plain", false, "获取UI组件失败 ui/Plain"},
        {"ui", "A", true, "获取Dialog组件失败 ui/A"},
        {"ui", "Missing", true, "加载失败 ui/Missing"},
    };
    auto* b = Open("B");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        // Emptied for each row, so that the text found below was reported by this load and not by
        // an earlier one.
        Framework::Log::RD::Clear();
        TakeEvents();
        if (c.dialog)
            UIManager::OpenDialog(c.bundle, c.asset);
        else
            UIManager::Open(c.bundle, c.asset);
        Settle();
        // The request is announced before the load can fail, and no further event follows. A
        // listener that reacts to an open naming none must not count on a window appearing.
        EXPECT_EQ(TakeEvents(), Strings{c.dialog ? "openDialog:none" : "open:none"});
        EXPECT_NE(Framework::Log::RD::GetLog().value_or("").find(c.report), std::string::npos);
        EXPECT_EQ(UIManager::currentUI(), b);
        EXPECT_EQ(UIManager::currentDialog(), nullptr);
        EXPECT_EQ(Live(), Strings{"B"});
        EXPECT_EQ(rootObject->childCount(), 2);  // the camera and B, once the frame has ended
        ExpectBalanced();
        // The synchronous form too, answering none.
        if (!c.dialog) {
            // A failed synchronous open leaves the caller with null, and a frame is run before
            // counting because an instance made for the attempt goes at the end of the frame.
            EXPECT_EQ(UIManager::OpenInternal(c.bundle, c.asset), nullptr);
            player.RunFrame();
            EXPECT_EQ(Live(), Strings{"B"});
            ExpectBalanced();
        }
    }
    // A bundle that does not exist: the synchronous load's references go back too.
    EXPECT_EQ(UIManager::OpenInternal("nowhere", "A"), nullptr);
    EXPECT_EQ(Refs("nowhere"), 0);
}

// The window under a dialog load is not interactable while the load is under way; a load that
// fails with no dialog shown and none on the way gives the window back the input it had.
TEST_F(UIManagerTest, ADialogThatFailsToLoadGivesTheWindowItsInputBack) {
    auto* window = Open("A");
    // Both starting values are tried, since a failure has to restore what the window had; simply
    // switching input on would pass the first round and fail the second.
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before);
        window->SetInteractable(before);
        UIManager::OpenDialog("dlg", "Missing");
        // Input is taken at the request and not when the dialog appears, so the window cannot be
        // used while the load is under way.
        EXPECT_FALSE(window->interactable());
        Settle();
        EXPECT_EQ(window->interactable(), before);
    }

    window->SetInteractable(true);
    // Two loads are under way together. The failing one must not give the input back, because D1
    // is still coming or already shown.
    UIManager::OpenDialog("dlg", "Missing");
    UIManager::OpenDialog("dlg", "D1");
    Settle();
    EXPECT_EQ(NameOf(UIManager::currentDialog()), "D1");
    EXPECT_FALSE(window->interactable());
    // Over a dialog that is shown a failed load changes nothing.
    UIManager::OpenDialog("dlg", "Missing");
    Settle();
    EXPECT_EQ(NameOf(UIManager::currentDialog()), "D1");
    EXPECT_FALSE(window->interactable());
    UIManager::CloseDialog(false);
    EXPECT_TRUE(window->interactable());
    ExpectBalanced();
}

TEST_F(UIManagerTest, AWindowWithoutCanvasOrInputIsOpenedHiddenAndClosedLikeAnyOther) {
    auto* bare = Open("NoCanvas");
    ASSERT_NE(bare, nullptr);
    // A window without canvases reports 0 for both ends of its range, without the base order of 10
    // that A gets from the root canvas.
    EXPECT_EQ(bare->minSortingOrder(), 0);
    EXPECT_EQ(bare->maxSortingOrder(), 0);
    bare->SetInteractable(true);
    Open("A");
    UIManager::CloseUI(false);
    EXPECT_TRUE(Live().empty());
    ExpectBalanced();
}

// Domain cycles and second closes: every window closes once and its reference goes back once.
TEST_F(UIManagerTest, ADomainCycleOrASecondCloseClosesEachWindowOnce) {
    auto* x = Open("CycX");
    Open("CycY", x);
    UIManager::CloseUI(false);  // closes CycY, whose domain CycX closes with it, and CycX's CycY
    EXPECT_EQ(Count("CycY:cleanUp"), 1);
    EXPECT_EQ(Count("CycX:cleanUp"), 1);
    EXPECT_TRUE(Live().empty());
    ExpectBalanced();

    // The unary plus turns each lambda, which captures nothing, into a plain function pointer.
    // Lambdas have distinct types, and the list needs one common type for the loop to deduce.
    for (auto clear : {+[] { UIManager::Reset(); }, +[] { UIManager::Forget(); }, +[] { UIManager::RemoveDomain("CycX"); }}) {
        Journal().clear();
        auto* cx = UIManager::OpenInternal("ui", "CycX");
        UIManager::Open("ui", "CycY", cx);
        Settle();
        UIManager::OpenInternal("ui", "A");
        clear();
        EXPECT_LE(Count("CycY:cleanUp"), 1);
        EXPECT_LE(Count("CycX:cleanUp"), 1);
        // The two belong to each other's domain, so they close together or not at all; the counts
        // must agree and stay at 0 or 1 whichever way of clearing is used.
        EXPECT_EQ(Count("CycX:cleanUp"), Count("CycY:cleanUp"));
        ExpectBalanced();
        UIManager::Reset();
    }

    auto* a = Open("A");
    Journal().clear();
    // No frame runs between the three calls, so they all act on the same window. The repeats must
    // neither clean up again nor give back a second reference, and the count is already 0 before
    // Settle().
    a->ForceClose();
    a->ForceClose();
    a->CloseInternal();
    EXPECT_EQ(Count("A:cleanUp"), 1);
    EXPECT_EQ(Refs("ui"), 0);
    Settle();
    EXPECT_EQ(UIManager::depth(), 0);
}

TEST_F(UIManagerTest, DialogParentLinksThatFormACycleEndTheChain) {
    auto* d1 = OpenDialog("D1");
    auto* d2 = OpenDialog("D2", d1);
    // Now D1 and D2 are each other's parent. A walk that merely followed the parent links would go
    // D2, D1, D2 and so on without end, so it has to stop at a dialog it has met before.
    d1->SetParent(d2);
    UIManager::CloseAllDialogs(true);
    EXPECT_TRUE(Live().empty());
    ExpectBalanced();
}

// Windows opened and closed from inside each other's callbacks.
TEST_F(UIManagerTest, WindowsOpenedAndClosedFromCallbacksKeepTheCachesConsistent) {
    UIManager::HomeBundle = "ui";
    UIManager::HomeAsset = "Home";
    // The post-resume callback of B closes B again and goes back to its parent.
    auto* a = Open("A");
    auto closeAgain = UIManager::UIDelegate([](UIBase*, const UIManager::ObjectArray&) { UIManager::CloseUI(true); });
    // The callback runs while B is still being opened, and it closes that very window. The open
    // must then leave A current instead of putting the closed B back.
    UIManager::Open("ui", "B", a, {}, closeAgain);
    Settle();
    EXPECT_EQ(UIManager::currentUI(), a);
    EXPECT_EQ(Names(UIManager::uiCaches()), Strings{"A"});
    ExpectBalanced();

    // A listener of onClose opens a window synchronously while the current one is being replaced.
    bool opened = false;
    // This replaces the recording listener of SetUp, so windows no longer log their closes.
    // `opened` is set before the nested open because that open can close A again and call this
    // listener a second time.
    UIManager::onClose = UIManager::WindowEvent([&opened](UIBase* ui) {
        if (opened || !ui || ui->name != "A") return;
        opened = true;
        UIManager::OpenInternal("ui", "C");
    });
    Open("B");
    EXPECT_TRUE(opened);
    // The outer open wins: C was opened in the middle of it, yet B ends up current.
    EXPECT_EQ(NameOf(UIManager::currentUI()), "B");
    ExpectBalanced();

    // A pre-resume callback that destroys the window being opened stops the open.
    auto removeIt = UIManager::UIDelegate([](UIBase* ui, const UIManager::ObjectArray&) { UIManager::RemoveFromCache(ui); });
    UIManager::Open("ui", "A", nullptr, removeIt);
    Settle();
    EXPECT_EQ(NameOf(UIManager::currentUI()), "B");
    ExpectBalanced();

    // A listener that closes every dialog while one is being closed.
    OpenDialog("D1");
    OpenDialog("D2", UIManager::currentDialog());
    // The listener closes dialogs from inside a close and is raised again by the closes it causes.
    // Each nested call must find fewer dialogs left, or the recursion would not end.
    UIManager::onCloseDialog = UIManager::DialogEvent([](UIDialog*) { UIManager::CloseAllDialogs(true); });
    UIManager::CloseDialog(false);
    EXPECT_EQ(UIManager::currentDialog(), nullptr);
    EXPECT_TRUE(UIManager::dialogCaches().empty());
    ExpectBalanced();

    // A listener that resets everything while the hierarchy is being destroyed.
    UIManager::onClose = UIManager::WindowEvent([](UIBase*) { UIManager::Reset(); });
    UIManager::ReturnToHome();
    EXPECT_EQ(NameOf(UIManager::currentUI()), "Home");
    ExpectBalanced();
}

TEST_F(UIManagerTest, TwoOpensOfTheSameNewAssetMakeTwoInstances) {
    // Neither call finds Kept in the cache, as the first load has not arrived when the second is
    // made. Both therefore load, and each instance holds a reference of its own.
    UIManager::Open("ui", "Kept");
    UIManager::Open("ui", "Kept");
    Settle();
    EXPECT_EQ(Names(UIManager::uiCaches()), (Strings{"Kept", "Kept"}));
    EXPECT_EQ(Refs("ui"), 2);
    // The second replaced the first as current, which was not related to it: without
    // dontDestroy it would be gone.
    UIManager::Reset();
    UIManager::Open("ui", "A");
    UIManager::Open("ui", "A");
    Settle();
    EXPECT_EQ(Names(UIManager::uiCaches()), Strings{"A"});
    ExpectBalanced();
}

TEST_F(UIManagerTest, WithoutAManagerEveryOperationDoesNothing) {
    // The manager goes with the root object, so its instance handle reads null. The calls below
    // are static and can still be made; they must return without loading anything, which the count
    // after Settle() confirms.
    Engine::Object::DestroyImmediate(rootObject);
    EXPECT_EQ(UIManager::instance.Get(), nullptr);
    EXPECT_EQ(UIManager::Open("ui", "A"), nullptr);
    EXPECT_EQ(UIManager::OpenInternal("ui", "A"), nullptr);
    UIManager::OpenDialog("dlg", "D1");
    UIManager::CloseUI(true);
    UIManager::CloseDialog(true);
    UIManager::CloseAllDialogs(true);
    UIManager::ReturnToHome();
    UIManager::Forget();
    UIManager::Reset();
    EXPECT_FALSE(UIManager::RemoveFromCache("A"));
    Settle();
    EXPECT_EQ(UIManager::depth(), 0);
    EXPECT_EQ(Refs("ui"), 0);
}

TEST_F(UIManagerTest, ALoadThatArrivesAfterTheManagerWentGivesItsReferenceBack) {
    UIManager::Open("ui", "A");
    UIManager::OpenDialog("dlg", "D1");
    player.RunFrame();  // the bundles are opening: the loads hold their references
    EXPECT_EQ(Refs("ui"), 1);
    EXPECT_EQ(Refs("dlg"), 1);
    // Both loads are caught halfway. Their completions run during Settle() with no manager to
    // receive a window, and have to return the references themselves.
    Engine::Object::DestroyImmediate(rootObject);
    Settle();
    EXPECT_EQ(Refs("ui"), 0);
    EXPECT_EQ(Refs("dlg"), 0);
}

TEST_F(UIManagerTest, TheProcessResetForgetsTheManagerItsEventsAndItsResults) {
    const auto names = Engine::ResetRegistry::names();
    EXPECT_NE(std::find(names.begin(), names.end(), "UIManager"), names.end());
    UIManager::HomeAsset = "Home";
    UIManager::size = {1, 2};
    // These members are static and would carry over to whatever runs next in the process. The two
    // events tested were assigned by SetUp, so finding them empty shows that the reset cleared
    // them.
    UIManager::ResetState();
    EXPECT_EQ(UIManager::instance.Get(), nullptr);
    EXPECT_FALSE(UIManager::onOpen);
    EXPECT_FALSE(UIManager::onCloseDialog);
    EXPECT_EQ(UIManager::HomeAsset, "");
    EXPECT_EQ(UIManager::size, (Engine::Vector2{}));
}

TEST_F(UIManagerTest, ASecondManagerIsReportedAndReplacesTheFirst) {
    std::vector<std::string> assertions;
    // Kept in a named variable because the same listener has to be handed over again to remove it.
    // It holds `assertions` by reference, so it must be removed before that vector goes.
    const Engine::Debug::LogListener listener(
        [&assertions](const std::string& message, const std::string&, Engine::LogType type) {
            if (type == Engine::LogType::Assert) assertions.push_back(message);
        });
    Engine::Debug::AddLogListener(listener);
    auto* second = Engine::GameObject::Create("Second");
    // Adding the component is what registers the second manager: the assertion is logged, and yet
    // the newcomer becomes the instance.
    second->AddComponent<UIManager>();
    Engine::Debug::RemoveLogListener(listener);
    EXPECT_EQ(assertions, Strings{"UIManager has already initialized!"});
    EXPECT_EQ(UIManager::instance.Get(), second->GetComponent<UIManager>());
}

}  // namespace
