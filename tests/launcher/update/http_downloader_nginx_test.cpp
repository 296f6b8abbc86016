/*
 * Runs the downloader against a real nginx process and checks the process helper itself. The first
 * test serves 200 files, stops the server in the middle of one and starts the queue again;
 * callbacks count stored files and errors while the player is pumped. The second starts nginx in a
 * forked child that exits abruptly and waits until the port no longer answers. Both are skipped
 * when nginx is not installed.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "framework/core/invocation.hpp"
#include "framework/core/util.hpp"
#include "framework/runtime/runtime.hpp"
#include "launcher/update/http_downloader.hpp"
#include "tests/support/nginx_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// 200 files of mixed sizes through a real nginx. One of them comes slowly and the server goes away
// in the middle of its body; after the server is back, a new Start fetches it again and finishes.
TEST(HttpDownloaderNginx, DownloadsAndVerifiesTwoHundredFilesAndRetriesAnInterruptedOne) {
    if (!TestSupport::NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
    TestSupport::TempDir dir;
    // The fixed seed gives the same sizes and contents in every run, which keeps a failure
    // repeatable.
    std::mt19937 random(42);
    struct File {
        std::string name, version, body;
    };
    std::vector<File> files;
    for (int i = 0; i < 200; ++i) {
        // Every tenth file has 200000 to 499999 bytes, the others 1 to 40000. File 120 is one of
        // the large ones: at 16 KB a second it takes at least 12 seconds, enough time to stop the
        // server inside its body.
        std::size_t size = i % 10 == 0 ? 200000 + random() % 300000 : 1 + random() % 40000;
        // The version is also the folder the file is served from, so "slow" puts file 120 under
        // the rate-limited location.
        File file{"file" + std::to_string(i) + ".bin", i == 120 ? "slow" : std::to_string(i % 7), std::string(size, '\0')};
        for (auto& c : file.body) c = static_cast<char>(random());
        TestSupport::WriteFile(dir.path() / "www" / file.version / file.name, file.body);
        files.push_back(std::move(file));
    }
    TestSupport::NginxServer nginx(dir.path() / "www");
    nginx.SetServerDirectives("location /slow/ { limit_rate 16k; }");
    nginx.Start();

    Engine::Player player;
    Framework::InstallRuntime(player);
    HttpConfig config{{nginx.baseUrl()}, dir / "store"};
    HttpDownloader downloader(config);
    for (const auto& file : files)
        downloader.AddToDownloadQueue(file.name, file.version, Framework::Util::GetMd5Hash(std::string_view(file.body)));
    int stored = 0;
    std::vector<std::string> errors;
    downloader.onGetFile = [&] { ++stored; };
    downloader.onError = [&](const std::string& text) { errors.push_back(text); };
    downloader.Start();

    // Files 0 to 119 are stored first, so the request in flight is then file 120. A positive byte
    // count proves that its body has begun, which makes the stop below an interruption and not a
    // refused connection.
    ASSERT_TRUE(player.RunUntil([&] {
        if (stored < 120) return false;
        downloader.CalcSpeed();  // samples the body of the request in flight
        return downloader.currentDownloadedBytes() > 0;
    }, 60));
    EXPECT_EQ(stored, 120);
    nginx.Stop();
    ASSERT_TRUE(player.RunUntil([&] { return !errors.empty(); }, 60));
    EXPECT_NE(errors[0].find(": Curl error"), std::string::npos) << errors[0];
    // The interrupted file still counts as remaining: 200 - 120 = 80.
    EXPECT_EQ(downloader.remain(), 80);

    // Lifts the rate limit before the restart, so that file 120 can finish quickly.
    nginx.SetServerDirectives("");
    nginx.Start();
    // Nothing is queued again; a second Start goes on with what the downloader still holds.
    downloader.Start();
    // A second error ends the wait too, so that the next check can show its text without waiting
    // for the time limit.
    ASSERT_TRUE(player.RunUntil([&] { return stored == 200 || errors.size() > 1; }, 60));
    ASSERT_EQ(errors.size(), 1u) << errors.back();
    EXPECT_EQ(downloader.lastDownloadedFile(), "file120.bin") << "the interrupted file went to the tail";
    for (const auto& file : files)
        ASSERT_EQ(TestSupport::ReadFile(dir.path() / "store" / file.name), file.body) << file.name;
}

}  // namespace

namespace {

// A test process that dies without running its destructors leaves no nginx behind.
TEST(NginxServerSupport, NginxEndsWithATestProcessThatDies) {
    if (!TestSupport::NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
    TestSupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "www");
    // The child picks its port after the fork, so the pipe is how the parent learns it.
    int ports[2];
    ASSERT_EQ(::pipe(ports), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("TMPDIR", dir.path().c_str(), 1);  // its prefix goes with the test's directory
        // _exit runs no destructors or exit handlers, so nothing in the child stops nginx
        // explicitly.
        auto* nginx = new TestSupport::NginxServer(dir.path() / "www");  // never destroyed
        nginx->Start();
        const int port = nginx->port();
        (void)!::write(ports[1], &port, sizeof port);
        ::_exit(0);
    }
    ::close(ports[1]);
    int port = 0;
    // A child that failed before writing would not deliver a whole int, and the test stops here.
    ASSERT_EQ(::read(ports[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    ::close(ports[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    bool gone = false;
    // nginx may need a moment to end after the child does, so the port is tried up to 500 times
    // with pauses of 10 ms, about five seconds in all.
    for (int i = 0; i < 500 && !gone; ++i) {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        // A failed connect is the sign that nobody listens any more. Each try uses a fresh socket,
        // because one that has connected cannot be used to connect again.
        gone = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
        ::close(socket);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "nginx still answers on port " << port;
}

}  // namespace
