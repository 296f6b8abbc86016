#include "launcher/update/http_downloader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <thread>

#include <unistd.h>

#include "engine/game_object.hpp"
#include "engine/web/certificate_validation.hpp"
#include "engine/player.hpp"
#include "framework/core/empty.hpp"
#include "framework/core/invocation.hpp"
#include "framework/core/util.hpp"
#include "framework/runtime/runtime.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/temp_dir.hpp"

using TestSupport::Fault;
using TestSupport::FaultRule;
using TestSupport::FaultServer;

namespace {

// A failed hash turns into an empty string here, so callers get a plain string for the queue.
std::string Md5(const std::string& body) { return Framework::Util::GetMd5Hash(std::string_view(body)).value_or(""); }

class HttpDownloaderTest : public ::testing::Test {
protected:
    // The player is built in the initializer list because InstallRuntime needs it. The frame
    // length is a parameter so that a derived fixture can step the clock more finely.
    explicit HttpDownloaderTest(double frameSeconds = 1.0 / 60.0)
        : player(Engine::PlayerOptions{.clock = Engine::ClockKind::Manual, .manualFrameSeconds = frameSeconds}) {
        Framework::InstallRuntime(player);
    }

    std::unique_ptr<HttpDownloader> Make(std::vector<std::string> bases, HttpConfig settings = {}) {
        config = std::move(settings);
        config.remoteUris = std::move(bases);
        config.localPath = dir / "store";
        auto downloader = std::make_unique<HttpDownloader>(config);
        downloader->onGetFile = [this, d = downloader.get()] { stored.push_back(d->lastDownloadedFile()); };
        downloader->onGetAllFiles = [this] { ++allFiles; };
        downloader->onError = [this](const std::string& text) { errors.push_back(text); };
        return downloader;
    }
    // Serves `body` as /VERSION/NAME and queues it with its digest.
    void Offer(FaultServer& server, HttpDownloader& downloader, const std::string& name, const std::string& body,
               std::optional<std::string> md5 = {}) {
        server.AddFile("/1/" + name, body);
        downloader.AddToDownloadQueue(name, "1", md5 ? *md5 : Md5(body));
    }
    void RunToEnd(HttpDownloader& downloader) {
        player.RunFrames(1);
        ASSERT_TRUE(player.RunUntil([&] { return !downloader.running(); }, 30));
    }
    std::string Stored(const std::string& name) const { return TestSupport::ReadFile(dir.path() / "store" / name); }
    static std::vector<std::string> Paths(const FaultServer& server) {
        std::vector<std::string> paths;
        for (const auto& request : server.requests()) paths.push_back(request.target);
        return paths;
    }

