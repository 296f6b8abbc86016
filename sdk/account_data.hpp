#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "framework/core/data_reflection.hpp"

// The account service's data classes: request bodies, the encrypted payloads, the signed texts and
// the answers. Their JSON form (fields in the order listed, base fields first) is wire format: the
// service decrypts the payloads and recomputes the signatures over exactly this text.
namespace NetWork::SDK {

enum class RequestType : std::int32_t { Passworld = 0, EmailCode = 1, PhoneCode = 2 };
enum class PayType : std::int32_t { None = 0, AliPay = 1, WechatPay = 2 };
enum class BindBuidType : std::int32_t { None = 0, Accept = 1, NoAccept = 2 };

// Whole seconds from 1970-01-01 00:00:00 to the device's local wall-clock time (a device at UTC+8
// reads Unix time plus 28,800).
std::int64_t LocalClockSeconds();

// ---- Request bodies ----

struct PostParmars {
    std::string game_id, merchant_id, server_id;
    std::int64_t time = 0;
    std::string sign;
    // Identifiers from the configuration and a fresh clock reading.
    PostParmars();
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("game_id", &PostParmars::game_id), Field("merchant_id", &PostParmars::merchant_id),
                         Field("server_id", &PostParmars::server_id), Field("time", &PostParmars::time),
                         Field("sign", &PostParmars::sign));
    }
};

// A body whose credentials travel in `data`, AES-encrypted.
struct EncryptedReq : PostParmars {
    std::string data;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return std::tuple_cat(PostParmars::Fields(), FieldList(Field("data", &EncryptedReq::data)));
    }
};

struct RegisterExReq : EncryptedReq {
    RegisterExReq(const std::string& mobile, const std::string& password);
};
struct LoginReq : EncryptedReq {
    LoginReq(const std::string& mobile, const std::string& password);
};
struct RealNameCheckReq : EncryptedReq {
    RealNameCheckReq(const std::string& name, const std::string& idNum);
};
struct BindBuidReq : EncryptedReq {
    BindBuidReq(BindBuidType op, const std::string& open_id);
};

struct EmailReq : PostParmars {
    std::string mailAddr, device;
    explicit EmailReq(const std::string& mailAddr);
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return std::tuple_cat(PostParmars::Fields(),
                              FieldList(Field("mailAddr", &EmailReq::mailAddr), Field("device", &EmailReq::device)));
    }
};

struct PhoneReq : PostParmars {
    std::string mobile, device;
    explicit PhoneReq(const std::string& mobile);
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return std::tuple_cat(PostParmars::Fields(),
                              FieldList(Field("mobile", &PhoneReq::mobile), Field("device", &PhoneReq::device)));
    }
};

// Signed with HMAC-MD5 over TokenSignData of the stored user's id.
struct TokenReq : PostParmars {
    explicit TokenReq(std::int64_t uid);
};

struct PaymentReq {
    std::string subject, product_id, game_id, out_trade_no, extension_info, order_sign;
    std::string is_sand_box = "0";
    std::int32_t game_money = 0, pay_money = 0, money = 0;
    std::string notify_url;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("subject", &PaymentReq::subject), Field("product_id", &PaymentReq::product_id),
                         Field("game_id", &PaymentReq::game_id), Field("out_trade_no", &PaymentReq::out_trade_no),
                         Field("extension_info", &PaymentReq::extension_info),
                         Field("order_sign", &PaymentReq::order_sign), Field("is_sand_box", &PaymentReq::is_sand_box),
                         Field("game_money", &PaymentReq::game_money), Field("pay_money", &PaymentReq::pay_money),
                         Field("money", &PaymentReq::money), Field("notify_url", &PaymentReq::notify_url));
    }
};

// ---- Encrypted payloads ----

struct RequestDataInfo {
    std::string mobile, password, device;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("mobile", &RequestDataInfo::mobile), Field("password", &RequestDataInfo::password),
                         Field("device", &RequestDataInfo::device));
    }
};
struct RegisterDataInfo : RequestDataInfo {};
struct LoginDataInfo : RequestDataInfo {};

struct RealNameDataInfo {
    std::string name, idNum;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("name", &RealNameDataInfo::name), Field("idNum", &RealNameDataInfo::idNum));
    }
};

struct BindBuidDataInfo {
    std::int32_t op = 0;
    std::string open_id;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("op", &BindBuidDataInfo::op), Field("open_id", &BindBuidDataInfo::open_id));
    }
};

// ---- Signed texts (only their digests are sent) ----

