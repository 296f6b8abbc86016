#include "sdk/sdk_build_data.hpp"

#include <nlohmann/json.hpp>

#include "launcher/build_file.hpp"
#include "sdk/distribute_platform.hpp"
#include "sdk/qx_sdk_manage.hpp"
#include "sdk/sdk_request.hpp"
#include "sdk/varn_sdk_center_stand_in.hpp"
#include "sdk/varn_sdk_interface.hpp"

namespace {

using Json = nlohmann::json;

[[noreturn]] void Fail(const BuildFile& build, const std::string& what) {
    throw BuildFileError("build file " + build.source + ": " + what);
}

// Copies the section's string members that are present into their targets.
void Strings(const BuildFile& build, const std::string& section, const Json& object,
             std::initializer_list<std::pair<const char*, std::string*>> members) {
    for (const auto& [name, target] : members) {
        auto it = object.find(name);
        if (it == object.end()) continue;
        // A member that is present with another type, null included, is an error and not skipped.
        // The message gives the dotted path, such as "distributor.AppID".
        if (!it->is_string()) Fail(build, "member \"" + section + "." + name + "\": expected a string");
        *target = it->get<std::string>();
    }
}

// Parses the section's text anew on each call and hands back a separate document; nullopt means
// the build file has no such section.
std::optional<Json> Section(const BuildFile& build, const char* name) {
    auto it = build.sections.find(name);
    if (it == build.sections.end()) return std::nullopt;
    return Json::parse(it->second);
}

}  // namespace

void ApplySdkBuild(const BuildFile& build) {
    if (build.sdkConfig) {
        try {
            NetWork::SDK::SDKRequest::buildConfig =
                Framework::Networking::SdkConfig::Parse(*build.sdkConfig, build.source + " sdkConfig");
        } catch (const Framework::Networking::SdkConfigError& error) {
            // Rethrown as BuildFileError so that a caller has one error type to catch for a bad
            // member.
            throw BuildFileError(std::string("build file ") + build.source + ": member \"sdkConfig\": " + error.what());
        }
    }
    // Stays default-constructed when there is no distributor section, and is installed below all
    // the same.
    VarnSdkScript script;
    if (const auto distributor = Section(build, "distributor")) {
        Strings(build, "distributor", *distributor,
                {{"MerchantID", &DistributePlatform::MerchantID}, {"AppID", &DistributePlatform::AppID},
                 {"AppKey", &DistributePlatform::AppKey}, {"ServerID", &DistributePlatform::ServerID},
                 {"ServerName", &DistributePlatform::ServerName}, {"SandboxKey", &DistributePlatform::SandboxKey},
                 {"aiHelpUrl", &DistributePlatform::aiHelpUrl}, {"packageName", &DistributePlatform::packageName}});
        try {
            // The script is read from the same section as the strings above, which is why the
            // whole object is turned back into text here.
            script = VarnSdkScript::Parse(distributor->dump());
        } catch (const std::invalid_argument& error) {
            Fail(build, error.what());
        }
    }
    if (const auto maker = Section(build, "makerSdk")) {
        Strings(build, "makerSdk", *maker,
                {{"appId", &NetWork::SDK::QXSDkManage::appId},
                 {"registrationName", &NetWork::SDK::QXSDkManage::registrationName},
                 {"deletePassword", &NetWork::SDK::SDKRequest::deletePlaceholderPassword}});
    }
    VarnSdkCenterStandIn::Install(VarnSdkInterface::ClassName(), std::move(script));
    QXSdkStandIn::Install();
}
