#include "apps/hotboot/account_service.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "sdk/aes_helper_utility.hpp"
#include "sdk/date_time.hpp"
#include "sdk/encrypt_util.hpp"

namespace Hotboot {
namespace {

using Json = nlohmann::ordered_json;
using Fields = std::vector<std::string>;

constexpr const char* kUserCentre = "/usercenter/v1/user/";
constexpr const char* kPayment = "/payment/v1/thirdPayment/";
// The client reads the clock again for the signed text after the body's `time`.
constexpr std::int64_t kSignedTextLag = 2;

// A check that failed: the answer's code and message.
struct Refusal {
    int code;
    std::string msg;
};

std::int64_t MachineLocalSeconds() {
    using namespace std::chrono;
    return floor<seconds>(NetWork::SDK::LocalNow()).time_since_epoch().count();
}

Fields Keys(const Json& object) {
    Fields keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

std::string Md5(const Json& text) { return NetWork::SDK::EncryptUtil::GetMd5Hash(std::string_view(text.dump())).value_or(""); }

const Fields kSignedBody = {"game_id", "merchant_id", "server_id", "time", "sign"};
const Fields kDataBody = {"game_id", "merchant_id", "server_id", "time", "sign", "data"};
const Fields kPasswordPayload = {"mobile", "password", "device"};
const Fields kPaymentBody = {"subject", "product_id", "game_id", "out_trade_no", "extension_info", "order_sign",
                             "is_sand_box", "game_money", "pay_money", "money", "notify_url"};

}  // namespace

// One request on its way through the checks.
struct AccountService::Call {
    Call(AccountService& s, const Request& r, std::int64_t clock) : service(s), request(r), now(clock) {}
    AccountService& service;
    const Request& request;
    std::int64_t now;
    Json checks = Json::array();
    Json body;
    Json payload;
    std::optional<AccountRecord> user;  // the token's owner
    std::string token;

    void Require(const std::string& name, bool ok, int code, const std::string& msg) {
        checks.push_back(Json{{"check", name}, {"ok", ok}});
        if (!ok) throw Refusal{code, msg};
    }
    const Framework::Networking::SdkConfig& config() const { return service._options.config; }
    AccountStore& store() { return service._store; }

    std::string Text(const Json& object, const char* key) const {
        return object.contains(key) && object[key].is_string() ? object[key].get<std::string>() : "";
    }

    void NoBody() {
        Require("no body", request.body.empty() && !request.contentType, 400, "this call takes no body");
    }

    // A JSON body with exactly these fields in this order.
    void JsonBody(const Fields& fields) {
        Require("content type", request.contentType && request.contentType->starts_with("application/json"), 400,
                "expected application/json");
        body = Json::parse(request.body, nullptr, false);
        Require("json", !body.is_discarded() && body.is_object(), 400, "body is not a JSON object");
        Require("field order", Keys(body) == fields, 400, "body fields missing or out of order");
        for (const auto& field : fields)
            if (field != "time" && field != "game_money" && field != "pay_money" && field != "money")
                Require("field " + field, body[field].is_string(), 400, "field " + field + " is not a string");
    }

    // The identifiers and the clock of a signed body.
    void SignedBody(const Fields& fields) {
        JsonBody(fields);
        Require("identifiers",
                body["game_id"] == config().game_id && body["merchant_id"] == config().merchant_id &&
                    body["server_id"] == config().server_id,
                400, "unknown game, merchant or server");
        const bool integer = body["time"].is_number_integer();
        const std::int64_t time = integer ? body["time"].get<std::int64_t>() : 0;
        Require("time", integer && time >= now - service._options.timeWindow && time <= now + service._options.timeWindow,
                403, "request time outside the window");
    }

    void Payload(const Fields& fields) {
        std::string plain;
        try {
            plain = NetWork::SDK::AESHelperUtility::AESDecrypt(body["data"].get<std::string>(), config().app_id,
                                                               config().app_key);
        } catch (const std::exception&) {
            Require("data decrypts", false, 400, "data cannot be decrypted");
        }
        checks.push_back(Json{{"check", "data decrypts"}, {"ok", true}});
        payload = Json::parse(plain, nullptr, false);
        Require("data fields", !payload.is_discarded() && payload.is_object() && Keys(payload) == fields, 400,
                "data fields missing or out of order");
    }

