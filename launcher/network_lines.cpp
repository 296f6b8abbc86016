/*
 * Picks the server addresses through two independent cursors: index for the static-server line,
 * apiIndex for the connector. Init fills the tables, the Next methods step a cursor round, and the
 * Get methods read at its position without moving it. In test mode the connector and status
 * addresses come from the local test server, while the version addresses depend only on the build
 * test made in Init.
 */
#include "launcher/network_lines.hpp"

#include "engine/debug_log.hpp"
#include "engine/reset_registry.hpp"
#include "framework/core/safe.hpp"
#include "framework/log/rd.hpp"
#include "launcher/game.hpp"
#include "launcher/remote_configuration.hpp"

namespace {

using Framework::Log::RD;

const RemoteConfiguration* Remote() { return Game::remoteConfiguration().get(); }

// The member pointer lets one helper serve every address list. The result points into the held
// remote configuration, so use it at once and do not keep it past a SetRemoteConfiguration. Null
// means no configuration or no such list.
const std::vector<std::string>* RemoteList(const RemoteConfiguration::StringArray& (RemoteConfiguration::*member)() const) {
    const auto* remote = Remote();
    if (!remote) return nullptr;
    const auto& list = (remote->*member)();
    return list ? &*list : nullptr;
}

// A cursor can be left beyond a list that has since become shorter: position 2 in a list of one
// entry gives nullopt, not a read past the end.
std::optional<std::string> At(const std::vector<std::string>* list, std::int32_t at) {
    if (Framework::Safe::IsOutOfRange(list, at)) return std::nullopt;
    return (*list)[static_cast<std::size_t>(at)];
}

// Test mode joins the local server and the path, whatever the line. Otherwise the entry at index
// is taken, not at apiIndex, so these addresses move with NextLine.
std::optional<std::string> StatusUrl(const char* localPath,
                                     const RemoteConfiguration::StringArray& (RemoteConfiguration::*member)() const,
                                     const char* logPrefix) {
    auto url = Game::isTestMode() ? std::optional<std::string>(NetworkLines::localTestServer + localPath)
                                  : At(RemoteList(member), NetworkLines::index);
    RD::Log(logPrefix + url.value_or(""));
    return url;
}

}  // namespace

// Set the deployment data before this call: the addresses are copied here, and a later change to
// the lines or the local server needs another Init. The same holds for the version behind
// IsProductionBuild.
void NetworkLines::Init() {
    localApis = {localTestServer + "/getConnector.nd"};
    index = 0;
    apiIndex = 0;
    const auto& lines = Game::IsProductionBuild() ? productionLines : testLines;
    versionUrls.clear();
    for (std::int32_t i = 0; i < MaxNumber; ++i) versionUrls[i] = lines[static_cast<std::size_t>(i)];
}

std::int32_t NetworkLines::Count() {
    if (!Remote()) return MaxNumber;
    const auto* apis = RemoteList(&RemoteConfiguration::apis);
    if (!apis || apis->empty()) return MaxNumber;
    return static_cast<std::int32_t>(apis->size());
}

std::int32_t NetworkLines::NextLine() {
    // Runs 0, 1, 2, 0. The 2 is the last of the MaxNumber lines, so the two must change together.
    index = index + 1 > 2 ? 0 : index + 1;
    return index;
}

std::optional<std::string> NetworkLines::GetVersionUrl() {
    std::optional<std::string> url;
    // Looked up with find, since operator[] would insert an empty address for a line that is not
    // there, as before Init.
    if (auto it = versionUrls.find(index); it != versionUrls.end()) url = it->second;
    RD::Log("version url: " + url.value_or(""));
    Engine::Debug::Log("version url: " + url.value_or(""));
    return url;
}

std::int32_t NetworkLines::NextApiLine() {
    const std::vector<std::string>* list = Game::isTestMode() ? &localApis : RemoteList(&RemoteConfiguration::apis);
    const auto count = list ? static_cast<std::int32_t>(list->size()) : 0;
    // With three connectors the cursor runs 0, 1, 2, 0; with one or none it stays at 0. The >=
    // also brings back a cursor that lies beyond a shorter list.
    apiIndex = apiIndex + 1 >= count ? 0 : apiIndex + 1;
    return apiIndex;
}

std::optional<std::string> NetworkLines::GetApi() {
    auto api = Game::isTestMode() ? At(&localApis, apiIndex) : At(RemoteList(&RemoteConfiguration::apis), apiIndex);
    RD::Log("api: " + api.value_or(""));
    return api;
}

std::optional<std::string> NetworkLines::GetMaintainStatusUrl() {
    return StatusUrl("/getIntercept.nd", &RemoteConfiguration::intercept, "maintain status url: ");
}

std::optional<std::string> NetworkLines::GetIpAndUidStatusUrl() {
    return StatusUrl("/getWlAll.nd", &RemoteConfiguration::wl, "ip and uid status url: ");
}

std::optional<std::string> NetworkLines::GetIpPassUrl() {
    return StatusUrl("/checkIpInWl.nd", &RemoteConfiguration::ipWl, "ip passurl: ");
}

// The two literals repeat the initializers in the class and must be kept equal to them, or a reset
// would differ from a fresh start. Init has to run again before version addresses are available.
void NetworkLines::ResetState() {
    productionLines = {};
    testLines = {};
    localTestServer = "http://127.0.0.1:10082";
    intranetCheckUrl = "http://127.0.0.1:10049/query";
    versionUrls.clear();
    index = 0;
    apiIndex = 0;
    localApis.clear();
}

namespace {
const Engine::ResetRegistration kReset{"NetworkLines", [] { NetworkLines::ResetState(); }};
}  // namespace
