// The account-service client against the built `hotboot account-service`: every request class
// passes the service's own checks (field order, decrypted data, recomputed signature, headers,
// clock, tokens) in one story that survives a restart, and tampered, mis-signed, stale or foreign
// requests are refused with the check that failed in the service's log.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <memory>

#include "engine/platform/application.hpp"
#include "engine/platform/credential_store.hpp"
#include "engine/platform/player_prefs.hpp"
#include "engine/player.hpp"
#include "framework/event/event_center.hpp"
#include "framework/net/net_work_util.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "launcher/game.hpp"
#include "sdk/account_data.hpp"
#include "sdk/sdk_api_manager.hpp"
#include "sdk/sdk_callback_data.hpp"
#include "sdk/sdk_request.hpp"
#include "sdk/vost_requests.hpp"
#include "sdk/vost_sdk_api.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace NetWork::SDK;
using Framework::Event::EventCenter;
using Framework::Networking::NetWorkUtil;
using Json = nlohmann::ordered_json;
using E = DownloadEventDefinition;

constexpr const char* kConfig =
    R"({"game_id":"g7","merchant_id":"m8","server_id":"s9","app_id":"MDEyMzQ1Njc4OWFiY2RlZg==",)"
    R"("app_key":"ZmVkY2JhOTg3NjU0MzIxMA==","secretKey":"hmac-secret"})";

// Sets TZ for this process and the children it starts, and puts the old value back.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) _previous = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (_previous) setenv("TZ", _previous->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> _previous;
};

class AccountServiceTest : public ::testing::Test {
protected:
    AccountServiceTest() {
        std::ofstream(dir.path() / "config.json") << kConfig;
        Engine::ApplicationConfig config;
        config.persistentDataPath = (dir.path() / "client").string();
        Engine::Application::Configure(config);
        auto& sdk = NetWorkUtil::Instance()->sdkConfig;
        sdk = Framework::Networking::SdkConfig::Parse(kConfig);
        EventCenter::Observe(E::PopupFloat, popup);
        SdkApiManager::Instance().Init(std::make_unique<VostSdkApi>());
        StartService();
    }
    ~AccountServiceTest() override {
        Engine::PlayerPrefs::Close();
        Engine::Credentials::Close();
        Engine::Application::ResetConfiguration();
    }

    void StartService() {
        service = std::make_unique<TestSupport::BackgroundProcess>(std::vector<std::string>{
            TestSupport::HotbootBinary(), "account-service", "--config", (dir.path() / "config.json").string(), "--db",
            (dir.path() / "accounts.db").string(), "--port", "0", "--log", (dir.path() / "service.log").string()});
        const std::string line = service->ReadLine();
        ASSERT_TRUE(line.starts_with("account service at http://127.0.0.1:")) << line;
        url = line.substr(line.rfind(' ') + 1);
        ASSERT_TRUE(url.ends_with("/"));
        Game::defaultSdkRequestUrl = url;
    }
    void StopService() {
        ::kill(service->pid(), SIGTERM);
        EXPECT_EQ(service->Wait(30), 0);
    }

    // Runs frames until the call's answer was handled and its request released.
    void Await(const std::function<void()>& call) {
        const auto before = LogLines().size();
        call();
        ASSERT_TRUE(player.RunUntil([&] { return VostRequest::liveCount() == 0; }, 30));
        ASSERT_EQ(LogLines().size(), before + 1) << "the service did not log one line for the request";
    }
    std::vector<Json> LogLines() const {
        std::vector<Json> lines;
        std::ifstream in(dir.path() / "service.log");
        for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
        return lines;
    }
    // The names of the checks of a log line that failed.
    static std::vector<std::string> Failed(const Json& line) {
        std::vector<std::string> failed;
        for (const auto& check : line["checks"])
            if (!check["ok"].get<bool>()) failed.push_back(check["check"]);
        return failed;
    }
    std::string PhoneCode(const std::string& mobile) const {
        sqlite3* db = nullptr;
        sqlite3_open((dir.path() / "accounts.db").c_str(), &db);
        sqlite3_stmt* row = nullptr;
        sqlite3_prepare_v2(db, "SELECT code FROM codes WHERE kind = 'phone' AND target = ? ORDER BY rowid DESC LIMIT 1",
                           -1, &row, nullptr);
        sqlite3_bind_text(row, 1, mobile.c_str(), -1, SQLITE_TRANSIENT);
        std::string code = sqlite3_step(row) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(row, 0)) : "";
        sqlite3_finalize(row);
        sqlite3_close(db);
        return code;
    }
    // Posts a hand-made request; answers the service's JSON.
    Json Raw(const std::string& path, const std::string& body, const httplib::Headers& headers,
             const std::string& type = "application/json") {
        httplib::Client client(url.substr(0, url.size() - 1));
        auto answer = type.empty() ? client.Post(path, headers) : client.Post(path, headers, body, type);
        if (!answer) return Json();
        return Json::parse(answer->body, nullptr, false);
    }
    std::string Token() const { return SdkCallbackData::Instance().tokenData()->accessToken; }

    ZoneScope zone{"CST-8"};  // device and service at UTC+8
    TestSupport::TempDir dir;
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    std::unique_ptr<TestSupport::BackgroundProcess> service;
    std::string url;
    std::vector<std::string> popups;
    Framework::Event::CallbackWithParams popup = [this](const Framework::Event::ObjectArray& args) {
        popups.push_back(std::any_cast<std::string>(args.at(0)));
    };
};

