/*
 * Serves the regular files under one directory over HTTP/1.1, with every connection handled by a
 * single epoll thread. The constructor binds the socket, Start launches the loop in Run, and Stop
 * wakes and joins it. A connection's bytes go through Read to Process, which cuts off one request
 * head at a time; Answer checks it and AnswerFile or AnswerError queues pieces of text and file
 * ranges. Write sends them as far as the socket takes them, and Finish returns the connection to
 * reading or winds it down. Sweep applies the time limits between batches of events.
 */
#include "apps/hotboot/static_file_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "apps/hotboot/byte_range_plan.hpp"
#include "apps/hotboot/static_file_cache.hpp"

namespace Hotboot {
namespace {

// Sole owner of a descriptor: it can be moved but not copied, and it closes what it holds on
// destruction. Empty is -1 and not 0, because 0 is a valid descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : _fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(std::exchange(other._fd, -1));
        return *this;
    }
    ~UniqueFd() { Reset(); }
    int get() const { return _fd; }
    explicit operator bool() const { return _fd >= 0; }
    // Closes the descriptor held so far and takes ownership of the new one; without an argument it
    // just closes.
    void Reset(int fd = -1) {
        if (_fd >= 0) ::close(_fd);
        _fd = fd;
    }

private:
    int _fd = -1;
};

// The comparison is case-sensitive, so "A.JSON" is sent as application/octet-stream. AnswerFile
// passes the resolved path, so for a symbolic link the target's extension decides, not the
// requested one.
std::string ContentType(const std::filesystem::path& path) {
    auto extension = path.extension().string();
    if (extension == ".json") return "application/json";
    if (extension == ".txt") return "text/plain; charset=utf-8";
    if (extension == ".html") return "text/html; charset=utf-8";
    return "application/octet-stream";
}

// AnswerError also makes its body from this text, so a status missing here would show "Unknown" in
// the status line and "unknown" in the body.
const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 414: return "URI Too Long";
        case 416: return "Range Not Satisfiable";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 505: return "HTTP Version Not Supported";
        default: return "Unknown";
    }
}

// Compares whole path components rather than characters: with the root /srv/app, the candidate
// /srv/app2/x fails at "app2", although the root is a prefix of it as text. Both paths must
// already be canonical, since "." , ".." and links are not interpreted here.
bool IsInside(const std::filesystem::path& root, const std::filesystem::path& candidate) {
    auto r = root.begin(), c = candidate.begin();
    for (; r != root.end(); ++r, ++c) {
        if (r->empty()) continue;  // trailing separator of the root
        if (c == candidate.end() || *r != *c) return false;
    }
    return true;
}

// The host part of the server's URL, taken from the bound address. A wildcard address means "every
// interface" and is nothing a client can connect to by name, so the loopback address stands in for
// it. IPv6 hosts get the brackets that keep their colons apart from the port's.
std::string NumericHost(const sockaddr_storage& address, socklen_t length) {
    if (address.ss_family == AF_INET) {
        if (reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr == htonl(INADDR_ANY)) return "127.0.0.1";
    } else if (address.ss_family == AF_INET6) {
        if (IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr)) return "[::1]";
    }
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        return "";
    std::string text = host;
    if (address.ss_family != AF_INET6) return text;
    auto zone = text.find('%');  // a zone in an address is written "%25" in a URL
    // A zone "%eth0" becomes "%25eth0", because a bare percent sign would start an escape in a
    // URL.
    if (zone != std::string::npos) text.replace(zone, 1, "%25");
    return "[" + text + "]";
}

// Text, then bytes of the open file; an answer is a list of them.
struct Piece {
    std::string text;
    std::uint64_t fileOffset = 0;
    std::uint64_t fileLength = 0;
};

// One client and its progress. It goes from ReadingHead to Sending, then back to ReadingHead when
// the connection is kept, or to Lingering and Closed when it is not; a failure or a time limit can
// lead to Closed directly. Closed is a mark for the loop, which then erases the object.
struct Connection {
    enum class State { ReadingHead, Sending, Lingering, Closed };

    explicit Connection(UniqueFd s, RequestHeadLimits limits) : socket(std::move(s)), scanner(limits) {}

    UniqueFd socket;
    State state = State::ReadingHead;
    std::uint32_t events = 0;  // registered with epoll
    // Received bytes not yet taken by Process. While an answer is being sent this may already hold
    // later pipelined requests.
    std::string input;
    RequestHeadScanner scanner;
    // ReadingHead: when the wait for a request began; Sending: the last progress; Lingering: its start.
    StaticFileServer::TimePoint since;
    bool peerClosed = false;
    bool closeAfterAnswer = false;
    bool headRequest = false;  // the answer under way has no body
    std::string peer;          // the client's address, for the access log
    // Of the request being answered, for the access log.
    std::string requestLine, referer, userAgent;

