#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The distribution channel of a build.
enum class ReleasePlatform : std::int32_t {
    None = 0,
    iOS = 1,
    Pelcar = 2,
    TapTap = 3,
    HaoYou = 4,
    Corvel = 5,
    DouYin = 6,
    YingYongBao = 7,
    XiaoMi = 8,
    Baidu = 9,
    LeiDian = 10,
    Steam = 11,
};

// The channel code the analytics property "from" carries: a table lookup, 0 outside 1 to 11.
std::int32_t ChannelCode(ReleasePlatform platform);
// A member by its name ("TapTap"); nullopt for an unknown one.
std::optional<ReleasePlatform> ParseReleasePlatform(std::string_view name);
std::string_view ToString(ReleasePlatform platform);
