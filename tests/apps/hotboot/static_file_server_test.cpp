/*
 * Checks the static file server over loopback sockets: whole files, byte ranges, malformed
 * requests, confinement to the root, time limits and caching, and then the serve command that runs
 * it. The tests that need a server fill a temporary directory, start the server and only then ask
 * for the port their clients connect to. httplib::Client is used where ordinary requests will do,
 * while RawHttpClient sends exact bytes and shows whether a connection stays open. The time limit
 * tests give the server a clock they move themselves, so they need not wait out the limits.
 */
#include "apps/hotboot/static_file_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <regex>
#include <sstream>

#include "apps/hotboot/serve_command.hpp"
#include "tests/apps/hotboot/raw_http_client.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

using Hotboot::StaticFileServer;
using TestSupport::RawHttpClient;

namespace {

// The served root is a subdirectory, which leaves room beside it for secret.txt, a file that
// exists and is readable but must not be reachable through the server.
class StaticFileServerTest : public ::testing::Test {
protected:
    StaticFileServerTest() {
        TestSupport::WriteFile(dir / "root/ten.bin", "0123456789");
        TestSupport::WriteFile(dir / "root/sub/big.bin", std::string(3 << 20, 'z'));
        TestSupport::WriteFile(dir / "root/empty.txt", "");
        TestSupport::WriteFile(dir / "secret.txt", "secret");
        std::filesystem::create_symlink(dir.path() / "secret.txt", dir.path() / "root/out-link");
        // This link leads to the parent of the root, so /out-dir/secret.txt has no dot segments
        // and still ends outside. Only following the links reveals that. in-link is the
        // counterpart that must keep working, because its target lies inside the root.
        std::filesystem::create_symlink(dir.path(), dir.path() / "root/out-dir");
        std::filesystem::create_symlink(dir.path() / "root/ten.bin", dir.path() / "root/in-link");
        server = std::make_unique<StaticFileServer>(dir.path() / "root");
        server->Start();
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    }

    // Members are destroyed in reverse order: the client first, then the server, then the
    // directory. Keep the directory declared first so that the files outlive the server reading
    // them.
    TestSupport::TempDir dir;
    std::unique_ptr<StaticFileServer> server;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(StaticFileServerTest, ServesFilesWithLengthAndHead) {
    EXPECT_TRUE(server->url().starts_with("http://127.0.0.1:"));
    client->set_keep_alive(true);
    auto get = client->Get("/ten.bin");
    ASSERT_TRUE(get);
    EXPECT_TRUE(get->has_header("Keep-Alive"));
    EXPECT_NE(get->get_header_value("Connection"), "close");
    EXPECT_EQ(get->status, 200);
    EXPECT_EQ(get->body, "0123456789");
    EXPECT_EQ(get->get_header_value("Content-Length"), "10");

    auto big = client->Get("/sub/big.bin");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->body.size(), 3u << 20);

    auto head = client->Head("/sub/big.bin");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    // A HEAD answer states the length of the body it leaves out, here 3145728 bytes.
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(3 << 20));
    EXPECT_TRUE(head->body.empty());

    auto empty = client->Get("/empty.txt");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_EQ(empty->get_header_value("Content-Length"), "0");
    EXPECT_EQ(client->Get("/in-link")->body, "0123456789") << "a link that stays inside is served";
    // HEAD counts as a request too: ten.bin, big.bin twice, empty.txt and in-link make five.
    EXPECT_EQ(server->requestCount(), 5);
}