    Engine::Player player;
    TestSupport::TempDir dir;
    FaultServer a, b;
    HttpConfig config;
    std::vector<std::string> stored, errors;
    int allFiles = 0;
};

TEST_F(HttpDownloaderTest, StoresVerifiedAndUnverifiedFilesInQueueOrder) {
    auto downloader = Make({a.baseUrl()});
    Offer(a, *downloader, "one.bin", std::string(70000, '1'));
    Offer(a, *downloader, "two.bin", "second");
    Offer(a, *downloader, "empty-md5.bin", "whatever", "");
    a.AddFile("/1/no-md5.bin", "unchecked");
    downloader->AddToDownloadQueue("no-md5.bin", "1", std::nullopt);
    downloader->Start();
    // The total is known as soon as Start returns, before a frame has passed.
    EXPECT_EQ(downloader->total(), 4);
    RunToEnd(*downloader);

    EXPECT_EQ(stored, (std::vector<std::string>{"one.bin", "two.bin", "empty-md5.bin", "no-md5.bin"}));
    EXPECT_EQ(Paths(a), (std::vector<std::string>{"/1/one.bin", "/1/two.bin", "/1/empty-md5.bin", "/1/no-md5.bin"}));
    EXPECT_EQ(Stored("one.bin"), std::string(70000, '1'));
    EXPECT_EQ(Stored("no-md5.bin"), "unchecked");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(allFiles, 0) << "the end of a run does not report onGetAllFiles";
    EXPECT_EQ(downloader->remain(), 0);
    EXPECT_EQ(downloader->downloadedBytes(), 0u) << "counters are reset when the run ends";
    // The four stored names all end in .bin, while a temporary has its own suffix after the name,
    // so a different extension means that one was left behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "store"))
        EXPECT_EQ(entry.path().extension(), ".bin") << "left behind: " << entry.path();
}

// The callback comes from within Start: allFiles is already 1 before a frame is run. No game
// object is created for such a run, and the frames that follow send no request.
TEST_F(HttpDownloaderTest, EmptyQueueReportsAllFilesAtOnceAndStartsNothing) {
    auto downloader = Make({a.baseUrl()});
    downloader->Start();
    EXPECT_EQ(allFiles, 1);
    EXPECT_FALSE(downloader->running());
    EXPECT_EQ(Engine::GameObject::FindByName("HttpDownloader"), nullptr);
    player.RunFrames(3);
    EXPECT_EQ(a.RequestCount(), 0);
}

// f1 fails at a, moves to the tail and switches the run to b, giving f2, f3, f1. b delivers f2 but
// has no f3, and as b is the last base the run ends with one error.
TEST_F(HttpDownloaderTest, FailureMovesToTheNextBaseAndTheLastOneReportsAndResets) {
    auto downloader = Make({a.baseUrl(), b.baseUrl()});
    a.SetFault("/1/f1", FaultRule::Status(500));
    a.AddFile("/1/f2", "2");
    b.AddFile("/1/f2", "2");
    downloader->AddToDownloadQueue("f1", "1", Md5("1"));
    downloader->AddToDownloadQueue("f2", "1", Md5("2"));
    downloader->AddToDownloadQueue("f3", "1", Md5("3"));  // on neither server
    downloader->Start();
    RunToEnd(*downloader);

    // a is asked once although it also holds f2, because the switch of base applies to the rest of
    // the run and not only to the file that failed.
    EXPECT_EQ(Paths(a), (std::vector<std::string>{"/1/f1"}));
    EXPECT_EQ(Paths(b), (std::vector<std::string>{"/1/f2", "/1/f3"}));
    EXPECT_EQ(stored, (std::vector<std::string>{"f2"}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "cannot download f3 from " + b.baseUrl() + "/1/f3: HTTP/1.1 404 Fault");
    EXPECT_EQ(downloader->remoteUriIndex(), 0);
    // f1 and then f3 are left in the queue, which is why the second run asks for them in that
    // order.
    EXPECT_EQ(downloader->remain(), 2);

    // A new Start resumes the queue from the first base address, failed files last.
    a.ClearFault("/1/f1");
    a.AddFile("/1/f1", "1");
    a.AddFile("/1/f3", "3");
    downloader->Start();
    RunToEnd(*downloader);
    EXPECT_EQ(Paths(a), (std::vector<std::string>{"/1/f1", "/1/f1", "/1/f3"}));
    EXPECT_EQ(stored, (std::vector<std::string>{"f2", "f1", "f3"}));
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(HttpDownloaderTest, FailedFileIsRequeuedAtTheTail) {
    auto downloader = Make({a.baseUrl()});
    Offer(a, *downloader, "x", std::string(50000, 'x'));
    Offer(a, *downloader, "y", "y");
    Offer(a, *downloader, "z", "z");
    // The fault applies to one request, so the second run can fetch x. After the failure the queue
    // is y, z, x with nothing lost.
    a.SetFault("/1/x", FaultRule::Of(Fault::ResetMidBody, 1));
    downloader->Start();
    RunToEnd(*downloader);
    ASSERT_EQ(errors.size(), 1u) << "one base address: the first failure is reported";
    EXPECT_EQ(downloader->remain(), 3);
    downloader->Start();
    RunToEnd(*downloader);
    EXPECT_EQ(Paths(a), (std::vector<std::string>{"/1/x", "/1/y", "/1/z", "/1/x"}));
    EXPECT_EQ(stored, (std::vector<std::string>{"y", "z", "x"}));
}

TEST_F(HttpDownloaderTest, BaseAddressesWithoutSchemeGetHttpInTheCallersList) {
    std::string withoutScheme = a.baseUrl().substr(7);
    config = HttpConfig{{withoutScheme + "/", "https://cdn.example", "http://plain.example", "ftp.example",
                         "file:///srv/files"},
                        dir / "store"};
    // Taken before a downloader exists, so the checks below are relative: one more while a
    // downloader lives, and the same count again after its destructor.
    const auto checks = Engine::CertificateValidation::Count();
    {
        HttpDownloader other(config);
        EXPECT_EQ(Engine::CertificateValidation::Count(), checks + 1);
    }
    EXPECT_EQ(Engine::CertificateValidation::Count(), checks) << "the certificate check outlived its downloader";
    // This constructor receives the list that the first one has already completed. The comparison
    // below therefore also shows that an address with a scheme does not get a second one.
    HttpDownloader downloader(config);
    EXPECT_EQ(config.remoteUris, (std::vector<std::string>{a.baseUrl() + "/", "https://cdn.example",
                                                           "http://plain.example", "http://ftp.example",
                                                           "file:///srv/files"}));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "store"));
    a.AddFile("/1/f", "f");
    downloader.AddToDownloadQueue("f", "1", Md5("f"));
    downloader.Start();
    RunToEnd(downloader);
    EXPECT_EQ(Stored("f"), "f");
    EXPECT_EQ(Paths(a), std::vector<std::string>{"/1/f"}) << "the base's trailing slash was doubled";
}

// The first mismatch sends bad behind g1 and g2, and two more attempts use up its three at a. The
// run then turns to b for three more, so six fetches in all come before the single error.
TEST_F(HttpDownloaderTest, MismatchIsFetchedAgainThenReportedAfterThreeTimesPerBase) {
    auto downloader = Make({a.baseUrl(), b.baseUrl()});
    Offer(a, *downloader, "bad", "good body");
    Offer(a, *downloader, "g1", "g1");
    Offer(a, *downloader, "g2", "g2");
    b.AddFile("/1/bad", "good body");
    a.SetFault("/1/bad", FaultRule::Of(Fault::CorruptBody));
    b.SetFault("/1/bad", FaultRule::Of(Fault::CorruptBody));
    downloader->Start();
    RunToEnd(*downloader);

    EXPECT_EQ(Paths(a), (std::vector<std::string>{"/1/bad", "/1/g1", "/1/g2", "/1/bad", "/1/bad"}));
    EXPECT_EQ(b.RequestCount("/1/bad"), 3);
    EXPECT_EQ(stored, (std::vector<std::string>{"g1", "g2"}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("bad"), std::string::npos) << errors[0];
    // A body with the wrong digest must not appear under its final name, even after the last
    // attempt.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "store" / "bad"));
    EXPECT_EQ(downloader->remain(), 1);

    // A file that is corrupt once is simply fetched again.
    a.SetFault("/1/bad", FaultRule::Of(Fault::CorruptBody, 1));
    downloader->Start();
    RunToEnd(*downloader);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(Stored("bad"), "good body");
}

// The body goes to a temporary and through the digest as it arrives: one that arrives corrupt or
// cut short fails the file, leaves the stored one as it was with nothing beside it, and the file
// stays queued for the retry.
TEST_F(HttpDownloaderTest, CorruptOrCutShortBodyFailsTheFileAndKeepsTheStoredOne) {
    const std::string body(200000, 'n');
    for (const Fault fault : {Fault::CorruptBody, Fault::ShortBody, Fault::ResetMidBody}) {
        const std::string name = "f" + std::to_string(static_cast<int>(fault));
        SCOPED_TRACE(name);
        stored.clear();
        errors.clear();
        auto downloader = Make({a.baseUrl()});
        std::filesystem::remove_all(dir.path() / "store");
        TestSupport::WriteFile(dir.path() / "store" / name, "old");
        Offer(a, *downloader, name, body);
        a.SetFault("/1/" + name, FaultRule::Of(fault));
        downloader->Start();
        RunToEnd(*downloader);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(stored.empty());
        EXPECT_EQ(downloader->remain(), 1);
        EXPECT_EQ(Stored(name), "old");
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "store"))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, (std::vector<std::string>{name})) << "a temporary was left behind";

