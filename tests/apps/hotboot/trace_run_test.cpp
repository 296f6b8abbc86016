// `hotboot run --trace FILE` end to end: the trace of a first start (the archive) and of an update
// (single files) read back stage by stage, a run killed part-way, and a file that cannot be one.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/apps/hotboot/update_build.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using nlohmann::json;
using TestSupport::ReadFile;
using TestSupport::RunProcess;
using TestSupport::WriteFile;
namespace fs = std::filesystem;

using UpdateBuild::ManualClock;

struct Span {
    std::string name, cat;
    long long ts = 0, dur = 0;
    int tid = 0;
    json args;
    long long end() const { return ts + dur; }
    bool Inside(const Span& outer) const { return outer.ts <= ts && end() <= outer.end(); }
};

// A trace read as a viewer reads it: a file without its closing "]}" (a killed run) is read as if
// it had it.
struct Trace {
    explicit Trace(const fs::path& path) {
        const std::string text = ReadFile(path);
        closed = text.ends_with("]}\n");
        events = json::parse(closed ? text : text + "]}").at("traceEvents");
        for (const auto& event : events) {
            const std::string phase = event.at("ph");
            if (phase == "X")
                spans.push_back({event.at("name"), event.value("cat", ""), event.at("ts"), event.at("dur"),
                                 event.at("tid"), event.value("args", json::object())});
            else if (phase == "i")
                instants.push_back(event);
            else if (phase == "C")
                counters.push_back(event);
        }
        std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.ts < b.ts; });
    }
    const Span* Find(const std::string& name) const {
        const auto it = std::find_if(spans.begin(), spans.end(), [&](const Span& span) { return span.name == name; });
        return it == spans.end() ? nullptr : &*it;
    }
    // The names of the spans of `cat` in order of their start (of their end where they start
    // together: on the manual clock stages that take no time share their stamps), a stage that
    // runs twice in a row once (after the archive the manifest is asked for twice, and whether
    // the first has arrived before the second is asked for is the network's timing).
    std::vector<std::string> Names(const std::string& cat) const {
        std::vector<std::string> names;
        for (const auto& span : spans)
            if (span.cat == cat && (names.empty() || names.back() != span.name)) names.push_back(span.name);
        return names;
    }
    // Whether every two spans on `tid` follow each other or one holds the other.
    void ExpectNested(int tid) const {
        for (const auto& a : spans)
            for (const auto& b : spans) {
                if (&a == &b || a.tid != tid || b.tid != tid) continue;
                EXPECT_TRUE(a.end() <= b.ts || b.end() <= a.ts || a.Inside(b) || b.Inside(a))
                    << a.name << " and " << b.name << " overlap without nesting";
            }
    }
    // The spans of `cat` that lie within `outer`, in order.
    std::vector<const Span*> Within(const Span& outer, const std::string& cat) const {
        std::vector<const Span*> inner;
        for (const auto& span : spans)
            if (span.cat == cat && span.Inside(outer)) inner.push_back(&span);
        return inner;
    }

    bool closed = false;
    json events;
    std::vector<Span> spans;
    std::vector<json> instants, counters;
};