TEST_F(StaticFileServerTest, AnswersByteRanges) {
    struct Case {
        const char* path;
        const char* range;
        int status;
        std::string body;
        std::string contentRange;
    };
    const Case cases[] = {
        {"/ten.bin", "bytes=2-5", 206, "2345", "bytes 2-5/10"},
        {"/ten.bin", "bytes=7-", 206, "789", "bytes 7-9/10"},
        {"/ten.bin", "bytes=-3", 206, "789", "bytes 7-9/10"},
        {"/ten.bin", "bytes=10-", 416, "", "bytes */10"},
        {"/ten.bin", "bytes=50-60", 416, "", "bytes */10"},
        {"/sub/big.bin", "bytes=3145726-", 206, "zz", "bytes 3145726-3145727/3145728"},
        {"/sub/big.bin", "bytes=3145728-", 416, "", "bytes */3145728"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.range);
        auto response = client->Get(c.path, {{"Range", c.range}});
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->body, c.body);
        EXPECT_EQ(response->get_header_value("Content-Range"), c.contentRange);
    }

    // The ranges are asked for in descending order and expected back in ascending order, so byte 0
    // comes first in the body.
    auto parts = client->Get("/sub/big.bin", {{"Range", "bytes=3000000-3000001,0-0"}});
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->status, 206);
    const std::string type = parts->get_header_value("Content-Type");
    ASSERT_TRUE(type.starts_with("multipart/byteranges; boundary=")) << type;
    // The server chooses the boundary, so it is taken from the header before the body is compared
    // byte for byte, including the line breaks around each part.
    const std::string boundary = type.substr(type.find('=') + 1);
    EXPECT_EQ(parts->body, "--" + boundary + "\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes 0-0/3145728\r\n\r\nz" +
                               "\r\n--" + boundary + "\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes 3000000-3000001/3145728\r\n\r\nzz" +
                               "\r\n--" + boundary + "--\r\n");
}

