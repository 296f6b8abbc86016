/*
 * Translates a release platform into its channel code and to or from its name by indexing two
 * constant tables. Both tables follow the numeric order of the enum, so a new platform needs a
 * matching place in each.
 */
#include "launcher/release_platform.hpp"

#include <array>

namespace {

// Indexed by enum value minus one: iOS (1) reads slot 0 and gives 2000, Steam (11) reads slot 10
// and gives 3010.
constexpr std::array<std::int32_t, 11> channelCodes = {2000, 1000, 1001, 1002, 1003, 1004,
                                                       1005, 1006, 1007, 1008, 3010};
constexpr std::array<std::string_view, 12> names = {"None",   "iOS",    "Pelcar",      "TapTap",
                                                    "HaoYou", "Corvel", "DouYin",      "YingYongBao",
                                                    "XiaoMi", "Baidu",  "LeiDian",     "Steam"};

}  // namespace

std::int32_t ChannelCode(ReleasePlatform platform) {
    const auto value = static_cast<std::int32_t>(platform);
    if (value < 1 || value > static_cast<std::int32_t>(channelCodes.size())) return 0;
    return channelCodes[static_cast<std::size_t>(value - 1)];
}

std::optional<ReleasePlatform> ParseReleasePlatform(std::string_view name) {
    // The index is the enum value, so "Baidu" at index 9 becomes 9; the match is case-sensitive.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<ReleasePlatform>(i);
    return std::nullopt;
}

std::string_view ToString(ReleasePlatform platform) {
    const auto value = static_cast<std::int32_t>(platform);
    if (value < 0 || value >= static_cast<std::int32_t>(names.size())) return "";
    return names[static_cast<std::size_t>(value)];
}
