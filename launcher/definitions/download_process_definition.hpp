#pragma once

#include <cstdint>

// Ids of the game code's step processes.
class DownloadProcessDefinition {
public:
    static constexpr std::int32_t CustomSeparateLine = 1000;
    static constexpr std::int32_t OpenUI = 1001;
    static constexpr std::int32_t UIAnimation = 1002;
    static constexpr std::int32_t BlackFade = 1003;
    static constexpr std::int32_t Delay = 1004;
    static constexpr std::int32_t Recharge = 1005;
    static constexpr std::int32_t Connect = 2000;
    static constexpr std::int32_t Reconnecting = 2001;
    static constexpr std::int32_t Combat = 2002;
    static constexpr std::int32_t ResetCombatCamera = 2003;
    static constexpr std::int32_t StepToNextStage = 2004;
    static constexpr std::int32_t MapEntrance = 2005;
    static constexpr std::int32_t WaitingForResultUI = 2006;
    static constexpr std::int32_t PlayVideo = 2007;
    static constexpr std::int32_t WaitingForAssetLoadComplete = 2008;
    static constexpr std::int32_t Loading = 2009;
    static constexpr std::int32_t GetMaintainStatus = 2010;
    static constexpr std::int32_t GetIpAndUidStatus = 2011;
    static constexpr std::int32_t GetIpPassStatus = 2012;
    static constexpr std::int32_t LoadVideo = 2013;
    static constexpr std::int32_t GetRemoteConfig = 2014;
    static constexpr std::int32_t MultiFightTime = 2015;
    static constexpr std::int32_t OnGetAnnouncementConfig = 2016;
    static constexpr std::int32_t DialogBlur = 3000;
    static constexpr std::int32_t ListAlphaAnimator = 3001;
    static constexpr std::int32_t RoteList = 3002;
    static constexpr std::int32_t ListMoveAnimator = 3003;
    static constexpr std::int32_t PlayEfx = 3004;
    static constexpr std::int32_t TalentMove = 5000;
};
