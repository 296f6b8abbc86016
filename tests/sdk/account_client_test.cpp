// The account-service client against a recording server: what each call sends, the answer paths of
// the common handling, and the preconditions that send nothing.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>

#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/credential_store.hpp"
#include "engine/platform/player_prefs.hpp"
#include "engine/player.hpp"
#include "framework/event/event_center.hpp"
#include "framework/net/net_work_util.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "launcher/game.hpp"
#include "sdk/aes_helper_utility.hpp"
#include "sdk/device_util.hpp"
#include "sdk/encrypt_util.hpp"
#include "sdk/sdk_api_manager.hpp"
#include "sdk/sdk_callback_data.hpp"
#include "sdk/sdk_request.hpp"
#include "sdk/vost_requests.hpp"
#include "sdk/vost_sdk_api.hpp"
#include "tests/sdk/time_zone_scope.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace NetWork::SDK;
using Framework::Event::EventCenter;
using Framework::Networking::NetWorkUtil;
using Json = nlohmann::ordered_json;
using E = DownloadEventDefinition;

// Key and Iv stay in base64 here. The fixture stores these same strings as app_id and app_key,
// Base writes them unchanged into the signed text, and Decrypt hands them to AESDecrypt, so
// changing one changes both the encryption and the signatures these tests expect.
constexpr const char* Key = "MDEyMzQ1Njc4OWFiY2RlZg==";  // "0123456789abcdef"
constexpr const char* Iv = "ZmVkY2JhOTg3NjU0MzIxMA==";   // "fedcba9876543210"
constexpr const char* User = "/usercenter/v1/user/";
constexpr const char* Payment = "/payment/v1/thirdPayment/";

// Json is nlohmann's ordered_json, so the names come back in the order they stood in the parsed
// text. Comparing the result with a vector therefore checks the order of the fields as well as
// their presence; plain nlohmann::json would sort them.
std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// Each test gets its own server, data folder and lists of popups and log lines. The settings
// written by the constructor live in process-wide objects, which the test main resets before the
// fixture is built, so they have to be set again here for each test.
class AccountClientTest : public ::testing::Test {
protected:
    // The members are initialized before this body runs, whatever their place in the class, so dir
    // and server already exist when their path and address are read.
    AccountClientTest() {
        Engine::ApplicationConfig config;
        config.persistentDataPath = dir.path().string();
        Engine::Application::Configure(config);
        Game::defaultSdkRequestUrl = server.baseUrl() + "/";
        auto& sdk = NetWorkUtil::Instance()->sdkConfig;
        sdk.game_id = "g7";
        sdk.merchant_id = "m8";
        sdk.server_id = "s9";
        sdk.app_id = Key;
        sdk.app_key = Iv;
        sdk.secretKey = "hmac-secret";
        EventCenter::Observe(E::PopupFloat, popup);
        Engine::Debug::AddLogListener(logListener);
    }
    // This body runs before the members are destroyed. The log listener is removed while logs
    // still exists, and both stores are closed before dir goes away.
    ~AccountClientTest() override {
        Engine::Debug::RemoveLogListener(logListener);
        Engine::PlayerPrefs::Close();
        Engine::Credentials::Close();
        Engine::Application::ResetConfiguration();
    }

