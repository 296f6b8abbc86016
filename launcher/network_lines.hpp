#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The three lines of static servers that serve "versions.json", the connector line, and the
// status addresses that follow the static-server line. Main thread only.
class NetworkLines {
public:
    static constexpr std::int32_t MaxNumber = 3;

    // Deployment data (the build file): the full address of "versions.json" on each line of the
    // production and the test servers, the local test server's base address (port 10082) and the
    // intranet check address (port 10049, path "/query").
    static inline std::array<std::string, 3> productionLines;
    static inline std::array<std::string, 3> testLines;
    static inline std::string localTestServer = "http://127.0.0.1:10082";
    static inline std::string intranetCheckUrl = "http://127.0.0.1:10049/query";

    static inline std::map<std::int32_t, std::string> versionUrls;
    static inline std::int32_t index = 0;
    static inline std::int32_t apiIndex = 0;
    static inline std::vector<std::string> localApis;

    // Lines and connector back to 0; the document addresses of the production or the test set by
    // the production-build test.
    static void Init();
    // The number of connector addresses of the held remote configuration; 3 while none is held or
    // it names none (so that a fetch always runs out of attempts and asks).
    static std::int32_t Count();
    // The next static-server line, 0 after 2.
    static std::int32_t NextLine();
    static std::optional<std::string> GetVersionUrl();
    static std::int32_t NextApiLine();
    static std::optional<std::string> GetApi();
    static std::optional<std::string> GetMaintainStatusUrl();
    static std::optional<std::string> GetIpAndUidStatusUrl();
    static std::optional<std::string> GetIpPassUrl();

    // Whether `url` is an http or https address naming a host: the only kind the launcher fetches
    // "versions.json" and resources from (a "file://" base would read the device's own files).
    static bool IsWebAddress(std::string_view url);

    // Back to a fresh process, deployment data included (for hosts and tests that start over).
    static void ResetState();
};
