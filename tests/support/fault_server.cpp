/*
 * Serves in-memory files over HTTP/1.1 on the loopback address and breaks its answers as the rule
 * for a path says. One thread accepts connections and gives each its own worker, which cuts
 * requests out of a byte buffer, records them and answers until the connection has to end. Files,
 * rules, the request log and the stop flags share one mutex, which is not held while response
 * bytes are sent, so a stalled answer leaves other connections running. Shutdown sets the flags
 * first, then wakes blocked threads, then joins them.
 */
#include "tests/support/fault_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace TestSupport {
namespace {

// send may take only part of the data, so the loop drops what went out and repeats. MSG_NOSIGNAL
// turns a departed client into a false return instead of a SIGPIPE that would end the test
// process.
bool SendAll(int socket, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string Lower(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// "/a?x=1" gives "/a"; without a '?' find returns npos and the whole target is kept.
std::string PathOf(const std::string& target) { return target.substr(0, target.find('?')); }

void ResetConnection(int socket) {
    // The zero linger time takes effect at close(), which Serve calls after Answer has returned
    // false.
    linger option{1, 0};  // close with RST instead of FIN
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &option, sizeof option);
    ::shutdown(socket, SHUT_RDWR);
}

}  // namespace

FaultServer::FaultServer() {
    _listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listen < 0) throw std::runtime_error("socket failed");
    int yes = 1;
    ::setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(_listen, 64) != 0)
        throw std::runtime_error("bind/listen on 127.0.0.1 failed");
    // bind has replaced port 0 with a real one; it is read back before the thread starts, so
    // port() is valid once the constructor returns.
    socklen_t length = sizeof address;
    ::getsockname(_listen, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    // Started in the constructor body, when the mutex and the containers declared after _acceptor
    // already exist.
    _acceptor = std::thread([this] { AcceptLoop(); });
}

FaultServer::~FaultServer() { Stop(); }

void FaultServer::Stop() {
    {
        std::lock_guard lock(_mutex);
        // A repeated call, such as the destructor after an explicit Stop, ends here.
        if (_stopping) return;
        _stopping = true;
        // Held answers wait on this flag; once awake they see _stopping and give up.
        _releaseAll = true;
        // Only shut down, not closed: this wakes a worker blocked in recv or send, while the
        // descriptor stays the worker's to close.
        for (int socket : _sockets) ::shutdown(socket, SHUT_RDWR);
    }
    _released.notify_all();
    ::shutdown(_listen, SHUT_RDWR);
    // The acceptor must be gone before the workers are collected, or it could still add one that
    // nobody joins.
    if (_acceptor.joinable()) _acceptor.join();
    ::close(_listen);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(_mutex);
        // Joined outside the lock, because each worker takes the mutex on its way out and would
        // deadlock against a holder waiting for it.
        workers = std::move(_workers);
    }
    for (auto& worker : workers) worker.join();
}

std::string FaultServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(_port); }

void FaultServer::AddFile(const std::string& path, std::string body) {
    std::lock_guard lock(_mutex);
    _files[path] = std::move(body);
}

void FaultServer::SetHeaders(const std::string& path, std::vector<std::string> headerLines) {
    std::lock_guard lock(_mutex);
    _headers[path] = std::move(headerLines);
}

void FaultServer::SetFault(const std::string& path, FaultRule rule) {
    std::lock_guard lock(_mutex);
    // The stored copy carries the countdown in `times`, so setting a rule again restarts its
    // count.
    _faults[path] = std::move(rule);
}

void FaultServer::ClearFault(const std::string& path) {
    std::lock_guard lock(_mutex);
    _faults.erase(path);
}

void FaultServer::Release() {
    {
        std::lock_guard lock(_mutex);
        // The flag is not set back, so answers that would be held after this call also go at once.
        _releaseAll = true;
    }
    _released.notify_all();
}

int FaultServer::RequestCount(const std::string& path) const {
    std::lock_guard lock(_mutex);
    if (path.empty()) return static_cast<int>(_requests.size());
    return static_cast<int>(std::count_if(_requests.begin(), _requests.end(),
                                          [&](const ReceivedRequest& r) { return PathOf(r.target) == path; }));
}

std::vector<ReceivedRequest> FaultServer::requests() const {
    std::lock_guard lock(_mutex);
    return _requests;
}

int FaultServer::connectionCount() const {
    std::lock_guard lock(_mutex);
    return _connections;
}

