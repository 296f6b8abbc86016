#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/runtime_configuration.hpp"
#include "launcher/release_platform.hpp"
#include "launcher/splash_settings.hpp"

// A build file that cannot be used: one line naming the file and the member.
class BuildFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a build carries besides its package: the application version, the channel, the runtime
// configuration, the network lines and the deployment data of the launcher (docs/build-file.md).
struct BuildFile {
    std::string source;  // the file's name, for messages
    std::string applicationVersion;
    ReleasePlatform platform = ReleasePlatform::None;
    std::shared_ptr<Framework::RuntimeConfiguration> runtimeConfiguration;
    std::array<std::string, 3> productionLines;
    std::array<std::string, 3> testLines;
    bool production = false;
    std::optional<std::string> sdkConfig;  // the object's JSON text
    std::optional<std::string> localTestServer;
    std::optional<std::string> intranetCheck;
    std::optional<std::string> codeSigningKey;  // PEM text of the publisher's Ed25519 public key
    // PEM text of the Ed25519 public key that signs releases: "versions.json", the server manifests
    // and the first-package archive are then taken only with a signature it verifies.
    std::optional<std::string> releaseSigningKey;
    // A test build may load game code whose signature is missing or wrong (each with a warning);
    // a production build never does.
    bool loadUnsignedCode = false;
    std::optional<std::string> accountService;
    // The event-analytics start: the production and the test project (32 lowercase hexadecimal
    // digits each) and the receiving server.
    struct Analytics {
        std::string productionAppId;
        std::string testAppId;
        std::string server;
    };
    std::optional<Analytics> analytics;
    // The crash-report start: the application id, the 10-digit lowercase hexadecimal id and the
    // server that takes the reports of earlier crashes (none: they wait on the device).
    struct CrashReport {
        std::string appId;
        std::string channelId;
        std::optional<std::string> server;
    };
    std::optional<CrashReport> crashReport;
    // Scene 0's logos and their durations.
    SplashSettings splash;
    // The "update" section's "concurrency": the file update's requests in flight at once.
    static constexpr int kMaxUpdateConcurrency = 32;
    int updateConcurrency = 1;
    // Sections that later stages read (analytics, crashReport, distributor, makerSdk, splash,
    // update), as JSON text by name.
    std::map<std::string, std::string> sections;
    // Unknown members and other things worth a look; the build still runs.
    std::vector<std::string> warnings;

    // A build file is small; a longer one is refused before it is parsed.
    static constexpr std::size_t kMaxBytes = 1024 * 1024;

    // Every address of a build file (lines, versionUrl, urls, localTestServer, intranetCheck,
    // accountService, analytics.server, crashReport.server) must be http or https.
    static BuildFile Load(const std::filesystem::path& file);
    static BuildFile Parse(std::string_view json, std::string_view sourceName);
};