    // The answer and the position in it: `piece` is the index of the current piece, and textSent
    // and fileSent count what has gone out of that piece alone. Write can therefore stop at any
    // byte and resume there on the next turn.
    std::vector<Piece> pieces;
    std::size_t piece = 0;
    std::size_t textSent = 0;
    std::uint64_t fileSent = 0;
    // The open file that all file ranges in `pieces` refer to. It has to stay open until the last
    // range is sent, and it is empty for answers made of text only.
    UniqueFd file;
};

}  // namespace

// The state behind the server. Once Start has run, the loop thread works on the connections
// without locks; Stop, from another thread, touches just the wake descriptor.
struct StaticFileServer::Impl {
    StaticFileServer& owner;
    ServeLimits limits;
    std::function<TimePoint()> now;
    // Both callbacks run on the loop thread, so a slow one holds up all connections. An empty one
    // is skipped.
    std::function<void(const std::string&)> accessLog;
    std::function<void(const std::string&)> beforeAnswer;
    std::filesystem::path canonicalRoot;
    // Separates the parts of a multipart/byteranges answer. It is made once per server, with
    // random digits so that it is unlikely to turn up in the bytes of a file.
    std::string boundary;
    UniqueFd listener;
    UniqueFd epoll;
    UniqueFd wake;
    // Keyed by a counter and not by descriptor, since the system hands out descriptor numbers
    // again. An event for a connection erased earlier in the same batch then finds no entry,
    // instead of hitting a newer connection that got the same number.
    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections;
    std::uint64_t nextId = 2;  // 0 and 1 are the listener and the wake event
    bool listening = true;
    // After running out of descriptors, accepting is retried no sooner than this (real time).
    std::chrono::steady_clock::time_point retryAcceptAt;
    // Shared by all connections: Read copies what it needs into the connection's own input before
    // anything else can use the buffer.
    std::vector<char> readBuffer = std::vector<char>(64 * 1024);

    Impl(StaticFileServer& server, Options options)
        : owner(server), limits(options.limits), now(std::move(options.now)), accessLog(std::move(options.accessLog)),
          beforeAnswer(std::move(options.beforeAnswer)) {
        // The default clock is monotonic, so setting the system time neither expires connections
        // nor keeps them alive.
        if (!now) now = [] { return std::chrono::steady_clock::now(); };
        std::random_device random;
        boundary = "hotboot-" + std::to_string(random()) + std::to_string(random());
    }

    void Run();
    void Accept();
    bool EvictIdle();
    void SetInterest(std::uint64_t id, Connection& connection);
    void SetListening(bool on);
    void Sweep();
    void OnEvent(Connection& connection, std::uint32_t events);
    void Read(Connection& connection);
    void Process(Connection& connection);
    void Answer(Connection& connection, std::string_view head);
    void AnswerFile(Connection& connection, const RequestHead& request, bool keepAlive);
    void AnswerError(Connection& connection, int status, bool keepAlive, const std::string& extraFields = "");
    void AnswerNotModified(Connection& connection, bool keepAlive, const std::string& cacheFields);
    void SendText(Connection& connection, int status, std::string text, std::uint64_t bodyBytes, bool keepAlive);
    std::string StatusHead(int status, const std::string& contentType, std::uint64_t length, bool keepAlive,
                           const std::string& extraFields) const;
    void Write(Connection& connection);
    void Finish(Connection& connection);
    void LogAccess(const Connection& connection, int status, std::uint64_t bodyBytes) const;
    // Releases the descriptors but leaves the object in the map, so the callers further up can
    // still look at its state; Run or Sweep erases it afterwards. Closing the socket also takes it
    // out of the epoll set.
    void Close(Connection& connection) {
        connection.state = Connection::State::Closed;
        connection.socket.Reset();
        connection.file.Reset();
    }
};

// Maps a request path to an existing regular file below the root, or to nullopt for everything
// else, which AnswerFile reports as 404. canonicalRoot must be canonical already, because the
// result is compared with it component by component.
std::optional<std::filesystem::path> StaticFileServer::Resolve(const std::filesystem::path& canonicalRoot,
                                                               const std::string& requestPath) {
    if (requestPath.empty() || requestPath.front() != '/') return std::nullopt;
    std::string relative = requestPath.substr(1);
    // A second leading slash has to be refused: for "//etc/x" the rest is "/etc/x", and joining an
    // absolute path to the root would replace the root. A NUL byte would end the name early once
    // it is passed on as a C string.
    if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string::npos ||
        relative.find('\\') != std::string::npos)
        return std::nullopt;
    std::filesystem::path path(relative);
    if (path.is_absolute() || path.has_root_name()) return std::nullopt;
    // Any ".." component is refused, even where it would stay inside the tree, as in "/a/../b". A
    // name that merely contains two dots, such as "a..b", passes.
    for (const auto& part : path)
        if (part == "..") return std::nullopt;
    std::error_code error;
    // Since links are resolved before the comparison, a link inside the tree that leads out of it
    // is refused, while one leading to another place in the tree works. A path that does not exist
    // gives an error here.
    auto resolved = std::filesystem::canonical(canonicalRoot / path, error);  // follows symbolic links
    if (error || !IsInside(canonicalRoot, resolved)) return std::nullopt;
    if (!std::filesystem::is_regular_file(resolved, error)) return std::nullopt;
    return resolved;
}

