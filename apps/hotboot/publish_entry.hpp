#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace Hotboot {

// Checks the entry of "versions.json" that a release publishes for `appVersion` as the client reads
// it: a CommandError for one it refuses (no connector or download addresses, no "appver", a member
// of the wrong type or out of range), and the warnings for what it takes but will not do as asked.
std::vector<std::string> CheckEntry(const nlohmann::ordered_json& entry, const std::string& appVersion);

}  // namespace Hotboot