TEST_F(AccountServiceTest, EveryCallPassesTheServicesChecksAndTheStorySurvivesARestart) {
    auto& data = SdkCallbackData::Instance();
    std::vector<std::string> changes;
    data.tokenChange = [&] { changes.push_back("token"); };
    data.userChange = [&] { changes.push_back("user"); };
    data.accessKeyChange = [&] { changes.push_back("key"); };
    data.codeChange = [&] { changes.push_back("code"); };
    data.RealStageChange = [&] { changes.push_back("real"); };
    data.bindBuidChange = [&] { changes.push_back("bind"); };
    std::vector<std::vector<std::string>> payments;
    Framework::Event::CallbackWithParams paid = [&](const Framework::Event::ObjectArray& args) {
        std::vector<std::string> texts;
        for (const auto& arg : args) texts.push_back(std::any_cast<std::string>(arg));
        payments.push_back(texts);
    };
    EventCenter::Observe(E::ListenerPelcarPayCallback, paid);

    Await([] { SDKRequest::Register("13800000001", "pass-1"); });
    const std::string first = Token();
    Await([&] { SDKRequest::UserDetail(first); });
    ASSERT_TRUE(data.userInfo());
    const auto uid = data.userInfo()->id;
    EXPECT_EQ(data.userInfo()->mobile, "13800000001");
    Await([&] { SDKRequest::RefreshTonek(first); });
    const std::string second = Token();
    EXPECT_NE(second, first);
    Await([&] { SDKRequest::GetToken(second); });
    EXPECT_FALSE(data.accessKey().value_or("").empty());
    Await([&] { SDKRequest::CheckRealIdentifier("张三", "11010519491231002X", second); });
    Await([&] { SDKRequest::BindBuid(BindBuidType::Accept, "700123", second); });
    Await([&] { SDKRequest::UserDetail(second); });
    EXPECT_EQ(data.userInfo()->isRealName, 1);
    EXPECT_EQ(data.userInfo()->birthday, "19491231");
    EXPECT_EQ(data.userInfo()->buid, 700123);
    EXPECT_EQ(data.userInfo()->is_bind_buid, 1);
    Await([&] { SDKRequest::androidPay(PayType::WechatPay, "gems", "g7", "p-60", "T-1", "x", "osig", 60, 6, 6, second, "http://n/"); });
    Await([&] { SDKRequest::androidPay(PayType::AliPay, "gems", "g7", "p-60", "T-2", "x", "osig", 60, 6, 6, second, "http://n/"); });
    ASSERT_EQ(payments.size(), 2u);
    EXPECT_EQ(Json::parse(payments[0][0])["data"]["package"], "Sign=WXPay");
    EXPECT_EQ(payments[0][1], "2");
    EXPECT_EQ(payments[1][1], "1");
    EXPECT_EQ(payments[1][2], "T-2");

    // Mail and phone codes: the mail code comes back in the answer, the phone code only by text
    // message (here: from the service's database).
    Await([] { SDKRequest::GetEmailCode("p2@example.com"); });
    ASSERT_TRUE(data.EmailCode());
    Await([&] { SDKRequest::EmailRegister("p2@example.com", data.EmailCode()->mailCode); });
    Await([] { SDKRequest::GetPhoneCode("13800000003"); });
    Await([&] { SDKRequest::PhoneRegister("13800000003", PhoneCode("13800000003")); });
    Await([] { SDKRequest::GetPhoneCode("13800000003"); });
    Await([&] { SDKRequest::PhoneLogin("13800000003", PhoneCode("13800000003")); });
    Await([] { SDKRequest::GetEmailCode("p2@example.com"); });
    Await([&] { SDKRequest::EmailLogin("p2@example.com", data.EmailCode()->mailCode); });
    EXPECT_TRUE(popups.empty()) << popups.front();

    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 17u);
    for (const auto& line : lines) {
        SCOPED_TRACE(line.dump());
        EXPECT_EQ(line["code"], 200);
        EXPECT_TRUE(Failed(line).empty());
    }
    // Each signed call had its signature recomputed and its data decrypted by the service.
    EXPECT_NE(lines[0].dump().find(R"({"check":"sign","ok":true})"), std::string::npos);
    EXPECT_NE(lines[0].dump().find(R"({"check":"data decrypts","ok":true})"), std::string::npos);
    EXPECT_NE(lines[2].dump().find(R"({"check":"hmac","ok":true})"), std::string::npos);
    EXPECT_EQ(changes, (std::vector<std::string>{"token", "user", "token", "key", "real", "bind", "user", "code",
                                                 "token", "code", "token", "code", "token", "code", "token"}));

    // After a restart the accounts, the tokens and the orders are still there.
    StopService();
    StartService();
    popups.clear();
    Await([&] { SDKRequest::UserDetail(second); });
    EXPECT_EQ(data.userInfo()->id, uid);
    Await([&] { SDKRequest::androidPay(PayType::WechatPay, "gems", "g7", "p-60", "T-1", "x", "osig", 60, 6, 6, second, "http://n/"); });
    EXPECT_EQ(popups, std::vector<std::string>{"订单号重复"});
    Await([] { SDKRequest::Login("13800000001", "pass-1"); });
    Await([] { SDKRequest::Login("13800000001", "wrong"); });
    EXPECT_EQ(popups, (std::vector<std::string>{"订单号重复", "账号或密码错误"}));
    // Deletion sends the stored account with the placeholder password and the stored token.
    SDKRequest::deletePlaceholderPassword = "000000";
    Await([] { SDKRequest::Login("13800000001", "pass-1"); });
    Await([] { SDKRequest::DeleateUser(); });
    EXPECT_TRUE(Failed(LogLines().back()).empty()) << LogLines().back().dump();
    Await([] { SDKRequest::Login("13800000001", "pass-1"); });
    EXPECT_EQ(popups.back(), "账号或密码错误");
    Await([] { SDKRequest::PhoneRegister("13800000003", "1"); });
    EXPECT_EQ(popups.back(), "该账户已注册过了，请登录") << "the service's answer is replaced for this call";
}