        a.SetFault("/1/" + name, FaultRule{});
        downloader->Start();
        RunToEnd(*downloader);
        EXPECT_EQ(stored, (std::vector<std::string>{name}));
        EXPECT_EQ(Stored(name), body);
    }
}

// The next file's request goes out before a file is reported, and waiting for its answer stands
// for the frame the routine waits after each file: each file is still reported in a frame of its
// own.
TEST_F(HttpDownloaderTest, EveryStoredFileIsReportedInAFrameOfItsOwn) {
    auto downloader = Make({a.baseUrl()});
    std::vector<long long> frames;
    downloader->onGetFile = [&] { frames.push_back(player.frameCount()); };
    for (char c = 'a'; c < 'f'; ++c) Offer(a, *downloader, std::string(1, c), std::string(1000, c));
    downloader->Start();
    RunToEnd(*downloader);
    ASSERT_EQ(frames.size(), 5u);
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i], frames[i - 1]) << i;
}

TEST_F(HttpDownloaderTest, RefusesNamesThatLeaveTheLocalDirectory) {
    // The list covers parent and sub folders, the directory itself, a backslash and the empty
    // name. The fixture is shared by the loop, hence the errors.clear() in each pass.
    for (std::string name : {"../evil", "sub/evil", ".", "..", "a\\b", ""}) {
        SCOPED_TRACE(name);
        errors.clear();
        auto downloader = Make({a.baseUrl()});
        downloader->AddToDownloadQueue(name, "1", std::nullopt);
        Offer(a, *downloader, "after", "after");
        downloader->Start();
        RunToEnd(*downloader);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("\"" + name + "\""), std::string::npos) << errors[0];
        // A refused name differs from a failed download: it is not put back, since another attempt
        // could not succeed. The refusal still ends the run, so "after" waits in the queue and is
        // not requested.
        EXPECT_EQ(downloader->remain(), 1) << "the refused name is dropped, the rest stays queued";
    }
    EXPECT_EQ(a.RequestCount(), 0);
    // This is where "../evil" would have landed, one level above the store.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "evil"));
}

TEST_F(HttpDownloaderTest, RefusesVersionsThatLeaveTheirPlaceInTheAddress) {
    // The version fills one path segment between the base and the file name. A slash or ".." would
    // change the path, "?" would begin a query, "#" a fragment, and "%2F" is an encoded slash.
    for (std::string version : {"../../x", "1?a=b", "1#x", "a/b", "..", "", "1 2", "1%2F"}) {
        SCOPED_TRACE(version);
        errors.clear();
        auto downloader = Make({a.baseUrl()});
        downloader->AddToDownloadQueue("f", version, std::nullopt);
        downloader->Start();
        RunToEnd(*downloader);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("refused version \"" + version + "\" of f"), std::string::npos) << errors[0];
    }
    // Checked after the loop, so it covers all the versions: each was refused before a request
    // went out.
    EXPECT_EQ(a.RequestCount(), 0);
}

