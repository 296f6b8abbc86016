#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Engine {
class JavaObject;
}

namespace NetWork::SDK {

// Drives the maker's own Java SDK (install, registration and purchase reporting). The Java object
// is obtained once, on first use, from the static "GetInstance" of its class and kept for the
// process. A Java exception reaches the caller.
class QXSDkManage {
public:
    static constexpr const char* JavaClass = "com.example.qxsdk.QXSDKTool";
    // The engine's Android player class, whose static "currentContext" is the application context.
    static constexpr const char* PlayerClass = "com.hotboot.engine.HotbootPlayer";

    // Build data: the maker's SDK application id (six digits) and the registration event's name.
    static inline std::string appId;
    static inline std::string registrationName;

    static QXSDkManage& Instance();

    void InitSDK(const std::string& app_id, const std::string& channel_name);
    void OnEventRegister(const std::string& name, bool state);
    void OnEventPurchase(const std::string& product_type, const std::string& product_name,
                         const std::string& product_id, std::int32_t product_num, const std::string& payment_channel,
                         const std::string& currency_symbol, bool is_successful, std::int32_t amount);
    void OnGameAddiction(const std::string& event_name, const std::string& event_value);

    // The start-up of every launch on the maker's channels: initialisation with the build's
    // application id on channel "dou_yin", the registration event and a sample purchase event.
    void StartUp();

    static void Reset();

private:
    const Engine::JavaObject& Java();
    std::shared_ptr<const Engine::JavaObject> _java;
};

}  // namespace NetWork::SDK