// What every trace of a whole run shows: each row nests, everything lies in the run, the scenes
// follow one another and take the run's time, questions carry their answers, frames are counted.
void ExpectWholeRun(const Trace& trace, const std::vector<std::string>& stages) {
    EXPECT_TRUE(trace.closed);
    const Span* run = trace.Find("hotboot run");
    ASSERT_NE(run, nullptr);
    for (const auto& span : trace.spans) EXPECT_TRUE(span.Inside(*run)) << span.name;
    trace.ExpectNested(1);
    trace.ExpectNested(2);
    EXPECT_EQ(trace.Names("launch"), stages);
    std::vector<std::string> scenes;
    long long sceneTime = 0;
    for (const auto& span : trace.spans)
        if (span.cat == "scene") {
            scenes.push_back(span.name);
            sceneTime += span.dur;
        }
    EXPECT_EQ(scenes, (std::vector<std::string>{"Splash", "Launcher", "HyBridLaunch", "Ready"}));
    EXPECT_NEAR(static_cast<double>(sceneTime), static_cast<double>(run->dur), 0.05 * static_cast<double>(run->dur));

    ASSERT_EQ(trace.Names("line").size(), 1u);
    EXPECT_TRUE(trace.Find("line")->Inside(*trace.Find("remote configuration")));
    std::vector<std::string> modules;
    for (const Span* module : trace.Within(*trace.Find("code loading"), "module")) modules.push_back(module->name);
    EXPECT_EQ(modules, (std::vector<std::string>{"PelcarRenderer.dll", "Assembly-Main.dll"}));

    ASSERT_EQ(trace.instants.size(), 1u);
    EXPECT_EQ(trace.instants[0].at("args").at("answer"), "confirm");
    EXPECT_EQ(trace.instants[0].at("args").at("confirm"), "确定");
    EXPECT_GT(trace.counters.size(), 10u);
    // The manual clock: every stamp is a frame's start, every frame 1/60 s long.
    for (const auto& event : trace.events) {
        const double frames = event.at("ts").get<double>() * 60 / 1e6;
        EXPECT_NEAR(frames, std::round(frames), 60 / 1e6) << event.dump();
    }
    for (const auto& counter : trace.counters) {
        EXPECT_EQ(counter.at("name"), "frame");
        EXPECT_NEAR(counter.at("args").at("ms").get<double>(), 1000.0 / 60, 1e-6) << counter.dump();
    }
}

class TraceRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(cdn());
        base = TestSupport::StartServe(server, cdn().string());
        ASSERT_FALSE(base.empty()) << "hotboot serve did not announce its address";
        for (int i = 0; i < 3; ++i) Content("f" + std::to_string(i) + ".bundle", std::string(20000, 'a' + i));
        UpdateBuild::WriteClient(dir.path(), base);
    }

    fs::path cdn() const { return dir.path() / "cdn"; }
    void Content(const std::string& name, const std::string& body) { WriteFile(dir.path() / "content" / "base" / name, body); }
    void Publish(int resv, std::vector<std::string> extra) {
        const auto result = UpdateBuild::Publish(dir.path(), cdn(), resv, extra);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    std::vector<std::string> RunArgs(const fs::path& trace) const {
        return {TestSupport::HotbootBinary(), "run", "--build", (dir.path() / "build.json").string(), "--package",
                (dir.path() / "package").string(), "--data", (dir.path() / "data").string(), "--until-entry",
                "--max-seconds", "120", "--answer", "confirm", "--trace", trace.string()};
    }

    TestSupport::TempDir dir;
    std::unique_ptr<TestSupport::BackgroundProcess> server;
    std::string base;
};

