// The main of every test executable: GoogleTest with the process put back to its start before each
// test, so that tests pass alone, together and in any order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/reset_registry.hpp"

namespace {

// Resets every facade and singleton through the process's reset registry before each test (its
// fixture does not exist yet then).
class ResetBeforeEachTest final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { Engine::ResetRegistry::ResetAll(); }
};

// And once more when the run ends, so nothing a test left behind outlives the tests.
class ProcessStateEnvironment final : public ::testing::Environment {
    void TearDown() override { Engine::ResetRegistry::ResetAll(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ProcessStateEnvironment);  // GoogleTest owns both
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest);
    return RUN_ALL_TESTS();
}