StaticFileServer::StaticFileServer(std::filesystem::path root, const std::string& bindAddress, int port, Options options)
    : _impl(std::make_unique<Impl>(*this, std::move(options))), _root(std::move(root)), _bindAddress(bindAddress) {
    std::error_code error;
    // The root is resolved once. If it is a symbolic link that is later pointed elsewhere, this
    // server goes on serving the directory found now.
    _impl->canonicalRoot = std::filesystem::canonical(_root, error);
    if (error || !std::filesystem::is_directory(_impl->canonicalRoot))
        throw std::runtime_error("not a directory: " + _root.string());

    const std::string cannotListen = "cannot listen on " + bindAddress + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (bindAddress.empty() || getaddrinfo(bindAddress.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        throw std::runtime_error(cannotListen);
    // A name can resolve to several addresses, for instance one IPv6 and one IPv4. The first that
    // can be both bound and listened on is used; a socket that fails is closed as `fd` goes out of
    // scope.
    for (addrinfo* candidate = found; candidate && !_impl->listener; candidate = candidate->ai_next) {
        UniqueFd fd(::socket(candidate->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd) continue;
        int on = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd.get(), candidate->ai_addr, candidate->ai_addrlen) == 0 && ::listen(fd.get(), 1024) == 0)
            _impl->listener = std::move(fd);
    }
    freeaddrinfo(found);
    if (!_impl->listener) throw std::runtime_error(cannotListen);
    // Asks the socket for its actual address, because with port 0 the system picks a free port and
    // _port has to hold that one.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(_impl->listener.get(), reinterpret_cast<sockaddr*>(&bound), &length);
    _port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                              : reinterpret_cast<sockaddr_in&>(bound).sin_port);
    _urlHost = NumericHost(bound, length);

    // Each connection is a socket; keep clear of the descriptor limit.
    rlimit files{};
    // The soft limit is halved because a connection that is sending a file holds two descriptors,
    // the socket and the file. A limit of 1024 allows at most 512 connections, and a smaller
    // configured maximum is kept. The outer max keeps the result from falling to 0.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        _impl->limits.maxConnections =
            std::max<std::size_t>(1, std::min<std::size_t>(_impl->limits.maxConnections, files.rlim_cur / 2));

    _impl->epoll = UniqueFd(::epoll_create1(EPOLL_CLOEXEC));
    _impl->wake = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!_impl->epoll || !_impl->wake) throw std::runtime_error(cannotListen + ": " + std::strerror(errno));
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = 0;
    ::epoll_ctl(_impl->epoll.get(), EPOLL_CTL_ADD, _impl->listener.get(), &event);
    event.data.u64 = 1;
    ::epoll_ctl(_impl->epoll.get(), EPOLL_CTL_ADD, _impl->wake.get(), &event);
}

// The thread runs on _impl, so it has to be joined before the members are destroyed.
StaticFileServer::~StaticFileServer() { Stop(); }

std::string StaticFileServer::url() const { return "http://" + _urlHost + ":" + std::to_string(_port) + "/"; }

// Does nothing while a thread is already held, so calling it twice does not start a second loop on
// the same state.
void StaticFileServer::Start() {
    if (_thread.joinable()) return;
    _thread = std::thread(&Impl::Run, _impl.get());
}

// Makes the wake descriptor readable, which ends epoll_wait at once, and returns when the loop has
// left. Answers still under way are cut off, as Run drops its connections on the way out. Without
// a running thread it does nothing.
void StaticFileServer::Stop() {
    if (!_thread.joinable()) return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(_impl->wake.get(), &one, sizeof one);
    _thread.join();
}

