#include "engine/reset_registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/debug_log.hpp"

using namespace Engine;

namespace {
// The registrations stay for the process: they act only while this test records.
bool recording = false;
std::vector<std::string> calls;
void Note(const char* name) {
    if (recording) calls.push_back(name);
}
}  // namespace

// Resets run newest first; one that throws is logged and the others still run.
TEST(ResetRegistryTest, RunsEveryResetNewestFirstPastOneThatThrows) {
    static const bool registered = [] {
        ResetRegistry::Add("test.first", [] { Note("first"); });
        ResetRegistry::Add("test.throws", [] {
            Note("throws");
            if (recording) throw std::runtime_error("reset failed");
        });
        ResetRegistry::Add("test.second", [] { Note("second"); });
        return true;
    }();
    (void)registered;
    calls.clear();
    std::vector<std::string> exceptions;
    Debug::LogListener listener = [&](const std::string& message, const std::string&, LogType type) {
        if (type == LogType::Exception) exceptions.push_back(message);
    };
    Debug::AddLogListener(listener);
    Debug::SetConsoleEnabled(false);
    recording = true;
    ResetRegistry::ResetAll();
    recording = false;
    Debug::SetConsoleEnabled(true);
    Debug::RemoveLogListener(listener);

    EXPECT_EQ(calls, (std::vector<std::string>{"second", "throws", "first"}));
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_NE(exceptions[0].find("reset failed"), std::string::npos);
}

// A second registration under a name is refused, and the first one stays in force: two facades
// under one name used to keep only the first, so the other's state survived every reset.
TEST(ResetRegistryTest, SecondRegistrationOfANameIsRefused) {
    static int firstRuns = 0;
    static const bool registered = [] {
        ResetRegistry::Add("test.taken", [] { ++firstRuns; });
        return true;
    }();
    (void)registered;
    bool secondRan = false;
    EXPECT_THROW(ResetRegistry::Add("test.taken", [&secondRan] { secondRan = true; }), std::logic_error);
    const auto names = ResetRegistry::names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "test.taken"), 1);
    const int before = firstRuns;
    ResetRegistry::ResetAll();
    EXPECT_EQ(firstRuns, before + 1);
    EXPECT_FALSE(secondRan);
}