// The body is streamed to its temporary and refused once it is longer than the queued size,
// whether the server announces a length or sends without end; memory never holds it whole.
TEST_F(HttpDownloaderTest, BodyLongerThanTheQueuedSizeIsRefusedAtThatAddress) {
    const std::string body(50000, 'z');
    struct Case {
        const char* name;
        FaultRule rule;
        std::uint64_t size;
        bool stored;
    };
    // The body has 50000 bytes. A limit of 49999 is exceeded by a single byte and 50000 is just
    // met, so the two pin the boundary: equal is accepted, one more is refused. The endless answer
    // is cut off at 1 << 20, or 1048576, bytes.
    const Case cases[] = {
        {"announced", FaultRule::Of(Fault::None), 49999, false},
        {"endless", FaultRule::Of(Fault::Endless), 1 << 20, false},
        {"unannounced", FaultRule::Of(Fault::NoLength), 49999, false},
        {"exact", FaultRule::Of(Fault::None), 50000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        stored.clear();
        auto downloader = Make({a.baseUrl()});
        a.AddFile(std::string("/1/") + c.name, body);
        a.SetFault(std::string("/1/") + c.name, c.rule);
        // Only the case that is to be stored is queued with the digest of its body. The others
        // have to fail with the length message checked below.
        downloader->AddToDownloadQueue(c.name, "1", c.stored ? Md5(body) : "", c.size);
        downloader->Start();
        RunToEnd(*downloader);
        if (c.stored) {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(Stored(c.name), body);
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], std::string("cannot download ") + c.name + " from " + a.baseUrl() + "/1/" + c.name +
                                 ": body longer than " + std::to_string(c.size) + " bytes");
        // Unlike a refused name, a file with too long a body stays queued for another run.
        EXPECT_EQ(downloader->remain(), 1);
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "store"))
        left.push_back(entry.path().filename().string());
    // The directory is shared by all four cases, so one listing at the end shows what the refused
    // ones left there.
    EXPECT_EQ(left, std::vector<std::string>{"exact"}) << "a refused body or its temporary was kept";

    // An error answer is reported by its status, however long its body.
    errors.clear();
    auto missing = Make({a.baseUrl()});
    missing->AddToDownloadQueue("missing", "1", std::nullopt, 2);
    missing->Start();
    RunToEnd(*missing);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "cannot download missing from " + a.baseUrl() + "/1/missing: HTTP/1.1 404 Fault");

    // Another base address that sends the right body is tried next.
    auto downloader = Make({a.baseUrl(), b.baseUrl()});
    // a still serves 50000 bytes under this name and is refused at 49999. The 5 bytes from b pass,
    // which shows that the queued size is an upper limit and not an exact length; the digest
    // decides whether the content is right.
    b.AddFile("/1/announced", "short");
    downloader->AddToDownloadQueue("announced", "1", Md5("short"), 49999);
    downloader->Start();
    RunToEnd(*downloader);
    EXPECT_EQ(Stored("announced"), "short");
}

TEST_F(HttpDownloaderTest, StoreFailureKeepsTheOldFileAndReports) {
    auto downloader = Make({a.baseUrl()});
    // A folder in the way of the name: the temporary cannot be renamed into place.
    TestSupport::WriteFile(dir.path() / "store" / "f" / "old", "old");
    Offer(a, *downloader, "f", "new");
    downloader->Start();
    RunToEnd(*downloader);
    ASSERT_EQ(errors.size(), 1u);
    // The download itself succeeded, so the message says "cannot store" and names the write, where
    // a failed request would say "cannot download".
    EXPECT_NE(errors[0].find("cannot store f from " + a.baseUrl() + "/1/f: write "), std::string::npos) << errors[0];
    EXPECT_EQ(Stored("f/old"), "old");
    EXPECT_EQ(downloader->remain(), 1);
    EXPECT_TRUE(stored.empty());
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "store"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{"f"})) << "the temporary was left behind";
}

// Every run that ends with onError leaves the first base address in use for the retry.
TEST_F(HttpDownloaderTest, RunEndedByAStoreErrorResumesAtTheFirstBase) {
    auto downloader = Make({a.baseUrl(), b.baseUrl()});
    // x fails once at a, which moves the run to b and leaves the queue as f, x. The store error
    // for f then ends the run while b is the base in use.
    a.SetFault("/1/x", FaultRule::Status(500, "", 1));
    b.AddFile("/1/f", "new");
    downloader->AddToDownloadQueue("x", "1", Md5("x"));
    downloader->AddToDownloadQueue("f", "1", Md5("new"));
    TestSupport::WriteFile(dir.path() / "store" / "f" / "old", "old");  // f cannot be renamed into place
    downloader->Start();
    RunToEnd(*downloader);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("cannot store f"), std::string::npos) << errors[0];
    // If the index stayed on b, the next run would ask b for x, which it does not have. The second
    // pair of requests at a confirms that the reset takes effect.
    EXPECT_EQ(downloader->remoteUriIndex(), 0);
    std::filesystem::remove_all(dir.path() / "store" / "f");
    a.AddFile("/1/x", "x");
    a.AddFile("/1/f", "new");
    downloader->Start();
    RunToEnd(*downloader);
    EXPECT_EQ(Paths(a), (std::vector<std::string>{"/1/x", "/1/x", "/1/f"}));
    EXPECT_EQ(stored, (std::vector<std::string>{"x", "f"}));
}

