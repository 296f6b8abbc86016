#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Framework::Naming {

// Maps a logical bundle name to the name its file is stored under.
class INaming {
public:
    virtual ~INaming() = default;
    virtual std::optional<std::string> Get(std::string_view name) = 0;
};

// Stored names are the MD5 digests of the logical names, each computed once per instance.
class Md5Naming : public INaming {
public:
    Md5Naming() = default;
    explicit Md5Naming(std::int32_t capacity);
    explicit Md5Naming(const std::unordered_map<std::string, std::string>& seed);

    // Null for an empty name; otherwise the cached or newly computed and cached digest.
    std::optional<std::string> Get(std::string_view name) override;

    std::unordered_map<std::string, std::string> cache;
};

}  // namespace Framework::Naming