void StaticFileServer::Impl::Run() {
    // A client that has gone makes sendfile raise SIGPIPE; blocked here, it fails with EPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask belongs to this thread alone; the rest of the process keeps its own handling of the
    // signal.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    std::vector<epoll_event> events(256);
    while (true) {
        // Wakes at least four times a second to enforce the time limits.
        int count = ::epoll_wait(epoll.get(), events.data(), static_cast<int>(events.size()), 250);
        if (count < 0 && errno != EINTR) break;
        // Runs before the events are handled and also when there are none or the wait was
        // interrupted (count is then 0 or -1 and the loop below is skipped). Connections it erases
        // may still have events in this batch; their ids are simply not found.
        Sweep();
        bool stop = false;
        for (int i = 0; i < count; ++i) {
            auto id = events[i].data.u64;
            if (id == 0) {
                Accept();
            } else if (id == 1) {
                std::uint64_t wakes = 0;
                [[maybe_unused]] auto read = ::read(wake.get(), &wakes, sizeof wakes);
                stop = true;
            } else if (auto found = connections.find(id); found != connections.end()) {
                auto& connection = *found->second;
                OnEvent(connection, events[i].events);
                // The state has to be checked before SetInterest, which needs an open socket.
                if (connection.state == Connection::State::Closed)
                    connections.erase(found);
                else
                    SetInterest(id, connection);
            }
        }
        if (stop) break;
        // Accepting was switched off either for lack of room or for lack of descriptors, and both
        // conditions must have passed. They are tested once per round, so the actual pause can
        // exceed the retry time by up to one wait of 250 ms.
        if (!listening && connections.size() < limits.maxConnections && std::chrono::steady_clock::now() >= retryAcceptAt)
            SetListening(true);
    }
    connections.clear();
}

// Keeps the listener registered but changes what it reports. With an empty mask, clients waiting
// in its queue no longer wake the loop; they stay queued until accepting is switched on again.
void StaticFileServer::Impl::SetListening(bool on) {
    epoll_event event{};
    event.events = on ? std::uint32_t{EPOLLIN} : 0u;
    event.data.u64 = 0;
    ::epoll_ctl(epoll.get(), EPOLL_CTL_MOD, listener.get(), &event);
    listening = on;
}

void StaticFileServer::Impl::Accept() {
    while (true) {
        if (connections.size() >= limits.maxConnections && !EvictIdle()) {
            SetListening(false);
            return;
        }
        sockaddr_storage address{};
        socklen_t addressLength = sizeof address;
        int fd = ::accept4(listener.get(), reinterpret_cast<sockaddr*>(&address), &addressLength,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // The client gave up before it was accepted, or a signal came in between; the next one
            // in the queue may be fine.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // The client that could not be accepted stays in the queue and keeps the listener
            // readable. Without the pause epoll_wait would return immediately each time and the
            // loop would spin until a descriptor became free.
            if (errno == EMFILE || errno == ENFILE) {
                SetListening(false);
                retryAcceptAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            }
            return;
        }
        // Sends the last, partly filled segment of an answer at once rather than waiting for the
        // client to acknowledge earlier ones. Write uses MSG_MORE where more is to follow.
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto id = nextId++;
        auto connection = std::make_unique<Connection>(UniqueFd(fd), limits.head);
        connection->since = now();
        if (accessLog) {
            // "-" remains if the address cannot be put into text.
            char host[NI_MAXHOST] = "-";
            ::getnameinfo(reinterpret_cast<sockaddr*>(&address), addressLength, host, sizeof host, nullptr, 0,
                          NI_NUMERICHOST);
            connection->peer = host;
        }
        SetInterest(id, *connection);
        connections.emplace(id, std::move(connection));
    }
}

// Drops the connection that has waited longest for a request without having sent a byte of it.
// Connections in the middle of a head or an answer are not candidates; if there are no others, the
// result is false and nothing is dropped.
bool StaticFileServer::Impl::EvictIdle() {
    auto idlest = connections.end();
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        const auto& c = *it->second;
        if (c.state == Connection::State::ReadingHead && c.input.empty() &&
            (idlest == connections.end() || c.since < idlest->second->since))
            idlest = it;
    }
    if (idlest == connections.end()) return false;
    connections.erase(idlest);
    return true;
}

// Watches for one direction at a time. While an answer is being sent the socket is not read, so a
// client that pipelines faster than it takes its answers is held back by TCP and does not fill
// `input`. Must not be called for a closed connection.
void StaticFileServer::Impl::SetInterest(std::uint64_t id, Connection& connection) {
    std::uint32_t wanted = connection.state == Connection::State::Sending ? std::uint32_t{EPOLLOUT} : std::uint32_t{EPOLLIN};
    // The loop calls this after every event, and mostly nothing has changed; this saves the system
    // call. A new connection has events 0, which differs from both masks, so it gets registered.
    if (wanted == connection.events) return;
    epoll_event event{};
    event.events = wanted;
    event.data.u64 = id;
    ::epoll_ctl(epoll.get(), connection.events == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, connection.socket.get(), &event);
    connection.events = wanted;
}