    // The MD5 of the signed text, which begins with the credentials and a timestamp the client took
    // just after `time`.
    void Signature(const std::vector<std::pair<std::string, Json>>& tail) {
        const std::int64_t time = body["time"].get<std::int64_t>();
        bool matched = false;
        for (std::int64_t t = time; t <= time + kSignedTextLag && !matched; ++t) {
            Json text{{"app_id", config().app_id}, {"app_key", config().app_key}, {"game_id", config().game_id},
                      {"merchant_id", config().merchant_id}, {"server_id", config().server_id}, {"timestamp", t},
                      {"version", "1"}};
            for (const auto& [key, value] : tail) text[key] = value;
            try {
                matched = Md5(text) == Text(body, "sign");
            } catch (const Json::exception&) {  // text that is not UTF-8
                break;
            }
        }
        Require("sign", matched, 401, "sign mismatch");
    }

    void Token() {
        token = request.authorization.value_or("");
        Require("authorization", !token.empty(), 401, "missing Authorization");
        const auto owner = store().TokenUser(token, now);
        user = owner ? store().FindById(*owner) : std::nullopt;
        Require("token", user.has_value(), 401, "token refused");
    }

    Json IssueToken(std::int64_t userId) {
        const std::string issued = AccountStore::RandomHex(24);
        const std::int64_t expires = now + service._options.tokenLifetime;
        store().StoreToken(issued, userId, expires);
        return Json{{"accessToken", issued}, {"accessExpire", expires},
                    {"refreshAfter", now + service._options.tokenLifetime / 2}};
    }