struct SignBase {
    std::string app_id, app_key, game_id, merchant_id, server_id;
    std::int64_t timestamp = 0;
    std::string version = "1";
    // The configuration's credentials and identifiers and a fresh clock reading.
    SignBase();
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("app_id", &SignBase::app_id), Field("app_key", &SignBase::app_key),
                         Field("game_id", &SignBase::game_id), Field("merchant_id", &SignBase::merchant_id),
                         Field("server_id", &SignBase::server_id), Field("timestamp", &SignBase::timestamp),
                         Field("version", &SignBase::version));
    }
};

struct SignPassworldData : SignBase {
    std::string device, mobile, password;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return std::tuple_cat(SignBase::Fields(),
                              FieldList(Field("device", &SignPassworldData::device),
                                        Field("mobile", &SignPassworldData::mobile),
                                        Field("password", &SignPassworldData::password)));
    }
};

struct SignAccountData : SignBase {
    std::string device, mobile;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return std::tuple_cat(SignBase::Fields(), FieldList(Field("device", &SignAccountData::device),
                                                            Field("mobile", &SignAccountData::mobile)));
    }
};

struct SignRealNameData : SignBase {
    std::string name, idNum;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return std::tuple_cat(SignBase::Fields(), FieldList(Field("name", &SignRealNameData::name),
                                                            Field("idNum", &SignRealNameData::idNum)));
    }
};

struct BindBuidData : SignBase {
    std::string open_id;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return std::tuple_cat(SignBase::Fields(), FieldList(Field("open_id", &BindBuidData::open_id)));
    }
};

struct TokenSignData {
    std::string game_id, merchant_id, server_id;
    std::int64_t time = 0;
    std::string version = "1";
    std::int64_t uid = 0;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("game_id", &TokenSignData::game_id), Field("merchant_id", &TokenSignData::merchant_id),
                         Field("server_id", &TokenSignData::server_id), Field("time", &TokenSignData::time),
                         Field("version", &TokenSignData::version), Field("uid", &TokenSignData::uid));
    }
};

// ---- Answers ----

struct AccountTokenData {
    std::string accessToken;
    std::int64_t accessExpire = 0, refreshAfter = 0;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("accessToken", &AccountTokenData::accessToken),
                         Field("accessExpire", &AccountTokenData::accessExpire),
                         Field("refreshAfter", &AccountTokenData::refreshAfter));
    }
};

struct AccessKeyData {
    std::string accessKey;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("accessKey", &AccessKeyData::accessKey));
    }
};

struct EmailCodeData {
    std::string mailCode, mailCodeToken;
    std::int32_t accessExpire = 0;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("mailCode", &EmailCodeData::mailCode),
                         Field("mailCodeToken", &EmailCodeData::mailCodeToken),
                         Field("accessExpire", &EmailCodeData::accessExpire));
    }
};

struct PhoneCodeData {
    std::string codeToken;
    std::int32_t accessExpire = 0;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("codeToken", &PhoneCodeData::codeToken),
                         Field("accessExpire", &PhoneCodeData::accessExpire));
    }
};

struct UserInfo {
    std::int64_t id = 0;
    std::string mobile, nickname;
    std::int32_t sex = 0;
    std::string avatar, info, birthday;
    std::int32_t isRealName = 0, buid = 0, is_bind_buid = 0;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("id", &UserInfo::id), Field("mobile", &UserInfo::mobile),
                         Field("nickname", &UserInfo::nickname), Field("sex", &UserInfo::sex),
                         Field("avatar", &UserInfo::avatar), Field("info", &UserInfo::info),
                         Field("birthday", &UserInfo::birthday), Field("isRealName", &UserInfo::isRealName),
                         Field("buid", &UserInfo::buid), Field("is_bind_buid", &UserInfo::is_bind_buid));
    }
};

struct UserData {
    UserInfo userInfo;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("userInfo", &UserData::userInfo));
    }
};

struct AlipayResp {
    std::string code, orderStr;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("code", &AlipayResp::code), Field("orderStr", &AlipayResp::orderStr));
    }
};

struct WechatpayResp {
    std::string appid, partnerid, prepayid, package, noncestr, timestamp, sign;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("appid", &WechatpayResp::appid), Field("partnerid", &WechatpayResp::partnerid),
                         Field("prepayid", &WechatpayResp::prepayid), Field("package", &WechatpayResp::package),
                         Field("noncestr", &WechatpayResp::noncestr), Field("timestamp", &WechatpayResp::timestamp),
                         Field("sign", &WechatpayResp::sign));
    }
};

// Every answer body: the service's code and message and the call's data.
template <class T>
struct RequestData {
    std::string code, msg;
    T data;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("code", &RequestData::code), Field("msg", &RequestData::msg),
                         Field("data", &RequestData::data));
    }
};

}  // namespace NetWork::SDK
