#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "framework/core/text_reader.hpp"
#include "framework/event/event_center.hpp"
#include "framework/runtime/runtime.hpp"

namespace {

using Framework::TextReader;

// Steps every quarter second; frames of 1/64 s, so each step lands in a frame of its own.
class TextReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Framework::Event::EventCenter::Reset();
        host = Engine::GameObject::Create("reader");
        Framework::InstallRuntime(player);
        label = host->AddComponent<Engine::Text>();
        reader.uiText = label;
        reader.interval = 0.25f;
        reader.eventID = 7;
        Framework::Event::EventCenter::Observe(7u, Framework::Event::Callback([this] { ++ended; }));
        reader.complete = [this] { ++completed; };
    }
    void TearDown() override {
        Framework::Event::EventCenter::Reset();
        Engine::Object::DestroyImmediate(host);
    }
    // What the element shows after each step until reading ends (at most 20 steps).
    std::vector<std::string> ReadAll(const std::string& text) {
        reader.text = text;
        reader.Start();
        std::vector<std::string> shown;
        for (int i = 0; i < 20 && reader.isReading(); ++i) {
            Step(i == 0);
            shown.push_back(label->text);
        }
        return shown;
    }

    // The first step runs in the first frame after Start, each later one a quarter second on.
    void Step(bool first) { player.Advance(first ? 1.0 / 64 : 0.25); }

    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual, .manualFrameSeconds = 1.0 / 64}};
    Engine::GameObject* host = nullptr;
    Engine::Text* label = nullptr;
    TextReader reader;
    int ended = 0;
    int completed = 0;
};

TEST_F(TextReaderTest, ShowsOneCharacterAStepWithTheMarkupBalanced) {
    struct Case {
        std::string text;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"abcde", {"a", "ab", "abc", "abcd", "abcde"}},
        {"<b>ab</b>c", {"<b>a</b>", "<b>ab</b>", "<b>ab</b>c"}},
        {"<color=#ff0000>hi</color>!", {"<color=#ff0000>h</color>", "<color=#ff0000>hi</color>", "<color=#ff0000>hi</color>!"}},
        // Consecutive tags are read in one step, so no step shows a bare "<".
        {"<b><i>x</i></b>y", {"<b><i>x</i></b>", "<b><i>x</i></b>y"}},
        {"\xE4\xBD\xA0\xE5\xA5\xBD!", {"\xE4\xBD\xA0", "\xE4\xBD\xA0\xE5\xA5\xBD", "\xE4\xBD\xA0\xE5\xA5\xBD!"}},
        // A tag that never closes its ">" is shown as it stands, and reading still ends.
        {"a<b", {"a", "a<b"}},
    };
    for (const Case& c : cases) {
        ended = completed = 0;
        EXPECT_EQ(ReadAll(c.text), c.steps) << c.text;
        EXPECT_EQ(ended, 1) << c.text;
        EXPECT_EQ(completed, 1) << c.text;
    }
}

TEST_F(TextReaderTest, AnEmptyTextOnlyDispatchesTheEvent) {
    reader.text = "";
    reader.Start();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(reader.isReading());
}

TEST_F(TextReaderTest, StartAndResumeNeverAddASecondStep) {
    reader.text = "abcdefgh";
    reader.Start();
    reader.Start();
    reader.Resume();  // not paused: nothing
    Step(true);
    Step(false);
    EXPECT_EQ(label->text, "ab");
    reader.Pause();
    player.Advance(1.0);
    EXPECT_EQ(label->text, "ab");
    reader.Resume();
    reader.Resume();
    Step(true);  // a resume steps at once
    EXPECT_EQ(label->text, "abc");
    Step(false);
    EXPECT_EQ(label->text, "abcd");
    reader.Stop();
    EXPECT_EQ(label->text, "abcdefgh");
    EXPECT_EQ(completed, 1);
    reader.Stop();
    EXPECT_EQ(completed, 1);
}

}  // namespace
