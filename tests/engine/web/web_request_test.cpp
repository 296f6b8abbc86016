/*
 * Runs web requests against a local fault server that can answer normally, break off, hold back
 * its answer or leave out the length. A request is made, configured, sent and then carried forward
 * by the player's frames until isDone, after which result, error, code and body are read. The
 * transport belongs to the player: it comes into being with the first request and gives up its
 * requests when the player goes. Later tests cover aborts, coroutines, and local files and package
 * entries, which go through the same interface as HTTP.
 */
#include "engine/web/web_request.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>

#include "engine/component.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/web/web_transport.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/temp_dir.hpp"

using namespace Engine;
using TestSupport::Fault;
using TestSupport::FaultRule;
using TestSupport::FaultServer;

namespace {

// Carries no behaviour of its own; a coroutine needs a component to run on.
class Host final : public Component {};

class WebRequestTest : public ::testing::Test {
protected:
    // Sends and runs frames until the request is done, whether it succeeded or not, so callers
    // still have to check the result. A failed ASSERT here returns from this helper and not from
    // the calling test.
    void Finish(const std::shared_ptr<WebRequest>& request) {
        request->SendWebRequest();
        ASSERT_TRUE(player.RunUntil([&] { return request->isDone(); }, 20));
    }
    std::string Url(const std::string& path) const { return server.baseUrl() + path; }

    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    FaultServer server;
    TestSupport::TempDir dir;
};

TEST_F(WebRequestTest, GetDeliversBodyStatusAndHeadersAndReusesTheConnection) {
    server.AddFile("/a.txt", "hello world");
    server.AddFile("/b.txt", "second");
    auto first = WebRequest::Get(Url("/a.txt"));
    Finish(first);
    EXPECT_EQ(first->result(), WebRequestResult::Success);
    EXPECT_EQ(first->error(), "");
    EXPECT_EQ(first->responseCode(), 200);
    EXPECT_EQ(first->text(), "hello world");
    EXPECT_EQ(first->downloadedBytes(), 11u);
    // Asked in lower case here and as "Content-Length" in the HEAD test: the lookup ignores case.
    EXPECT_EQ(first->GetResponseHeader("content-length"), "11");
    EXPECT_FLOAT_EQ(first->downloadProgress(), 1.0f);

    auto second = WebRequest::Get(Url("/b.txt"));
    Finish(second);
    EXPECT_EQ(second->text(), "second");
    // Both requests went through the same player's transport, which kept the connection open
    // between them.
    EXPECT_EQ(server.connectionCount(), 1) << "keep-alive connection not reused";
}

TEST_F(WebRequestTest, FailuresHaveTheirResultKindAndText) {
    struct Case {
        const char* name;
        FaultRule rule;
        WebRequestResult result;
        long code;
        std::string errorPrefix;
    };
    // A broken body keeps code 200, because the status line had already arrived. The response code
    // alone therefore does not show success; the result has to be read too.
    const Case cases[] = {
        {"status", FaultRule::Status(503), WebRequestResult::ProtocolError, 503, "HTTP/1.1 503"},
        {"reset", FaultRule::Of(Fault::ResetMidBody), WebRequestResult::ConnectionError, 200, "Curl error"},
        {"short", FaultRule::Of(Fault::ShortBody), WebRequestResult::ConnectionError, 200, "Curl error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = std::string("/") + c.name;
        // A body this long gives the reset and short faults something to cut off.
        server.AddFile(path, std::string(100000, 'x'));
        server.SetFault(path, c.rule);
        auto request = WebRequest::Get(Url(path));
        Finish(request);
        EXPECT_EQ(request->result(), c.result);
        EXPECT_EQ(request->responseCode(), c.code);
        EXPECT_TRUE(request->error().starts_with(c.errorPrefix)) << request->error();
        // An HTTP error and a network error exclude each other, so both flags are compared in each
        // case.
        EXPECT_EQ(request->isHttpError(), c.result == WebRequestResult::ProtocolError);
        EXPECT_EQ(request->isNetworkError(), c.result == WebRequestResult::ConnectionError);
    }
    auto missing = WebRequest::Get(Url("/none"));
    Finish(missing);
    EXPECT_EQ(missing->responseCode(), 404);
    EXPECT_EQ(missing->text(), "error 404") << "an error body is still readable";

    // The port is read while the server still runs; once it stops, nothing listens there and the
    // connection is refused.
    int closedPort = server.port();
    server.Stop();
    auto refused = WebRequest::Get("http://127.0.0.1:" + std::to_string(closedPort) + "/x");
    Finish(refused);
    EXPECT_EQ(refused->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(refused->error(), "Cannot connect to destination host");
}

TEST_F(WebRequestTest, SendsEachMethodWithItsBodyAndHeaders) {
    server.AddFile("/f", "0123456789");
    WWWForm form;
    form.AddField("a", "1");
    // Both the name and the value need escaping: "b c" becomes b%20c, not b+c, and "x&y=z" becomes
    // x%26y%3Dz, so the field cannot be split in two.
    form.AddField("b c", "x&y=z");
    auto post = WebRequest::Post(Url("/f"), form);
    post->SetRequestHeader("X-Token", "t1");
    Finish(post);
    auto postRaw = WebRequest::PostRaw(Url("/f"), "{\"k\":1}", "application/json");
    Finish(postRaw);
    auto emptyForm = WebRequest::Post(Url("/f"), WWWForm{});
    Finish(emptyForm);
    // The length is given because the body starts with a zero byte, where a plain C string would
    // end at once.
    auto put = WebRequest::Put(Url("/f"), std::string("\0\1\2", 3));
    Finish(put);
    auto head = WebRequest::Head(Url("/f"));
    Finish(head);
    auto range = WebRequest::Get(Url("/f"));
    range->SetRequestHeader("Range", "bytes=4-");
    Finish(range);

    auto received = server.requests();
    // Finish waits for each request before the next is sent, so the index into received is the
    // order of sending.
    ASSERT_EQ(received.size(), 6u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body, "a=1&b%20c=x%26y%3Dz");
    EXPECT_EQ(received[0].headers["content-type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(received[0].headers["x-token"], "t1");
    // No Expect header, so the body goes out without first waiting for the server to say continue.
    EXPECT_EQ(received[0].headers.count("expect"), 0u);
    EXPECT_EQ(received[1].body, "{\"k\":1}");
    EXPECT_EQ(received[1].headers["content-type"], "application/json");
    // An empty form is still a POST and announces a length of 0 instead of leaving the length out.
    EXPECT_EQ(received[2].method, "POST");
    EXPECT_EQ(received[2].body, "");
    EXPECT_EQ(received[2].headers["content-length"], "0");
    EXPECT_EQ(received[3].method, "PUT");
    EXPECT_EQ(received[3].body, std::string("\0\1\2", 3));
    EXPECT_EQ(received[4].method, "HEAD");
    // HEAD reports the length of ten bytes but has no body to buffer.
    EXPECT_FALSE(head->hasBodyBuffer());
    EXPECT_EQ(head->GetResponseHeader("Content-Length"), "10");
    EXPECT_EQ(range->responseCode(), 206);
    EXPECT_EQ(range->text(), "456789");
}

TEST_F(WebRequestTest, RangeRequestsSeeWhatTheServerAnswers) {
    server.AddFile("/r", "0123456789");
    server.AddFile("/whole", "0123456789");
    server.SetFault("/whole", FaultRule::Of(Fault::IgnoreRange));
    struct Case {
        const char* path;
        const char* range;
        long code;
        std::string body;
    };
    // For ten bytes, "-3" is the last three, "2-4" includes both ends, and "10-" starts just past
    // the last byte and gets 416. A server that ignores ranges answers 200 with the whole body, so
    // a caller that resumes a download must look at the code before appending.
    const Case cases[] = {
        {"/r", "bytes=-3", 206, "789"},
        {"/r", "bytes=2-4", 206, "234"},
        {"/r", "bytes=10-", 416, ""},
        {"/whole", "bytes=5-", 200, "0123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        auto request = WebRequest::Get(Url(c.path));
        request->SetRequestHeader("Range", c.range);
        Finish(request);
        EXPECT_EQ(request->responseCode(), c.code);
        EXPECT_EQ(request->text(), c.body);
    }
}

TEST_F(WebRequestTest, DownloadToFileReplacesTheFileOnlyOnSuccess) {
    server.AddFile("/big", std::string(300000, 'b'));
    // The folder "sub" is not made by the test; the download creates it.
    auto target = dir / "sub/big.bin";
    auto download = WebRequest::Download(Url("/big"), target);
    Finish(download);
    ASSERT_EQ(download->result(), WebRequestResult::Success);
    EXPECT_FALSE(download->hasBodyBuffer());
    EXPECT_EQ(download->downloadedBytes(), 300000u);
    EXPECT_EQ(TestSupport::ReadFile(target), std::string(300000, 'b'));

    server.SetFault("/big", FaultRule::Of(Fault::ResetMidBody));
    auto broken = WebRequest::Download(Url("/big"), target);
    Finish(broken);
    EXPECT_EQ(broken->result(), WebRequestResult::ConnectionError);
    // A target that had been written over with the partial body would be shorter than 300000
    // bytes.
    EXPECT_EQ(TestSupport::ReadFile(target), std::string(300000, 'b')) << "a failed download touched the file";
    // The single entry is the finished file from the first download.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "sub"), {}), 1) << "a temporary file was left";
}

// A retry may start before the request it replaces is aborted: the abort must not take the
// retry's temporary file with it.
TEST_F(WebRequestTest, AbortedDownloadLeavesAnotherDownloadToTheSameFileAlone) {
    server.AddFile("/held", "old");
    server.SetFault("/held", FaultRule::Of(Fault::SlowFirstByte));
    server.AddFile("/fresh", "fresh body");
    auto target = dir / "same.bin";
    auto held = WebRequest::Download(Url("/held"), target);
    held->SendWebRequest();
    // Gets the held transfer under way before the second download to the same target begins.
    player.RunFrames(2);
    auto fresh = WebRequest::Download(Url("/fresh"), target);
    fresh->SendWebRequest();
    // The order matters: the abort comes after the new download was sent, while both aim at the
    // same file.
    held->Abort();
    ASSERT_TRUE(player.RunUntil([&] { return fresh->isDone(); }, 20));
    server.Release();
    EXPECT_EQ(fresh->result(), WebRequestResult::Success) << fresh->error();
    EXPECT_EQ(TestSupport::ReadFile(target), "fresh body");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a temporary file was left";
}

// The limit holds whether the server announces the length or not, and for every kind of body.
TEST_F(WebRequestTest, BodyLongerThanTheLimitEndsTheRequestAndKeepsNothing) {
    server.AddFile("/sized", std::string(100000, 's'));
    server.AddFile("/unsized", std::string(100000, 'u'));
    server.SetFault("/unsized", FaultRule::Of(Fault::NoLength));
    server.AddFile("/fits", "0123456789");
    auto target = dir / "kept.bin";
    // Old content makes it visible if a download that is too long touches the target.
    TestSupport::WriteFile(target, "old");
    // With an announced length the excess can be seen up front; without one it shows only as the
    // bytes are counted. Both have to end in the same error.
    for (std::string path : {"/sized", "/unsized"}) {
        SCOPED_TRACE(path);
        auto buffered = WebRequest::Get(Url(path));
        buffered->maxBodyBytes = 4096;
        Finish(buffered);
        EXPECT_EQ(buffered->result(), WebRequestResult::DataProcessingError);
        EXPECT_EQ(buffered->error(), "body longer than 4096 bytes");
        EXPECT_LE(buffered->text().size(), 4096u);

        auto download = WebRequest::Download(Url(path), target);
        download->maxBodyBytes = 4096;
        Finish(download);
        EXPECT_EQ(download->result(), WebRequestResult::DataProcessingError);
        EXPECT_EQ(TestSupport::ReadFile(target), "old");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a temporary was left";
    }

    auto exact = WebRequest::Get(Url("/fits"));
    // The limit is inclusive: ten bytes pass a limit of 10.
    exact->maxBodyBytes = 10;
    Finish(exact);
    EXPECT_EQ(exact->text(), "0123456789");
}

TEST_F(WebRequestTest, BodyReceiverTakesThePiecesAndMayRefuseThem) {
    const std::string body(200000, 'r');
    server.AddFile("/r", body);
    std::string received;
    auto taken = WebRequest::Get(Url("/r"));
    // The body may come in several pieces, so the receiver appends. The view is copied into the
    // string during the call and not kept.
    taken->SetBodyReceiver([&](std::string_view piece, std::string&) {
        received += piece;
        return WebRequest::BodyReceipt::Taken;
    });
    Finish(taken);
    EXPECT_EQ(taken->result(), WebRequestResult::Success);
    EXPECT_EQ(received, body);
    // With a receiver there is no buffer to read afterwards, but the bytes are still counted.
    EXPECT_FALSE(taken->hasBodyBuffer());
    EXPECT_EQ(taken->downloadedBytes(), body.size());

    auto refused = WebRequest::Get(Url("/r"));
    refused->SetBodyReceiver([](std::string_view, std::string& error) {
        // The text set here becomes the error of the request, so the caller sees the receiver's
        // own reason.
        error = "disk says no";
        return WebRequest::BodyReceipt::Refused;
    });
    Finish(refused);
    EXPECT_EQ(refused->result(), WebRequestResult::DataProcessingError);
    EXPECT_EQ(refused->error(), "disk says no");
}

// A paused piece is handed over again once the transfer is resumed, and nothing is lost or doubled.
TEST_F(WebRequestTest, APausedBodyGoesOnWithTheSamePieceWhenResumed) {
    std::string body(300000, '\0');
    // The pattern repeats every 251 bytes, so a lost or doubled piece shifts what follows unless
    // its length is a multiple of 251. A body of one repeated letter would show a wrong length but
    // not a wrong order.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 31 % 251);
    server.AddFile("/p", body);
    std::string received;
    int pauses = 0;
    bool pauseNext = true;
    auto request = WebRequest::Get(Url("/p"));
    request->SetBodyReceiver([&](std::string_view piece, std::string&) {
        // The exchange returns the old value and flips it, so calls alternate: the first pauses,
        // the second takes, the third pauses again. The paused call returns before appending, so a
        // piece is stored when it is handed over the second time.
        if (std::exchange(pauseNext, !pauseNext)) {
            ++pauses;
            return WebRequest::BodyReceipt::Paused;
        }
        received += piece;
        return WebRequest::BodyReceipt::Taken;
    });
    request->SendWebRequest();
    ASSERT_TRUE(player.RunUntil([&] {
        // The pause is lifted from the polling condition, outside the receiver; without this the
        // request would wait until the limit of 20 runs out.
        if (request->bodyPaused()) request->ResumeBody();
        return request->isDone();
    }, 20));
    EXPECT_EQ(request->result(), WebRequestResult::Success) << request->error();
    EXPECT_EQ(received, body);
    EXPECT_EQ(request->downloadedBytes(), body.size());
    // More than one pause shows that the body really came in several pieces and that resuming
    // works repeatedly.
    EXPECT_GT(pauses, 1);
}

// The blocking size query needs no player and shares the request set-up (redirects, local files).
TEST(WebRequestContentLength, AnswersTheLengthOrAnErrorNamingTheAddress) {
    FaultServer server;
    server.AddFile("/sized", std::string(12345, 's'));
    server.AddFile("/unsized", "abc");
    server.SetFault("/unsized", FaultRule::Of(Fault::NoLength));
    server.AddFile("/moved", "");
    // Together with the 302 below this forms a redirect to "/sized", so the expected length is
    // that of the target and not of "/moved".
    server.SetHeaders("/moved", {"Location: /sized"});
    server.SetFault("/moved", FaultRule::Status(302, "x"));
    TestSupport::TempDir dir;
    TestSupport::WriteFile(dir / "local", "four");
    // An empty size means the query failed, and error is then the text to look for in the message.
    struct Case {
        std::string url;
        std::optional<std::int64_t> size;
        std::string error;
    };
    // A missing length is not a failure: "/unsized" answers 0, while a 404 or a refused connection
    // gives no size at all.
    const Case cases[] = {
        {server.baseUrl() + "/sized", 12345, ""},
        {server.baseUrl() + "/unsized", 0, ""},
        {server.baseUrl() + "/moved", 12345, ""},
        {"file://" + (dir / "local"), 4, ""},
        {server.baseUrl() + "/missing", std::nullopt, "404"},
        {"http://127.0.0.1:1/x", std::nullopt, "Cannot connect"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(WebRequest::QueryContentLength(c.url, error), c.size) << c.url;
        if (!c.size) {
            // The address comes first in the message, as in "<url>: ...", so a log line shows
            // which query failed.
            EXPECT_TRUE(error.starts_with(c.url + ": ")) << error;
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    // The length is learned from headers alone, even across the redirect.
    for (const auto& request : server.requests()) EXPECT_EQ(request.method, "HEAD");
}

TEST_F(WebRequestTest, AbortEndsARequestInFlight) {
    server.AddFile("/slow", "late");
    server.SetFault("/slow", FaultRule::Of(Fault::SlowFirstByte));
    auto request = WebRequest::Get(Url("/slow"));
    auto operation = request->SendWebRequest();
    player.RunFrames(3);
    EXPECT_FALSE(request->isDone());
    request->Abort();
    // The operation is done as soon as Abort returns, without another frame.
    EXPECT_TRUE(operation->isDone());
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->error(), "Request aborted");
    // Lets the held answer go. The frames that follow must not bring the aborted request back, and
    // no transfer may stay registered.
    server.Release();
    player.RunFrames(3);
    EXPECT_EQ(WebTransport::Find(player)->activeCount(), 0u);
}

// Both answers are released together, so both transfers usually finish in one network poll. The
// first completion aborts the other and starts a new request, whose handle may take the address of
// the aborted one: the new request must still get its own answer.
TEST_F(WebRequestTest, CompletionMayAbortAFinishedRequestAndStartAnother) {
    server.AddFile("/a", "first");
    server.AddFile("/b", "second");
    server.AddFile("/c", "third");
    server.SetFault("/a", FaultRule::Of(Fault::SlowFirstByte));
    server.SetFault("/b", FaultRule::Of(Fault::SlowFirstByte));
    auto a = WebRequest::Get(Url("/a"));
    auto b = WebRequest::Get(Url("/b"));
    std::shared_ptr<WebRequest> c;
    // Aborting the other request runs its own completion, so the switch is taken before the abort.
    bool switched = false;
    // Makes the completion for one request, given the other. The other request is captured by
    // value, so the callback shares its ownership; the rest is captured by reference and outlives
    // the frames run here.
    auto onFirst = [&](const std::shared_ptr<WebRequest>& other) {
        return [&, other](AsyncOperation&) {
            if (switched) return;
            switched = true;
            other->Abort();
            c = WebRequest::Get(Url("/c"));
            c->SendWebRequest();
        };
    };
    a->SendWebRequest()->OnCompleted(onFirst(b));
    b->SendWebRequest()->OnCompleted(onFirst(a));
    // Both requests have to reach the server before the release, or one could finish long before
    // the other.
    ASSERT_TRUE(player.RunUntil([&] { return server.RequestCount() == 2; }, 20));
    server.Release();
    // The pointer stays null until the first completion has run, so it is tested before isDone.
    ASSERT_TRUE(player.RunUntil([&] { return c && c->isDone(); }, 20));
    EXPECT_EQ(c->result(), WebRequestResult::Success) << c->error();
    EXPECT_EQ(c->responseCode(), 200);
    EXPECT_EQ(c->text(), "third");
    // Which answer is handled first is not fixed. The aborted request is recognised by its error,
    // and the checks below follow from that.
    const bool aFirst = b->error() == "Request aborted";
    const auto& winner = aFirst ? a : b;
    const auto& loser = aFirst ? b : a;
    EXPECT_EQ(winner->result(), WebRequestResult::Success);
    EXPECT_EQ(winner->text(), aFirst ? "first" : "second");
    EXPECT_EQ(loser->error(), "Request aborted");
    player.RunFrames(2);
    EXPECT_EQ(WebTransport::Find(player)->activeCount(), 0u);
}

TEST_F(WebRequestTest, TimeoutGivesUpOnASilentServer) {
    server.AddFile("/slow", "late");
    server.SetFault("/slow", FaultRule::Of(Fault::SlowFirstByte));
    auto request = WebRequest::Get(Url("/slow"));
    // The held answer is not released in this test, so the timeout is what ends the request before
    // Finish gives up.
    request->timeout = 1;
    Finish(request);
    EXPECT_EQ(request->error(), "Request timeout");
}

TEST_F(WebRequestTest, RoutineAwaitsTheRequest) {
    server.AddFile("/r", "routine body");
    auto* host = GameObject::Create("host")->AddComponent<Host>();
    std::string seen;
    // The lambda captures nothing and takes the address by value, because the coroutine goes on
    // after the call that made it has returned. The output is a reference to a local that outlives
    // the wait below.
    auto routine = [](std::string url, std::string& out) -> Routine {
        auto request = WebRequest::Get(url);
        // The routine is suspended here and continues once the request is done, so the text is
        // complete when it is read.
        co_await request->SendWebRequest();
        out = request->text();
    };
    host->StartCoroutine(routine(Url("/r"), seen));
    ASSERT_TRUE(player.RunUntil([&] { return !seen.empty(); }, 20));
    EXPECT_EQ(seen, "routine body");
}

TEST_F(WebRequestTest, ReadsLocalFilesAndPackageEntries) {
    TestSupport::WriteFile(dir / "a b.txt", "local");
    // The file name has a space and the address has %20: file addresses are decoded before the
    // file is opened.
    auto file = WebRequest::Get("file://" + (dir / "a%20b.txt"));
    Finish(file);
    EXPECT_EQ(file->result(), WebRequestResult::Success);
    EXPECT_EQ(file->text(), "local");

    std::string package = dir / "app.apk";
    int error = 0;
    zip_t* archive = zip_open(package.c_str(), ZIP_CREATE, &error);
    ASSERT_NE(archive, nullptr);
    static const char content[] = "entry bytes";
    // The size leaves out the closing zero byte. The archive reads this buffer when it is closed,
    // not here, so the content has to stay alive until then.
    zip_source_t* source = zip_source_buffer(archive, content, sizeof content - 1, 0);
    ASSERT_GE(zip_file_add(archive, "assets/res/x.txt", source, 0), 0);
    // Closing writes the package to disk, so it has to come before the request that reads it.
    ASSERT_EQ(zip_close(archive), 0);

    auto entry = WebRequest::Get("jar:file://" + package + "!/assets/res/x.txt");
    Finish(entry);
    EXPECT_EQ(entry->text(), "entry bytes");
    // A download to a file works from a package entry just as it does from a server.
    auto copy = WebRequest::Download("jar:file://" + package + "!/assets/res/x.txt", dir / "copy.txt");
    Finish(copy);
    EXPECT_EQ(TestSupport::ReadFile(dir / "copy.txt"), "entry bytes");

    std::filesystem::create_directories(dir / "folder");
    // Four ways to fail: no such file, a folder in place of a file, no such entry in a real
    // package, and no such package. They all end as connection errors with a text, like an
    // unreachable server.
    for (std::string url : {"file://" + (dir / "missing"), "file://" + (dir / "folder"),
                            "jar:file://" + package + "!/assets/none", "jar:file://" + (dir / "none.apk") + "!/x"}) {
        auto missing = WebRequest::Get(url);
        Finish(missing);
        EXPECT_EQ(missing->result(), WebRequestResult::ConnectionError) << url;
        EXPECT_FALSE(missing->error().empty());
    }
}

TEST_F(WebRequestTest, TransportIsThePlayersWakeSource) {
    // No transport exists until the first request is sent, so a player that does no web work has
    // none.
    EXPECT_EQ(WebTransport::Find(player), nullptr);
    server.AddFile("/x", "x");
    Finish(WebRequest::Get(Url("/x")));
    WebTransport* transport = WebTransport::Find(player);
    ASSERT_NE(transport, nullptr);
    // The transport takes over the player's waiting, so network activity can end the loop's sleep.
    EXPECT_EQ(&player.wakeSource(), transport);
    // A wake-up before the wait ends it at once instead of after the hour.
    transport->Wakeup();
    transport->Wait(3600);
}

TEST(WebRequestWithoutPlayer, SendingNeedsAPlayer) {
    // The request finds its player when it is sent; with none alive that is a logic error thrown
    // at the caller, not a failed result.
    EXPECT_THROW(WebRequest::Get("http://127.0.0.1:1/")->SendWebRequest(), std::logic_error);
}

TEST(WebRequestLifetime, PlayerGoingAbandonsRequestsInFlight) {
    FaultServer server;
    server.AddFile("/slow", "late");
    server.SetFault("/slow", FaultRule::Of(Fault::SlowFirstByte));
    // Making a request needs no player yet. It is declared outside the block so that it can be
    // read after the player is destroyed.
    auto request = WebRequest::Get(server.baseUrl() + "/slow");
    {
        Player player{PlayerOptions{.clock = ClockKind::Manual}};
        request->SendWebRequest();
        // A few frames put the transfer in flight, so the player is destroyed with work still
        // pending.
        player.RunFrames(2);
    }
    // The player's end finishes the request exactly as Abort does, so whoever still holds it sees
    // a result instead of waiting for ever.
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->error(), "Request aborted");
}

}  // namespace