TEST_F(HttpDownloaderTest, TemporaryNameNeverReplacesAStoredFile) {
    auto downloader = Make({a.baseUrl()});
    // The order matters: x.part is already stored when x is fetched, so a temporary for x named by
    // simply adding ".part" would overwrite it.
    Offer(a, *downloader, "x.part", "stored first");
    Offer(a, *downloader, "x", "stored second");
    downloader->Start();
    RunToEnd(*downloader);
    EXPECT_EQ(stored, (std::vector<std::string>{"x.part", "x"}));
    EXPECT_EQ(Stored("x.part"), "stored first");
    EXPECT_EQ(Stored("x"), "stored second");
}

// A process that ended in the middle of a store leaves its temporary; the next run into that
// directory removes it, but never a stored file, even one shaped like an older scheme's temporary.
// A name of the temporaries' own shape is refused as a stored name.
TEST_F(HttpDownloaderTest, RunRemovesTheTemporariesOfEndedProcessesAndNoStoredFile) {
    // The parent process is still running while the test runs, so its id stands for another live
    // process whose temporary must be left alone.
    const std::string alive = std::to_string(::getppid());
    // The removed names end in ".~tmp-", a process id and a number. In the second one the suffix
    // for process 1 is part of the name, and only the last suffix decides.
    const std::vector<std::string> removed = {"a.bin.~tmp-2147483646-3", "x.~tmp-1-2.~tmp-2147483646-9"};
    // Kept are a temporary of a live process, two names without the ".~tmp-" mark and one whose
    // process id is not a number.
    const std::vector<std::string> kept = {"c.~tmp-" + alive + "-2", "notes.part-99999999-1", "e.~tmp-x-1", "h.part"};
    for (const auto& name : removed) TestSupport::WriteFile(dir.path() / "store" / name, "left");
    for (const auto& name : kept) TestSupport::WriteFile(dir.path() / "store" / name, "mine");
    auto downloader = Make({a.baseUrl()});
    Offer(a, *downloader, "new", "new");
    downloader->Start();
    RunToEnd(*downloader);
    // Shows that the run really took place before the leftovers are checked; the new file is
    // stored normally beside them.
    ASSERT_EQ(stored, (std::vector<std::string>{"new"}));
    for (const auto& name : removed) EXPECT_FALSE(std::filesystem::exists(dir.path() / "store" / name)) << name;
    for (const auto& name : kept) EXPECT_EQ(Stored(name), "mine") << name;

    Offer(a, *downloader, "evil.~tmp-2147483646-1", "x");
    downloader->Start();
    RunToEnd(*downloader);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("refused file name \"evil.~tmp-2147483646-1\""), std::string::npos) << errors[0];
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "store" / "evil.~tmp-2147483646-1"));
}

TEST_F(HttpDownloaderTest, StopAbandonsTheRunWithoutCallbacks) {
    auto downloader = Make({a.baseUrl()});
    Offer(a, *downloader, "slow", "slow");
    Offer(a, *downloader, "next", "next");
    a.SetFault("/1/slow", FaultRule::Of(Fault::SlowFirstByte));
    downloader->Start();
    // Waits until the request has reached the server, so that Stop interrupts a transfer in
    // progress and not one that is still queued.
    ASSERT_TRUE(player.RunUntil([&] { return a.RequestCount() == 1; }, 20));
    downloader->Stop();
    EXPECT_EQ(downloader->remain(), 0);
    EXPECT_FALSE(downloader->running());
    // Lets the held answer go and steps some frames, giving a late reply the chance to reach the
    // stopped run. The count of 1 below shows that "next" was not requested either.
    a.Release();
    player.RunFrames(10);
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(a.RequestCount(), 1);

    // Refilled and started again: callbacks were cleared, so set them anew.
    downloader->onGetFile = [this, d = downloader.get()] { stored.push_back(d->lastDownloadedFile()); };
    Offer(a, *downloader, "next", "next");
    downloader->Start();
    RunToEnd(*downloader);
    EXPECT_EQ(stored, (std::vector<std::string>{"next"}));
}

// The sizes are summed as 1000 + 234 = 1234 without a frame being stepped and without taking
// anything off the queue. HEAD requests are enough, so no body is transferred. With no base
// address the sum is 0.
TEST_F(HttpDownloaderTest, QueueFileSizeAddsTheHeadSizes) {
    auto downloader = Make({a.baseUrl()});
    Offer(a, *downloader, "s1", std::string(1000, 's'));
    Offer(a, *downloader, "s2", std::string(234, 's'));
    EXPECT_EQ(downloader->GetDownloadQueueFileSize(), 1234);
    EXPECT_EQ(downloader->remain(), 2);
    for (const auto& request : a.requests()) EXPECT_EQ(request.method, "HEAD");

    auto nowhere = Make({});
    nowhere->AddToDownloadQueue("s1", "1", std::nullopt);
    EXPECT_EQ(nowhere->GetDownloadQueueFileSize(), 0);
}