void StaticFileServer::Impl::Sweep() {
    const auto time = now();
    for (auto it = connections.begin(); it != connections.end();) {
        auto& c = *it->second;
        const auto waited = time - c.since;
        switch (c.state) {
            case Connection::State::ReadingHead:
                // Bytes that arrive do not move `since`, so sending a head in small portions does
                // not extend the time for it.
                if (c.input.empty() && waited >= limits.idleTimeout)
                    Close(c);
                else if (!c.input.empty() && waited >= limits.headTimeout)
                    AnswerError(c, 408, false);
                break;
            case Connection::State::Sending:
                // Write renews `since` whenever the socket takes some bytes. A slow download may
                // thus last as long as it needs; just one that stands still is ended.
                if (waited >= limits.sendStallTimeout) Close(c);
                break;
            case Connection::State::Lingering:
                if (waited >= limits.lingerTimeout) Close(c);
                break;
            case Connection::State::Closed: break;
        }
        // AnswerError above may have sent everything, part of it, or failed, so the state is read
        // again here: a closed connection is erased, any other gets the events its new state
        // needs.
        if (c.state == Connection::State::Closed) {
            it = connections.erase(it);
        } else {
            SetInterest(it->first, c);
            ++it;
        }
    }
}

void StaticFileServer::Impl::OnEvent(Connection& connection, std::uint32_t events) {
    if (connection.state == Connection::State::Sending) {
        if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) Write(connection);
        // The answer is complete and the connection kept. Requests already in `input` have to be
        // handled now, because epoll reports new bytes in the socket and would not fire for those.
        if (connection.state == Connection::State::ReadingHead) Process(connection);
        return;
    }
    if (events & (EPOLLIN | EPOLLERR | EPOLLHUP)) Read(connection);
}

// Takes at most one buffer (64 KiB) per event. If more is waiting, the level-triggered epoll
// reports the socket again in the next round, after the other connections had their turn.
void StaticFileServer::Impl::Read(Connection& connection) {
    auto n = ::recv(connection.socket.get(), readBuffer.data(), readBuffer.size(), 0);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Close(connection);
        return;
    }
    // What the client still sends after the last answer is thrown away; its end of stream
    // completes the close.
    if (connection.state == Connection::State::Lingering) {
        if (n == 0) Close(connection);
        return;
    }
    // End of stream means that the client sends no more, and Process then closes a connection
    // whose input is empty or holds half a head.
    if (n == 0)
        connection.peerClosed = true;
    else
        connection.input.append(readBuffer.data(), static_cast<std::size_t>(n));
    Process(connection);
}

// Goes on until the input runs out, a head is incomplete or an answer could not be sent in full.
// In that last case the state stays Sending, the loop ends, and OnEvent comes back here when the
// answer is out.
void StaticFileServer::Impl::Process(Connection& connection) {
    // Pipelined requests are answered one after the other, in the order they came.
    while (connection.state == Connection::State::ReadingHead) {
        if (connection.input.empty()) {
            if (connection.peerClosed) Close(connection);
            return;
        }
        switch (connection.scanner.Scan(connection.input)) {
            case RequestHeadScanner::Result::Incomplete:
                if (connection.peerClosed) Close(connection);
                return;
            case RequestHeadScanner::Result::RequestLineTooLong:
                connection.requestLine.clear();
                return AnswerError(connection, 414, false);
            case RequestHeadScanner::Result::HeadTooLarge:
                connection.requestLine.clear();
                return AnswerError(connection, 431, false);
            case RequestHeadScanner::Result::Complete: {
                auto length = connection.scanner.headLength();
                // Copied before the erase, as Answer works on a view of the head. Taking it out of
                // `input` first leaves the next pipelined request at the front.
                std::string head = connection.input.substr(0, length);
                connection.input.erase(0, length);
                connection.scanner.Reset();
                Answer(connection, head);
                break;
            }
        }
    }
}

std::string StaticFileServer::Impl::StatusHead(int status, const std::string& contentType, std::uint64_t length,
                                               bool keepAlive, const std::string& extraFields) const {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + std::to_string(length) + "\r\n";
    head += extraFields;
    // The idle limit is counted in milliseconds and the field in seconds, rounded down: 15000
    // gives timeout=15.
    if (keepAlive)
        head += "Connection: keep-alive\r\nKeep-Alive: timeout=" + std::to_string(limits.idleTimeout.count() / 1000) + "\r\n";
    else
        head += "Connection: close\r\n";
    return head + "\r\n";
}

void StaticFileServer::Impl::AnswerError(Connection& connection, int status, bool keepAlive, const std::string& extraFields) {
    std::string body;
    // A 416 carries no body, so its length is 0 and the content type is left out. For the others
    // the reason in lower case is the body: 404 gives "not found" and a newline, 10 bytes.
    if (status != 416) {
        body = Reason(status);
        std::transform(body.begin(), body.end(), body.begin(), [](unsigned char c) { return std::tolower(c); });
        body += "\n";
    }
    if (status == 500) body = "cannot read file\n";
    // A HEAD request gets the same Content-Length as a GET would, here 10 for a 404, but no body
    // follows and 0 bytes are logged.
    SendText(connection, status,
             StatusHead(status, body.empty() ? "" : "text/plain", body.size(), keepAlive, extraFields) +
                 (connection.headRequest ? "" : body),
             connection.headRequest ? 0 : body.size(), keepAlive);
}