    // The password calls' common part: body, payload and signature.
    void PasswordRequest() {
        SignedBody(kDataBody);
        Payload(kPasswordPayload);
        Signature({{"device", payload["device"]}, {"mobile", payload["mobile"]}, {"password", payload["password"]}});
        Require("account name", !Text(payload, "mobile").empty(), 400, "empty account");
    }
};

AccountService::AccountService(AccountServiceOptions options) : _options(std::move(options)), _store(_options.db) {
    if (!_options.clock) _options.clock = MachineLocalSeconds;
    if (_options.log) {
        _log = std::make_unique<std::ofstream>(*_options.log, std::ios::app);
        if (!*_log) throw std::runtime_error("cannot write the log " + _options.log->string());
    }
}

AccountService::~AccountService() = default;

AccountService::Answer AccountService::Handle(const Request& request) {
    std::lock_guard lock(_mutex);
    Call call(*this, request, _options.clock());
    const auto& path = request.path;
    const bool user = path.starts_with(kUserCentre);
    const bool payment = path.starts_with(kPayment);
    const std::string api = user ? path.substr(std::string_view(kUserCentre).size())
                                 : payment ? path.substr(std::string_view(kPayment).size()) : "";
    Answer answer;
    int code = 200;
    try {
        Json data;
        auto registration = [&](const char* codeKind) {
            call.PasswordRequest();
            const std::string mobile = call.Text(call.payload, "mobile");
            const std::string secret = call.Text(call.payload, "password");
            call.Require("account free", !call.store().FindByMobile(mobile), 409, "账号已存在");
            if (codeKind) {
                call.Require("code", call.store().ConsumeCode(codeKind, mobile, secret, call.now), 403, "验证码错误");
            } else {
                call.Require("password", !secret.empty(), 400, "empty password");
            }
            const auto id = call.store().CreateAccount(mobile, codeKind ? "" : secret, call.Text(call.payload, "device"));
            data = call.IssueToken(id);
        };
        auto login = [&](const char* codeKind) {
            call.PasswordRequest();
            const std::string secret = call.Text(call.payload, "password");
            const auto account = call.store().FindByMobile(call.Text(call.payload, "mobile"));
            call.Require("account", account.has_value(), 403, "账号或密码错误");
            if (codeKind) {
                call.Require("code", call.store().ConsumeCode(codeKind, account->mobile, secret, call.now), 403,
                             "验证码错误");
            } else {
                call.Require("password", call.store().PasswordMatches(account->id, secret), 403, "账号或密码错误");
            }
            data = call.IssueToken(account->id);
        };
        auto code_ = [&](const char* kind, const char* field) {
            call.SignedBody({"game_id", "merchant_id", "server_id", "time", "sign", field, "device"});
            const std::string target = call.Text(call.body, field);
            call.Signature({{"device", call.body["device"]}, {"mobile", call.body[field]}});
            const bool valid = std::string(kind) == "mail" ? target.find('@') != std::string::npos
                                                           : !target.empty() && target.find_first_not_of("0123456789") == std::string::npos;
            call.Require("address", valid, 400, std::string(kind) == "mail" ? "邮箱格式错误" : "手机号格式错误");
            const std::string number = std::to_string(100000 + std::stoul(AccountStore::RandomHex(4), nullptr, 16) % 900000);
            const std::string codeToken = AccountStore::RandomHex(16);
            call.store().StoreCode(kind, target, number, codeToken, call.now + _options.codeLifetime);
            if (std::string(kind) == "mail") {
                data = Json{{"mailCode", number}, {"mailCodeToken", codeToken}, {"accessExpire", _options.codeLifetime}};
            } else {
                data = Json{{"codeToken", codeToken}, {"accessExpire", _options.codeLifetime}};
            }
        };
        auto pay = [&](const char* provider) {
            call.JsonBody(kPaymentBody);
            call.Require("game", call.body["game_id"] == _options.config.game_id, 400, "unknown game");
            call.Require("sandbox", call.body["is_sand_box"] == "0", 400, "sandbox payments are not taken");
            for (const char* amount : {"game_money", "pay_money", "money"})
                call.Require(std::string("field ") + amount,
                             call.body[amount].is_number_integer() && call.body[amount].get<std::int64_t>() >= 0 &&
                                 call.body[amount].get<std::int64_t>() <= INT32_MAX,
                             400, std::string(amount) + " is not an amount");
            call.Token();
            const std::string tradeNo = call.Text(call.body, "out_trade_no");
            call.Require("trade number", !tradeNo.empty(), 400, "empty trade number");
            call.Require("trade number free",
                         call.store().StoreOrder(tradeNo, call.user->id, provider, call.Text(call.body, "product_id"),
                                                 call.body["pay_money"].get<std::int64_t>(), call.now),
                         409, "订单号重复");
            const std::string nonce = AccountStore::RandomHex(8);
            if (std::string(provider) == "wechat") {
                Json order{{"appid", _options.config.game_id}, {"partnerid", _options.config.merchant_id},
                           {"prepayid", "wx" + AccountStore::RandomHex(12)}, {"package", "Sign=WXPay"},
                           {"noncestr", nonce}, {"timestamp", std::to_string(call.now)}};
                order["sign"] = Md5(order);
                data = order;
            } else {
                data = Json{{"code", "10000"},
                            {"orderStr", "out_trade_no=" + tradeNo + "&total_amount=" +
                                             std::to_string(call.body["pay_money"].get<std::int64_t>()) + "&nonce=" + nonce}};
            }
        };

        if (user && (api == "registerEx")) registration(nullptr);
        else if (user && api == "registerByMail") registration("mail");
        else if (user && api == "registerByPhone") registration("phone");
        else if (user && api == "login") login(nullptr);
        else if (user && api == "loginByMail") login("mail");
        else if (user && api == "loginByPhone") login("phone");
        else if (user && api == "mailCode") code_("mail", "mailAddr");
        else if (user && api == "phoneCode") code_("phone", "mobile");
        else if (user && api == "refreshToken") {
            call.SignedBody(kSignedBody);
            call.Token();
            const std::int64_t time = call.body["time"].get<std::int64_t>();
            bool matched = false;
            for (std::int64_t t = time; t <= time + kSignedTextLag && !matched; ++t) {
                const Json text{{"game_id", _options.config.game_id}, {"merchant_id", _options.config.merchant_id},
                                {"server_id", _options.config.server_id}, {"time", t}, {"version", "1"},
                                {"uid", call.user->id}};
                matched = NetWork::SDK::EncryptUtil::GetMd5Hash(std::string_view(text.dump()), _options.config.secretKey) ==
                          call.Text(call.body, "sign");
            }
            call.Require("hmac", matched, 401, "sign mismatch");
            call.store().RevokeToken(call.token);
            data = call.IssueToken(call.user->id);
        } else if (user && api == "token") {
            call.NoBody();
            call.Token();
            data = Json{{"accessKey", AccountStore::RandomHex(16)}};
        } else if (user && api == "detail") {
            call.NoBody();
            call.Token();
            const auto& account = *call.user;
            std::int64_t buid = 0;
            if (!account.openId.empty() && account.openId.size() <= 9 &&
                account.openId.find_first_not_of("0123456789") == std::string::npos)
                buid = std::stoll(account.openId);
            data = Json{{"userInfo",
                         {{"id", account.id}, {"mobile", account.mobile}, {"nickname", account.nickname}, {"sex", 0},
                          {"avatar", ""}, {"info", ""}, {"birthday", account.birthday},
                          {"isRealName", account.realName ? 1 : 0}, {"buid", buid}, {"is_bind_buid", account.bindState}}}};
        } else if (user && api == "realNameCheck") {
            call.SignedBody(kDataBody);
            call.Payload({"name", "idNum"});
            call.Signature({{"name", call.payload["name"]}, {"idNum", call.payload["idNum"]}});
            call.Token();
            static const std::regex identity(R"(^[1-9]\d{5}(?:18|19|20)\d{2}(?:0[1-9]|10|11|12)(?:0[1-9]|[1-2]\d|30|31)\d{3}[0-9Xx]$)");
            const std::string number = call.Text(call.payload, "idNum");
            call.Require("identity number", std::regex_match(number, identity) && !call.Text(call.payload, "name").empty(),
                         400, "身份信息错误");
            call.store().SetRealName(call.user->id, number.substr(6, 8));
            data = Json{{"isRealName", 1}};
        } else if (user && api == "bindBuid") {
            call.SignedBody(kDataBody);
            call.Payload({"op", "open_id"});
            call.Signature({{"open_id", call.payload["open_id"]}});
            call.Token();
            const bool known = call.payload["op"] == 1 || call.payload["op"] == 2;
            call.Require("op", known && call.payload["open_id"].is_string(), 400, "unknown bind operation");
            const int op = call.payload["op"].get<int>();
            call.store().SetBinding(call.user->id, op, op == 1 ? call.payload["open_id"].get<std::string>() : "");
            data = Json{{"is_bind_buid", op}};
        } else if (user && api == "deleteUser") {
            call.PasswordRequest();
            call.Token();
            call.Require("token owner", call.user->mobile == call.Text(call.payload, "mobile"), 403,
                         "token does not belong to the account");
            call.store().DeleteAccount(call.user->id);
            data = Json::object();
        } else if (payment && api == "wxPay") {
            pay("wechat");
        } else if (payment && api == "alipay") {
            pay("alipay");
        } else {
            call.checks.push_back(Json{{"check", "api"}, {"ok", false}});
            throw Refusal{404, "no such API"};
        }
        answer.body = Json{{"code", 200}, {"msg", "success"}, {"data", data}}.dump();
    } catch (const Refusal& refusal) {
        code = refusal.code;
        answer.status = refusal.code == 404 ? 404 : 200;
        answer.body = Json{{"code", refusal.code}, {"msg", refusal.msg}}.dump();
    } catch (const std::exception&) {
        code = 500;
        answer.status = 500;
        answer.body = Json{{"code", 500}, {"msg", "internal error"}}.dump();
    }
    if (_log) {
        *_log << Json{{"path", path}, {"checks", call.checks}, {"code", code}}.dump(-1, ' ', false,
                                                                                  Json::error_handler_t::replace)
              << std::endl;
    }
    return answer;
}

struct AccountServiceServer::Impl {
    AccountService& service;
    httplib::Server server;
    std::string url;
    std::thread thread;
    explicit Impl(AccountService& s) : service(s) {}
};

AccountServiceServer::AccountServiceServer(AccountService& service, const std::string& bindAddress, int port)
    : _impl(std::make_unique<Impl>(service)) {
    auto& server = _impl->server;
    server.set_payload_max_length(64 * 1024);
    server.set_keep_alive_timeout(5);
    server.Post(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        AccountService::Request call;
        call.path = request.path;
        call.body = request.body;
        if (request.has_header("Content-Type")) call.contentType = request.get_header_value("Content-Type");
        if (request.has_header("Authorization")) call.authorization = request.get_header_value("Authorization");
        const auto answer = _impl->service.Handle(call);
        response.status = answer.status;
        response.set_content(answer.body, "application/json");
    });
    const int bound = port == 0 ? server.bind_to_any_port(bindAddress) : (server.bind_to_port(bindAddress, port) ? port : -1);
    if (bound <= 0) throw std::runtime_error("cannot listen on " + bindAddress + ":" + std::to_string(port));
    const bool wildcard = bindAddress == "0.0.0.0" || bindAddress == "::";
    const std::string host = wildcard ? (bindAddress == "::" ? "[::1]" : "127.0.0.1")
                                      : (bindAddress.find(':') != std::string::npos ? "[" + bindAddress + "]" : bindAddress);
    _impl->url = "http://" + host + ":" + std::to_string(bound) + "/";
}

AccountServiceServer::~AccountServiceServer() { Stop(); }

std::string AccountServiceServer::url() const { return _impl->url; }

void AccountServiceServer::Start() {
    _impl->thread = std::thread([this] { _impl->server.listen_after_bind(); });
}

void AccountServiceServer::Stop() {
    _impl->server.stop();
    if (_impl->thread.joinable()) _impl->thread.join();
}

}  // namespace Hotboot