// Frames of one millisecond let the test stop close to a chosen moment. A frame of 1/60 s could
// overshoot it by more than 16 ms.
class HttpDownloaderSpeedTest : public HttpDownloaderTest {
protected:
    HttpDownloaderSpeedTest() : HttpDownloaderTest(0.001) {}
};

TEST_F(HttpDownloaderSpeedTest, SpeedIsTheAverageOverTheWholeRunInWholeSeconds) {
    auto downloader = Make({a.baseUrl()});
    Offer(a, *downloader, "big", std::string(5000000, 'b'));
    // This file is held back by the server, which keeps the run open after "big" is stored. The
    // counters are reset when a run ends, so there would be nothing left to measure otherwise.
    Offer(a, *downloader, "held", "held");
    a.SetFault("/1/held", FaultRule::Of(Fault::SlowFirstByte));
    const double start = player.unscaledTime();
    downloader->Start();
    ASSERT_TRUE(player.RunUntil([&] { return stored.size() == 1; }, 20));
    // Frames of the manual clock pass while the body arrives: sample at the next whole second
    // plus 0.4 (2.4 s when the body took under two seconds of clock time).
    const double wholeSeconds = std::max(2.0, std::floor(player.unscaledTime() - start) + 1);
    // The elapsed time is rounded up to whole seconds. If the body arrived after 3.2 s,
    // wholeSeconds is 4, the sample is taken at 4.4 s and the expected speed is 5000000 / 5 =
    // 1000000. The 1e-9 in the loop keeps rounding in the clock from adding a frame.
    const auto expected = static_cast<std::uint64_t>(5000000 / (wholeSeconds + 1));
    while (player.unscaledTime() - start < wholeSeconds + 0.4 - 1e-9) player.RunFrames(1);
    downloader->CalcSpeed();
    EXPECT_EQ(downloader->speed(), expected);  // 5,000,000 bytes over 2.4 s, rounded up to 3: 1,666,666
    // The held file has not sent a byte yet, so the count for the current file is zero while the
    // average still includes "big".
    EXPECT_EQ(downloader->currentDownloadedBytes(), 0u);

    // The sampler runs every second on its own: at the next whole second it sees the same average.
    while (player.unscaledTime() - start < wholeSeconds + 1.05) player.RunFrames(1);
    // Five hundredths past the whole second, the sampler's own tick has divided by the same number
    // of seconds as the call by hand.
    EXPECT_EQ(downloader->speed(), expected);
    a.Release();
    RunToEnd(*downloader);
    EXPECT_EQ(downloader->speed(), 0u);
}

}  // namespace

namespace {

// The next request goes out while the current file is checked and stored; a file that then fails
// to store gives it back to the head of the queue.
TEST_F(HttpDownloaderTest, NextRequestOverlapsTheStoreAndGoesBackWhenTheStoreFails) {
    auto downloader = Make({a.baseUrl()});
    Offer(a, *downloader, "f", "new");
    Offer(a, *downloader, "g", "g");
    Offer(a, *downloader, "h", "h");
    TestSupport::WriteFile(dir.path() / "store" / "f" / "old", "old");  // f cannot be renamed into place
    downloader->Start();
    RunToEnd(*downloader);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(stored.empty());
    // g was already requested when f failed to store. It has to return to the queue, or only h and
    // f would be left and g would be lost.
    EXPECT_EQ(downloader->remain(), 3);
    std::filesystem::remove_all(dir.path() / "store" / "f");
    downloader->Start();
    RunToEnd(*downloader);
    EXPECT_EQ(stored, (std::vector<std::string>{"g", "h", "f"})) << "g went back to the head, f to the tail";
}

}  // namespace

namespace {

// Several bodies are checked and stored by the workers at once; a file failing behind some that
// arrived before it still ends as if the files were taken one after the other: those before it
// are stored and reported first, in order, the failed one goes to the tail, and the wire carries
// no request that the one-by-one order would not have made.
TEST_F(HttpDownloaderTest, FailuresAmongFilesInTheWorkersKeepTheOneByOneOrder) {
    struct Case {
        const char* what;
        FaultRule fault;  // on /1/c at the first base
        std::vector<std::string> firstBase, secondBase, stored;
    };
    const std::vector<Case> cases = {
        {"transport failure", FaultRule::Status(500, "", 1),
         {"/1/a", "/1/b", "/1/c"}, {"/1/d", "/1/e", "/1/c"}, {"a", "b", "d", "e", "c"}},
        {"digest mismatch once", FaultRule::Of(Fault::CorruptBody, 1),
         {"/1/a", "/1/b", "/1/c", "/1/d", "/1/e", "/1/c"}, {}, {"a", "b", "d", "e", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaultServer first, second;
        stored.clear();
        errors.clear();
        auto downloader = Make({first.baseUrl(), second.baseUrl()});
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            const std::string body(70000, name[0]);
            first.AddFile(std::string("/1/") + name, body);
            second.AddFile(std::string("/1/") + name, body);
            downloader->AddToDownloadQueue(name, "1", Md5(body));
        }
        first.SetFault("/1/c", c.fault);
        downloader->Start();
        RunToEnd(*downloader);
        EXPECT_EQ(Paths(first), c.firstBase);
        EXPECT_EQ(Paths(second), c.secondBase);
        EXPECT_EQ(stored, c.stored);
        EXPECT_TRUE(errors.empty()) << errors[0];
        for (const char* name : {"a", "b", "c", "d", "e"}) EXPECT_EQ(Stored(name), std::string(70000, name[0]));
    }
}

TEST_F(HttpDownloaderTest, StalledServerFailsTheRequestInsteadOfHoldingTheQueue) {
    auto downloader = Make({a.baseUrl()}, {.stallTimeoutSeconds = 1});
    Offer(a, *downloader, "stuck", "never sent");
    a.SetFault("/1/stuck", FaultRule::Of(Fault::SlowFirstByte));
    downloader->Start();
    RunToEnd(*downloader);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "cannot download stuck from " + a.baseUrl() + "/1/stuck: Request timeout");
    EXPECT_EQ(downloader->remain(), 1);
}

}  // namespace

