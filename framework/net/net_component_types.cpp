#include "framework/net/net_component_types.hpp"

#include <string>
#include <string_view>

#include "engine/bundle/component_types.hpp"
#include "engine/debug_log.hpp"
#include "framework/net/hfr.hpp"
#include "framework/net/net_work_util.hpp"

namespace Framework::Networking {

namespace {

using Engine::ComponentTypes;
using Engine::FieldValues;

// A configuration that does not read keeps its defaults: the scene still loads, and the warning
// names the field (a secret's value is never part of it).
void ReadConfig(const FieldValues& fields, std::string_view key, SdkConfig& config) {
    const auto json = fields.JsonOf(key);
    if (!json) return;
    try {
        config = SdkConfig::Parse(*json, fields.context() + "." + std::string(key));
    } catch (const SdkConfigError& e) {
        Engine::Debug::LogWarning(e.what());
    }
}

}  // namespace

void RegisterComponentTypes() {
    using namespace Engine::Fields;
    ComponentTypes::Register<NetWorkUtil>("NetWorkUtil",
                                          {With("androidConfig", &NetWorkUtil::androidConfig, ReadConfig),
                                           With("iosConfig", &NetWorkUtil::iosConfig, ReadConfig),
                                           With("pcConfig", &NetWorkUtil::pcConfig, ReadConfig)});
    ComponentTypes::Register<HFR>("HFR");
}

}  // namespace Framework::Networking
