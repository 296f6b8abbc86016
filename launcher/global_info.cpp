#include "launcher/global_info.hpp"

#include "engine/reset_registry.hpp"

std::uint32_t GlobalInfo::BattleAtkOwnWeight = 0;
std::uint32_t GlobalInfo::BattleAtkFoeWeight = 0;
std::uint32_t GlobalInfo::BattleEndAllWeight = 0;
bool GlobalInfo::IsReadyToUpdate = true;
bool GlobalInfo::DisplayDamage = true;
float GlobalInfo::AnimationFrameRate = 30.0f;
// About 0.0333, stored apart from AnimationFrameRate: changing one leaves the other as it was.
float GlobalInfo::AnimationFrameInterval = 1.0f / 30.0f;
std::int32_t GlobalInfo::IR = GlobalInfo::BuildRevision;
std::uint32_t GlobalInfo::UR = static_cast<std::uint32_t>(GlobalInfo::BuildRevision);

namespace {
const Engine::ResetRegistration kReset{"GlobalInfo", [] {
    GlobalInfo::BattleAtkOwnWeight = 0;
    GlobalInfo::BattleAtkFoeWeight = 0;
    GlobalInfo::BattleEndAllWeight = 0;
    GlobalInfo::IsReadyToUpdate = true;
    GlobalInfo::DisplayDamage = true;
    GlobalInfo::AnimationFrameRate = 30.0f;
    GlobalInfo::AnimationFrameInterval = 1.0f / 30.0f;
    GlobalInfo::IR = GlobalInfo::BuildRevision;
    GlobalInfo::UR = static_cast<std::uint32_t>(GlobalInfo::BuildRevision);
}};
}  // namespace
