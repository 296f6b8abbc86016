/*
 * Checks how the selected and the default language are stored, turned into language codes and
 * announced through a callback, all of it static state that the fixture puts back after a test.
 */
#include <gtest/gtest.h>

#include "framework/locale/language_manager.hpp"

using Framework::Locale::LanguageManager;
using Language = LanguageManager::Language;

namespace {
class LanguageSelectionTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Cleared first: resetting the language below calls the callback, which may still refer to
        // a local of the finished test.
        LanguageManager::OnLanguageChanged = {};
        LanguageManager::SetCurrentLanguage(Language::NONE);
        LanguageManager::SetDefaultLanguage(Language::NONE);
    }
};
}  // namespace

TEST_F(LanguageSelectionTest, StartsAsNoneWhichReadsAsChinese) {
    EXPECT_EQ(LanguageManager::CurrentLanguage(), Language::NONE);
    EXPECT_EQ(LanguageManager::CurrentLanguageString(), "zh_cn");
}

TEST_F(LanguageSelectionTest, EveryAssignmentCallsTheCallbackEvenWithoutAChange) {
    int calls = 0;
    LanguageManager::OnLanguageChanged = [&] { ++calls; };
    LanguageManager::SetCurrentLanguage(Language::EN_US);
    LanguageManager::SetCurrentLanguage(Language::EN_US);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(LanguageManager::CurrentLanguageString(), "en_us");
    LanguageManager::SetDefaultLanguage(Language::JA_JP);
    // Changing the default language does not call the callback.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(LanguageManager::DefaultLanguageString(), "ja_jp");
}