namespace {

// An owner may drop its downloader from inside a callback; the run ends without touching it.
TEST_F(HttpDownloaderTest, OwnerMayDestroyTheDownloaderFromItsCallbacks) {
    enum class Mode { Error, NoBase, RefusedName, GetFile };
    for (Mode mode : {Mode::Error, Mode::NoBase, Mode::RefusedName, Mode::GetFile}) {
        SCOPED_TRACE(static_cast<int>(mode));
        auto downloader = mode == Mode::NoBase ? Make({}) : Make({a.baseUrl()});
        if (mode == Mode::GetFile) {
            Offer(a, *downloader, "first", "first");
            Offer(a, *downloader, "second", "second");
            // The name has to be read before reset(), since the downloader is gone afterwards. The
            // same holds for the error text in the other handler, which is copied first.
            downloader->onGetFile = [&] {
                stored.push_back(downloader->lastDownloadedFile());
                downloader.reset();
            };
        } else {
            downloader->AddToDownloadQueue(mode == Mode::RefusedName ? "../x" : "missing", "1", std::nullopt);
            downloader->onError = [&](const std::string& text) {
                errors.push_back(text);
                downloader.reset();
            };
        }
        downloader->Start();
        // RunToEnd cannot be used here because it asks the downloader whether it is running, and
        // the pointer is null once the callback has fired.
        ASSERT_TRUE(player.RunUntil([&] { return downloader == nullptr; }, 30));
        player.RunFrames(5);
        EXPECT_EQ(Engine::GameObject::FindByName("HttpDownloader"), nullptr);
    }
    // The lists are not cleared between modes: the three error modes add one message each, and the
    // last mode stores "first" but not "second".
    EXPECT_EQ(errors.size(), 3u);
    EXPECT_EQ(stored, (std::vector<std::string>{"first"}));
}

// Retrying from inside onError starts a new run whose sampler and request the old run leaves alone.
TEST_F(HttpDownloaderTest, RetryFromInsideOnErrorKeepsTheNewRunsSpeedSampler) {
    auto downloader = Make({a.baseUrl()});
    a.SetFault("/1/flaky", FaultRule::Status(500, "", 1));
    Offer(a, *downloader, "flaky", "flaky body");
    // Large enough that the average stays above zero however many frames the wait for it takes.
    Offer(a, *downloader, "ok", std::string(1 << 20, 'k'));
    Offer(a, *downloader, "held", "held");
    a.SetFault("/1/held", FaultRule::Of(Fault::SlowFirstByte));
    bool retried = false;
    downloader->onError = [&](const std::string& text) {
        errors.push_back(text);
        // std::exchange returns the old value, so only the first error starts a new run. With
        // flaky moved to the tail, that run goes through ok, held, flaky.
        if (!std::exchange(retried, true)) downloader->Start();
    };
    downloader->Start();
    ASSERT_TRUE(player.RunUntil([&] { return stored.size() == 1; }, 30));
    EXPECT_TRUE(downloader->running());
    // Passes a whole second while "held" keeps the run open, so the sampler has to tick. Had the
    // old run stopped the new sampler as it ended, the speed would still be zero.
    player.Advance(1.1);
    EXPECT_GT(downloader->speed(), 0u) << "the retry run samples its speed";
    a.Release();
    RunToEnd(*downloader);
    EXPECT_EQ(stored, (std::vector<std::string>{"ok", "held", "flaky"}));
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace

namespace {

// Stop and a new Start from inside onGetFile: the new run counts as running until it has finished.
TEST_F(HttpDownloaderTest, RestartFromInsideOnGetFileRunsToTheEnd) {
    auto downloader = Make({a.baseUrl()});
    Offer(a, *downloader, "first", "first");
    Offer(a, *downloader, "dropped", "dropped");
    a.AddFile("/1/second", "second");
    a.AddFile("/1/third", "third");
    downloader->onGetFile = [&] {
        stored.push_back(downloader->lastDownloadedFile());
        // Only the first stored file triggers the restart.
        if (stored.size() != 1) return;
        downloader->Stop();
        // Stop clears the callbacks along with the queue, so the new run needs a handler of its
        // own and both of its files queued afresh.
        downloader->onGetFile = [&] { stored.push_back(downloader->lastDownloadedFile()); };
        downloader->AddToDownloadQueue("second", "1", Md5("second"));
        downloader->AddToDownloadQueue("third", "1", Md5("third"));
        downloader->Start();
    };
    downloader->Start();
    RunToEnd(*downloader);
    // "dropped" is absent because Stop emptied the queue. If the old run cleared the running state
    // as it unwound, RunToEnd would return early and "third" would be missing.
    EXPECT_EQ(stored, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(downloader->remain(), 0);
}

}  // namespace

namespace {

// A disk slower than the network: the transfers pause while the store's queue is full, instead of
// holding the frame loop in the body callback, and the download still completes. The verdict is
// that frames kept coming while it ran; their figures are printed, not judged.
TEST(HttpDownloaderSlowStore, FramesKeepComingAtTheCapWhileTheSlowStorePausesTheTransfers) {
    Engine::Player player(Engine::PlayerOptions{.frameRateCap = 60});
    Framework::InstallRuntime(player);
    TestSupport::TempDir dir;
    FaultServer server;
    HttpConfig config{.remoteUris = {server.baseUrl()},
                      .localPath = dir / "store",
                      .store = {.workers = 1,
                                .maxQueuedBytes = 1,
                                .beforeWrite = [] { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }}};
    HttpDownloader downloader(config);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "big" + std::to_string(i);
        const std::string body(1 << 20, static_cast<char>('a' + i));
        server.AddFile("/1/" + name, body);
        downloader.AddToDownloadQueue(name, "1", Md5(body));
        names.push_back(name);
    }
    std::vector<std::string> stored, errors;
    downloader.onGetFile = [&] { stored.push_back(downloader.lastDownloadedFile()); };
    downloader.onError = [&](const std::string& text) { errors.push_back(text); };

    long frames = 0;
    double longest = 0;
    auto last = std::chrono::steady_clock::now();
    const Engine::Connection counter = player.AddFrameHook(Engine::Action([&] {
        const auto now = std::chrono::steady_clock::now();
        if (frames++ > 0) longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        last = now;
    }));
    // A game that draws every frame.
    auto* drawing = Engine::GameObject::Create("drawing")->AddComponent<Framework::Empty>();
    drawing->StartCoroutine([]() -> Engine::Routine {
        for (;;) co_await Engine::NextFrame{};
    }());
    downloader.Start();
    ASSERT_TRUE(player.RunUntil([&] { return !downloader.running(); }, 120));
    std::cout << "slowed store: " << frames << " frames during the download, the longest "
              << static_cast<int>(longest * 1000) << " ms\n";
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(stored, names);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(TestSupport::ReadFile(dir.path() / "store" / names[i]), std::string(1 << 20, static_cast<char>('a' + i)));
    // Twelve writes of 40 ms take half a second at least: a frame loop held by the store would have
    // run a handful of frames in it.
    EXPECT_GT(frames, 10);
}

}  // namespace

namespace {

// Several in flight: a held file does not hold the others, which are stored as they complete; a
// failure at the first base moves what is queued and in flight to the second, and every file is
// stored once.
TEST_F(HttpDownloaderTest, WithSeveralInFlightFilesAreStoredAsTheyCompleteAndAFailureMovesThemAll) {
    const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f"};
    {
        auto downloader = Make({a.baseUrl()}, {.concurrency = 4});
        for (const auto& name : names) Offer(a, *downloader, name, std::string(30000, name[0]));
        a.SetFault("/1/b", FaultRule::Of(Fault::SlowFirstByte));
        downloader->Start();
        ASSERT_TRUE(player.RunUntil([&] { return stored.size() == 5; }, 30));
        EXPECT_EQ(std::count(stored.begin(), stored.end(), "b"), 0) << "the held file comes last";
        a.Release();
        RunToEnd(*downloader);
        ASSERT_EQ(stored.size(), 6u);
        EXPECT_EQ(stored.back(), "b");
        for (const auto& name : names) EXPECT_EQ(Stored(name), std::string(30000, name[0]));
    }
    stored.clear();
    {
        std::filesystem::remove_all(dir.path() / "store");
        auto downloader = Make({a.baseUrl(), b.baseUrl()}, {.concurrency = 4});
        for (const auto& name : names) {
            Offer(a, *downloader, name, std::string(30000, name[0]));
            b.AddFile("/1/" + name, std::string(30000, name[0]));
        }
        a.SetFault("/1/c", FaultRule::Status(404));
        downloader->Start();
        RunToEnd(*downloader);
        EXPECT_TRUE(errors.empty()) << errors.front();
        std::vector<std::string> sorted = stored;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, names) << "each file stored once";
        EXPECT_EQ(downloader->remoteUriIndex(), 1);
        const auto fromB = Paths(b);
        EXPECT_NE(std::find(fromB.begin(), fromB.end(), "/1/c"), fromB.end());
        for (const auto& name : names) EXPECT_EQ(Stored(name), std::string(30000, name[0]));
    }
}

}  // namespace
