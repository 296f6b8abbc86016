#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.hpp"

namespace UpdateBuild {

// A production build file whose three lines all read `versionsUrl`, with the file update on, an
// installed archive counting while the application version starts with "1.0", and the key of the
// demo's signed game code.
inline std::string BuildFile(const std::string& versionsUrl) {
    const std::string line = "\"" + versionsUrl + "\"";
    const std::string key = nlohmann::json(TestSupport::ReadFile(HOTBOOT_DEMO_CODE_DIR "/demo_code_key.pub.pem")).dump();
    return R"({"applicationVersion": "1.0.0", "platform": "Pelcar", "production": true,
               "runtimeConfiguration": {"platform": "Windows", "assetEnv": "Bundles", "updateMethod": "Http",
                 "dbFile": "db.bytes", "strings": [{"key": "zipAppVersionPrefix", "val": "1.0"}]},
               "lines": {"production": [)" +
           line + "," + line + "," + line + R"(], "test": [)" + line + "," + line + "," + line + "]}, " +
           "\"codeSigningKey\": " + key + "}";
}

// The demo's signed game code into a package, so that a run reaches the entry scene with it.
inline void CopySignedDemoCode(const std::filesystem::path& package) {
    for (const char* name : {"PelcarRenderer.dll", "Assembly-Main.dll"})
        std::filesystem::copy_file(std::filesystem::path(HOTBOOT_DEMO_CODE_DIR) / name, package / name);
}

}  // namespace UpdateBuild