void FaultServer::AcceptLoop() {
    for (;;) {
        int socket = ::accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
        // Stop shuts the listening socket down, which makes accept fail and ends the thread.
        if (socket < 0) return;
        std::lock_guard lock(_mutex);
        // This connection arrived after Stop had walked through _sockets, so nobody else would
        // shut it down.
        if (_stopping) {
            ::close(socket);
            return;
        }
        int one = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The socket and its worker are registered under one lock, so Stop finds both or neither.
        _sockets.push_back(socket);
        int connection = ++_connections;
        _workers.emplace_back([this, socket, connection] { Serve(socket, connection); });
    }
}

void FaultServer::Serve(int socket, int connection) {
    // Keeps bytes that arrived beyond the current request; they are the start of the next one on
    // this connection.
    std::string buffer;
    char chunk[16 * 1024];
    bool open = true;
    while (open) {
        auto headerEnd = buffer.find("\r\n\r\n");
        if (headerEnd == std::string::npos) {
            ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        ReceivedRequest request;
        request.connection = connection;
        std::string head = buffer.substr(0, headerEnd);
        std::size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        auto firstSpace = requestLine.find(' ');
        auto secondSpace = requestLine.find(' ', firstSpace + 1);
        request.method = requestLine.substr(0, firstSpace);
        // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
        // from index 4.
        request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        // A request without header lines has no line break in `head`; starting at its end skips
        // the loop.
        std::size_t position = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (position < head.size()) {
            auto next = head.find("\r\n", position);
            if (next == std::string::npos) next = head.size();
            std::string line = head.substr(position, next - position);
            auto colon = line.find(':');
            if (colon != std::string::npos) {
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                // A repeated header name overwrites the earlier value.
                request.headers[Lower(line.substr(0, colon))] = value;
            }
            position = next + 2;
        }
        std::size_t bodyLength = 0;
        if (auto it = request.headers.find("content-length"); it != request.headers.end())
            bodyLength = std::stoul(it->second);
        // The 4 is the blank line's "\r\n\r\n". With headerEnd 50 and a body of 10, reading goes
        // on until 64 bytes are buffered.
        while (buffer.size() < headerEnd + 4 + bodyLength) {
            ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
            if (n <= 0) {
                open = false;
                break;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        // A client that leaves in the middle of its body gets neither a record nor an answer.
        if (!open) break;
        request.body = buffer.substr(headerEnd + 4, bodyLength);
        buffer.erase(0, headerEnd + 4 + bodyLength);
        {
            // Recorded before answering, so a test can count a request whose answer is still being
            // held.
            std::lock_guard lock(_mutex);
            _requests.push_back(request);
        }
        open = Answer(socket, request);
        if (auto it = request.headers.find("connection"); it != request.headers.end() && Lower(it->second) == "close")
            open = false;
    }
    std::lock_guard lock(_mutex);
    // Removed from the list under the same lock as the close; otherwise Stop could shut down a
    // descriptor number the system has already given to something else.
    std::erase(_sockets, socket);
    ::close(socket);
}

// Returns whether the connection may carry another request. Everything needed is copied under the
// lock first, so later changes to files or rules do not touch an answer in progress.
bool FaultServer::Answer(int socket, const ReceivedRequest& request) {
    const std::string path = PathOf(request.target);
    FaultRule rule;
    std::optional<std::string> file;
    std::string headerLines;
    {
        std::lock_guard lock(_mutex);
        if (auto it = _faults.find(path); it != _faults.end()) {
            // With times = 2 two requests get the fault, then the entry stays at 0 and is passed
            // over. A negative count is not decremented and so does not run out.
            if (it->second.times != 0) {
                rule = it->second;
                if (it->second.times > 0) --it->second.times;
            }
        }
        if (auto it = _files.find(path); it != _files.end()) file = it->second;
        if (auto it = _headers.find(path); it != _headers.end())
            for (const auto& line : it->second) headerLines += line + "\r\n";
    }

    if (rule.fault == Fault::SlowFirstByte) {
        std::unique_lock lock(_mutex);
        _released.wait_for(lock, std::chrono::duration<double>(rule.delaySeconds), [this] { return _releaseAll; });
        // After the delay or a Release the normal answer follows; only Stop drops the connection.
        if (_stopping) return false;
    }

    const bool head = request.method == "HEAD";
    // A path without a file answers 404 whatever its rule, except that a Status rule supplies its
    // own code.
    if (rule.fault == Fault::Status || !file) {
        int status = rule.fault == Fault::Status ? rule.status : 404;
        std::string body = rule.fault == Fault::Status && !rule.statusBody.empty() ? rule.statusBody
                                                                                    : "error " + std::to_string(status);
        std::string answer = "HTTP/1.1 " + std::to_string(status) + " Fault\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nContent-Type: text/plain\r\n" + headerLines + "\r\n";
        if (!head) answer += body;
        return SendAll(socket, answer);
    }

    std::string body = *file;
    int status = 200;
    std::string extra = headerLines;
    if (auto range = request.headers.find("range"); range != request.headers.end() && rule.fault != Fault::IgnoreRange) {
        // "bytes=FIRST-", "bytes=FIRST-LAST" or "bytes=-SUFFIX"; anything else is unsatisfiable.
        std::string rangeText = range->second.substr(range->second.find('=') + 1);
        auto dash = rangeText.find('-');
        auto number = [](const std::string& text, std::size_t& out) {
            // The whole text has to be digits: for "5x" parsing stops before the end and the range
            // is refused.
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
            return !text.empty() && ec == std::errc() && end == text.data() + text.size();
        };
        // `first` starts past the end, so a range that fails to parse falls through to the 416
        // below.
        std::size_t first = body.size(), last = body.size() ? body.size() - 1 : 0, value = 0;
        if (dash != std::string::npos) {
            std::string head = rangeText.substr(0, dash), tail = rangeText.substr(dash + 1);
            // For a body of 100 bytes "-30" gives first 70 and last 99; a suffix longer than the
            // body starts at 0.
            if (head.empty() && number(tail, value) && value > 0) {
                first = body.size() - std::min(value, body.size());
            } else if (number(head, value)) {
                first = value;
                // For 100 bytes "10-19" selects 10 bytes, while "90-500" is cut to last 99.
                if (!tail.empty() && number(tail, value)) last = std::min(last, value);
            }
        }
        // An empty body has no satisfiable range, since first is already 0 and equals its size.
        if (first >= body.size() || last < first) {
            std::string answer = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                                 std::to_string(body.size()) + "\r\nContent-Length: 0\r\n\r\n";
            return SendAll(socket, answer);
        }
        extra = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                std::to_string(body.size()) + "\r\n";
        body = body.substr(first, last - first + 1);
        status = 206;
    }
    // An empty body must not get here: the loop filling the chunk would not grow and so not end.
    if (rule.fault == Fault::Endless && !head && !body.empty()) {
        if (!SendAll(socket, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return false;
        // Whole copies of the body are joined, so small bodies do not cost one send each and the
        // pattern runs on unbroken between chunks.
        std::string chunk;
        while (chunk.size() < 64 * 1024) chunk += body;
        for (;;) {
            {
                std::lock_guard lock(_mutex);
                if (_stopping) return false;
            }
            if (!SendAll(socket, chunk)) return false;
        }
    }
    // With no length given, closing the connection is what marks the end of the body.
    if (rule.fault == Fault::NoLength) {
        std::string answer = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
        if (!head) answer += body;
        SendAll(socket, answer);
        ::shutdown(socket, SHUT_RDWR);
        return false;
    }
    // Inverting the bits changes every byte, 0x41 to 0xBE for example, so any comparison or
    // checksum of the content has something to notice.
    if (rule.fault == Fault::CorruptBody)
        for (char& c : body) c = static_cast<char>(~static_cast<unsigned char>(c));

    // Content-Length is taken from the uncut body, so the split answers below leave the client
    // waiting for more than it got.
    std::string answer = "HTTP/1.1 " + std::to_string(status) + (status == 206 ? " Partial Content" : " OK") +
                         "\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\nContent-Type: application/octet-stream\r\n" + extra + "\r\n";
    if (head) return SendAll(socket, answer);
    // A 10-byte body with splitAt 0 is cut after 5 bytes. For a range request the position counts
    // within the selected part.
    const std::size_t split = rule.splitAt > 0 ? std::min(rule.splitAt, body.size()) : body.size() / 2;
    if (rule.fault == Fault::StallMidBody) {
        answer += body.substr(0, split);
        if (!SendAll(socket, answer)) return false;
        {
            std::unique_lock lock(_mutex);
            // There is no time limit here: only Release or Stop ends the wait.
            _released.wait(lock, [this] { return _releaseAll; });
            if (_stopping) return false;
        }
        return SendAll(socket, std::string_view(body).substr(split));
    }
    if (rule.fault == Fault::ResetMidBody || rule.fault == Fault::ShortBody) {
        answer += body.substr(0, split);
        SendAll(socket, answer);
        if (rule.fault == Fault::ResetMidBody)
            ResetConnection(socket);
        else
            ::shutdown(socket, SHUT_RDWR);
        return false;
    }
    answer += body;
    return SendAll(socket, answer);
}

}  // namespace TestSupport
