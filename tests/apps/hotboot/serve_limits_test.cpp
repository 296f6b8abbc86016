// `hotboot serve` as a process under abuse and load: each case starts the built binary, does its
// harm over raw sockets on 127.0.0.1, and then the server must still answer, have stayed small,
// and end on SIGTERM while the connections the case left open keep sending.
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "tests/apps/hotboot/raw_http_client.hpp"
#include "tests/support/temp_dir.hpp"

using TestSupport::RawHttpClient;

namespace {

// Root reads any file whatever its mode; without these capabilities it obeys the mode bits like
// anyone else. Dropped from the bounding set, they stay dropped across exec.
bool GiveUpReadingAnyFile() {
    // Both have to go, since each of them alone lets a process read past the mode bits. It must
    // run in the child before the exec, because the test process itself keeps its rights.
    return ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
           ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0;
}

// `hotboot serve ROOT ARGS...` with its standard output read for the address line.
class ServeProcess {
public:
    // Starts the server and waits for its address line. If the pipe, the start or the parsing
    // fails, port stays 0, and that is what the caller has to check before it connects.
    ServeProcess(const std::filesystem::path& root, const std::vector<std::string>& args, bool unprivileged) {
        int out[2];
        // Close-on-exec keeps both pipe ends out of the server, apart from the copy that dup2
        // makes as standard output, which does not inherit the flag.
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        // The strings are put together before the fork, so the child only has to collect pointers
        // to them.
        std::vector<std::string> argv = {HOTBOOT_BINARY_DIR "/apps/hotboot/hotboot", "serve", root.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        _pid = ::fork();
        if (_pid == 0) {
            ::dup2(out[1], 1);
            // Exits before any line is printed, so the parent finds the pipe closed and port stays
            // 0.
            if (unprivileged && !GiveUpReadingAnyFile()) ::_exit(126);
            std::vector<char*> raw;
            for (auto& arg : argv) raw.push_back(arg.data());
            // execv finds the end of the arguments by this null pointer.
            raw.push_back(nullptr);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        char c;
        // Reads byte by byte up to the newline, waiting at most 30 seconds for each byte. As the
        // parent has closed its own write end, a child that dies early ends the loop at once
        // through end of file.
        pollfd readable{out[0], POLLIN, 0};
        while (::poll(&readable, 1, 30000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n') text += c;
        ::close(out[0]);
        line = text;
        // "serving ROOT at http://HOST:PORT/"
        auto at = text.rfind(" at http://");
        // The last colon is the one before the port, even when the host is an IPv6 address with
        // colons of its own.
        auto colon = text.rfind(':');
        if (at == std::string::npos || colon == std::string::npos || colon < at || !text.ends_with("/")) return;
        host = text.substr(at + 11, colon - at - 11);
        // An IPv6 host stands in brackets within a URL, but the client's socket needs it without
        // them.
        if (host.starts_with("[")) host = host.substr(1, host.size() - 2);
        port = std::stoi(text.substr(colon + 1));
    }
    ~ServeProcess() {
        // Kills and reaps a server that is still running, also when a test stops early. A process
        // that was already reaped must be left alone, since its id may belong to another one by
        // now.
        if (_pid > 0 && !_exited) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
    }

    // Peak resident memory so far, in KiB.
    long PeakKiB() const {
        // The kernel keeps the high-water mark, so a burst that was freed again still counts. It
        // has to be read while the process exists, that is before Terminate.
        std::ifstream status("/proc/" + std::to_string(_pid) + "/status");
        for (std::string key; status >> key;) {
            if (key == "VmHWM:") {
                long kib = 0;
                status >> kib;
                return kib;
            }
        }
        return -1;
    }

    // The exit status after SIGTERM, or -1 when the process does not end within the wait.
    int Terminate(std::chrono::seconds wait) {
        ::kill(_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + wait;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            // Checks without blocking every 20 ms, so that the deadline holds even if the server
            // ignores the signal. In that case _exited stays false and the destructor kills the
            // process.
            if (::waitpid(_pid, &status, WNOHANG) == _pid) {
                _exited = true;
                // Death by a signal is reported as 128 plus its number, as shells do, so it cannot
                // be taken for the expected 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    std::string line;
    std::string host;
    int port = 0;

private:
    pid_t _pid = -1;
    bool _exited = false;
};

// The served tree: a ten-byte file whose contents equal their offsets, files of 1, 2 and 16 MiB,
// and one with no permission bits at all, for the case of an unreadable file.
struct Fixture {
    Fixture() {
        std::string mib(1 << 20, '\0');
        for (std::size_t i = 0; i < mib.size(); ++i) mib[i] = static_cast<char>('a' + i % 26);
        TestSupport::WriteFile(dir / "www/small.txt", "0123456789");
        TestSupport::WriteFile(dir / "www/mib.bin", mib);
        TestSupport::WriteFile(dir / "www/big.bin", std::string(16 << 20, 'b'));
        TestSupport::WriteFile(dir / "www/locked.bin", std::string(2 << 20, 'l'));
        ::chmod((dir / "www/locked.bin").c_str(), 0);
    }
    std::filesystem::path root() const { return dir.path() / "www"; }
    TestSupport::TempDir dir;
};

// Sends `request` as fast as the server takes it until an answer begins to arrive, so that a
// server which answers early and stops reading is not mistaken for one that never answers.
std::optional<TestSupport::RawAnswer> SendUntilAnswered(RawHttpClient& client, const std::string& request) {
    for (std::size_t sent = 0; sent < request.size();) {
        // Waits for both directions at once: room to send more, or an answer that is already
        // arriving.
        pollfd ready{client.fd(), POLLIN | POLLOUT, 0};
        if (::poll(&ready, 1, 30000) != 1) return std::nullopt;
        // Checked before sending, so an early refusal stops the upload. A hang-up or error also
        // leads to ReadAnswer, since the answer may already lie in the socket's buffer.
        if (ready.revents & (POLLIN | POLLHUP | POLLERR)) break;
        // At most 64 KiB go out per round without blocking, so the check for an answer comes round
        // often. MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that
        // would end the test program.
        auto n = ::send(client.fd(), request.data() + sent, std::min<std::size_t>(request.size() - sent, 1 << 16),
                        MSG_NOSIGNAL | MSG_DONTWAIT);
        // EAGAIN only means that the buffer is full, so the loop polls again.
        if (n < 0 && errno != EAGAIN) break;
        if (n > 0) sent += static_cast<std::size_t>(n);
    }
    return client.ReadAnswer();
}

// Builds a Range header of `count` ranges that start `step` bytes apart. Ranges(3, 1, true) gives
// "bytes=0-,1-,2-", and Ranges(3, 800, false) gives "bytes=0-0,800-800,1600-1600".
std::string Ranges(int count, int step, bool toTheEnd) {
    std::string header = "Range: bytes=";
    for (int i = 0; i < count; ++i)
        header += std::to_string(i * step) + "-" + (toTheEnd ? "" : std::to_string(i * step)) + (i + 1 < count ? "," : "");
    return header + "\r\n";
}

// One row of the table: the extra arguments for the server, whether it gives up root's right to
// read any file, and the harm to do to it.
struct Case {
    const char* name;
    std::vector<std::string> args;
    bool unprivileged;
    // May leave connections open in `held`: they stay open, dripping a byte now and then, until
    // the server has been stopped.
    std::function<void(ServeProcess&, std::vector<RawHttpClient>& held)> run;
};

TEST(ServeLimits, HoldsUnderAbuseAndLoad) {
    // Only root needs to drop the capabilities; for other users the mode bits of locked.bin
    // already apply.
    const bool root = ::geteuid() == 0;
    const std::vector<Case> cases = {
        {"1,300 overlapping ranges send the file once", {}, false,
         [](ServeProcess& server, auto&) {
             RawHttpClient client(server.host, server.port);
             // Each range runs to the end of the file, so together they cover it exactly once.
             // Sent one by one they would come to over 1,300 MiB.
             ASSERT_TRUE(client.Send("GET /mib.bin HTTP/1.1\r\n" + Ranges(1300, 1, true) + "\r\n"));
             auto answer = client.ReadAnswer();
             ASSERT_TRUE(answer);
             EXPECT_EQ(answer->status, 206);
             EXPECT_EQ(answer->Field("content-range"), "bytes 0-1048575/1048576");
             EXPECT_EQ(answer->body.size(), 1u << 20);
         }},
        {"1,300 scattered ranges send the whole file", {}, false,
         [](ServeProcess& server, auto&) {
             RawHttpClient client(server.host, server.port);
             // Single bytes 800 apart; the last starts at 1299 * 800 = 1039200, still inside the
             // file. They cannot be merged, and the server answers with the plain file and 200.
             ASSERT_TRUE(client.Send("GET /mib.bin HTTP/1.1\r\n" + Ranges(1300, 800, false) + "\r\n"));
             auto answer = client.ReadAnswer();
             ASSERT_TRUE(answer);
             EXPECT_EQ(answer->status, 200);
             EXPECT_EQ(answer->body.size(), 1u << 20);
         }},
        {"an unknown range unit sends the whole file, ranges past the end 416", {}, false,
         [](ServeProcess& server, auto&) {
             RawHttpClient client(server.host, server.port);
             // The file ends at byte 9, so a range from 10 begins just past it, and 20-30 lies
             // wholly outside.
             ASSERT_TRUE(client.Send("GET /small.txt HTTP/1.1\r\nRange: lines=0-1\r\n\r\n"
                                     "GET /small.txt HTTP/1.1\r\nRange: bytes=10-,20-30\r\n\r\n"));
             auto whole = client.ReadAnswer(), none = client.ReadAnswer();
             ASSERT_TRUE(whole && none);
             EXPECT_EQ(whole->status, 200);
             EXPECT_EQ(whole->body, "0123456789");
             EXPECT_EQ(none->status, 416);
             EXPECT_EQ(none->Field("content-range"), "bytes */10");
         }},
        {"3 million header lines are refused early", {}, false,
         [](ServeProcess& server, auto&) {
             // Built before connecting: on a loaded machine building it can outlast the server's
             // idle timeout, which would close the connection before the first byte.
             std::string request = "GET /small.txt HTTP/1.1\r\n";
             // Six bytes a line make about 18 MB of headers, far more than the server is expected
             // to take in before it refuses.
             for (int i = 0; i < 3'000'000; ++i) request += "X: y\r\n";
             RawHttpClient client(server.host, server.port);
             auto answer = SendUntilAnswered(client, request + "\r\n");
             ASSERT_TRUE(answer);
             EXPECT_EQ(answer->status, 431);
             EXPECT_EQ(answer->Field("connection"), "close");
         }},
        {"a 1 MiB header field and a 64 KiB request line are refused", {}, false,
         [](ServeProcess& server, auto&) {
             RawHttpClient field(server.host, server.port);
             auto big = SendUntilAnswered(field, "GET /small.txt HTTP/1.1\r\nX: " + std::string(1 << 20, 'x') + "\r\n\r\n");
             ASSERT_TRUE(big);
             EXPECT_EQ(big->status, 431);
             RawHttpClient line(server.host, server.port);
             auto longLine = SendUntilAnswered(line, "GET /" + std::string(64 << 10, 'p') + " HTTP/1.1\r\n\r\n");
             ASSERT_TRUE(longLine);
             EXPECT_EQ(longLine->status, 414);
         }},
        {"20 dripping and 100 idle keep-alive clients hold no one up", {}, false,
         [](ServeProcess& server, auto& held) {
             for (int i = 0; i < 20; ++i) {
                 held.emplace_back(server.host, server.port);
                 // The header is never finished: the name is sent and the value keeps growing by
                 // the bytes that are dripped in later.
                 ASSERT_TRUE(held.back().Send("GET /small.txt HTTP/1.1\r\nX-Drip: "));
             }
             // These clients are local, so unlike the dripping ones they are closed when the case
             // ends.
             std::vector<RawHttpClient> alive;
             for (int i = 0; i < 100; ++i) {
                 alive.emplace_back(server.host, server.port);
                 ASSERT_TRUE(alive.back().Send("GET /small.txt HTTP/1.1\r\n\r\n"));
             }
             for (auto& client : alive) {
                 auto answer = client.ReadAnswer();
                 ASSERT_TRUE(answer);
                 EXPECT_EQ(answer->body, "0123456789");
             }
             // A second request on the same connections shows that they were kept alive. All
             // requests go out before any answer is read, so the server has a hundred at hand at
             // once.
             for (auto& client : alive) ASSERT_TRUE(client.Send("GET /mib.bin HTTP/1.1\r\nRange: bytes=-4\r\n\r\n"));
             for (auto& client : alive) {
                 auto answer = client.ReadAnswer();
                 ASSERT_TRUE(answer);
                 EXPECT_EQ(answer->status, 206);
             }
         }},
        {"pipelined requests in one write are answered in order", {}, false,
         [](ServeProcess& server, auto&) {
             RawHttpClient client(server.host, server.port);
             ASSERT_TRUE(client.Send("GET /small.txt HTTP/1.1\r\n\r\n"
                                     "HEAD /mib.bin HTTP/1.1\r\n\r\n"
                                     "GET /missing HTTP/1.1\r\n\r\n"
                                     "GET /small.txt HTTP/1.1\r\nRange: bytes=2-3\r\n\r\n"
                                     "GET /small.txt HTTP/1.1\r\nConnection: close\r\n\r\n"
                                     "GET /small.txt HTTP/1.1\r\n\r\n"));
             auto first = client.ReadAnswer();
             // A HEAD answer states the length of the file but carries no body; the argument keeps
             // the client from waiting for one, which would swallow the next answers.
             auto head = client.ReadAnswer(true);
             auto missing = client.ReadAnswer();
             auto range = client.ReadAnswer();
             auto last = client.ReadAnswer();
             ASSERT_TRUE(first && head && missing && range && last);
             EXPECT_EQ(first->body, "0123456789");
             EXPECT_EQ(head->Field("content-length"), "1048576");
             EXPECT_EQ(missing->status, 404);
             EXPECT_EQ(range->body, "23");
             EXPECT_EQ(last->Field("connection"), "close");
             // Six requests were sent, but the fifth asked to close, so the sixth must get no
             // answer.
             EXPECT_EQ(client.ReadToEnd(), "") << "nothing is answered after the connection's last request";
         }},
        {"SIGTERM with a dripping, an idle and an unread download open", {}, false,
         [](ServeProcess& server, auto& held) {
             // Three states in which a connection can meet the shutdown: within a request header,
             // idle after an answer, and in the middle of sending a body.
             held.emplace_back(server.host, server.port);
             ASSERT_TRUE(held.back().Send("GET /small.txt HTTP/1.1\r\nX-Drip: "));
             held.emplace_back(server.host, server.port);
             ASSERT_TRUE(held.back().Send("GET /small.txt HTTP/1.1\r\n\r\n"));
             ASSERT_TRUE(held.back().ReadAnswer());
             held.emplace_back(server.host, server.port);
             ASSERT_TRUE(held.back().Send("GET /big.bin HTTP/1.1\r\n\r\n"));
             // Only the header is read, so most of the 16 MiB stay unsent and the server is left
             // with a transfer that cannot move on.
             ASSERT_TRUE(held.back().ReadAnswer(true));
         }},
        {"an unreadable file is an error before any body", {}, root,
         [](ServeProcess& server, auto&) {
             RawHttpClient client(server.host, server.port);
             // A plain GET, a HEAD and a range all meet the unreadable file. Status 500 can only
             // be given if opening fails before the header is sent.
             ASSERT_TRUE(client.Send("GET /locked.bin HTTP/1.1\r\n\r\nHEAD /locked.bin HTTP/1.1\r\n\r\n"
                                     "GET /locked.bin HTTP/1.1\r\nRange: bytes=1048576-\r\n\r\nGET /small.txt HTTP/1.1\r\n\r\n"));
             for (int i = 0; i < 3; ++i) {
                 // The second request is the HEAD, whose answer has no body to read or compare.
                 auto answer = client.ReadAnswer(i == 1);
                 ASSERT_TRUE(answer);
                 EXPECT_EQ(answer->status, 500);
                 if (i != 1) {
                     EXPECT_EQ(answer->body, "cannot read file\n");
                 }
             }
             auto after = client.ReadAnswer();
             ASSERT_TRUE(after);
             EXPECT_EQ(after->body, "0123456789") << "the connection stays usable";
         }},
        {"--bind 0.0.0.0 prints an address a client can use", {"--bind", "0.0.0.0"}, false,
         [](ServeProcess& server, auto&) { EXPECT_EQ(server.host, "127.0.0.1") << server.line; }},
    };

    const Fixture fixture;  // the server only reads it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new process, so the peak memory measured below belongs to that case
        // alone.
        ServeProcess server(fixture.root(), c.args, c.unprivileged);
        ASSERT_GT(server.port, 0) << server.line;
        EXPECT_TRUE(server.line.starts_with("serving " + fixture.root().string() + " at http://")) << server.line;
        // Declared after the server and before the dripping thread: on leaving the loop body the
        // thread is stopped and joined first, then the connections close, then the server goes.
        std::vector<RawHttpClient> held;
        // A failed ASSERT inside a case leaves only its lambda, so the checks below still run for
        // that server.
        c.run(server, held);

        // A new connection, made while the held ones are still open, shows that they do not keep
        // others out.
        RawHttpClient after(server.host, server.port);
        ASSERT_TRUE(after.Send("GET /small.txt HTTP/1.1\r\n\r\n"));
        auto answer = after.ReadAnswer();
        ASSERT_TRUE(answer) << "the server no longer answers";
        EXPECT_EQ(answer->body, "0123456789");
        // Bounded, not small: the sanitizer build keeps up to 256 MiB of freed memory in quarantine,
        // while an unbounded server reached 1.3 to 1.8 GB on these rows.
        EXPECT_LT(server.PeakKiB(), 512 * 1024) << "peak memory";
        // The server stops at once, even while held clients keep dripping bytes; the wait is only
        // a safety net for a loaded machine.
        std::jthread drip([&held](std::stop_token stop) {
            while (!stop.stop_requested()) {
                // Neither a full buffer nor a connection closed by the server may stop this
                // thread, so sends do not block, raise no signal and have their results ignored.
                for (auto& client : held) ::send(client.fd(), "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
        // Called while the thread is still dripping, so the server must end without waiting for
        // its clients to finish.
        EXPECT_EQ(server.Terminate(std::chrono::seconds(20)), 0);
    }
}

}  // namespace
