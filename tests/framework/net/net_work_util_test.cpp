/*
 * Drives the network helper against a local HTTP server whose answers can be scripted per path. A
 * request is started, the player runs frames until a callback or a log line shows that it has
 * ended, and the test then compares popups, log lines, received requests or stored files. The
 * fixture gathers popups through the event center and log lines through a log listener. The API
 * name kept by the helper is static and outlives a request, so the fixture clears it before each
 * test. The last two tests replace the body store to make its writes slow or failing.
 */
#include "framework/net/net_work_util.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <semaphore>
#include <stdexcept>

#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/web/body_store.hpp"
#include "framework/core/empty.hpp"
#include "framework/event/event_center.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/temp_dir.hpp"

using namespace Framework::Networking;
using Framework::Event::EventCenter;
using TestSupport::FaultRule;

namespace {

class NetWorkUtilTest : public ::testing::Test {
protected:
    NetWorkUtilTest() {
        NetWorkUtil::requestApi.clear();
        util = NetWorkUtil::Instance();
        // From here on, each popup and log line lands in the fixture's vectors. Tests clear these
        // before the step they want to look at, as lines from earlier steps would otherwise
        // satisfy a search.
        EventCenter::Observe(NetWorkUtil::kPopupFloat, popupListener);
        Engine::Debug::AddLogListener(logListener);
    }
    ~NetWorkUtilTest() override {
        // Both listeners capture the fixture. They are detached in the destructor body, which runs
        // before the members are destroyed, so neither can write to a vector that is already gone.
        EventCenter::Reset();
        Engine::Debug::RemoveLogListener(logListener);
    }
    bool Logged(const std::string& text) const {
        for (const auto& line : logs)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::string Url(const std::string& path) const { return server.baseUrl() + path; }
    // ASSERT_TRUE returns only from this helper. After a timeout the test is marked as failed but
    // its body goes on, so code after a call must cope with a condition that was not met.
    void RunUntil(const std::function<bool()>& done) { ASSERT_TRUE(player.RunUntil(done, 20)); }

    // Declared first, so it exists before the server and before the constructor body asks for the
    // helper's instance, and it is destroyed after the other members.
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    TestSupport::FaultServer server;
    NetWorkUtil* util = nullptr;
    std::vector<std::string> popups;
    std::vector<std::string> logs;
    Framework::Event::CallbackWithParams popupListener = [this](const Framework::Event::ObjectArray& args) {
        popups.push_back(std::any_cast<std::string>(args.at(0)));
    };
    int exceptions = 0;
    Engine::Debug::LogListener logListener = [this](const std::string& message, const std::string&, Engine::LogType type) {
        logs.push_back(message);
        if (type == Engine::LogType::Exception) ++exceptions;
    };
};

// Each row pairs one server answer with what the common handler must make of it. An answer
// succeeds when its status is 200 and its JSON has no code or has the number 200. The text "200"
// is an error, and msg is shown only when it is a text: the row with a null msg logs its code but
// opens no popup.
TEST_F(NetWorkUtilTest, CommonResultHandlerTable) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool success;
        std::optional<std::string> popup;
        const char* logLine;  // a line that must be logged, or ""
    };
    const Case cases[] = {
        {"no code", 200, R"({"data":1})", true, std::nullopt, ""},
        {"code 200", 200, R"({"code":200,"msg":"fine"})", true, std::nullopt, ""},
        {"other code", 200, R"({"code":401,"msg":"x"})", false, "x", "errorCode:401"},
        {"http error", 500, R"({"msg":"server down"})", false, "server down", "uwr.responseCode 500"},
        {"redirect", 302, "", false, std::nullopt, ""},
        {"not json", 200, "<html>", false, std::nullopt, ""},
        {"http error not json", 503, "busy", false, std::nullopt, "url text busy"},
        {"code as text", 200, R"({"code":"200","msg":"x"})", false, "x", "errorCode:\"200\""},
        {"msg not text", 200, R"({"code":401,"msg":null})", false, std::nullopt, "errorCode:401"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        popups.clear();
        logs.clear();
        exceptions = 0;
        // The row's index serves as its path, "/0" for the first and "/1" for the second, so no
        // row can meet the answer scripted for another.
        std::string path = "/" + std::to_string(&c - cases);
        server.SetFault(path, FaultRule::Status(c.status, c.body));
        bool succeeded = false, handled = false;
        // Marked before the common handler runs, so that a handler that throws cannot stall the wait.
        util->Get(Url(path),
                  NetWorkUtil::ActionResult([&](const NetWorkUtil::Request& r, const NetWorkUtil::SuccessAction& a,
                                                const std::optional<std::string>& extra) {
                      handled = true;
                      util->commonUWRBack(r, a, extra);
                  }),
                  NetWorkUtil::SuccessAction([&](const NetWorkUtil::Request&) { succeeded = true; }));
        RunUntil([&] { return handled; });
        EXPECT_EQ(succeeded, c.success);
        // At most one popup may appear. The size is checked before the text, and the text is read
        // only if a popup is there, so a missing one fails the row without an access past the end.
        EXPECT_EQ(popups.size(), c.popup ? 1u : 0u);
        if (c.popup && !popups.empty()) {
            EXPECT_EQ(popups[0], *c.popup);
        }
        if (*c.logLine) {
            EXPECT_TRUE(Logged(c.logLine)) << c.logLine;
        }
        EXPECT_EQ(exceptions, 0) << "the handler threw on the answer";
        // A redirect is neither success nor error here: the success action does not run, and no
        // popup or log line appears.
        if (c.status == 302) {
            EXPECT_TRUE(logs.empty()) << logs.front();
        }
    }
}

// The error lines of a failed request, in their order, then the handler's own lines.
TEST_F(NetWorkUtilTest, FailedRequestsAreReportedLineByLine) {
    // Starting a server and stopping it at once yields an address with a real port on which
    // nothing listens any more, so the request fails at the connection and has no HTTP status.
    TestSupport::FaultServer closed;
    const std::string refused = closed.baseUrl() + "/gone";
    closed.Stop();
    server.SetFault("/down", FaultRule::Status(500, R"({"msg":"down"})"));
    server.AddFile("/fine", "{}");
    struct Case {
        std::string url;
        std::optional<std::string> extra;
        std::vector<std::string> lines;  // after the "commonUWRBack error " line
        bool failed;
    };
    const Case cases[] = {
        {Url("/down"), "extra text",
         {"commonUWRBack url " + Url("/down"), "uwr.isNetworkError False", "uwr.isHttpError True",
          "uwr.responseCode 500", "extra text", "url Code 500", R"(url text {"msg":"down"})",
          "requestUrl:" + Url("/down")},
         true},
        {refused, std::nullopt,
         {"commonUWRBack url " + refused, "uwr.isNetworkError True", "uwr.isHttpError False", "uwr.responseCode 0",
          "url Code 0", "url text ", "requestUrl:" + refused},
         true},
        {Url("/fine"), "extra text", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto request = Engine::WebRequest::Get(c.url);
        request->SendWebRequest();
        RunUntil([&] { return request->isDone(); });
        // Cleared only once the request is done, so that what remains comes from the report alone
        // and a successful request can be checked for complete silence.
        logs.clear();
        EXPECT_EQ(NetWorkUtil::ReportUWRException(request, c.extra), c.failed);
        if (!c.failed) {
            EXPECT_TRUE(logs.empty()) << logs.front();
            continue;
        }
        ASSERT_FALSE(logs.empty());
        EXPECT_EQ(logs[0], "commonUWRBack error " + request->error());
        EXPECT_FALSE(request->error().empty());
        // The common handler writes the same report again by itself. Without this clearing, the
        // lines of the direct call above would be counted twice.
        logs.clear();
        popups.clear();
        NetWorkUtil::CommonUWRBack(request, {}, c.extra);
        ASSERT_GE(logs.size(), 1u);
        // The first line holds the request's own error text, which was compared above, so the
        // table starts at the second. The extra text sits between the response code and "url
        // Code", and its line is left out when there is none, as in the refused case.
        EXPECT_EQ(std::vector<std::string>(logs.begin() + 1, logs.end()), c.lines);
        // The refused request received no body and so has no msg to show, while "/down" opens a
        // popup with the msg of its 500 answer.
        EXPECT_EQ(popups, c.url == refused ? std::vector<std::string>{} : std::vector<std::string>{"down"});
    }
}

// The answer's msg is "x", yet the popup shows the fixed text: after a post to registerByPhone,
// the handler goes by the remembered API name rather than by the message.
TEST_F(NetWorkUtilTest, RegisterByPhoneAnswerReplacesTheMessage) {
    server.SetFault("/user/registerByPhone", FaultRule::Status(200, R"({"code":401,"msg":"x"})"));
    server.SetFault("/later", FaultRule::Status(200, R"({"code":500,"msg":"other"})"));
    util->Post(Url("/user/"), "registerByPhone", R"({"phone":"1"})", util->commonUWRBack);
    RunUntil([&] { return popups.size() == 1; });
    bool logged = std::find(logs.begin(), logs.end(), Url("/user/registerByPhone")) != logs.end();
    EXPECT_EQ(NetWorkUtil::requestApi, "registerByPhone");
    EXPECT_EQ(popups[0], NetWorkUtil::kAlreadyRegistered);
    EXPECT_TRUE(logged) << "the address of an API post is logged";
    auto received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body, R"({"phone":"1"})");

    // A Get leaves the remembered name alone. This answer has another code and the msg "other",
    // and its popup is still replaced.
    util->Get(Url("/later"), util->commonUWRBack);
    RunUntil([&] { return popups.size() == 2; });
    EXPECT_EQ(popups[1], NetWorkUtil::kAlreadyRegistered) << "the API name sticks until the next API post";
}

TEST_F(NetWorkUtilTest, ReportsAndCallbacksOfTheOtherForms) {
    server.AddFile("/head", "12345");
    server.AddFile("/file", "file body");
    server.SetFault("/broken", FaultRule::Status(404));
    std::vector<std::string> seen;
    // The tag is copied into the callback, which runs frames later when the argument is gone. The
    // vector is held by reference and has to live until the requests have ended.
    auto record = [&](std::string tag) {
        return NetWorkUtil::RequestCallback([&seen, tag](const NetWorkUtil::Request& r) {
            seen.push_back(tag + ":" + std::to_string(r->responseCode()));
        });
    };
    util->UploadByPut(Url("/head"), "jpegbytes", record("put"), NetWorkUtil::HeaderTable{{"X-A", "1"}, {"X-B", std::nullopt}});
    util->SendUWRHead(Url("/head"), record("head"));
    util->SendUWRHead(Url("/broken"), record("head-broken"));
    TestSupport::TempDir dir;
    util->DownloadFile(Url("/broken"), dir / "x.bin", record("download-broken"));
    util->DownloadFile(Url("/file"), dir / "f.bin", record("download"));
    // The failed HEAD calls nothing: its report is what shows that it has finished.
    RunUntil([&] { return seen.size() == 4 && Logged("commonUWRBack url " + Url("/broken")); });
    // A few more frames give an unwanted late callback, such as one from the broken HEAD, the
    // chance to show up in the list.
    player.RunFrames(3);
    // The requests run side by side and may end in any order, so the list is sorted before it is
    // compared.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"download-broken:404", "download:200", "head:200", "put:200"}));
    EXPECT_EQ(TestSupport::ReadFile(dir / "f.bin"), "file body");

    server.SetHeaders("/file", {"Set-Cookie: session=s3cr3t", "X-Trace: t1"});
    auto answered = Engine::WebRequest::Get(Url("/file"));
    answered->SendWebRequest();
    RunUntil([&] { return answered->isDone(); });
    NetWorkUtil::LogUwrAllResponseHeader(answered);
    // The 9 is the length of "file body", the content registered for this path.
    EXPECT_TRUE(Logged("LoadFromNetMgr LogUwrAllResponseHeader key Content-Length dic[key]  9"));
    EXPECT_TRUE(Logged("LoadFromNetMgr LogUwrAllResponseHeader key X-Trace dic[key]  t1"));
    // A session cookie is named but its value never reaches the log.
    EXPECT_TRUE(Logged("LoadFromNetMgr LogUwrAllResponseHeader key Set-Cookie dic[key]  (hidden)"));
    EXPECT_FALSE(Logged("s3cr3t"));
    for (const auto& request : server.requests())
        if (request.method == "PUT") {
            // The test passes only X-A and X-B, so extname is added by the upload itself. X-B has
            // no value in the table but is still sent, which is why its presence is counted.
            EXPECT_EQ(request.headers.at("extname"), "jpeg");
            EXPECT_EQ(request.headers.at("x-a"), "1");
            EXPECT_EQ(request.headers.count("x-b"), 1u);
            EXPECT_EQ(request.body, "jpegbytes");
        }
}

// What each request form puts on the wire: method, address, body, content type, header table.
TEST_F(NetWorkUtilTest, RequestFormsCarryTheirHeadersAndBodies) {
    const NetWorkUtil::HeaderTable headers{{"X-Token", "t1"}, {"X-Empty", std::nullopt}};
    Engine::WWWForm form;
    form.AddField("k", "v");
    struct Case {
        const char* name;
        std::function<void()> send;
        std::string method, target, body;
        std::optional<std::string> contentType;  // absent: no such header
        bool withHeaders;
    };
    const Case cases[] = {
        {"get", [&] { util->Get(Url("/g?q=1"), {}, {}, headers); }, "GET", "/g?q=1", "", std::nullopt, true},
        {"form post", [&] { util->Post(Url("/f"), form, {}, {}, headers); }, "POST", "/f", "k=v",
         "application/x-www-form-urlencoded", true},
        {"api post", [&] { util->Post(Url("/user/"), "login", R"({"a":1})", {}, {}, headers); }, "POST", "/user/login",
         R"({"a":1})", "application/octet-stream", true},
        {"api post without data", [&] { util->Post(Url("/user/"), "ping", ""); }, "POST", "/user/ping", "",
         std::nullopt, false},
        {"json upload", [&] { util->UploadJson(Url("/j"), R"({"b":2})", {}, {}, headers); }, "POST", "/j",
         R"({"b":2})", "application/octet-stream", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps its requests across rows, so each row waits for exactly one more than
        // before and then reads the newest.
        const auto before = server.requests().size();
        c.send();
        RunUntil([&] { return server.requests().size() == before + 1; });
        const auto request = server.requests().back();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.body, c.body);
        const auto type = request.headers.find("content-type");
        EXPECT_EQ(type == request.headers.end() ? std::nullopt : std::optional(type->second), c.contentType);
        if (c.withHeaders) {
            // The dash stands for a header that was not sent. It keeps an absent header apart from
            // one sent empty, and at() would throw on a missing key.
            EXPECT_EQ(request.headers.count("x-token") ? request.headers.at("x-token") : "-", "t1");
            EXPECT_EQ(request.headers.count("x-empty") ? request.headers.at("x-empty") : "-", "");
        }
    }
    // The JSON upload ran after "ping" and did not change the name, as it is no API post.
    EXPECT_EQ(NetWorkUtil::requestApi, "ping");
}

TEST_F(NetWorkUtilTest, InvalidAddressesAndRoutineForms) {
    // An empty address is reported as invalid, but an absent one is not: nullopt returns false.
    EXPECT_TRUE(NetWorkUtil::DtctInvalidUri(std::string()));
    EXPECT_TRUE(Logged("NetWorkUtil DtctInvalidUri Invalid url "));
    EXPECT_FALSE(NetWorkUtil::DtctInvalidUri(std::nullopt));
    EXPECT_FALSE(NetWorkUtil::DtctInvalidUri(std::string("http://x")));

    server.AddFile("/form", "ok");
    auto* host = Engine::GameObject::Create("host")->AddComponent<Framework::Empty>();
    bool headDone = false, postDone = false, handled = false;
    // The lambda captures nothing, because its closure is a temporary that is gone after this
    // statement while the coroutine runs on. What it needs comes in as parameters, which are kept
    // in the coroutine's frame. The flag is a reference to a local, set once both awaits have
    // returned.
    host->StartCoroutine([](NetWorkUtil* u, std::string url, bool& done) -> Engine::Routine {
        co_await u->SendUWRHead2(std::string(), {});
        co_await u->SendUWRHead2(url, {});
        done = true;
    }(util, Url("/form"), headDone));
    Engine::WWWForm form;
    form.AddField("k", "v");
    host->StartCoroutine([](NetWorkUtil* u, std::string url, Engine::WWWForm f, bool& handledFlag, bool& done) -> Engine::Routine {
        co_await u->PostRoutine(url, f, NetWorkUtil::ActionResult([&handledFlag](const NetWorkUtil::Request&, const NetWorkUtil::SuccessAction&,
                                                                                  const std::optional<std::string>&) { handledFlag = true; }));
        // Copies the handler's flag instead of setting true, so a routine that ends without having
        // called its handler leaves the wait below unfulfilled.
        done = handledFlag;
    }(util, Url("/form"), form, handled, postDone));
    RunUntil([&] { return headDone && postDone; });
    auto received = server.requests();
    // Three sends were awaited, but only the HEAD and the POST to "/form" may arrive. The empty
    // address must end its await without a request.
    ASSERT_EQ(received.size(), 2u) << "an empty address was sent";
}

// Each write of the store waits for a frame to pass: a download that wrote on the main thread, or
// waited there for the queue, would stall instead of finishing.
TEST_F(NetWorkUtilTest, DownloadOnASlowStoreCompletesWhileFramesKeepRunning) {
    std::counting_semaphore<> frameGate(0);
    // Declared after the semaphore and therefore destroyed before it, so the permits are released
    // while the semaphore still exists, also when an assertion leaves the test early.
    struct OpenGate {
        std::counting_semaphore<>& gate;
        ~OpenGate() { gate.release(1 << 20); }  // no worker may be left waiting at teardown
    } openGate{frameGate};
    player.context().Emplace<Engine::BodyStore>(Engine::BodyStore::Settings{
        .workers = 1, .maxQueuedBytes = 0, .beforeWrite = [&frameGate] { frameGate.acquire(); }});
    // 2 MiB plus 5 bytes is eight full pieces of 262144 bytes and a ninth of 5, so the short last
    // piece is covered as well.
    const std::string body(2 * 1024 * 1024 + 5, 'z');
    server.AddFile("/big", body);
    TestSupport::TempDir dir;
    std::optional<std::string> error;
    util->DownloadFile(Url("/big"), dir / "big.bin", [&](const NetWorkUtil::Request& r) { error = r->error(); });

    const long long firstFrame = player.frameCount();
    // The player's clock is manual, so the limit of 60 seconds is taken from the real clock. It
    // ends the loop when the callback never comes.
    const auto stallGuard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::chrono::steady_clock::duration longestFrame{};
    while (!error && std::chrono::steady_clock::now() < stallGuard) {
        const auto start = std::chrono::steady_clock::now();
        player.RunFrame();
        longestFrame = std::max(longestFrame, std::chrono::steady_clock::now() - start);
        // One permit is given only after the frame has returned. A write inside RunFrame would
        // wait for a permit that this same thread has yet to release.
        frameGate.release();
    }
    const long long frames = player.frameCount() - firstFrame;
    // The longest frame is printed but not asserted, since it depends on the machine. The check
    // that counts is the number of frames.
    std::printf("slow-store download: %lld frames, longest frame %.1f ms\n", frames,
                std::chrono::duration<double, std::milli>(longestFrame).count());
    ASSERT_TRUE(error.has_value()) << "the download stalled";
    EXPECT_EQ(*error, "");
    EXPECT_EQ(TestSupport::ReadFile(dir / "big.bin"), body);
    // Nine writes of 256 KiB, each a frame apart at least.
    EXPECT_GE(frames, 9);
}

// A write that fails fails the download with the store's reason, keeps the old file and leaves no
// temporary beside it; a 404 likewise stores nothing.
TEST_F(NetWorkUtilTest, FailedStoreWriteKeepsTheOldFileAndLeavesNoTemporary) {
    // The hook throws before a write takes place, which stands for a full disk without needing
    // one.
    player.context().Emplace<Engine::BodyStore>(
        Engine::BodyStore::Settings{.beforeWrite = [] { throw std::runtime_error("disk full"); }});
    server.AddFile("/new", std::string(100000, 'n'));
    server.SetFault("/gone", FaultRule::Status(404));
    TestSupport::TempDir dir;
    const auto target = dir / "kept.bin";
    TestSupport::WriteFile(target, "old content");
    struct Case {
        std::string path;
        Engine::WebRequestResult result;
        std::string error;
    };
    // "/new" is answered well and fails only in the store, so its result is a processing error
    // that names the target and the reason. "/gone" fails by its status, and its error is the
    // status line.
    for (const Case& c : {Case{"/new", Engine::WebRequestResult::DataProcessingError, "write " + target + ": disk full"},
                          Case{"/gone", Engine::WebRequestResult::ProtocolError, "HTTP/1.1 404 Fault"}}) {
        SCOPED_TRACE(c.path);
        std::optional<Engine::WebRequestResult> result;
        std::string error;
        util->DownloadFile(Url(c.path), target, [&](const NetWorkUtil::Request& r) {
            result = r->result();
            error = r->error();
        });
        RunUntil([&] { return result.has_value(); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(TestSupport::ReadFile(target), "old content");
        // The directory was created for this test and holds kept.bin alone, so a second entry
        // could only be a leftover of the download.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a temporary file was left";
    }
}

}  // namespace