TEST_F(AccountServiceTest, RefusesTamperedMisSignedStaleAndForeignRequests) {
    Await([] { SDKRequest::Register("13800000009", "pass-9"); });
    const std::string stale = Token();
    Await([&] { SDKRequest::UserDetail(stale); });
    Await([&] { SDKRequest::RefreshTonek(stale); });
    const std::string fresh = Token();

    const std::string user = "/usercenter/v1/user/";
    auto login = [] { return Json::parse(Framework::Data::ToJsonText(LoginReq("13800000009", "pass-9"))); };
    struct Case {
        const char* name;
        std::string path;
        std::function<Json()> body;  // null: no body
        httplib::Headers headers;
        std::string failedCheck;
        std::string type = "application/json";
    };
    const std::vector<Case> cases = {
        {"tampered data", user + "login",
         [&] {
             auto body = login();
             body["data"] = Json::parse(Framework::Data::ToJsonText(LoginReq("13800000009", "other")))["data"];
             return body;
         },
         {}, "sign"},
        {"wrong signature", user + "login",
         [&] {
             auto body = login();
             body["sign"] = std::string(32, '0');
             return body;
         },
         {}, "sign"},
        {"fields out of order", user + "login",
         [&] {
             auto body = login();
             Json swapped;
             for (const char* key : {"merchant_id", "game_id", "server_id", "time", "sign", "data"}) swapped[key] = body[key];
             return swapped;
         },
         {}, "field order"},
        {"device clock read as UTC", user + "login",
         [&] {
             auto body = login();
             body["time"] = body["time"].get<std::int64_t>() - 28800;
             return body;
         },
         {}, "time"},
        {"other game", user + "login",
         [&] {
             auto body = login();
             body["game_id"] = "g0";
             return body;
         },
         {}, "identifiers"},
        {"not JSON by its type", user + "login", login, {}, "content type", "text/plain"},
        {"stale token", user + "detail", nullptr, {{"Authorization", stale}}, "token", ""},
        {"foreign token", user + "detail", nullptr, {{"Authorization", std::string(48, 'a')}}, "token", ""},
        {"no token", user + "detail", nullptr, {}, "authorization", ""},
        {"body on a bodiless call", user + "detail", [] { return Json::object(); }, {{"Authorization", fresh}}, "no body"},
        {"refresh signed with another key", user + "refreshToken",
         [&] {
             auto body = Json::parse(Framework::Data::ToJsonText(TokenReq(10001)));
             body["sign"] = std::string(32, 'f');
             return body;
         },
         {{"Authorization", fresh}}, "hmac"},
        {"refresh with a stale token", user + "refreshToken",
         [&] { return Json::parse(Framework::Data::ToJsonText(TokenReq(10001))); }, {{"Authorization", stale}}, "token"},
        {"payment in the sandbox", "/payment/v1/thirdPayment/wxPay",
         [&] {
             PaymentReq pay;
             pay.game_id = "g7";
             pay.out_trade_no = "T-9";
             pay.is_sand_box = "1";
             return Json::parse(Framework::Data::ToJsonText(pay));
         },
         {{"Authorization", fresh}}, "sandbox"},
        {"unknown call", user + "nothing", [] { return Json::object(); }, {}, "api"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = Raw(c.path, c.body ? c.body().dump() : "", c.headers, c.type);
        ASSERT_TRUE(answer.is_object()) << answer.dump();
        EXPECT_NE(answer["code"], 200);
        EXPECT_TRUE(answer["msg"].is_string() && !answer["msg"].get<std::string>().empty());
        EXPECT_EQ(Failed(LogLines().back()), std::vector<std::string>{c.failedCheck});
    }
    // The untouched request passes.
    const auto good = Raw(user + "login", login().dump(), {});
    EXPECT_EQ(good["code"], 200) << good.dump();
}

// A device whose clock is read in another zone than the service's is outside its window: the
// `time` rule is the local wall clock, not Unix time.
TEST(AccountServiceClockTest, TheClientsTimeIsTheLocalWallClock) {
    ZoneScope service("CST-8");
    TestSupport::TempDir dir;
    std::ofstream(dir.path() / "config.json") << kConfig;
    TestSupport::BackgroundProcess process({TestSupport::HotbootBinary(), "account-service", "--config",
                                            (dir.path() / "config.json").string(), "--db",
                                            (dir.path() / "a.db").string()});
    const std::string line = process.ReadLine();
    const std::string base = line.substr(line.rfind(' ') + 1);
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    NetWorkUtil::Instance()->sdkConfig = Framework::Networking::SdkConfig::Parse(kConfig);
    httplib::Client client(base.substr(0, base.size() - 1));
    for (const char* zone : {"CST-8", "UTC0"}) {
        SCOPED_TRACE(zone);
        std::string body;
        {
            ZoneScope device(zone);
            body = Framework::Data::ToJsonText(PhoneReq("13800000000"));
        }
        auto answer = client.Post("/usercenter/v1/user/phoneCode", body, "application/json");
        ASSERT_TRUE(answer);
        EXPECT_EQ(Json::parse(answer->body)["code"] == 200, std::string(zone) == "CST-8") << answer->body;
    }
}

TEST(AccountServiceUsageTest, UsageErrorsAreOneLineAndStatusTwo) {
    TestSupport::TempDir dir;
    std::ofstream(dir.path() / "config.json") << kConfig;
    std::ofstream(dir.path() / "partial.json") << R"({"game_id":"g"})";
    const std::string config = (dir.path() / "config.json").string(), db = (dir.path() / "a.db").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string line;
    };
    const Case cases[] = {
        {{"--db", db}, 2, "hotboot account-service: --config FILE is required\n"},
        {{"--config", config}, 2, "hotboot account-service: --db FILE is required\n"},
        {{"--config", config, "--db", db, "--port", "70000"}, 2,
         "hotboot account-service: --port: expected a number from 0 to 65535, not \"70000\"\n"},
        {{"--config", config, "--db", db, "--verbose"}, 2,
         "hotboot account-service: unknown option --verbose (see hotboot account-service --help)\n"},
        {{"--config", (dir.path() / "partial.json").string(), "--db", db}, 1,
         "hotboot account-service: sdk configuration " + (dir.path() / "partial.json").string() +
             ": field \"merchant_id\" is missing\n"},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        args.insert(args.begin(), "account-service");
        const auto result = TestSupport::RunHotboot(args);
        EXPECT_EQ(result.exitCode, c.status) << result.err;
        EXPECT_EQ(result.err, c.line);
    }
}

}  // namespace