    // Left to each test instead of the constructor, because PreconditionsSendNothing needs one
    // call made before Init and later a second Init.
    void Init() { SdkApiManager::Instance().Init(std::make_unique<VostSdkApi>()); }
    // Runs frames until the server has `count` requests and the client has released them all.
    void Settle(int count) {
        // The count is the server's total since the fixture was built, not the number of new
        // requests, so a second call waits with Settle(2). A recorded request only shows that it
        // arrived; waiting for liveCount to reach 0 as well lets the tests read what the answer
        // changed. A failed ASSERT leaves only this helper, and the test body goes on.
        ASSERT_TRUE(player.RunUntil([&] { return server.RequestCount() >= count && VostRequest::liveCount() == 0; }, 20))
            << "requests: " << server.RequestCount() << ", live: " << VostRequest::liveCount();
    }
    // Matches a part of a line. An empty text is found in the first line there is, so it proves
    // nothing about what was logged.
    bool Logged(const std::string& text) const {
        for (const auto& line : logs)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    static std::string Decrypt(const Json& body) {
        return AESHelperUtility::AESDecrypt(body["data"].get<std::string>(), Key, Iv);
    }
    // The signed text's prefix as the service rebuilds it, for the timestamps a request may carry.
    static bool SignedWithin(const std::string& sign, std::int64_t time, const std::function<std::string(std::int64_t)>& text) {
        // Accepts a signature made one second before or after the body's time. For a time of 100
        // it hashes the texts for 99, 100 and 101, and one match is enough.
        for (std::int64_t t = time - 1; t <= time + 1; ++t)
            if (EncryptUtil::GetMd5Hash(std::string_view(text(t))) == sign) return true;
        return false;
    }
    // The result has no closing brace, so that a caller can append its own fields and then close
    // the object: Base(100) ends in "timestamp":100,"version":"1" and the login test adds device,
    // mobile, password and the brace. The order of the fields matters, since the text is hashed as
    // it stands.
    static std::string Base(std::int64_t timestamp) {
        return std::string(R"({"app_id":")") + Key + R"(","app_key":")" + Iv +
               R"(","game_id":"g7","merchant_id":"m8","server_id":"s9","timestamp":)" + std::to_string(timestamp) +
               R"(,"version":"1")";
    }

    // Declared before player, so it is destroyed after it and the data folder outlasts the player.
    TestSupport::TempDir dir;
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    TestSupport::FaultServer server;
    std::vector<std::string> popups;
    // any_cast needs the exact type: an event that carried a const char* instead of a std::string
    // would throw here.
    Framework::Event::CallbackWithParams popup = [this](const Framework::Event::ObjectArray& args) {
        popups.push_back(std::any_cast<std::string>(args.at(0)));
    };
    std::vector<std::string> logs;
    // Takes lines of all log types alike, so Logged does not tell an error from plain information.
    Engine::Debug::LogListener logListener = [this](const std::string& message, const std::string&, Engine::LogType) {
        logs.push_back(message);
    };
};

TEST_F(AccountClientTest, LoginSendsOrderedFieldsEncryptedDataAndASignatureOverTheCredentials) {
    // POSIX writes the offset with the opposite sign, so "CST-8" lies eight hours ahead of UTC.
    // This is where the 28800 below comes from: 8 * 3600 seconds.
    TimeZoneScope zone("CST-8");
    Init();
    // The answer has to be in place before the call, because Settle runs the request through to
    // its end.
    server.AddFile(std::string(User) + "login", R"({"code":200,"msg":"ok","data":{"accessToken":"t1","accessExpire":9,"refreshAfter":5}})");
    int tokenChanges = 0;
    SdkCallbackData::Instance().tokenChange = [&] { ++tokenChanges; };
    // Read before the call and again after Settle, so the two values enclose the moment at which
    // the request took its time.
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    SDKRequest::Login("a", "pw");
    Settle(1);
    const auto after = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();

    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, std::string(User) + "login");
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    EXPECT_FALSE(request.headers.contains("authorization"));
    const Json body = Json::parse(request.body);
    EXPECT_EQ(Keys(body), (std::vector<std::string>{"game_id", "merchant_id", "server_id", "time", "sign", "data"}));
    EXPECT_EQ(body["game_id"], "g7");
    const std::int64_t time = body["time"];
    EXPECT_GE(time, before + 28800) << "a device at UTC+8 sends its wall clock";
    EXPECT_LE(time, after + 28800);

    const std::string device = DeviceUtil::getInstance().GetDeviceUid();
    // The encrypted text and the signed text order their fields differently: mobile, password,
    // device here, but device, mobile, password in the signature. Both are compared as exact
    // strings.
    EXPECT_EQ(Decrypt(body), R"({"mobile":"a","password":"pw","device":")" + device + R"("})");
    const std::string sign = body["sign"];
    // An MD5 hash has 16 bytes, which makes 32 hexadecimal digits.
    EXPECT_EQ(sign.size(), 32u);
    EXPECT_TRUE(SignedWithin(sign, time, [&](std::int64_t t) {
        return Base(t) + R"(,"device":")" + device + R"(","mobile":"a","password":"pw"})";
    }));

    // ASSERT, because the next line dereferences the optional and must not run when nothing was
    // stored.
    ASSERT_TRUE(SdkCallbackData::Instance().tokenData());
    EXPECT_EQ(SdkCallbackData::Instance().tokenData()->accessToken, "t1");
    EXPECT_EQ(tokenChanges, 1);
    // The password is short, so this also fails if "pw" turns up inside another word of a log
    // line.
    EXPECT_FALSE(Logged("pw")) << "the password reached the log";
    EXPECT_TRUE(Logged("SDK request login body " + std::to_string(request.body.size()) + " bytes"));
}

