/*
 * Drives the step tracker through its static calls and watches three results: the running total,
 * the graphic that a pointer would hit, and the totals raised as events. Processing adds a step's
 * number to the total and Done subtracts it; while the total is above zero the blocker lies over
 * the button. The total, event id and visibility are static and outlive any tracker object, so the
 * fixture clears them around each test.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/graphic_raycaster.hpp"
#include "engine/ui/text.hpp"
#include "framework/core/process.hpp"
#include "framework/event/event_center.hpp"
#include "framework/log/d.hpp"

using Framework::Process;
using namespace Framework::Event;

namespace {

// A scene like the real one: a button on a normal canvas, and the step tracker's own canvas on top
// with a full-screen input-catching graphic, a busy panel and an id text.
class ProcessTest : public ::testing::Test {
protected:
    // The observer is added after DoneAll, so the total raised by this cleanup does not land in
    // totals and each test starts with an empty list.
    void SetUp() override {
        EventCenter::Reset();
        Process::DoneAll();
        Process::SetEventID(0);
        Process::SetVisible(false);
        auto* ui = Engine::GameObject::Create("ui");
        ui->AddComponent<Engine::Canvas>();
        ui->AddComponent<Engine::GraphicRaycaster>();
        button = Engine::GameObject::Create("button", ui)->AddComponent<Engine::Graphic>();
        button->rect = {100, 100, 200, 80};
        EventCenter::Observe(kEvent, CallbackWithIntParams([this](const IntArray& a) { totals.push_back(a.at(0)); }));
    }
    // The observer captures this fixture and a test's log handler may capture its local variables,
    // so both are removed before the remaining cleanup can raise or log anything.
    void TearDown() override {
        EventCenter::Reset();
        Framework::Log::D::enable = false;
        Framework::Log::D::logHandler = {};
        if (host) Engine::Object::DestroyImmediate(host);
        Process::DoneAll();
    }
    // The host stays inactive while it is put together, so the tracker wakes at SetActive(true)
    // with its debug flag, blocker, panel and text already assigned.
    Process* MakeProcess(bool debug) {
        host = Engine::GameObject::Create("process");
        host->SetActive(false);
        auto* canvas = host->AddComponent<Engine::Canvas>();
        canvas->sortingOrder = 999;
        host->AddComponent<Engine::GraphicRaycaster>();
        blocker = Engine::GameObject::Create("blocker", host)->AddComponent<Engine::EmptyRaycast>();
        blocker->rect = {0, 0, 2400, 1080};
        panel = Engine::GameObject::Create("panel", host);
        auto* text = Engine::GameObject::Create("ids", host)->AddComponent<Engine::Text>();
        // The text must not take hits, or it could be the front graphic in place of the blocker.
        text->raycastTarget = false;
        auto* process = host->AddComponent<Process>();
        process->debug = debug;
        process->emptyRaycast = blocker;
        process->visualPanel = panel;
        process->idText = text;
        host->SetActive(true);
        Process::SetEventID(kEvent);
        return process;
    }
    // The point (150, 120) lies inside the button's rect, 100 to 300 by 100 to 180, and inside the
    // blocker's, so the front hit shows which of them receives input.
    Engine::Graphic* TopHit() {
        auto hits = Engine::GraphicRaycaster::RaycastAll({150, 120});
        return hits.empty() ? nullptr : hits.front();
    }
    static constexpr std::uint32_t kEvent = 4242;
    // As a member, the player exists before SetUp creates objects and is still there when TearDown
    // destroys the host.
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    Engine::GameObject* host = nullptr;
    Engine::GameObject* panel = nullptr;
    Engine::EmptyRaycast* blocker = nullptr;
    Engine::Graphic* button = nullptr;
    std::vector<int> totals;
};

TEST_F(ProcessTest, BusyStepsBlockPointerInputUntilTheLastEnds) {
    MakeProcess(false);
    EXPECT_EQ(TopHit(), button);
    Process::Processing(1001);
    Process::Processing(2000);
    EXPECT_EQ(Process::value(), 3001);
    EXPECT_TRUE(Process::isWorking());
    EXPECT_EQ(TopHit(), blocker);
    Process::Done(1001);
    EXPECT_EQ(Process::value(), 2000);
    EXPECT_EQ(TopHit(), blocker);
    Process::Done(2000);
    EXPECT_FALSE(Process::isWorking());
    EXPECT_EQ(TopHit(), button);
    EXPECT_EQ(totals, (std::vector<int>{1001, 3001, 2000, 0}));
}

TEST_F(ProcessTest, TheTotalNeverGoesBelowZeroAndEveryChangeIsRaised) {
    MakeProcess(false);
    Process::Processing(3);
    Process::Done(5);
    EXPECT_EQ(Process::value(), 0);
    Process::DoneAll();
    // 3 - 5 would be -2 and is held at 0; DoneAll then raises 0 again although the total was
    // already 0.
    EXPECT_EQ(totals, (std::vector<int>{3, 0, 0}));
    EXPECT_EQ(Process::GetString(), std::nullopt);
    EXPECT_EQ(Process::GetProcessStackTraces(), std::nullopt);
}

TEST_F(ProcessTest, ATotalPastTheLargestIntStaysAtItInsteadOfOverflowing) {
    MakeProcess(false);
    // Two of these add up to 4294967292, past the limit of 2147483647 where the total stays.
    // Taking one off leaves 1, so the tracker still counts as working although one whole step is
    // pending.
    const int large = std::numeric_limits<int>::max() - 1;
    Process::Processing(large);
    Process::Processing(large);
    EXPECT_EQ(Process::value(), std::numeric_limits<int>::max());
    Process::Done(large);
    EXPECT_EQ(Process::value(), 1);
    EXPECT_TRUE(Process::isWorking());
}

// The step is added while no tracker object exists; on waking, the tracker has to read the static
// total of 7 and block at once.
TEST_F(ProcessTest, StepsAreCountedBeforeTheTrackerWakes) {
    Process::SetEventID(kEvent);
    Process::Processing(7);
    MakeProcess(false);
    EXPECT_EQ(TopHit(), blocker);
    Process::Done(7);
    EXPECT_EQ(TopHit(), button);
}

TEST_F(ProcessTest, DebugModeKeepsIdsAndStackTraces) {
    std::vector<std::string> errors;
    Framework::Log::D::enable = true;
    Framework::Log::D::logHandler = [&](Framework::Log::LogType type, const std::optional<std::string>& text) {
        if (type == Framework::Log::LogType::Error) errors.push_back(text.value_or("null"));
    };
    auto* process = MakeProcess(true);
    Process::Processing(1001);
    Process::Processing(2000);
    EXPECT_EQ(Process::GetString(), "1001/2000");
    EXPECT_EQ(process->idText->text, "1001/2000");
    // A reverse search limited to position 0 tests for a prefix, so the traces must begin with the
    // first pending id.
    EXPECT_EQ(Process::GetProcessStackTraces()->rfind("\u3010" "1001\u3011\n", 0), 0u);
    // An id that is not pending is logged together with the pending ids, yet still subtracted:
    // 3001 becomes 2996, then 1995 once 1001 ends.
    Process::Done(5);  // never started
    EXPECT_EQ(errors, std::vector<std::string>{"5:1001/2000"});
    Process::Done(1001);
    EXPECT_EQ(Process::GetString(), "2000");
    EXPECT_NE(Process::GetDoneStackTraces()->find("\u3010" "1001\u3011\n"), std::string::npos);
    Process::Done(2000);  // 1995 - 2000: below zero since 5 was taken off
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(Process::GetString(), "");
    EXPECT_EQ(Process::GetProcessStackTraces(), "");  // emptied when the total reaches 0
    Process::Done(1);
    EXPECT_EQ(errors.size(), 4u);  // not pending, and below zero
}

// Visibility chosen before the tracker exists is applied when it wakes; later changes reach the
// live panel and canvas directly.
TEST_F(ProcessTest, PanelAndDrawingOrder) {
    Process::SetVisible(true);
    auto* process = MakeProcess(false);
    EXPECT_TRUE(panel->activeSelf());
    Process::SetVisible(false);
    EXPECT_FALSE(panel->activeSelf());
    Process::SetSortingOrder(5);
    EXPECT_EQ(Process::sortingOrder(), 5);
    EXPECT_EQ(process->GetComponent<Engine::Canvas>()->sortingOrder, 5);
}

}  // namespace
