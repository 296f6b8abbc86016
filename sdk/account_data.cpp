#include "sdk/account_data.hpp"

#include "framework/net/net_work_util.hpp"
#include "sdk/aes_helper_utility.hpp"
#include "sdk/date_time.hpp"
#include "sdk/device_util.hpp"
#include "sdk/encrypt_util.hpp"

namespace NetWork::SDK {
namespace {

const Framework::Networking::SdkConfig& Config() { return Framework::Networking::NetWorkUtil::Instance()->sdkConfig; }

std::string DeviceId() { return DeviceUtil::getInstance().GetDeviceUid(); }

template <class Payload>
std::string Encrypted(const Payload& payload) {
    return AESHelperUtility::AESEncrypt(Framework::Data::ToJsonText(payload), Config().app_id, Config().app_key);
}

template <class Signed>
std::string Signature(const Signed& text) {
    return EncryptUtil::GetMd5Hash(text).value_or("");
}

std::string PasswordSign(const std::string& mobile, const std::string& password) {
    SignPassworldData text;
    text.device = DeviceId();
    text.mobile = mobile;
    text.password = password;
    return Signature(text);
}

std::string PasswordData(const std::string& mobile, const std::string& password) {
    RequestDataInfo payload;
    payload.mobile = mobile;
    payload.password = password;
    payload.device = DeviceId();
    return Encrypted(payload);
}

}  // namespace

std::int64_t LocalClockSeconds() {
    using namespace std::chrono;
    return floor<seconds>(LocalNow()).time_since_epoch().count();
}

PostParmars::PostParmars()
    : game_id(Config().game_id), merchant_id(Config().merchant_id), server_id(Config().server_id),
      time(LocalClockSeconds()) {}

SignBase::SignBase()
    : app_id(Config().app_id), app_key(Config().app_key), game_id(Config().game_id),
      merchant_id(Config().merchant_id), server_id(Config().server_id), timestamp(LocalClockSeconds()) {}

RegisterExReq::RegisterExReq(const std::string& mobile, const std::string& password) {
    data = PasswordData(mobile, password);
    sign = PasswordSign(mobile, password);
}

LoginReq::LoginReq(const std::string& mobile, const std::string& password) {
    data = PasswordData(mobile, password);
    sign = PasswordSign(mobile, password);
}

RealNameCheckReq::RealNameCheckReq(const std::string& name, const std::string& idNum) {
    data = Encrypted(RealNameDataInfo{name, idNum});
    SignRealNameData text;
    text.name = name;
    text.idNum = idNum;
    sign = Signature(text);
}

BindBuidReq::BindBuidReq(BindBuidType op, const std::string& open_id) {
    data = Encrypted(BindBuidDataInfo{static_cast<std::int32_t>(op), open_id});
    BindBuidData text;
    text.open_id = open_id;
    sign = Signature(text);
}

EmailReq::EmailReq(const std::string& address) : mailAddr(address), device(DeviceId()) {
    SignAccountData text;
    text.device = device;
    text.mobile = mailAddr;
    sign = Signature(text);
}

PhoneReq::PhoneReq(const std::string& number) : mobile(number), device(DeviceId()) {
    SignAccountData text;
    text.device = device;
    text.mobile = mobile;
    sign = Signature(text);
}

TokenReq::TokenReq(std::int64_t uid) {
    TokenSignData text{Config().game_id, Config().merchant_id, Config().server_id, LocalClockSeconds(), "1", uid};
    sign = EncryptUtil::GetMd5Hash(text, Config().secretKey);
}

}  // namespace NetWork::SDK
