/*
 * Pins down constants that other code or stored data depends on: event ids, the spelling and order
 * of setting keys, and the start values of GlobalInfo. The checks read static members directly and
 * need no player or fixture. The last test changes GlobalInfo and relies on the process-wide reset
 * to restore it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/reset_registry.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "launcher/global_info.hpp"
#include "launcher/definitions/player_setting_definition.hpp"

namespace {

TEST(DownloadEventDefinitionTest, IdsAreDistinctAndCoverTheLauncherRange) {
    using E = DownloadEventDefinition;
    const std::uint32_t ids[] = {E::OnDownloadDB, E::ShowDownloadDiolag, E::UpdatorProgress, E::OpenRetryDialog,
                                 E::OpenNetworkRetry, E::OnGetRemoteConfiguration, E::OnGetAnnouncementConfig,
                                 E::OnGetServerAddress, E::OnPermissionGranted, E::OnSDKInitComplete,
                                 E::OnDistributePlatformLogin, E::UserLogout, E::ListenerPayCallback, E::PopupFloat,
                                 E::ListenerPelcarPayCallback, E::ReadyToUpdate, E::Relogin};
    // Seventeen different ids with 10001 as the smallest and 10017 as the largest leave no gap, so
    // a new event needs the next number and an entry here.
    std::set<std::uint32_t> distinct(std::begin(ids), std::end(ids));
    EXPECT_EQ(distinct.size(), std::size(ids));
    EXPECT_EQ(*distinct.begin(), 10001u);
    EXPECT_EQ(*distinct.rbegin(), 10017u);
}

TEST(PlayerSettingDefinitionTest, KeysKeepTheirStoredSpelling) {
    using P = PlayerSettingDefinition;
    EXPECT_EQ(P::KEYSETFinalUncapRed, "SetFinalUncapRed");
    EXPECT_EQ(P::KEYSETTalentFinalUncapRed, P::KEYSETFinalUncapRed);
    // The space at the end belongs to the key; trimming it would miss values stored under it.
    EXPECT_EQ(P::KeyAccessExpireTime, "login.accessExpireTime ");
    EXPECT_EQ(P::KeyUID, "login.uid");
    EXPECT_EQ(P::KeyIsLogin, "login.islogin");
    EXPECT_EQ(P::KEY_SETTING_MUSIC_VOLUME, "setting.music_volume");
    EXPECT_EQ(P::KEY_SETTING_CHOOSE_BONEWORK, "setting.choose_" + std::string(P::SkeletalRuntimeName));
}

TEST(PlayerSettingDefinitionTest, AllKeysInDeclarationOrderWithOnlyTheKnownDuplicate) {
    const auto& keys = PlayerSettingDefinition::AllKeys();
    // Adding or removing a key changes this count, and the distinct count below follows from it:
    // 139 entries, 138 different ones.
    ASSERT_EQ(keys.size(), 139u);
    EXPECT_EQ(keys.front(), "global.selecttype");
    EXPECT_EQ(keys.back(), "WorkShop.RecycleEveryDayTip");
    auto job = std::find(keys.begin(), keys.end(), "setting.choose_job");
    ASSERT_NE(job, keys.end());
    // The key is assembled from a name, so its place is checked relative to its neighbours.
    EXPECT_EQ(*(job + 1), PlayerSettingDefinition::KEY_SETTING_CHOOSE_BONEWORK);
    EXPECT_EQ(*(job + 2), "update.frist_run");

    std::set<std::string_view> distinct(keys.begin(), keys.end());
    EXPECT_EQ(distinct.size(), keys.size() - 1);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "SetFinalUncapRed"), 2);
}

TEST(GlobalInfoTest, RevisionValuesStartEqual) {
    EXPECT_EQ(static_cast<std::uint32_t>(GlobalInfo::IR), GlobalInfo::UR);
    // At the start rate of 30 the interval is 1/30, about 0.033.
    EXPECT_FLOAT_EQ(GlobalInfo::AnimationFrameInterval, 1.0f / GlobalInfo::AnimationFrameRate);
}

TEST(GlobalInfoTest, TheProcessResetPutsTheStartValuesBack) {
    // Each value is moved away from its start value first, or the reset would have nothing to
    // show.
    GlobalInfo::IsReadyToUpdate = false;
    GlobalInfo::IR = 7;
    GlobalInfo::AnimationFrameRate = 60.0f;
    Engine::ResetRegistry::ResetAll();
    EXPECT_TRUE(GlobalInfo::IsReadyToUpdate);
    EXPECT_EQ(GlobalInfo::IR, GlobalInfo::BuildRevision);
    EXPECT_FLOAT_EQ(GlobalInfo::AnimationFrameRate, 30.0f);
}

}  // namespace