void StaticFileServer::Impl::AnswerNotModified(Connection& connection, bool keepAlive, const std::string& cacheFields) {
    // No body and no Content-Length: a 304 stands for the answer the cache already holds.
    std::string head = "HTTP/1.1 304 Not Modified\r\n" + cacheFields;
    if (keepAlive)
        head += "Connection: keep-alive\r\nKeep-Alive: timeout=" + std::to_string(limits.idleTimeout.count() / 1000) + "\r\n";
    else
        head += "Connection: close\r\n";
    SendText(connection, 304, head + "\r\n", 0, keepAlive);
}

// Sends an answer that is all text (no file part); the access log counts `bodyBytes`.
void StaticFileServer::Impl::SendText(Connection& connection, int status, std::string text, std::uint64_t bodyBytes,
                                      bool keepAlive) {
    connection.closeAfterAnswer = !keepAlive;
    connection.pieces.clear();
    connection.pieces.push_back({std::move(text)});
    // Logged before the first byte is sent, so the entry tells what was answered and not how much
    // of it arrived.
    LogAccess(connection, status, bodyBytes);
    connection.file.Reset();
    connection.piece = connection.textSent = 0;
    connection.fileSent = 0;
    connection.state = Connection::State::Sending;
    connection.since = now();
    Write(connection);
}

