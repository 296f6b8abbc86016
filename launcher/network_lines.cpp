/*
 * Chooses the addresses the launcher asks. The version document follows index, the connector
 * follows apiIndex, and outside test mode the status addresses follow index too, so NextLine moves
 * them along with the version document. Test mode takes connector and status addresses from the
 * local test server; otherwise they come from the held remote configuration and are nullopt while
 * it has none at that position. Init copies the deployment lines, so those must be set before it
 * runs.
 */
#include "launcher/network_lines.hpp"

#include <algorithm>
#include <cctype>

#include "engine/debug_log.hpp"
#include "engine/reset_registry.hpp"
#include "framework/core/safe.hpp"
#include "framework/log/rd.hpp"
#include "launcher/game.hpp"
#include "launcher/remote_configuration.hpp"

namespace {

using Framework::Log::RD;

const RemoteConfiguration* Remote() { return Game::remoteConfiguration().get(); }

// Takes the getter as a member pointer so that one function serves each address list. Null means
// no configuration or no such list. The result points into the held configuration, so use it at
// once and do not store it.
const std::vector<std::string>* RemoteList(const RemoteConfiguration::StringArray& (RemoteConfiguration::*member)() const) {
    const auto* remote = Remote();
    if (!remote) return nullptr;
    const auto& list = (remote->*member)();
    return list ? &*list : nullptr;
}

std::optional<std::string> At(const std::vector<std::string>* list, std::int32_t at) {
    if (Framework::Safe::IsOutOfRange(list, at)) return std::nullopt;
    return (*list)[static_cast<std::size_t>(at)];
}

std::optional<std::string> StatusUrl(const char* localPath,
                                     const RemoteConfiguration::StringArray& (RemoteConfiguration::*member)() const,
                                     const char* logPrefix) {
    auto url = Game::isTestMode() ? std::optional<std::string>(NetworkLines::localTestServer + localPath)
                                  : At(RemoteList(member), NetworkLines::index);
    RD::Log(logPrefix + url.value_or(""));
    return url;
}

}  // namespace

void NetworkLines::Init() {
    // Built from the server address as it is now; a later change of localTestServer needs another
    // Init to reach this list.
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
    // From 1 the next line is 2, from 2 it is 0.
    index = index + 1 > 2 ? 0 : index + 1;
    return index;
}

std::optional<std::string> NetworkLines::GetVersionUrl() {
    std::optional<std::string> url;
    // Uses find because operator[] would insert an empty address for an unknown index.
    if (auto it = versionUrls.find(index); it != versionUrls.end()) url = it->second;
    RD::Log("version url: " + url.value_or(""));
    Engine::Debug::Log("version url: " + url.value_or(""));
    return url;
}

std::int32_t NetworkLines::NextApiLine() {
    const std::vector<std::string>* list = Game::isTestMode() ? &localApis : RemoteList(&RemoteConfiguration::apis);
    const auto count = list ? static_cast<std::int32_t>(list->size()) : 0;
    // With three addresses the index runs 0, 1, 2, 0. An empty or absent list gives a count of 0
    // and so index 0, and an index left over from a longer list also returns to 0.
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

bool NetworkLines::IsWebAddress(std::string_view url) {
    const auto startsWith = [url](std::string_view scheme) {
        return url.size() > scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
                   return a == std::tolower(static_cast<unsigned char>(b));
               });
    };
    std::string_view rest;
    if (startsWith("http://")) rest = url.substr(7);
    else if (startsWith("https://")) rest = url.substr(8);
    else return false;
    const auto hostEnd = rest.find_first_of("/?#");
    const auto host = rest.substr(0, hostEnd);
    return !host.empty() && std::none_of(url.begin(), url.end(), [](char c) {
        // The cast keeps bytes above 0x7F from turning negative where char is signed, which would
        // count them as control characters.
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
    });
}

// Repeats the initial values from the class definition, so a default changed there must be changed
// here as well.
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
