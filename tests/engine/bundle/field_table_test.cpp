/*
 * Registers two component types through field tables, builds a small tree from JSON text and
 * checks what ended up in the component. Dial is the base with a plain value and a setter; Knob
 * reuses Dial's table and adds an enum, a string, a custom reader and a reference. SetUp registers
 * both types before Parse and Instantiate need them, and the test runs one set of expectations
 * over full, empty and unfit fields, watching the warnings as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/bundle/component_types.hpp"
#include "engine/bundle/field_table.hpp"
#include "engine/bundle/object_template.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "tests/engine/bundle/bundle_fixtures.hpp"

using namespace Engine;

namespace {

class Dial : public Component {
public:
    int level = 0;
    bool lit = false;
    // Counts setter calls, so the test can tell a field that was skipped from one that was set to
    // false.
    int litCalls = 0;
    void SetLit(bool value) {
        lit = value;
        ++litCalls;
    }
};

class Knob : public Dial {
public:
    enum class Mode { Off, Slow, Fast };
    Mode mode = Mode::Off;
    std::string label = "none";
    std::string twice;
    Handle<Dial> peer;
};

// Writes only after a successful read: "ab" gives "abab", while a missing key or a JSON array
// leaves out as it was.
void ReadTwice(const FieldValues& fields, std::string_view key, std::string& out) {
    std::string text;
    if (fields.Read(key, text)) out = text + text;
}

class FieldTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace Fields;
        const FieldTable<Dial> dial{Value("level", &Dial::level), Setter("lit", &Dial::SetLit)};
        ComponentTypes::Register<Dial>("Dial", dial);
        // Putting dial first gives Knob the base fields too. Mode::Fast is the highest accepted
        // value: 2 reads as Fast, 3 is refused and mode stays Off.
        ComponentTypes::Register<Knob>(
            "Knob", {dial, Enum("mode", &Knob::mode, Knob::Mode::Fast), Value("label", &Knob::label),
                     With("twice", &Knob::twice, ReadTwice), Reference("peer", &Knob::peer)});
    }
    void TearDown() override {
        ComponentTypes::Unregister("Dial");
        ComponentTypes::Unregister("Knob");
    }

    Player player{PlayerOptions{.clock = ClockKind::Manual}};
};

// The knob comes before the dial its "peer" names: references are set once the whole tree is built.
TEST_F(FieldTableTest, EachKindOfFieldReadsItsValueAndLeavesTheDefaultForAMissingOrUnfitOne) {
    struct Case {
        const char* what;
        const char* fields;
        int level;
        bool lit;
        int litCalls;
        Knob::Mode mode;
        const char* label;
        const char* twice;
        bool peer;
        bool warns;
    };
    const Case cases[] = {
        {"every field",
         R"({"level": 3, "lit": true, "mode": 2, "label": "hi", "twice": "ab", "peer": "Later"})", 3, true, 1,
         Knob::Mode::Fast, "hi", "abab", true, false},
        {"no field", "{}", 0, false, 0, Knob::Mode::Off, "none", "", false, false},
        {"unfit values", R"({"level": "x", "lit": 1, "mode": 3, "label": 4, "twice": [], "peer": "Nowhere"})",
         0, false, 0, Knob::Mode::Off, "none", "", false, true},
    };
    for (const auto& c : cases) {
        auto tree = ObjectTemplate::Parse(std::string(R"({"name": "Root", "children": [
            {"name": "First", "components": [{"type": "Knob", "fields": )") +
                                          c.fields + R"(}]},
            {"name": "Later", "components": [{"type": "Dial", "fields": {"level": 9}}]}]})");
        ASSERT_TRUE(tree) << c.what;
        BundleFixtures::WarningLog log;
        GameObject* root = tree->Instantiate();
        const Knob* knob = root->Find("First")->GetComponent<Knob>();
        ASSERT_NE(knob, nullptr) << c.what;
        EXPECT_EQ(knob->level, c.level) << c.what;
        EXPECT_EQ(knob->lit, c.lit) << c.what;
        EXPECT_EQ(knob->litCalls, c.litCalls) << c.what;
        EXPECT_EQ(knob->mode, c.mode) << c.what;
        EXPECT_EQ(knob->label, c.label) << c.what;
        EXPECT_EQ(knob->twice, c.twice) << c.what;
        // "Later" must resolve to the very Dial built there; "Nowhere" and a missing field both
        // leave the handle null.
        EXPECT_EQ(knob->peer.Get(), c.peer ? root->Find("Later")->GetComponent<Dial>() : nullptr) << c.what;
        EXPECT_EQ(log.Contains("'level'"), c.warns) << c.what;
        EXPECT_EQ(root->Find("Later")->GetComponent<Dial>()->level, 9) << c.what;
        Object::DestroyImmediate(root);
    }
}

}  // namespace