TEST_F(TraceRunTest, AFirstStartAndAnUpdateAreTracedStageByStageOnTheRunsClock) {
    ManualClock manual;
    ASSERT_NO_FATAL_FAILURE(Publish(2, {"--zip", "1", "--base", base}));
    const auto first = RunProcess(RunArgs(dir.path() / "first.json"));
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    const Trace firstTrace(dir.path() / "first.json");
    ExpectWholeRun(firstTrace, {"splash", "extraction", "remote configuration", "version check", "archive HEAD",
                                "archive transfer", "unpacking", "manifest download", "code loading", "open scene"});
    EXPECT_EQ(firstTrace.Find("open scene")->args.at("scene"), "Assets/Scenes/Ready.scene");
    EXPECT_NE(firstTrace.instants[0].at("args").at("text").get<std::string>().find("首包"), std::string::npos);

    for (int i = 0; i < 3; ++i) Content("f" + std::to_string(i) + ".bundle", std::string(30000 + i, 'x' - i));
    ASSERT_NO_FATAL_FAILURE(Publish(3, {"--previous", cdn().string(), "--base", base}));
    const auto update = RunProcess(RunArgs(dir.path() / "update.json"));
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
    const Trace trace(dir.path() / "update.json");
    ExpectWholeRun(trace, {"splash", "extraction", "remote configuration", "version check", "manifest download",
                           "file update", "code loading", "open scene"});
    trace.ExpectNested(3);
    const auto files = trace.Within(*trace.Find("file update"), "file");
    ASSERT_EQ(files.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(files[i]->name, "f" + std::to_string(i) + ".bundle");
        EXPECT_EQ(files[i]->args.at("bytes"), 30000 + i);
        EXPECT_EQ(files[i]->args.at("base"), base);
    }
    ASSERT_EQ(trace.Within(*trace.Find("manifest download"), "file").size(), 1u);
    EXPECT_EQ(trace.Within(*trace.Find("manifest download"), "file")[0]->name, "db.bytes");
    EXPECT_NE(trace.instants[0].at("args").at("text").get<std::string>().find("检测到更新"), std::string::npos);
}

// Killed while a file is held back by the server: the trace holds every event up to the kill,
// whole, and reads once the array and the object are closed.
TEST_F(TraceRunTest, ARunKilledPartWayLeavesTheTraceUpToTheKill) {
    TestSupport::FaultServer files;
    ASSERT_NO_FATAL_FAILURE(Publish(2, {"--zip", "1", "--base", files.baseUrl()}));
    const auto serve = [&] {
        for (const auto& entry : fs::recursive_directory_iterator(cdn()))
            if (entry.is_regular_file())
                files.AddFile("/" + fs::relative(entry.path(), cdn()).generic_string(), ReadFile(entry.path()));
    };
    serve();
    ASSERT_EQ(RunProcess(RunArgs(dir.path() / "install.json")).exitCode, 0);
    for (int i = 0; i < 3; ++i) Content("f" + std::to_string(i) + ".bundle", std::string(1000, 'k' + i));
    ASSERT_NO_FATAL_FAILURE(Publish(3, {"--previous", cdn().string(), "--base", files.baseUrl()}));
    serve();
    auto held = TestSupport::FaultRule::Of(TestSupport::Fault::SlowFirstByte);
    held.delaySeconds = 600;
    files.SetFault("/3/f2.bundle", held);

    const fs::path path = dir.path() / "killed.json";
    {
        TestSupport::BackgroundProcess run(RunArgs(path));
        // f1's span is written once its body arrived; f2's request then waits.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (ReadFile(path).find("\"f1.bundle\"") == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        run.Kill();
    }
    files.Release();
    const Trace trace(path);
    EXPECT_FALSE(trace.closed);
    EXPECT_EQ(trace.Find("hotboot run"), nullptr) << "the run's span ends with the run";
    for (const char* name : {"splash", "extraction", "remote configuration", "manifest download", "f0.bundle", "f1.bundle"})
        EXPECT_NE(trace.Find(name), nullptr) << name;
    EXPECT_EQ(trace.Find("f2.bundle"), nullptr);
    EXPECT_EQ(trace.Find("file update"), nullptr) << "still open at the kill";
    EXPECT_EQ(trace.instants.size(), 1u);
    EXPECT_FALSE(trace.counters.empty());
}

TEST_F(TraceRunTest, AFileThatCannotTakeTheTraceIsAUsageErrorAndNothingRuns) {
    for (const fs::path& bad : {dir.path() / "missing" / "trace.json", dir.path(), fs::path()}) {
        const auto run = RunProcess(RunArgs(bad));
        EXPECT_EQ(run.exitCode, 2) << bad;
        EXPECT_TRUE(run.err.starts_with("hotboot run: --trace " + bad.string() + ": ")) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fs::exists(dir.path() / "data")) << "the run did not start";
    }
}

}  // namespace
