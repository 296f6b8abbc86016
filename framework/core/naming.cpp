/*
 * Looks a logical name up among the digests already held and hashes it only on a miss, so a seeded
 * entry wins over the computed digest.
 */
#include "framework/core/naming.hpp"

#include "framework/core/util.hpp"

namespace Framework::Naming {

Md5Naming::Md5Naming(std::int32_t capacity) {
    if (capacity > 0) cache.reserve(static_cast<std::size_t>(capacity));
}

Md5Naming::Md5Naming(const std::unordered_map<std::string, std::string>& seed) : cache(seed) {}

std::optional<std::string> Md5Naming::Get(std::string_view name) {
    // Answered before the lookup, so an empty name leaves the cache untouched.
    if (name.empty()) return std::nullopt;
    std::string key(name);
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    std::optional<std::string> digest = Util::GetMd5Hash(name);
    cache.emplace(std::move(key), *digest);
    return digest;
}

}  // namespace Framework::Naming