// The other calls: address, headers, body fields, what is encrypted and what is signed.
TEST_F(AccountClientTest, EachCallSendsItsOwnBody) {
    Init();
    UserInfo user;
    user.id = 42;
    // RefreshTonek sends nothing until user information is stored, and the id 42 returns as uid in
    // the text signed for the refresh.
    SdkCallbackData::Instance().SetUserInfo(user);
    const std::string device = DeviceUtil::getInstance().GetDeviceUid();
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string path;
        std::optional<std::string> authorization;
        std::vector<std::string> fields;  // empty: no body
        std::string payload;              // decrypted data, when the body has it
        std::function<std::string(std::int64_t)> signedText;  // MD5 input; empty when not MD5-signed
    };
    // The order matters: after the loop the requests are fetched by position, refresh as 7 and
    // wechat pay as 10, counted from 0. A case added before them shifts both numbers. Cases with
    // {} as their last entry hold an empty function, and the loop then skips the signature check.
    const std::vector<Case> cases = {
        {"register", [] { SDKRequest::Register("u1", "p1"); }, std::string(User) + "registerEx", std::nullopt,
         {"game_id", "merchant_id", "server_id", "time", "sign", "data"},
         R"({"mobile":"u1","password":"p1","device":")" + device + R"("})",
         [&](std::int64_t t) { return Base(t) + R"(,"device":")" + device + R"(","mobile":"u1","password":"p1"})"; }},
        {"mail register", [] { SDKRequest::EmailRegister("m@x", "1234"); }, std::string(User) + "registerByMail",
         std::nullopt, {"game_id", "merchant_id", "server_id", "time", "sign", "data"},
         R"({"mobile":"m@x","password":"1234","device":")" + device + R"("})", {}},
        {"phone login", [] { SDKRequest::PhoneLogin("138", "5678"); }, std::string(User) + "loginByPhone", std::nullopt,
         {"game_id", "merchant_id", "server_id", "time", "sign", "data"},
         R"({"mobile":"138","password":"5678","device":")" + device + R"("})", {}},
        {"mail code", [] { SDKRequest::GetEmailCode("m@x"); }, std::string(User) + "mailCode", std::nullopt,
         {"game_id", "merchant_id", "server_id", "time", "sign", "mailAddr", "device"}, "",
         [&](std::int64_t t) { return Base(t) + R"(,"device":")" + device + R"(","mobile":"m@x"})"; }},
        {"phone code", [] { SDKRequest::GetPhoneCode("138"); }, std::string(User) + "phoneCode", std::nullopt,
         {"game_id", "merchant_id", "server_id", "time", "sign", "mobile", "device"}, "",
         [&](std::int64_t t) { return Base(t) + R"(,"device":")" + device + R"(","mobile":"138"})"; }},
        {"real name", [] { SDKRequest::CheckRealIdentifier("张三", "11010519491231002x", "tok"); },
         std::string(User) + "realNameCheck", "tok", {"game_id", "merchant_id", "server_id", "time", "sign", "data"},
         R"({"name":"张三","idNum":"11010519491231002x"})",
         [&](std::int64_t t) { return Base(t) + R"(,"name":"张三","idNum":"11010519491231002x"})"; }},
        {"bind", [] { SDKRequest::BindBuid(BindBuidType::Accept, "open-1", "tok"); }, std::string(User) + "bindBuid",
         "tok", {"game_id", "merchant_id", "server_id", "time", "sign", "data"}, R"({"op":1,"open_id":"open-1"})",
         [&](std::int64_t t) { return Base(t) + R"(,"open_id":"open-1"})"; }},
        {"refresh", [] { SDKRequest::RefreshTonek("tok"); }, std::string(User) + "refreshToken", "tok",
         {"game_id", "merchant_id", "server_id", "time", "sign"}, "", {}},
        {"access key", [] { SDKRequest::GetToken("tok"); }, std::string(User) + "token", "tok", {}, "", {}},
        {"detail", [] { SDKRequest::UserDetail("tok"); }, std::string(User) + "detail", "tok", {}, "", {}},
        {"wechat pay", [] {
             // The three amounts differ so that a mix-up shows: the 6 has to arrive as money and
             // the 5 as pay_money, the reverse of the order in which the body lists these two
             // fields.
             SDKRequest::androidPay(PayType::WechatPay, "gems", "g7", "p-1", "T-1", "ext", "osig", 60, 6, 5, "jwt", "http://n/");
         },
         std::string(Payment) + "wxPay", "jwt",
         {"subject", "product_id", "game_id", "out_trade_no", "extension_info", "order_sign", "is_sand_box",
          "game_money", "pay_money", "money", "notify_url"}, "", {}},
        {"alipay", [] {
             SDKRequest::androidPay(PayType::AliPay, "gems", "g7", "p-1", "T-2", "ext", "osig", 60, 6, 5, "jwt", "http://n/");
         },
         std::string(Payment) + "alipay", "jwt",
         {"subject", "product_id", "game_id", "out_trade_no", "extension_info", "order_sign", "is_sand_box",
          "game_money", "pay_money", "money", "notify_url"}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Settle wants a total, so each case waits for one more than the server has already seen.
        // The calls run one at a time, which makes back() the request of this case.
        const int before = server.RequestCount();
        c.call();
        Settle(before + 1);
        const auto request = server.requests().back();
        EXPECT_EQ(request.target, c.path);
        // A missing header becomes nullopt, so sending no authorization and sending an empty one
        // are told apart. The token is expected bare, with no scheme word before it.
        EXPECT_EQ(request.headers.contains("authorization") ? std::optional(request.headers.at("authorization")) : std::nullopt,
                  c.authorization);
        // These cases end here, since parsing an empty body as JSON would throw.
        if (c.fields.empty()) {
            EXPECT_EQ(request.body, "");
            EXPECT_FALSE(request.headers.contains("content-type"));
            continue;
        }
        EXPECT_EQ(request.headers.at("content-type"), "application/json");
        const Json body = Json::parse(request.body);
        EXPECT_EQ(Keys(body), c.fields);
        // Mail code, phone code, refresh and the two payments have no data field, so there is
        // nothing to decrypt.
        if (!c.payload.empty()) {
            EXPECT_EQ(Decrypt(body), c.payload);
        }
        // The signed text can differ from what is sent. The mail code request carries the address
        // as mailAddr but signs it as mobile, and bind encrypts op and open_id but signs only
        // open_id.
        if (c.signedText) {
            EXPECT_TRUE(SignedWithin(body["sign"], body["time"], c.signedText));
        }
    }
    // The token refresh is an HMAC over the user's id.
    const auto refresh = server.requests().at(7);
    const Json body = Json::parse(refresh.body);
    bool matched = false;
    // SignedWithin does not fit here, because this hash also takes the secret key. The same second
    // of tolerance applies. The text differs from Base too: it has no app_id or app_key, names the
    // time "time", and writes uid as a number without quotes.
    for (std::int64_t t = body["time"].get<std::int64_t>() - 1; t <= body["time"].get<std::int64_t>() + 1; ++t)
        matched |= EncryptUtil::GetMd5Hash(
                       R"({"game_id":"g7","merchant_id":"m8","server_id":"s9","time":)" + std::to_string(t) +
                           R"(,"version":"1","uid":42})",
                       "hmac-secret") == body["sign"];
    EXPECT_TRUE(matched);
    const Json pay = Json::parse(server.requests().at(10).body);
    // The sandbox flag travels as text, while the amounts below are numbers.
    EXPECT_EQ(pay["is_sand_box"], "0");
    EXPECT_EQ(pay["pay_money"], 5);
    EXPECT_EQ(pay["money"], 6);
}

