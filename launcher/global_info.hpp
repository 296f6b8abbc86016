#pragma once

#include <cstdint>
#include <string_view>

// Global values for the game code.
class GlobalInfo {
public:
    static std::uint32_t BattleAtkOwnWeight;
    static std::uint32_t BattleAtkFoeWeight;
    static std::uint32_t BattleEndAllWeight;
    // Set again by the splash when it starts; the update controller checks it when it starts.
    static bool IsReadyToUpdate;
    static bool DisplayDamage;
    static float AnimationFrameRate;
    static float AnimationFrameInterval;
    static std::int32_t IR;
    static std::uint32_t UR;

    static constexpr float Width2Hide = -0.01f;
    static constexpr std::string_view GeneralBuff = "666";
    static constexpr std::int32_t GeneralLayer = 500;
    static constexpr std::int32_t TopLayer = 999;

    // Build value that IR and UR both start with.
    static constexpr std::int32_t BuildRevision = 1;
};