void StaticFileServer::Impl::Answer(Connection& connection, std::string_view headText) {
    ++owner._requests;
    bool unsupportedVersion = false;
    auto request = ParseRequestHead(headText, unsupportedVersion);
    // Done before the outcome of parsing is looked at, so that malformed requests are logged with
    // their first line too. Empty lines ahead of the request line are skipped. The connection may
    // have served another request before, hence the clearing.
    if (accessLog) {
        std::string_view line = headText.substr(headText.find_first_not_of("\r\n") == std::string_view::npos
                                                    ? headText.size()
                                                    : headText.find_first_not_of("\r\n"));
        connection.requestLine = std::string(line.substr(0, line.find_first_of("\r\n")));
        connection.referer.clear();
        connection.userAgent.clear();
        if (request) {
            if (auto values = request->Values("referer"); !values.empty()) connection.referer = values.front();
            if (auto values = request->Values("user-agent"); !values.empty()) connection.userAgent = values.front();
        }
    }
    // Has to be set before any AnswerError below, which leaves out the body according to it.
    connection.headRequest = request && request->method == "HEAD";
    if (!request) return AnswerError(connection, unsupportedVersion ? 505 : 400, false);

    // HTTP/1.1 keeps the connection unless told to close it, HTTP/1.0 closes it unless asked to
    // keep it.
    bool keepAlive = request->minorVersion == 1 ? !request->HasToken("connection", "close")
                                                : request->HasToken("connection", "keep-alive");
    if (connection.peerClosed) keepAlive = false;
    // A request body is not read: the connection ends after the answer instead.
    if (!request->Values("transfer-encoding").empty()) keepAlive = false;
    // Anything but digits, including an empty value or "-1", is a 400. "0" and "000" announce no
    // body and leave the connection usable; "12" ends it after the answer, since those 12 bytes
    // would otherwise be parsed as the next request.
    for (auto length : request->Values("content-length")) {
        if (length.empty() || !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return AnswerError(connection, 400, false);
        if (length.find_first_not_of('0') != std::string_view::npos) keepAlive = false;
    }
    if (request->method != "GET" && request->method != "HEAD")
        return AnswerError(connection, 405, keepAlive, "Allow: GET, HEAD\r\n");
    AnswerFile(connection, *request, keepAlive);
}

void StaticFileServer::Impl::AnswerFile(Connection& connection, const RequestHead& request, bool keepAlive) {
    if (beforeAnswer) beforeAnswer(request.path);
    auto path = Resolve(canonicalRoot, request.path);
    if (!path) return AnswerError(connection, 404, keepAlive);
    // Non-blocking: should the file have been swapped for a pipe meanwhile, opening it does not wait.
    UniqueFd file(::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // The file can vanish between Resolve and here, which is an ordinary 404. Other failures, such
    // as missing permission, are a 500.
    if (!file) return AnswerError(connection, errno == ENOENT ? 404 : 500, keepAlive);
    // Size, validators and content all come from the open descriptor. If a publish renames a new
    // file over the path now, this answer still describes and sends the old one consistently.
    struct stat info{};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return AnswerError(connection, 404, keepAlive);
    const auto size = static_cast<std::uint64_t>(info.st_size);

    const FileValidators validators = ValidatorsOf(info);
    const std::string cacheFields = "Cache-Control: " + std::string(CacheControlFor(request.path)) +
                                    "\r\nETag: " + validators.etag + "\r\nLast-Modified: " +
                                    validators.lastModified + "\r\n";
    // Comes before the ranges: a client whose copy is current gets a 304 even if it also sent a
    // Range.
    if (IsNotModified(request, validators)) return AnswerNotModified(connection, keepAlive, cacheFields);

    // A Range is honoured alone, and with If-Range only while that names this state of the file.
    ByteRangePlan plan;
    auto ranges = request.Values("range");
    auto ifRange = request.Values("if-range");
    if (ranges.size() == 1 && (ifRange.empty() || (ifRange.size() == 1 && IfRangeMatches(ifRange.front(), validators))))
        plan = PlanByteRanges(ranges.front(), size, limits.maxRangeParts);
    if (plan.kind == ByteRangePlan::Kind::Unsatisfiable)
        return AnswerError(connection, 416, keepAlive, "Content-Range: bytes */" + std::to_string(size) + "\r\n");

    // Fail before the status line when the file cannot be read at all.
    const std::uint64_t firstByte = plan.kind == ByteRangePlan::Kind::Partial ? plan.parts.front().first : 0;
    char probe = 0;
    // Reads one byte where the answer will begin. After the status line has gone out, a failure
    // can be shown only by breaking the connection. An empty file has no byte to read and is not
    // probed.
    if (size > 0 && ::pread(file.get(), &probe, 1, static_cast<off_t>(firstByte)) != 1)
        return AnswerError(connection, 500, keepAlive);

    const std::string type = ContentType(*path);
    const std::string acceptRanges = "Accept-Ranges: bytes\r\n" + cacheFields;
    std::vector<Piece> pieces;
    if (plan.kind == ByteRangePlan::Kind::Whole) {
        pieces.push_back({StatusHead(200, type, size, keepAlive, acceptRanges), 0, size});
    } else if (plan.parts.size() == 1) {
        // `last` is included in the range, hence the + 1: for the first 100 bytes of a 1000-byte
        // file the field says "bytes 0-99/1000" and the length is 100.
        const auto& part = plan.parts.front();
        auto contentRange = "Content-Range: bytes " + std::to_string(part.first) + "-" + std::to_string(part.last) + "/" +
                            std::to_string(size) + "\r\n";
        pieces.push_back({StatusHead(206, type, part.last - part.first + 1, keepAlive, acceptRanges + contentRange),
                          part.first, part.last - part.first + 1});
    } else {
        // Each part becomes one piece, its header text followed by its range of the file. The
        // length of everything must be known for the status head, so that head is built last and
        // inserted in front. Two ranges make four pieces: status head, two parts and the closing
        // boundary.
        std::uint64_t length = 0;
        for (const auto& part : plan.parts) {
            pieces.push_back({"--" + boundary + "\r\nContent-Type: " + type + "\r\nContent-Range: bytes " +
                                  std::to_string(part.first) + "-" + std::to_string(part.last) + "/" +
                                  std::to_string(size) + "\r\n\r\n",
                              part.first, part.last - part.first + 1});
            // The line break before a boundary belongs to the boundary and not to the preceding
            // part. The first part has nothing before it and goes without.
            if (&part != &plan.parts.front()) pieces.back().text.insert(0, "\r\n");
            length += pieces.back().text.size() + pieces.back().fileLength;
        }
        pieces.push_back({"\r\n--" + boundary + "--\r\n"});
        length += pieces.back().text.size();
        pieces.insert(pieces.begin(), {StatusHead(206, "multipart/byteranges; boundary=" + boundary, length, keepAlive,
                                                  acceptRanges)});
    }
    // The head was built as for a GET, with its real length and ranges; dropping the later pieces
    // and the file range leaves just that.
    if (request.method == "HEAD") {
        pieces.resize(1);
        pieces.front().fileLength = 0;
    }
    if (accessLog) {
        std::uint64_t body = 0;
        // The first piece's text is the status head and does not count as body. The text of later
        // pieces is the framing of a multipart body and does.
        for (std::size_t i = 0; i < pieces.size(); ++i)
            body += pieces[i].fileLength + (i == 0 ? 0 : pieces[i].text.size());
        LogAccess(connection, plan.kind == ByteRangePlan::Kind::Whole ? 200 : 206, body);
    }

    connection.closeAfterAnswer = !keepAlive;
    connection.pieces = std::move(pieces);
    connection.piece = connection.textSent = 0;
    connection.fileSent = 0;
    connection.file = std::move(file);
    connection.state = Connection::State::Sending;
    connection.since = now();
    Write(connection);
}

// Sends from the saved position until the answer is complete, the socket is full or the budget is
// spent. In the last two cases the connection stays in Sending and a later EPOLLOUT continues it;
// when all is sent, Finish decides what comes next.
void StaticFileServer::Impl::Write(Connection& connection) {
    const int fd = connection.socket.get();
    // A fast reader of a large file gets this much per turn, then the others get theirs.
    std::uint64_t budget = 4 << 20;
    while (connection.piece < connection.pieces.size()) {
        const auto& piece = connection.pieces[connection.piece];
        if (connection.textSent < piece.text.size()) {
            // MSG_MORE holds back a partly filled segment, so that a short head travels together
            // with the first bytes of the file. It must be off for the final text, which would
            // otherwise be delayed.
            bool more = piece.fileLength > 0 || connection.piece + 1 < connection.pieces.size();
            auto n = ::send(fd, piece.text.data() + connection.textSent, piece.text.size() - connection.textSent,
                            MSG_NOSIGNAL | (more ? MSG_MORE : 0));
            if (n < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Close(connection);
                return;
            }
            connection.textSent += static_cast<std::size_t>(n);
            connection.since = now();
            continue;
        }
        if (connection.fileSent < piece.fileLength) {
            // The socket may still be writable, in which case epoll reports it again in the next
            // round. With a budget of 4 MiB, a 10 MiB file takes at least three turns: 4, 4 and 2.
            if (budget == 0) return;
            auto offset = static_cast<off_t>(piece.fileOffset + connection.fileSent);
            auto chunk = static_cast<std::size_t>(std::min(piece.fileLength - connection.fileSent, budget));
            // sendfile advances the local offset and leaves the descriptor's own position alone;
            // fileSent is what carries the progress over to the next call.
            auto n = ::sendfile(fd, connection.file.get(), &offset, chunk);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
            // An error, or a file that shrank: the promised length cannot be kept.
            if (n <= 0) return Close(connection);
            connection.fileSent += static_cast<std::uint64_t>(n);
            budget -= static_cast<std::uint64_t>(n);
            connection.since = now();
            continue;
        }
        ++connection.piece;
        connection.textSent = 0;
        connection.fileSent = 0;
    }
    Finish(connection);
}

// The single way into the access log. The callback gets a finished line without a line break at
// its end.
void StaticFileServer::Impl::LogAccess(const Connection& connection, int status, std::uint64_t bodyBytes) const {
    if (!accessLog) return;
    accessLog(AccessLogLine(connection.peer, std::chrono::system_clock::now(), connection.requestLine, status, bodyBytes,
                            connection.referer, connection.userAgent));
}

namespace {

// A quoted field of the log: quotes, backslashes and bytes outside printable ASCII escaped.
std::string Quoted(std::string_view text) {
    if (text.empty()) return "\"-\"";
    std::string quoted = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            // Exactly a backslash, an x, two digits and the terminating NUL.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            quoted += hex;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

}  // namespace

// One entry in the combined log format, with the time in UTC. The two dashes after the host are
// the identity and user fields, which are not filled in; a body of 0 bytes is also written as a
// dash.
std::string AccessLogLine(const std::string& host, std::chrono::system_clock::time_point when,
                          const std::string& requestLine, int status, std::uint64_t bodyBytes,
                          const std::string& referer, const std::string& userAgent) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // The month's name in English whatever the locale.
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char stamp[40];
    // tm_mon counts from 0 and so indexes the names directly, while tm_year counts from 1900.
    std::snprintf(stamp, sizeof stamp, "[%02d/%s/%04d:%02d:%02d:%02d +0000]", utc.tm_mday, kMonths[utc.tm_mon],
                  utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return (host.empty() ? std::string("-") : host) + " - - " + stamp + " " + Quoted(requestLine) + " " +
           std::to_string(status) + " " + (bodyBytes == 0 ? std::string("-") : std::to_string(bodyBytes)) + " " +
           Quoted(referer) + " " + Quoted(userAgent);
}

// Changes the state and leaves the next request to Process or OnEvent. Calling Process from here
// would nest one level deeper for each pipelined request.
void StaticFileServer::Impl::Finish(Connection& connection) {
    // The 408, 414 and 431 answers are sent without a parsed request and rely on this being false
    // again; after a HEAD they would otherwise lose their body.
    connection.headRequest = false;
    connection.pieces.clear();
    connection.file.Reset();
    // Starts the next period to be timed, be it the wait for another request or the lingering.
    connection.since = now();
    if (!connection.closeAfterAnswer) {
        connection.state = Connection::State::ReadingHead;
        return;
    }
    // The client has already ended its side, so there is nothing left to wait for. Otherwise just
    // the sending side is shut: closing a socket with unread input makes TCP send a reset, which
    // can destroy the end of the answer before the client has read it. Read discards the rest
    // until the client closes or Sweep ends the wait.
    if (connection.peerClosed) return Close(connection);
    ::shutdown(connection.socket.get(), SHUT_WR);
    connection.input.clear();
    connection.state = Connection::State::Lingering;
}

}  // namespace Hotboot
