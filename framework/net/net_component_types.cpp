#include "framework/net/net_component_types.hpp"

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
void ReadConfig(const FieldValues& fields, const char* key, SdkConfig& config) {
    const auto json = fields.JsonOf(key);
    if (!json) return;
    try {
        config = SdkConfig::Parse(*json, fields.context() + "." + key);
    } catch (const SdkConfigError& e) {
        Engine::Debug::LogWarning(e.what());
    }
}

}  // namespace

void RegisterComponentTypes() {
    ComponentTypes::Register<NetWorkUtil>("NetWorkUtil", [](NetWorkUtil& c, const FieldValues& f) {
        ReadConfig(f, "androidConfig", c.androidConfig);
        ReadConfig(f, "iosConfig", c.iosConfig);
        ReadConfig(f, "pcConfig", c.pcConfig);
    });
    ComponentTypes::Register<HFR>("HFR");
}

}  // namespace Framework::Networking