TEST_F(StaticFileServerTest, RefusesMalformedRequestsWithAStatus) {
    struct Case {
        const char* request;
        int status;
        bool keepsConnection;
    };
    // A range is dropped and the whole file sent when If-Range does not match or when Range
    // appears twice. HTTP/1.0 closes unless the client asks for keep-alive. A GET that carries a
    // body is answered and then closed, whereas a POST with an empty body gets its 405 and may go
    // on. The requests answered with 400 or 505 end the connection.
    const Case cases[] = {
        {"GET /ten.bin?v=1#x HTTP/1.1\r\n\r\n", 200, true},
        {"\r\nGET /ten.bin HTTP/1.0\r\n\r\n", 200, false},
        {"GET /ten.bin HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", 200, true},
        {"GET /ten.bin HTTP/1.1\r\nConnection: close\r\n\r\n", 200, false},
        {"GET /ten.bin HTTP/1.1\r\nRange: bytes=2-3\r\nIf-Range: \"x\"\r\n\r\n", 200, true},
        {"GET /ten.bin HTTP/1.1\r\nRange: bytes=2-3\r\nRange: bytes=4-5\r\n\r\n", 200, true},
        {"GET /ten.bin HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", 200, false},
        {"POST /ten.bin HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405, true},
        {"GET /t%zzn.bin HTTP/1.1\r\n\r\n", 400, false},
        {"GET /ten.bin\r\n\r\n", 400, false},
        {"GET /ten.bin HTTP/1.1\r\nno colon\r\n\r\n", 400, false},
        {"GET /ten.bin HTTP/1.1\r\nX: a\r\n folded\r\n\r\n", 400, false},
        {"GET /ten.bin HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400, false},
        {"GET /ten.bin HTTP/2.0\r\n\r\n", 505, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // Each case gets a new connection, because many of them end with the server closing it.
        RawHttpClient raw("127.0.0.1", server->port());
        ASSERT_TRUE(raw.Send(c.request));
        auto answer = raw.ReadAnswer();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(answer->body, "0123456789");
        }
        if (c.keepsConnection) {
            // A second request shows more than an open socket: had the server left bytes of the
            // first one unread, they would be taken for the start of this one. Passing true to
            // ReadAnswer is needed because a HEAD answer announces ten bytes and sends none.
            ASSERT_TRUE(raw.Send("HEAD /ten.bin HTTP/1.1\r\n\r\n"));
            auto next = raw.ReadAnswer(true);
            ASSERT_TRUE(next);
            EXPECT_EQ(next->Field("content-length"), "10");
        } else {
            EXPECT_EQ(answer->Field("connection"), "close");
            // An empty result means the server closed the connection and sent nothing after the
            // answer.
            EXPECT_EQ(raw.ReadToEnd(), "");
        }
    }
}

TEST_F(StaticFileServerTest, NeverServesOutsideTheRoot) {
    // Paths that lead outside, a directory, the root itself and a missing file all get the same
    // 404, so the status does not reveal which case applied.
    for (const char* path : {"/../secret.txt", "/sub/../../secret.txt", "/%2e%2e/secret.txt", "//etc/passwd",
                             "/out-link", "/out-dir/secret.txt", "/sub", "/missing", "/"}) {
        auto response = client->Get(path);
        ASSERT_TRUE(response) << path;
        EXPECT_EQ(response->status, 404) << path;
        // Several of these paths contain the word themselves, so an error body that echoed the
        // path would fail here as well as one that leaked the file.
        EXPECT_EQ(response->body.find("secret"), std::string::npos) << path;
    }
}

// Time limits on a clock the test moves. Each wait for the server to have read what a client
// sent is a whole request on another connection: the server accepts connections and reads
// sockets in the order they became ready, and checks its time limits before each round.
class StaticFileServerTimeTest : public ::testing::Test {
protected:
    StaticFileServerTimeTest() {
        TestSupport::WriteFile(dir / "ten.bin", "0123456789");
        // 32 MiB is meant to exceed what the socket buffers hold, so that the server cannot finish
        // this answer while the client is not reading.
        TestSupport::WriteFile(dir / "big.bin", std::string(32 << 20, 'b'));
        Hotboot::StaticFileServerOptions options;
        // The server reads its time from clockMs through the captured fixture pointer. Time
        // therefore stands still between calls to Advance, however long the machine takes.
        options.now = [this] { return StaticFileServer::TimePoint(std::chrono::milliseconds(clockMs.load())); };
        // Port 0 lets the system pick a free port, which server->port() reports after Start.
        server = std::make_unique<StaticFileServer>(dir.path(), "127.0.0.1", 0, options);
        server->Start();
    }
    void Advance(std::chrono::milliseconds by) { clockMs += by.count(); }
    // A failed ASSERT leaves only this helper and not the test that called it, so the test carries
    // on with the failure recorded.
    void Sync() {
        RawHttpClient other("127.0.0.1", server->port());
        ASSERT_TRUE(other.Send("GET /ten.bin HTTP/1.1\r\nConnection: close\r\n\r\n"));
        auto answer = other.ReadAnswer();
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200);
    }

    TestSupport::TempDir dir;
    // Atomic because the test moves the clock while the server may be reading it. It is declared
    // before the server so that it is still alive when the server is destroyed.
    std::atomic<long long> clockMs{1'000'000};
    std::unique_ptr<StaticFileServer> server;
};

TEST_F(StaticFileServerTimeTest, ClosesAnIdleConnectionAfterFiveSeconds) {
    RawHttpClient idle("127.0.0.1", server->port());
    ASSERT_TRUE(idle.Send("GET /ten.bin HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(idle.ReadAnswer());
    Sync();  // the wait begins once the server has finished the answer, not when the client has it
    // 4900 ms is just under the limit, so the next request must still be answered. It also starts
    // a new wait.
    Advance(std::chrono::milliseconds(4900));
    ASSERT_TRUE(idle.Send("GET /ten.bin HTTP/1.1\r\n\r\n"));
    auto second = idle.ReadAnswer();
    ASSERT_TRUE(second) << "closed before five seconds";
    EXPECT_EQ(second->body, "0123456789");
    Sync();
    // The limit is reached at exactly 5000 ms after the second answer; the earlier 4900 ms no
    // longer count.
    Advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(idle.ReadToEnd(), "") << "closed without a word";
}

TEST_F(StaticFileServerTimeTest, AnswersAHeadThatDripsPastTenSecondsWith408) {
    RawHttpClient slow("127.0.0.1", server->port());
    // The blank line that ends a request head is missing, so the server has to keep waiting for
    // the rest.
    ASSERT_TRUE(slow.Send("GET /ten.bin HTTP/1.1\r\nX-Drip: "));
    // Without this the server might read the first bytes after the clock has moved and start the
    // ten seconds too late.
    Sync();
    // Six seconds is past the five allowed to an idle connection but short of the ten allowed to a
    // head, so it tells the two limits apart.
    Advance(std::chrono::milliseconds(6000));
    ASSERT_TRUE(slow.Send("a"));
    Sync();
    EXPECT_TRUE(slow.Quiet()) << "a head under way is not idle";
    // 6000 + 4000 ms makes ten seconds since the head began, though only four since the last byte
    // arrived. The 408 shows that the first figure counts.
    Advance(std::chrono::milliseconds(4000));
    auto answer = slow.ReadAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 408) << "a byte now and then does not extend the wait";
    EXPECT_EQ(slow.ReadToEnd(), "");
}

TEST_F(StaticFileServerTimeTest, DropsAnAnswerTheClientStopsReading) {
    RawHttpClient stalled("127.0.0.1", server->port());
    ASSERT_TRUE(stalled.Send("GET /big.bin HTTP/1.1\r\n\r\n"));
    // The answer must be under way before the clock jumps, or the thirty seconds would not count
    // against it.
    Sync();
    Advance(std::chrono::milliseconds(30000));
    // Passing true reads the head alone and leaves the body for ReadToEnd.
    auto answer = stalled.ReadAnswer(true);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Field("content-length"), std::to_string(32 << 20));
    auto rest = stalled.ReadToEnd();
    ASSERT_TRUE(rest);
    // What was already on its way can still arrive, so the check is that the body falls short of
    // the announced length and not that it is empty.
    EXPECT_LT(rest->size(), 32u << 20);
}

// A release tree as a CDN caches it: what names a version is kept for good, the rest revalidated.
TEST(StaticFileServerCache, VersionCodedPathsAreImmutableAndTheRestIsRevalidated) {
    TestSupport::TempDir dir;
    // A path is kept for good when a folder named entirely by digits comes first, as in /2/, or
    // directly after /zip/, as in /zip/1/. The max-age of 31536000 seconds is 365 days.
    const std::pair<const char*, const char*> cases[] = {
        {"/2/db.bytes", "public, max-age=31536000, immutable"},
        {"/2/db.bytes.sig", "public, max-age=31536000, immutable"},
        {"/17/ui.ab", "public, max-age=31536000, immutable"},
        {"/zip/1/zipFile.zip", "public, max-age=31536000, immutable"},
        {"/zip/1/zipFile.zip.sig", "public, max-age=31536000, immutable"},
        {"/versions.json", "no-cache"},
        {"/versions.json.sig", "no-cache"},
        {"/12", "no-cache"},           // a file, not a version's folder
        {"/zip/latest/a", "no-cache"},  // no version number
        {"/v2/a", "no-cache"},
    };
    for (const auto& [path, cacheControl] : cases) TestSupport::WriteFile(dir / ("root" + std::string(path)), path);
    StaticFileServer server(dir.path() / "root");
    server.Start();
    httplib::Client client("127.0.0.1", server.port());
    for (const auto& [path, cacheControl] : cases) {
        auto answer = client.Get(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 200) << path;
        EXPECT_EQ(answer->get_header_value("Cache-Control"), cacheControl) << path;
        EXPECT_TRUE(answer->has_header("ETag")) << path;
        EXPECT_TRUE(answer->has_header("Last-Modified")) << path;
    }
}

TEST(StaticFileServerCache, AConditionalRequestIs304WhileTheFileIsThatOne) {
    TestSupport::TempDir dir;
    TestSupport::WriteFile(dir / "root/versions.json", "{\"first\": 1}");
    StaticFileServer server(dir.path() / "root");
    server.Start();
    RawHttpClient client("127.0.0.1", server.port());
    // All requests share one connection, so each answer must be read to its end before the next is
    // sent; head tells the reader that no body follows. If no answer comes, the failure is
    // recorded and an empty RawAnswer returned, which lets the remaining checks run without
    // reading a missing value.
    const auto ask = [&](const std::string& fields, bool head = false) {
        EXPECT_TRUE(client.Send(std::string(head ? "HEAD" : "GET") + " /versions.json HTTP/1.1\r\nHost: a\r\n" + fields +
                                "\r\n"));
        auto answer = client.ReadAnswer(head);
        EXPECT_TRUE(answer);
        return answer.value_or(TestSupport::RawAnswer{});
    };
    const auto first = ask("");
    const std::string etag = first.Field("etag"), modified = first.Field("last-modified");
    ASSERT_TRUE(etag.starts_with('"') && etag.ends_with('"')) << etag;
    // This lies well before the file was written, so the file counts as modified since then.
    const std::string earlier = "Sun, 06 Nov 1994 08:49:37 GMT";
    struct Case {
        std::string fields;
        int status;
    };
    // If-None-Match gives 304 if any tag in its list matches; a W/ prefix makes no difference and
    // "*" matches whatever is there. A date that cannot be parsed, such as "yesterday", is ignored
    // and the file is sent in full.
    const Case cases[] = {
        {"If-None-Match: " + etag + "\r\n", 304},
        {"If-None-Match: \"other\", " + etag + "\r\n", 304},
        {"If-None-Match: W/" + etag + "\r\n", 304},
        {"If-None-Match: *\r\n", 304},
        {"If-None-Match: \"other\"\r\n", 200},
        {"If-Modified-Since: " + modified + "\r\n", 304},
        {"If-Modified-Since: " + earlier + "\r\n", 200},
        {"If-Modified-Since: yesterday\r\n", 200},
        // The entity tag decides when both are sent.
        {"If-None-Match: \"other\"\r\nIf-Modified-Since: " + modified + "\r\n", 200},
        // A range that names this state of the file is honoured; one of another state gets it whole.
        {"Range: bytes=0-1\r\nIf-Range: " + etag + "\r\n", 206},
        {"Range: bytes=0-1\r\nIf-Range: \"other\"\r\n", 200},
    };
    for (const auto& c : cases) {
        const auto answer = ask(c.fields);
        EXPECT_EQ(answer.status, c.status) << c.fields;
        EXPECT_EQ(answer.Field("etag"), etag) << c.fields;
        EXPECT_EQ(answer.Field("cache-control"), "no-cache") << c.fields;
        if (c.status == 304) {
            EXPECT_EQ(answer.body, "") << c.fields;
            EXPECT_EQ(answer.Field("content-length"), "") << "a 304 stands for the cached answer's length";
        }
    }
    // HEAD follows the same rule as GET and is answered with 304 as well.
    EXPECT_EQ(ask("If-None-Match: " + etag + "\r\n", true).status, 304);
    // The connection carries on after a 304.
    EXPECT_EQ(ask("").body, "{\"first\": 1}");

    // Replaced as publish replaces it (a new file renamed over it): the old tag no longer matches.
    TestSupport::WriteFile(dir / "root/versions.json.new", "{\"second\": 2}");
    // The rename swaps the name to the new file in one step, so a request finds either the old
    // content or the new, not a half-written mixture.
    std::filesystem::rename(dir / "root/versions.json.new", dir / "root/versions.json");
    const auto replaced = ask("If-None-Match: " + etag + "\r\n");
    EXPECT_EQ(replaced.status, 200);
    EXPECT_EQ(replaced.body, "{\"second\": 2}");
    EXPECT_NE(replaced.Field("etag"), etag);
}

TEST(StaticFileServerResolve, RefusesEscapesBeforeTouchingTheDisk) {
    TestSupport::TempDir dir;
    TestSupport::WriteFile(dir / "a.txt", "a");
    // The canonical form has no links or dot segments. The expected path is built from this same
    // root, so the comparison holds even where the temporary directory is itself reached through a
    // link.
    auto root = std::filesystem::canonical(dir.path());
    EXPECT_EQ(StaticFileServer::Resolve(root, "/a.txt"), root / "a.txt");
    // The check is on the form of the path and not on where it would end: /x/../a.txt would come
    // back inside the root and is refused all the same. A missing leading slash, an empty segment,
    // a backslash and an empty path are refused too.
    for (const char* path : {"a.txt", "/../a.txt", "//a.txt", "/x/../a.txt", "/a.txt\\..", ""})
        EXPECT_FALSE(StaticFileServer::Resolve(root, path)) << path;
}

TEST(ServeCommand, PrintsItsAddressAndReportsABadRoot) {
    TestSupport::TempDir dir;
    TestSupport::WriteFile(dir / "f.txt", "served");
    std::ostringstream out, err;
    std::string body;
    // The callback runs while the server is up, and RunServe returns after it, so the request has
    // to be made inside. The address line must already be in out by then, because the callback
    // takes the port from it. An ASSERT that fails in here leaves only the lambda; body then stays
    // empty and fails the check below.
    int code = Hotboot::RunServe({.root = dir.path().string(), .port = 0, .bindAddress = "127.0.0.1", .accessLog = ""}, out, err, [&] {
        auto line = out.str();
        auto start = line.find("http://127.0.0.1:");
        ASSERT_NE(start, std::string::npos) << line;
        int port = std::stoi(line.substr(start + 17));
        auto response = httplib::Client("127.0.0.1", port).Get("/f.txt");
        if (response) body = response->body;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(out.str().starts_with("serving " + dir.path().string() + " at http://127.0.0.1:")) << out.str();
    EXPECT_EQ(body, "served");

    std::ostringstream out2, err2;
    EXPECT_EQ(Hotboot::RunServe({.root = dir / "none", .port = 0, .bindAddress = "127.0.0.1", .accessLog = ""}, out2, err2, [] {}), 1);
    EXPECT_NE(err2.str().find("not a directory"), std::string::npos);
}

}  // namespace

namespace {

// `hotboot serve --access-log -` as a process: one combined-format line per request on standard
// output, after the address line.
TEST(ServeCommand, TheAccessLogHasOneCombinedLinePerRequest) {
    TestSupport::TempDir dir;
    TestSupport::WriteFile(dir / "root/ten.bin", "0123456789");
    TestSupport::BackgroundProcess serve(
        {TestSupport::HotbootBinary(), "serve", (dir.path() / "root").string(), "--port", "0", "--access-log", "-"});
    // Reading this line yields the port and also takes it off the stream, so that the ReadLine
    // calls below get log lines only.
    const std::string address = serve.ReadLine();
    const auto at = address.find("http://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << address;
    httplib::Client client("127.0.0.1", std::stoi(address.substr(at + 17)));
    // The quotes in this agent name test the escaping: the log must write each as \" so that the
    // quoted field still ends where it should.
    ASSERT_TRUE(client.Get("/ten.bin", {{"Referer", "http://example.test/"}, {"User-Agent", "agent \"7\""}}));
    ASSERT_TRUE(client.Get("/ten.bin", {{"Range", "bytes=2-4"}, {"User-Agent", "a"}}));
    ASSERT_TRUE(client.Head("/ten.bin", {{"User-Agent", "a"}}));
    ASSERT_TRUE(client.Get("/missing", {{"User-Agent", "a"}}));
    const std::string stamp = R"(\[[0-9]{2}/[A-Z][a-z]{2}/[0-9]{4}:[0-9]{2}:[0-9]{2}:[0-9]{2} \+0000\])";
    // The number after the status is the count of body bytes sent: 10 for the whole file, 3 for
    // bytes 2 to 4, "-" for HEAD, and 10 for the body of the 404 itself. A request without a
    // Referer gets "-" in that place.
    const std::vector<std::string> expected = {
        "127\\.0\\.0\\.1 - - " + stamp + R"( "GET /ten\.bin HTTP/1\.1" 200 10 "http://example\.test/" "agent \\"7\\"")",
        "127\\.0\\.0\\.1 - - " + stamp + R"( "GET /ten\.bin HTTP/1\.1" 206 3 "-" "a")",
        "127\\.0\\.0\\.1 - - " + stamp + R"( "HEAD /ten\.bin HTTP/1\.1" 200 - "-" "a")",
        "127\\.0\\.0\\.1 - - " + stamp + R"( "GET /missing HTTP/1\.1" 404 10 "-" "a")",
    };
    // Each request was answered before the next was sent, so the lines are expected in that order.
    // regex_match has to cover the whole line, which rules out extra fields.
    for (const auto& pattern : expected) {
        const std::string line = serve.ReadLine();
        EXPECT_TRUE(std::regex_match(line, std::regex(pattern))) << line << "\n" << pattern;
    }
}

TEST(ServeCommand, AnAccessLogThatCannotBeWrittenIsOneLine) {
    TestSupport::TempDir dir;
    std::ostringstream out, err;
    // The folder "no" does not exist, so the log file inside it cannot be created.
    const int code = Hotboot::RunServe(
        {.root = dir.path().string(), .port = 0, .bindAddress = "127.0.0.1", .accessLog = (dir.path() / "no/log").string()},
        out, err, [] {});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.str().starts_with("hotboot serve: cannot write the access log ")) << err.str();
    // No address was announced, so a caller waiting for that line is not told of a server that
    // will not run.
    EXPECT_EQ(out.str(), "");
}

}  // namespace
