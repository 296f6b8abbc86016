#pragma once

#include <cstdint>

class StatusCode {
public:
    static constexpr std::uint32_t OK = 200;
    static constexpr std::uint32_t FAILD = 201;
    static constexpr std::uint32_t ERROR = 500;
};
