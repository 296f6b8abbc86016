/*
 * Forwards calls to one Java object through the engine's bridge. Each forwarding method goes
 * through Java(), which fetches the object on first use and keeps it in _java. appId and
 * registrationName have to be set before StartUp reads them, and again after a Reset, which clears
 * both and drops the object.
 */
#include "sdk/qx_sdk_manage.hpp"

#include "engine/debug_log.hpp"
#include "engine/reset_registry.hpp"
#include "engine/web/java_bridge.hpp"

namespace NetWork::SDK {
namespace {

// The pointer form of any_cast gives null instead of throwing, so an empty answer or one of
// another type is logged as "".
std::string AnswerText(const std::any& answer) {
    if (auto* text = std::any_cast<std::string>(&answer)) return *text;
    return "";
}

}  // namespace

QXSDkManage& QXSDkManage::Instance() {
    static QXSDkManage instance;
    return instance;
}

const Engine::JavaObject& QXSDkManage::Java() {
    if (!_java) {
        Engine::AndroidJavaClass javaClass(JavaClass);
        auto handle = javaClass.CallStatic("GetInstance");
        auto* object = std::any_cast<std::shared_ptr<Engine::JavaObject>>(&handle);
        // Covers both an answer of another type and a null object pointer. Since _java is assigned
        // only after this test, a failed attempt is repeated on the next call.
        if (!object || !*object) throw Engine::JavaException(std::string(JavaClass) + ".GetInstance answered no object");
        _java = *object;
    }
    return *_java;
}

void QXSDkManage::InitSDK(const std::string& app_id, const std::string& channel_name) {
    Engine::AndroidJavaClass player(PlayerClass);
    // Handed on as the bridge returned it, as the first argument of the Java "InitSDK".
    auto context = player.GetStatic("currentContext");
    Engine::Debug::Log(AnswerText(Java().Call("InitSDK", {context, app_id, channel_name})));
}

void QXSDkManage::OnEventRegister(const std::string& name, bool state) {
    // The SDK's answer to a registration that went through: information, not an error (an error
    // line at every start of the maker's channels would name it as the run's last failure).
    Engine::Debug::Log(AnswerText(Java().Call("OnEventRegister", {name, state})));
}

void QXSDkManage::OnEventPurchase(const std::string& product_type, const std::string& product_name,
                                  const std::string& product_id, std::int32_t product_num,
                                  const std::string& payment_channel, const std::string& currency_symbol,
                                  bool is_successful, std::int32_t amount) {
    // The arguments are matched by position, so their order and C++ types are part of the contract
    // with the Java method.
    Java().Call("OnEventPurchase", {product_type, product_name, product_id, product_num, payment_channel,
                                    currency_symbol, is_successful, amount});
}

void QXSDkManage::OnGameAddiction(const std::string& event_name, const std::string& event_value) {
    Java().Call("OnGameAddiction", {event_name, event_value});
}

void QXSDkManage::StartUp() {
    // Initialisation comes first; a Java exception thrown here leaves StartUp and neither event is
    // sent.
    InitSDK(appId, "dou_yin");
    OnEventRegister(registrationName, true);
    // The first 1 is product_num, the last one is amount.
    OnEventPurchase("gift", "flower", "008", 1, "wechat", "¥", true, 1);
}

void QXSDkManage::Reset() {
    // Releases this class's share of the Java object; the next Java() call asks "GetInstance"
    // again.
    Instance()._java.reset();
    appId.clear();
    registrationName.clear();
}

namespace {
const Engine::ResetRegistration kReset{"QXSDkManage", [] { QXSDkManage::Reset(); }};
}  // namespace

}  // namespace NetWork::SDK
