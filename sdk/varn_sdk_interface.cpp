#include "sdk/varn_sdk_interface.hpp"

#include "engine/web/java_bridge.hpp"
#include "framework/net/jni.hpp"
#include "sdk/distribute_platform.hpp"

namespace {

void Call(const char* method, const std::vector<std::any>& args = {}) {
    Framework::Networking::JNI::Call(VarnSdkInterface::ClassName(), method, args);
}

}  // namespace

std::string VarnSdkInterface::ClassName() { return DistributePlatform::packageName + ".VarnSdkCenter"; }

void VarnSdkInterface::login() { Call("login"); }
void VarnSdkInterface::logout() { Call("logout"); }
void VarnSdkInterface::androidCheckLogin() { Call("checkLogin"); }
void VarnSdkInterface::androidExit() { Call("exit"); }
void VarnSdkInterface::androidFingerprint() { Call("getFingerprint"); }
void VarnSdkInterface::getSdkType() { Call("getSdkType"); }
void VarnSdkInterface::getChannelId() { Call("getChannelId"); }
void VarnSdkInterface::isRealNameAuth() { Call("isRealNameAuth"); }
void VarnSdkInterface::requestPermissions() { Call("requestPermissions"); }
void VarnSdkInterface::getUserInfo(const std::string&) { Call("getUserInfo"); }
void VarnSdkInterface::accountProtect() { Call("accountProtect"); }
void VarnSdkInterface::showAgreementWithLicence() { Call("showAgreementWithLicence"); }
void VarnSdkInterface::showAgreementWithPrivacy() { Call("showAgreementWithPrivacy"); }
void VarnSdkInterface::showGeetestView() { Call("showGeetestView"); }
void VarnSdkInterface::startHeartbeat() { Call("start"); }
void VarnSdkInterface::stopHeartbeat() { Call("stop"); }

void VarnSdkInterface::notifyZone(const std::string& server_id, const std::string& server_name,
                                  const std::string& role_id, const std::string& role_name) {
    Call("notifyZone", {server_id, server_name, role_id, role_name});
}

void VarnSdkInterface::createRole(const std::string& role_name, const std::string& role_id) {
    Call("createRole", {role_id, role_name});
}

void VarnSdkInterface::androidPay(std::int64_t uid, const std::string& username, const std::string& role,
                                  const std::string& serverId, std::int32_t total_fee, std::int32_t game_money,
                                  const std::string& out_trade_no, const std::string& subject, const std::string& body,
                                  const std::string& extension_info, const std::string& notify_url,
                                  const std::string& order_sign, bool isfirst) {
    Call("pay", {uid, username, role, serverId, total_fee, game_money, out_trade_no, subject, body, extension_info,
                 notify_url, order_sign, isfirst});
}

void VarnSdkInterface::AccountUnregister(const std::string& accountInfo) { Call("accountUnregister", {accountInfo}); }

void VarnSdkInterface::openAIHelp(const std::string& roleId, const std::string& roleName, const std::string& cpSever,
                                  const std::string& customeData, const std::string& helpUrl) {
    Call("aiHelpRegister", {roleId, roleName, cpSever, customeData, helpUrl});
}

std::string VarnSdkInterface::AndroidGetDeviceId() {
    Engine::AndroidJavaClass javaClass(ClassName());
    auto answer = javaClass.CallStatic("getDeviceId");
    if (auto* text = std::any_cast<std::string>(&answer)) return *text;
    return "";
}