// Calls that must not reach the service, each with its error line.
TEST_F(AccountClientTest, PreconditionsSendNothing) {
    // An empty line means that no particular message is expected; such a case only has to send
    // nothing.
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* line;
    };
    // The cases build on each other. The first must run before Init, the second calls Init itself,
    // and the later ones rely on that. The bad identity number differs from the accepted
    // 11010519491231002x only in its first digit, and the bad name has one character where the
    // accepted one has two.
    const Case cases[] = {
        {"before init", [] { SDKRequest::Login("a", "b"); }, "sdk未能初始化"},
        {"refresh without user", [this] { Init(); SDKRequest::RefreshTonek("t"); }, "刷新token需要先获取用户信息"},
        {"bad identity number", [] { SDKRequest::CheckRealIdentifier("张三", "01010519491231002x", "t"); }, "identifier error"},
        {"bad name", [] { SDKRequest::CheckRealIdentifier("张", "11010519491231002x", "t"); }, "name error"},
        {"unknown payment type",
         [] { SDKRequest::androidPay(PayType::None, "s", "g", "p", "T", "e", "o", 1, 1, 1, "j", "n"); },
         "androidPay: unknown payment type 0"},
        {"deletion without token", [] { SDKRequest::DeleateUser(); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a line logged by an earlier case could satisfy the check of a later one.
        logs.clear();
        c.call();
        // Gives a request that was wrongly queued the chance to go out before the count is
        // checked.
        player.Advance(0.1);
        if (*c.line) {
            EXPECT_TRUE(Logged(c.line));
        }
    }
    // One check after the loop covers all the cases, because the server's count is never reset.
    EXPECT_EQ(server.RequestCount(), 0);
    EXPECT_EQ(VostRequest::liveCount(), 0);

    // A second Init keeps the first implementation.
    auto* first = SdkApiManager::Instance().api();
    logs.clear();
    Init();
    // The pointer is compared, so replacing the first object with another of the same type would
    // fail too.
    EXPECT_EQ(SdkApiManager::Instance().api(), first);
    EXPECT_TRUE(Logged("sdk不能多次初始化"));
}

// Each row is one answer from the server together with its two visible effects: whether a token is
// stored and which popup appears. The service reports errors in two ways, as a code inside a 200
// answer or as the HTTP status itself, and both are covered.
TEST_F(AccountClientTest, AnswerPaths) {
    Init();
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string path;
        int status;
        std::string body;
        bool stored;
        std::optional<std::string> popup;
    };
    // The trailing underscore is needed because register is a reserved word in C++.
    const std::string register_ = std::string(User) + "registerByPhone";
    const std::string login = std::string(User) + "login";
    // The order carries meaning. The login failure right after the taken phone registration shows
    // that the fixed text used for code 409 there does not carry over: its popup has to be the
    // service's own "y".
    const std::vector<Case> cases = {
        {"success", [] { SDKRequest::Login("a", "b"); }, login, 200,
         R"({"code":200,"msg":"ok","data":{"accessToken":"t2","accessExpire":1,"refreshAfter":1}})", true, std::nullopt},
        {"service error", [] { SDKRequest::Login("a", "b"); }, login, 200, R"({"code":401,"msg":"x"})", false, "x"},
        {"phone registration taken", [] { SDKRequest::PhoneRegister("138", "1"); }, register_, 200,
         R"({"code":409,"msg":"exists"})", false, "该账户已注册过了，请登录"},
        {"next failure keeps its message", [] { SDKRequest::Login("a", "b"); }, login, 200, R"({"code":401,"msg":"y"})",
         false, "y"},
        {"http error with message", [] { SDKRequest::Login("a", "b"); }, login, 500, R"({"msg":"down"})", false, "down"},
        {"http error without message", [] { SDKRequest::Login("a", "b"); }, login, 502, "bad gateway", false,
         "连接失败，请检查网络设置"},
        {"error code without message", [] { SDKRequest::Login("a", "b"); }, login, 200, R"({"code":500})", false,
         "连接失败，请检查网络设置"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the token stored by the success case, which would otherwise make the later
        // failures look stored. It has to come before tokenChange is set, so that the callback is
        // placed on the fresh state.
        SdkCallbackData::Reset();
        int changes = 0;
        SdkCallbackData::Instance().tokenChange = [&] { ++changes; };
        popups.clear();
        server.SetFault(c.path, TestSupport::FaultRule::Status(c.status, c.body));
        // A 200 answer is served as a file and other statuses as a fault. Clearing the fault
        // matters for the last case, whose login path still carries the 502 set by the case before
        // it.
        if (c.status == 200) {
            server.ClearFault(c.path);
            server.AddFile(c.path, c.body);
        }
        const int before = server.RequestCount();
        c.call();
        Settle(before + 1);
        EXPECT_EQ(SdkCallbackData::Instance().tokenData().has_value(), c.stored);
        // Counts the calls, so a success that reported the token twice fails as well as one that
        // never did.
        EXPECT_EQ(changes, c.stored ? 1 : 0);
        // The whole list is compared: a second popup, or one shown on success, fails the test.
        EXPECT_EQ(popups, c.popup ? std::vector<std::string>{*c.popup} : std::vector<std::string>{});
    }
}

// Covers the way from a successful answer to the stored data and the callback that announces it.
// Each answer is registered first, then the calls run one by one.
TEST_F(AccountClientTest, StoredAnswersCallTheirCallbacks) {
    Init();
    server.AddFile(std::string(User) + "detail",
                   R"({"code":200,"msg":"ok","data":{"userInfo":{"id":77,"mobile":"a","nickname":"n","sex":1,"isRealName":1,"is_bind_buid":1}}})");
    server.AddFile(std::string(User) + "token", R"({"code":200,"data":{"accessKey":"k"}})");
    server.AddFile(std::string(User) + "mailCode", R"({"code":200,"data":{"mailCode":"1","mailCodeToken":"mt","accessExpire":60}})");
    server.AddFile(std::string(User) + "realNameCheck", R"({"code":200,"msg":"ok"})");
    server.AddFile(std::string(User) + "bindBuid", R"({"code":200,"msg":"ok"})");
    server.AddFile(std::string(Payment) + "wxPay", R"({"code":200,"data":{"appid":"w"}})");
    std::vector<std::string> calls;
    // The reference is kept for the whole test, so SdkCallbackData must not be reset in between.
    auto& data = SdkCallbackData::Instance();
    data.userChange = [&] { calls.push_back("user"); };
    data.accessKeyChange = [&] { calls.push_back("key"); };
    data.codeChange = [&] { calls.push_back("code"); };
    data.RealStageChange = [&] { calls.push_back("real"); };
    data.bindBuidChange = [&] { calls.push_back("bind"); };
    std::vector<std::string> paid;
    Framework::Event::CallbackWithParams payListener = [&](const Framework::Event::ObjectArray& args) {
        // All the payment event's arguments have to be strings, numbers included, or the cast
        // throws.
        for (const auto& arg : args) paid.push_back(std::any_cast<std::string>(arg));
    };
    EventCenter::Observe(E::ListenerPelcarPayCallback, payListener);

    // Waiting after each call fixes the order in which the callbacks run, which the comparison of
    // calls below depends on. The numbers rise from 1 to 6 because Settle takes the running total.
    SDKRequest::UserDetail("t");
    Settle(1);
    SDKRequest::GetToken("t");
    Settle(2);
    SDKRequest::GetEmailCode("m@x");
    Settle(3);
    // The name and number have to be ones that pass the client's own checks; otherwise nothing is
    // sent and Settle(4) runs into its limit.
    SDKRequest::CheckRealIdentifier("张三", "11010519491231002x", "t");
    Settle(4);
    SDKRequest::BindBuid(BindBuidType::Accept, "o", "t");
    Settle(5);
    SDKRequest::androidPay(PayType::WechatPay, "s", "g", "p", "T-9", "e", "o", 60, 6, 5, "j", "n");
    Settle(6);
    // The payment adds no entry here, since its answer is reported through the event instead.
    EXPECT_EQ(calls, (std::vector<std::string>{"user", "key", "code", "real", "bind"}));
    ASSERT_TRUE(data.userInfo());
    EXPECT_EQ(data.userInfo()->id, 77);
    EXPECT_EQ(data.userInfo()->is_bind_buid, 1);
    EXPECT_EQ(data.accessKey(), "k");
    EXPECT_EQ(data.EmailCode()->mailCodeToken, "mt");
    // The first argument is the answer's text exactly as the server gave it, not a parsed form.
    // The order number T-9 and the last amount, 5, come from the call itself.
    EXPECT_EQ(paid, (std::vector<std::string>{R"({"code":200,"data":{"appid":"w"}})", "2", "T-9", "5"}));
}

}  // namespace
