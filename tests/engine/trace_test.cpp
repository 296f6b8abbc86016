/*
 * Records short traces on a manual clock, reads the files back as JSON and checks the events,
 * their stamps and their arguments. ThreeFrames produces the same sequence for several tests, and
 * Events parses the result whether or not the trace was stopped. Tracing is global state that
 * outlives the player, so a test that leaves it running has to call Trace::Stop itself before the
 * next one starts.
 */
#include "engine/trace.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "engine/player.hpp"
#include "tests/support/temp_dir.hpp"

using namespace Engine;
using nlohmann::json;

namespace {

// Events of the trace other than the metadata, read after closing what a killed run leaves open.
json Events(const std::string& text) {
    // Only a stopped trace ends with the closing brackets; adding them to a cut one makes it valid
    // JSON, provided the last event was written whole.
    const json document = json::parse(text.ends_with("]}\n") ? text : text + "]}");
    json events = json::array();
    for (const auto& event : document.at("traceEvents"))
        if (event.at("ph") != "M") events.push_back(event);
    return events;
}

// Three frames on the manual clock with a span across two of them, one inside it, a keyed span
// that a callback ends, an instant and a counter; `stop` closes the trace.
std::string ThreeFrames(const std::string& path, bool stop) {
    // Each manual frame advances a sixtieth of a second, so the stamps after one, two and three
    // frames are 16667, 33333 and 50000 microseconds.
    Player player(PlayerOptions{.clock = ClockKind::Manual});
    EXPECT_TRUE(Trace::Start(path));
    player.RunFrame();
    {
        // Ends with the enclosing block, after the counter, and therefore lands behind it in the
        // file.
        TraceSpan outer("outer", {{"text", "a \"quoted\"\nline"}, {"count", 3u}, {"ok", true}});
        Trace::Begin("keyed", {{"from", 1}});
        player.RunFrame();
        TraceSpan inner("inner \xff name", {}, "file");
        // Ending the span by hand in the frame it began in gives it a duration of 0; the arguments
        // given here are written with the event.
        inner.End({{"bytes", 1000}});
        Trace::Instant("question", "question", {{"answer", "confirm"}});
        Trace::End("keyed", {{"to", 2.5}});
        player.RunFrame();
        Trace::Counter("frame", {{"ms", 16.5}});
    }
    // Nothing ends this span, so it reaches the file only when the trace is stopped.
    Trace::Begin("left open");
    if (stop) Trace::Stop();
    return TestSupport::ReadFile(path);
}

}  // namespace

TEST(TraceTest, EventsCarryTheManualClocksStampsAndTheSameRunWritesTheSameBytes) {
    TestSupport::TempDir dir;
    const std::string text = ThreeFrames((dir.path() / "a.json").string(), true);
    // Comparing whole files means that a stamp from the real clock, or anything else that varies
    // between runs, would fail here.
    EXPECT_EQ(ThreeFrames((dir.path() / "b.json").string(), true), text);
    ASSERT_TRUE(text.starts_with("{\"traceEvents\":[")) << text;
    ASSERT_TRUE(text.ends_with("]}\n")) << text;

    const json events = Events(text);
    ASSERT_EQ(events.size(), 6u) << text;
    // Written as each ends: inner, question, keyed, counter, outer, then what Stop ended.
    const json& inner = events[0];
    EXPECT_EQ(inner.at("ph"), "X");
    EXPECT_EQ(inner.at("name"), "inner \xef\xbf\xbd name");  // invalid UTF-8 replaced
    EXPECT_EQ(inner.at("cat"), "file");
    EXPECT_EQ(inner.at("ts"), 33333);
    EXPECT_EQ(inner.at("dur"), 0);
    EXPECT_EQ(inner.at("args"), json({{"bytes", 1000}}));
    EXPECT_EQ(events[1].at("ph"), "i");
    EXPECT_EQ(events[1].at("args").at("answer"), "confirm");
    const json& keyed = events[2];
    EXPECT_EQ(keyed.at("name"), "keyed");
    EXPECT_EQ(keyed.at("ts"), 16667);
    // The duration is the difference of the rounded stamps, 33333 - 16667 = 16666, and not a
    // rounded 16666.67, so a span ends exactly where its end stamp says.
    EXPECT_EQ(keyed.at("dur"), 16666);
    // The arguments of Begin and End are merged into one event.
    EXPECT_EQ(keyed.at("args"), json({{"from", 1}, {"to", 2.5}}));
    EXPECT_EQ(events[3].at("ph"), "C");
    EXPECT_EQ(events[3].at("ts"), 50000);
    EXPECT_EQ(events[3].at("args").at("ms"), 16.5);
    const json& outer = events[4];
    EXPECT_EQ(outer.at("name"), "outer");
    EXPECT_EQ(outer.at("ts"), 16667);
    EXPECT_EQ(outer.at("dur"), 33333);
    EXPECT_EQ(outer.at("args"), json({{"text", "a \"quoted\"\nline"}, {"count", 3}, {"ok", true}}));
    EXPECT_EQ(events[5].at("name"), "left open");
    for (const auto& event : events) EXPECT_EQ(event.at("pid"), 1);
}

TEST(TraceTest, ATraceNotStoppedIsAPrefixOfWholeEvents) {
    TestSupport::TempDir dir;
    const std::string path = (dir.path() / "cut.json").string();
    const std::string text = ThreeFrames(path, false);
    EXPECT_FALSE(text.ends_with("]}\n"));
    EXPECT_TRUE(text.ends_with("}")) << text;
    EXPECT_EQ(Events(text).size(), 5u) << "all but the span still open";
    // The player is already gone here, yet stopping still writes the open span as the sixth event.
    Trace::Stop();
    EXPECT_EQ(Events(TestSupport::ReadFile(path)).size(), 6u);
}

TEST(TraceTest, OffNothingIsKeptAndAFileThatCannotBeWrittenIsRefused) {
    EXPECT_FALSE(Trace::enabled());
    TraceSpan span("off");
    EXPECT_FALSE(span.open());
    Trace::Begin("off");
    Trace::End("off");

    TestSupport::TempDir dir;
    std::string problem;
    // The directory "missing" was not created, so the file cannot be opened.
    EXPECT_FALSE(Trace::Start((dir.path() / "missing" / "t.json").string(), &problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_FALSE(Trace::enabled());

    // A Begin of a name already open is part of the open span.
    const std::string path = (dir.path() / "t.json").string();
    Player player(PlayerOptions{.clock = ClockKind::Manual});
    ASSERT_TRUE(Trace::Start(path));
    Trace::Begin("again");
    player.RunFrame();
    // The second Begin comes at 16667 but does not restart the span: Stop writes one event, from 0
    // and 16667 long.
    Trace::Begin("again");
    Trace::Stop();
    const json events = Events(TestSupport::ReadFile(path));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].at("ts"), 0);
    EXPECT_EQ(events[0].at("dur"), 16667);
}
