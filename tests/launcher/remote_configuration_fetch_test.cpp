/*
 * Exercises the fetch of the remote configuration over three server lines, along with the requests
 * that depend on it: fallback version, announcement and intranet check. Every line points at a
 * fault server, and the player's clock is manual, so retry pauses can be measured in game time. A
 * fetch ends in one of two ways that the fixture listens for, the "done" event or a question to
 * the user. The log listener reconstructs which line was asked and after what pause. Line index,
 * held configuration and test mode are static, so a test that fetches repeatedly has to reset what
 * it compares.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/platform/application.hpp"
#include "engine/player.hpp"
#include "engine/time.hpp"
#include "framework/event/event_center.hpp"
#include "launcher/dialog_question.hpp"
#include "launcher/dont_destroy_object_instance.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "launcher/game.hpp"
#include "launcher/intranet_switch.hpp"
#include "launcher/network_lines.hpp"
#include "launcher/remote_configuration.hpp"
#include "framework/log/rd.hpp"
#include "tests/support/fault_server.hpp"

namespace {

using Framework::Event::EventCenter;
using TestSupport::Fault;
using TestSupport::FaultRule;

// One second of frames, as the clock adds them up.
constexpr double kPause = 1.0 - 1e-9;

// The entry is looked up under "and" plus the application version, here and1.0.0. Its "resv" of
// 120 becomes the asset version "120".
const char* kGood = R"({"and1.0.0": {"api": ["http://api/1", "http://api/2"], "cdn": ["http://cdn/"], "resv": 120}})";

// A production build of version 1.0.0 whose three lines are /l1, /l2 and /l3 of the test server,
// on the manual clock. Every request for a line is recorded with the game time since the platform
// log's line before it (the end of the previous attempt), which is the pause between the two,
// whatever the requests themselves took.
class FetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Version 1.0.0 makes this a production build. It is set before NetworkLines::Init, which
        // chooses between production and test lines by it.
        Engine::Application::Configure(Engine::ApplicationConfig{.version = "1.0.0"});
        for (int i = 0; i < 3; ++i)
            NetworkLines::productionLines[static_cast<std::size_t>(i)] =
                server.baseUrl() + "/l" + std::to_string(i + 1) + "/versions.json";
        // The paths differ from those of the production lines, so an address tells which of the
        // two sets was chosen.
        NetworkLines::testLines = {server.baseUrl() + "/t1", server.baseUrl() + "/t2", server.baseUrl() + "/t3"};
        runtime = std::make_shared<Framework::RuntimeConfiguration>();
        runtime->versionUrl = server.baseUrl() + "/version";
        auto* keeper = Engine::GameObject::Create("DontDestroy");
        keeper->AddComponent<DontDestroyObjectInstance>();
        keeper->AddComponent<Game>(ReleasePlatform::Pelcar, runtime);
        // Called once both sets of lines and the version are in place.
        NetworkLines::Init();
        Engine::Debug::AddLogListener(listener);
        EventCenter::Observe(DownloadEventDefinition::ShowDownloadDiolag, questionListener);
        EventCenter::Observe(DownloadEventDefinition::OnGetRemoteConfiguration, doneListener);
        EventCenter::Observe(DownloadEventDefinition::OnGetAnnouncementConfig, announcementListener);
    }
    void TearDown() override {
        // The listener writes into this fixture, so it is removed before the resets.
        Engine::Debug::RemoveLogListener(listener);
        EventCenter::Reset();
        Game::ResetState();
        NetworkLines::ResetState();
        Engine::Application::ResetConfiguration();
    }

    // Serving the same line again replaces its earlier answer.
    void Serve(int line, const std::string& body) {
        server.AddFile("/l" + std::to_string(line) + "/versions.json", body);
    }
    bool RunUntilEnded() {
        // True once a question or a "done" event has been counted. The counts are not cleared
        // here, so a test that fetches again has to clear them first or this returns at once.
        return player.RunUntil([&] { return questions.size() + done > 0; }, 60);
    }
    std::vector<std::string> LinesAsked() const {
        std::vector<std::string> lines;
        // Cuts the three characters after the server's base address: "/l2/versions.json" becomes
        // "/l2".
        for (const auto& [url, pause] : asked) lines.push_back(url.substr(server.baseUrl().size(), 3));
        return lines;
    }
    // The pause before attempt i + 1.
    double Gap(std::size_t i) const { return asked[i + 1].second; }

    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    TestSupport::FaultServer server;
    std::shared_ptr<Framework::RuntimeConfiguration> runtime;
    // Address and preceding pause of each attempt. The first pause has no attempt before it and
    // means nothing; Gap starts at the second entry.
    std::vector<std::pair<std::string, double>> asked;
    double lastLogTime = 0;
    // Stays negative when the expected log line never comes, so the check for a pause fails
    // instead of passing by accident.
    double pauseBeforeQuestion = -1;
    std::vector<std::string> log;
    std::vector<DialogQuestion> questions;
    int done = 0;
    std::vector<std::vector<std::any>> announcements;

    Engine::Debug::LogListener listener = [this](const std::string& message, const std::string&, Engine::LogType) {
        log.push_back(message);
        // The prefix "version url: " is 13 characters long; what follows is the address.
        if (message.starts_with("version url: ")) asked.emplace_back(message.substr(13), Engine::Time::time() - lastLogTime);
        if (message.starts_with("NetworkLines.Count")) pauseBeforeQuestion = Engine::Time::time() - lastLogTime;
        // Updated after the two measurements above, which need the time of the previous message
        // and not of this one.
        lastLogTime = Engine::Time::time();
    };
    Framework::Event::CallbackWithParams questionListener = [this](const std::vector<std::any>& args) {
        auto question = DialogQuestion::FromArgs(args);
        // Inside a lambda this leaves only the lambda, so the test goes on and fails later for
        // want of a question.
        ASSERT_TRUE(question);
        questions.push_back(*question);
    };
    Framework::Event::Callback doneListener = [this] { ++done; };
    Framework::Event::CallbackWithParams announcementListener = [this](const std::vector<std::any>& args) {
        // The arguments are kept as raised, so a test can tell one argument without a value from
        // no argument at all.
        announcements.push_back(args);
    };
};

TEST_F(FetchTest, AMissingEntryTriesTheThreeLinesWithPausesThenAsks) {
    // The answers are valid JSON but hold an entry for another version, so each line replies and
    // still counts as failed.
    for (int line = 1; line <= 3; ++line) Serve(line, R"({"and1.0.1": {"resv": 1}})");
    Game::GetRemoteConfiguration();
    ASSERT_TRUE(RunUntilEnded());
    ASSERT_EQ(LinesAsked(), (std::vector<std::string>{"/l1", "/l2", "/l3"}));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_GE(Gap(i), kPause) << i;
        // The upper bound shows that there is one pause between attempts and not two.
        EXPECT_LT(Gap(i), 1.1) << i;
    }
    EXPECT_GE(pauseBeforeQuestion, kPause);  // the last line pauses too
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].description, "连接失败，请检查网络设置");
    EXPECT_EQ(questions[0].confirmLabel, "重试");
    EXPECT_NE(std::find(log.begin(), log.end(), "没有符合的版本号：and1.0.0"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "retryCount：3"), log.end());
    EXPECT_EQ(done, 0);
    EXPECT_EQ(Game::remoteConfiguration(), nullptr);
    // Three failed lines move the index 0, 1, 2 and back to 0, so a retry would begin with the
    // first line again.
    EXPECT_EQ(NetworkLines::index, 0);

    questions[0].close.InvokeUnchecked();  // closing quits
    EXPECT_TRUE(player.quitRequested());
}

TEST_F(FetchTest, AnIncompleteEntryRetriesTheSameLineAtOnceAndARetryGoesOnFromThere) {
    // The line has a good answer behind the fault, which matters for the second half of the test.
    server.SetFault("/l1/versions.json", FaultRule::Status(500));
    Serve(1, kGood);
    Serve(2, R"({"and1.0.0": {"api": ["a", "b"], "cdn": [], "resv": 5}})");
    Game::GetRemoteConfiguration();
    ASSERT_TRUE(RunUntilEnded());
    // l1 fails (pause, next line); l2's entry lacks download servers: its two "api" entries bound
    // the attempts, so the second attempt, at once on l2, is the last.
    ASSERT_EQ(LinesAsked(), (std::vector<std::string>{"/l1", "/l2"}));
    EXPECT_GE(Gap(0), kPause);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(std::find(log.begin(), log.end(), "获取资源服务器列表失败"), log.end());
    EXPECT_NE(Game::remoteConfiguration(), nullptr);  // held, though it failed the check
    // An incomplete entry does not move on to the next line, so the index stays at the second one.
    EXPECT_EQ(NetworkLines::index, 1);

    Serve(2, kGood);
    // The first line would now succeed as well. That only the second is asked afterwards therefore
    // shows where the retry starts, not which line works.
    server.ClearFault("/l1/versions.json");
    asked.clear();
    // Invoked before the list is cleared, since the callback lives in the question. The list then
    // has to be emptied, or RunUntilEnded would see the old question and return without running a
    // frame.
    questions[0].confirm.InvokeUnchecked();
    questions.clear();
    EXPECT_EQ(Game::remoteConfiguration(), nullptr);  // a new fetch clears what was held
    ASSERT_TRUE(RunUntilEnded());
    EXPECT_EQ(LinesAsked(), std::vector<std::string>{"/l2"});  // from the line where the last stopped
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Game::assetVersion, "120");
    // The entry has no "zipVersion", which gives "0".
    EXPECT_EQ(Game::zipVersion, "0");
    // With a configuration held, the count is the number of its "api" addresses, here two, and no
    // longer the three lines.
    EXPECT_EQ(NetworkLines::Count(), 2);
}

TEST_F(FetchTest, AnEntryWithoutConnectorAddressesIsAFailedLineOnEveryLine) {
    // The member is missing in the first entry and empty in the second; both are refused with the
    // same message.
    for (const char* entry : {R"({"cdn": ["http://c/"], "resv": 1})", R"({"api": [], "cdn": ["http://c/"], "resv": 1})"}) {
        SCOPED_TRACE(entry);
        NetworkLines::Init();
        asked.clear();
        questions.clear();
        log.clear();
        for (int line = 1; line <= 3; ++line) Serve(line, std::string(R"({"and1.0.0": )") + entry + "}");
        Game::GetRemoteConfiguration();
        ASSERT_TRUE(RunUntilEnded());
        ASSERT_EQ(LinesAsked(), (std::vector<std::string>{"/l1", "/l2", "/l3"}));
        EXPECT_GE(Gap(0), kPause);
        EXPECT_GE(Gap(1), kPause);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].description, "连接失败，请检查网络设置");
        EXPECT_NE(std::find(log.begin(), log.end(),
                            "versions.json entry \"and1.0.0\" is refused: member \"api\": expected at least one "
                            "connector address"),
                  log.end());
        // A refused entry is not held, in contrast to one that merely lacks download servers.
        EXPECT_EQ(Game::remoteConfiguration(), nullptr);
    }
}

// Each of these fails line 1 (a pause, one attempt used) and line 2 serves a good entry. A member
// of the wrong type or value is refused when the entry is fetched: read later by a getter, it would
// throw inside a listener and the start would idle without a question.
TEST_F(FetchTest, UnreadableAnswersAreFailedLines) {
    // The added members follow "resv", so the text begins with a comma. A member named a second
    // time replaces the first: adding "resv": -1 leaves -1 and not 1, which lets a case spoil one
    // member of an otherwise good entry.
    const auto entry = [](const std::string& members) {
        return R"({"and1.0.0": {"api": ["http://api/"], "cdn": ["http://cdn/"], "resv": 1)" + members + "}}";
    };
    // Each case has a name, the answer of the first line and a part of the log message it must
    // cause. The oversized body is 1048577 bytes, one more than the limit of 1048576.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"not JSON", "<html>", "versions.json cannot be read"},
        {"entry not an object", R"({"and1.0.0": [1]})", "is refused: expected a JSON object"},
        {"array element not a string", R"({"and1.0.0": {"api": [1], "cdn": ["http://c/"], "resv": 1}})",
         "member \"api\": expected an array of strings, not [1]"},
        {"resv as text", entry(R"(, "resv": "120")"), "member \"resv\": expected a whole number"},
        {"negative resv", entry(R"(, "resv": -1)"), "member \"resv\": expected a whole number from 0 to 2147483647, not -1"},
        {"resv true", entry(R"(, "resv": true)"), "member \"resv\": expected a whole number from 0 to 2147483647, not true"},
        {"fractional zipVersion", entry(R"(, "zipVersion": 2.5)"), "member \"zipVersion\""},
        {"zipSize nan", entry(R"(, "zipSize": "nan")"), "member \"zipSize\": expected a size in gigabytes"},
        {"zipSize a number", entry(R"(, "zipSize": 0.5)"), "member \"zipSize\""},
        {"updateEnabled yes", entry(R"(, "updateEnabled": "yes")"),
         "member \"updateEnabled\": expected true or false, not \"yes\""},
        {"appver a number", entry(R"(, "appver": 5)"), "member \"appver\": expected a string, not 5"},
        {"guideEnable true", entry(R"(, "guideEnable": true)"), "member \"guideEnable\": expected a whole number"},
        {"file base", entry(R"(, "cdn": ["http://cdn/", "file:///etc"])"), "member \"cdn\": expected http or https addresses"},
        {"file announcement", entry(R"(, "announcement": "file:///etc/passwd")"), "member \"announcement\": expected an http"},
        {"longer than the cap", std::string(1024 * 1024 + 1, ' '), "body longer than 1048576 bytes"},
        {"empty body", "", "获取远程配置文件失败"},
        {"error status", "404", "404"},
    };
    for (const auto& [name, body, line] : cases) {
        SCOPED_TRACE(name);
        // The previous case ended on the second line; this goes back to the first, which the check
        // of the lines asked relies on.
        NetworkLines::Init();
        asked.clear();
        log.clear();
        // Left at 1, it would end the next wait before the fetch had run.
        done = 0;
        // Here the body is a marker and not an answer: this case sets an error status and serves
        // no file.
        if (body == "404")
            server.SetFault("/l1/versions.json", FaultRule::Status(404));
        else
            Serve(1, body);
        Serve(2, kGood);
        Game::GetRemoteConfiguration();
        ASSERT_TRUE(RunUntilEnded());
        ASSERT_EQ(LinesAsked(), (std::vector<std::string>{"/l1", "/l2"}));
        EXPECT_GE(Gap(0), kPause);
        EXPECT_EQ(done, 1);
        // Searches for a part of the message because the full text also names the entry or quotes
        // the value.
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(line) != std::string::npos; }))
            << ::testing::PrintToString(log);
        server.ClearFault("/l1/versions.json");
    }
}

TEST_F(FetchTest, AWellFormedEntryWithEveryMemberIsHeld) {
    // Uses the limits of what is accepted: 0 and 2147483647 are the two ends of the range for
    // versions, "guideEnable" may be negative, and an empty "announcement" passes although a file
    // address is refused. The padding of 100000 characters makes the document far longer than one
    // log line may be.
    Serve(1, R"({"and1.0.0": {"api": ["a"], "cdn": ["https://c/"], "getIntercept": [], "getWlAll": ["w"],
                "checkIpInWl": ["i"], "resv": 0, "zipVersion": 2147483647, "zipSize": "0.01", "appver": "1.0.0",
                "appuri": "market://x", "announcement": "", "weburl": "w", "guideEnable": -3, "updateEnabled": false,
                "codeExchangeEnabled": true, "notifyUrl": "n", "sdkUrl": "s", "scriptVideoEnabled": true,
                "drawAnimSwitch": false, "localTime": 5, "activeImageId": 6, "runmarquee": "r", "canReport": 1,
                "checkMaintaince": false, "gameOwn": {"any": ["thing", 1]}, "padding": ")" +
                 std::string(100000, 'p') + R"("}})");
    Game::GetRemoteConfiguration();
    ASSERT_TRUE(RunUntilEnded());
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Game::zipVersion, "2147483647");
    EXPECT_FALSE(Game::updateEnabled());
    // The document goes to the log as an excerpt.
    EXPECT_TRUE(std::all_of(log.begin(), log.end(), [](const std::string& l) { return l.size() < 1024; }));
    // The excerpt ends by stating a size in bytes, which shows that the document was logged at all
    // and not just left out.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.ends_with(" bytes)"); }));
}

// A server that accepts and never answers: each request gives up at the runtime configuration's
// limit, and that counts as the request's failure.
TEST_F(FetchTest, EveryRequestGivesUpAtTheTimeLimit) {
    runtime->requestTimeout = 2;
    // Makes the fetch ask for the fallback version too, so that request has to give up as well.
    runtime->debugable = true;
    auto never = FaultRule::Of(Fault::SlowFirstByte);
    // Far beyond the limit of 2 set above, so an answer cannot arrive before the request gives up.
    never.delaySeconds = 600;
    server.SetFault("/l1/versions.json", never);
    server.SetFault("/version", never);
    // The announcement address points back at the test server, so the second part of the test can
    // let that request hang too.
    Serve(2, R"({"and1.0.0": {"api": ["http://api/"], "cdn": ["http://cdn/"], "resv": 120,
                "announcement": ")" + server.baseUrl() + R"(/notice"}})");
    Game::GetRemoteConfiguration();
    ASSERT_TRUE(RunUntilEnded());
    EXPECT_EQ(LinesAsked(), (std::vector<std::string>{"/l1", "/l2"}));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Game::assetVersion, "120");  // the fallback version gave up; "resv" stands
    EXPECT_NE(std::find(log.begin(), log.end(), "Request timeout"), log.end());

    server.SetFault("/notice", never);
    Game::GetAnnouncementConfig();
    ASSERT_TRUE(player.RunUntil([&] { return !announcements.empty(); }, 60));
    ASSERT_EQ(announcements[0].size(), 1u);
    // Listeners are still called after a timeout, with one argument that holds no value.
    EXPECT_FALSE(announcements[0][0].has_value());

    server.SetFault("/query", never);
    NetworkLines::intranetCheckUrl = server.baseUrl() + "/query";
    Engine::Application::Configure(Engine::ApplicationConfig{.version = "0.9.0"});  // a test build may switch
    IntranetSwitch::Check();
    // A failed check leaves the test mode as it was, so the log text is what shows that the
    // request has ended.
    ASSERT_TRUE(player.RunUntil(
        [] { return Framework::Log::RD::GetLog().value_or("").find("intranet error Request timeout") != std::string::npos; },
        60));
    EXPECT_FALSE(Game::isTestMode());
    server.Release();
}

TEST_F(FetchTest, VersionsComeFromTheEntry) {
    // There is no "resv" and no debug fallback, so the asset version stays unset while the two zip
    // values are taken over.
    Serve(1, R"({"and1.0.0": {"api": ["a"], "cdn": ["http://c/"], "zipVersion": 7, "zipSize": "1.5"}})");
    Game::GetRemoteConfiguration();
    ASSERT_TRUE(RunUntilEnded());
    EXPECT_EQ(Game::zipVersion, "7");
    EXPECT_EQ(Game::zipSize, "1.5");
    EXPECT_EQ(Game::assetVersion, std::nullopt);
    EXPECT_NE(std::find(log.begin(), log.end(), "获取资源版本号失败"), log.end());
    // The wait therefore ended with a question and not with the "done" event.
    EXPECT_EQ(done, 0);
}

TEST_F(FetchTest, DebugBuildsTakeADecimalFallbackVersion) {
    runtime->debugable = true;
    Serve(1, kGood);
    // A decimal body replaces the 120 of the entry. A body that is not a number leaves it, and so
    // does an error status, even though its body 999 would be a valid version.
    const std::vector<std::tuple<std::string, FaultRule, std::string>> cases = {
        {"345", FaultRule{}, "345"},
        {"abc", FaultRule{}, "120"},
        {"345", FaultRule::Status(503, "999"), "120"},
    };
    for (const auto& [body, fault, expected] : cases) {
        SCOPED_TRACE(body + " " + std::to_string(fault.status));
        // No case here raises a question, so this counter is the only thing to clear before the
        // next wait.
        done = 0;
        server.AddFile("/version", body);
        if (fault.fault != Fault::None) server.SetFault("/version", fault);
        Game::GetRemoteConfiguration();
        ASSERT_TRUE(RunUntilEnded());
        EXPECT_EQ(Game::assetVersion, expected);
        server.ClearFault("/version");
    }
    const auto posts = server.requests();
    // Finds the first request for the version, which belongs to the first case.
    const auto post = std::find_if(posts.begin(), posts.end(), [](const auto& r) { return r.target == "/version"; });
    ASSERT_NE(post, posts.end());
    EXPECT_EQ(post->method, "POST");
    EXPECT_EQ(post->body, "k=andresv");
}

TEST_F(FetchTest, AnnouncementRaisesTheDocumentOrOneAbsentArgument) {
    Game::GetAnnouncementConfig();  // no address: at once, no request
    // Checked without running a frame: lacking an address, the event is raised inside the call.
    ASSERT_EQ(announcements.size(), 1u);
    ASSERT_EQ(announcements[0].size(), 1u);
    EXPECT_FALSE(announcements[0][0].has_value());
    EXPECT_EQ(server.RequestCount(), 0);

    server.AddFile("/notice", R"({"title": "hi"})");
    server.AddFile("/broken", "{");
    // Nothing is served at /missing, which covers a failed request next to an answer that is not
    // valid JSON.
    const std::vector<std::pair<std::string, bool>> cases = {{"/notice", true}, {"/broken", false}, {"/missing", false}};
    for (const auto& [path, parsed] : cases) {
        SCOPED_TRACE(path);
        announcements.clear();
        // Set directly, the configuration does not go through the checks of a fetched entry, so
        // "announcement" alone is enough.
        Game::SetRemoteConfiguration(std::make_shared<RemoteConfiguration>(
            nlohmann::json{{"announcement", server.baseUrl() + path}}));
        Game::GetAnnouncementConfig();
        ASSERT_TRUE(player.RunUntil([&] { return !announcements.empty(); }, 30));
        ASSERT_EQ(announcements[0].size(), 1u);
        // The pointer form of any_cast gives null for an absent value or another type and does not
        // throw, so one lookup serves the good and the bad cases.
        const auto* value = std::any_cast<nlohmann::json>(&announcements[0][0]);
        EXPECT_EQ(value != nullptr, parsed);
        if (value) {
            EXPECT_EQ((*value)["title"], "hi");
        }
    }
}

TEST_F(FetchTest, IntranetCheckSwitchesTestModeOnlyInATestBuildOnASuccess) {
    server.AddFile("/query", "dev");
    NetworkLines::intranetCheckUrl = server.baseUrl() + "/query";
    // Waits for the request, then (for an answer that switches) until the answer has been handled.
    auto check = [&](bool expected) {
        // Counted beforehand, because earlier checks have already sent requests to the same
        // address.
        const auto before = server.RequestCount("/query");
        IntranetSwitch::Check();
        // Holds for the production build too: it sends the request and only leaves the answer
        // without effect.
        ASSERT_TRUE(player.RunUntil([&] { return server.RequestCount("/query") > before; }, 30));
        player.RunUntil([&] { return Game::isTestMode() == expected; }, 10);
        // When the mode already has the expected value, the wait above returns at once. These
        // frames give the answer time to arrive, so that a wrong switch would still be seen.
        player.RunFrames(5);
    };
    check(false);  // a production build never switches
    EXPECT_FALSE(Game::isTestMode());

    Engine::Application::Configure(Engine::ApplicationConfig{.version = "0.9.0"});  // now a test build
    check(true);
    EXPECT_TRUE(Game::isTestMode());
    // The posted key is and1.0.0 although the configured version is now 0.9.0.
    EXPECT_EQ(server.requests().back().body, "k=and1.0.0");
    server.SetFault("/query", FaultRule::Status(500, "x"));
    check(true);
    EXPECT_TRUE(Game::isTestMode());  // unchanged on an error
    server.ClearFault("/query");
    // An empty answer with a success status turns test mode off, whereas the error above left it
    // on.
    server.AddFile("/query", "");
    check(false);
    EXPECT_FALSE(Game::isTestMode());
}

TEST_F(FetchTest, LinesAndConnectorAddresses) {
    EXPECT_EQ(NetworkLines::Count(), 3);
    NetworkLines::index = 2;
    // With three lines, the step from index 2 wraps to 0.
    EXPECT_EQ(NetworkLines::NextLine(), 0);
    EXPECT_EQ(NetworkLines::GetVersionUrl(), server.baseUrl() + "/l1/versions.json");
    // The lists differ in length on purpose, three, two, one and none, so that an index can be
    // valid for one and out of range for another.
    Game::SetRemoteConfiguration(std::make_shared<RemoteConfiguration>(nlohmann::json::parse(
        R"({"api": ["a0", "a1", "a2"], "getIntercept": ["i0", "i1"], "getWlAll": ["w0"], "checkIpInWl": []})")));
    EXPECT_EQ(NetworkLines::Count(), 3);
    std::vector<std::int32_t> apiLines;
    for (int i = 0; i < 3; ++i) apiLines.push_back(NetworkLines::NextApiLine());
    // The connector index starts at 0 and wraps after three addresses. It is separate from the
    // index of the static-server line.
    EXPECT_EQ(apiLines, (std::vector<std::int32_t>{1, 2, 0}));
    EXPECT_EQ(NetworkLines::GetApi(), "a0");
    NetworkLines::NextLine();  // the status addresses follow the static-server line
    EXPECT_EQ(NetworkLines::GetMaintainStatusUrl(), "i1");
    // The line index is now 1. "getIntercept" has a second entry, "getWlAll" only one and
    // "checkIpInWl" none, so the last two give no address instead of reading past the end.
    EXPECT_EQ(NetworkLines::GetIpAndUidStatusUrl(), std::nullopt);
    EXPECT_EQ(NetworkLines::GetIpPassUrl(), std::nullopt);

    // Test mode puts fixed local addresses ahead of the held configuration, including for the
    // lists that just gave nothing.
    Game::SetIsTestMode(true);
    EXPECT_EQ(NetworkLines::GetApi(), "http://127.0.0.1:10082/getConnector.nd");
    EXPECT_EQ(NetworkLines::NextApiLine(), 0);  // one local connector
    EXPECT_EQ(NetworkLines::GetMaintainStatusUrl(), "http://127.0.0.1:10082/getIntercept.nd");
    EXPECT_EQ(NetworkLines::GetIpAndUidStatusUrl(), "http://127.0.0.1:10082/getWlAll.nd");
    EXPECT_EQ(NetworkLines::GetIpPassUrl(), "http://127.0.0.1:10082/checkIpInWl.nd");

    // The changed version takes effect on the lines through Init, which also returns to the first
    // of them: the index was 1, yet /t1 is expected.
    Engine::Application::Configure(Engine::ApplicationConfig{.version = "0.9.0"});
    NetworkLines::Init();  // a test build takes the test lines
    EXPECT_EQ(NetworkLines::GetVersionUrl(), server.baseUrl() + "/t1");
}

}  // namespace
