/*
 * Answers GET and HEAD over loopback sockets at a limited rate and records how much of each body
 * went out. An accept thread starts one worker per connection; the worker cuts request heads out
 * of the byte stream and answers them one after another. Bodies come from files set on this server
 * first, then from the shared map. One mutex guards the replaced files, the request records and
 * the socket and worker lists, and it is not held during a send or a pause. Destruction depends on
 * order: stop accepting, wake the workers, join them, then close their sockets.
 */
#include "tests/faults/throttled_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace Faults {

namespace {

// The largest body part handed to one send. The pacing, the stop check and the recorded progress
// all advance in steps of this size.
constexpr std::size_t kPiece = 4096;

// A send may take only part of the data, so this loops until nothing is left. MSG_NOSIGNAL turns a
// connection closed by the client into a failed send instead of a SIGPIPE that would end the test
// process.
bool SendAll(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The unsigned char parameter matters: std::tolower is undefined for negative values other than
// EOF.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The value of header `name` (lower case) in a request head; empty when absent.
std::string Header(const std::string& head, const std::string& name) {
    // Lowering keeps the length, so positions found in the copy also hold in `head`, whose value
    // keeps its case.
    const std::string lower = Lower(head);
    // The line break in front keeps the name from matching the tail of a longer header name.
    const auto at = lower.find("\r\n" + name + ":");
    if (at == std::string::npos) return {};
    auto from = at + 3 + name.size();
    const auto end = head.find("\r\n", from);
    while (from < end && head[from] == ' ') ++from;
    return head.substr(from, end - from);
}

}  // namespace

ThrottledServer::ThrottledServer(std::shared_ptr<const Files> files, std::uint64_t bytesPerSecond)
    : _files(std::move(files)), _bytesPerSecond(bytesPerSecond) {
    _listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays zero, so the system picks a free one; getsockname then reads it back for
    // baseUrl.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_listen, 64) != 0 ||
        ::getsockname(_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the throttled server cannot listen");
    _port = ntohs(address.sin_port);
    // Started last, once the socket listens and the members the loop uses are constructed.
    _acceptor = std::thread([this] { AcceptLoop(); });
}

ThrottledServer::~ThrottledServer() {
    _stopping = true;
    ::shutdown(_listen, SHUT_RDWR);
    // Once the accept thread has ended, nothing adds to the socket and worker lists any more.
    _acceptor.join();
    ::close(_listen);
    {
        std::lock_guard lock(_mutex);
        // Shutting down wakes workers blocked in recv or send, but keeps the descriptors valid
        // until they have left.
        for (int socket : _sockets) ::shutdown(socket, SHUT_RDWR);
    }
    // Joined without the mutex, because a worker may need it to finish recording its answer.
    for (auto& worker : _workers) worker.join();
    for (int socket : _sockets) ::close(socket);
}

std::string ThrottledServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(_port);
}

std::vector<ServedRequest> ThrottledServer::requests() const {
    std::lock_guard lock(_mutex);
    return _requests;
}

void ThrottledServer::SetFile(const std::string& path, std::string body) {
    std::lock_guard lock(_mutex);
    _own[path] = std::make_shared<const std::string>(std::move(body));
}

// `counts` runs under the mutex, so it must not call back into this server. Interrupted answers
// count with the bytes they got out.
std::uint64_t ThrottledServer::BytesSent(const std::function<bool(const std::string&)>& counts) const {
    std::lock_guard lock(_mutex);
    std::uint64_t sent = 0;
    for (const auto& request : _requests)
        if (counts(request.path)) sent += request.sent;
    return sent;
}

int ThrottledServer::CompleteCount(const std::function<bool(const std::string&)>& counts) const {
    std::lock_guard lock(_mutex);
    int count = 0;
    // A HEAD counts as complete too, and so does a ranged GET once its range is out.
    for (const auto& request : _requests) count += request.complete && counts(request.path);
    return count;
}

void ThrottledServer::AcceptLoop() {
    while (!_stopping) {
        const int socket = ::accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            // The destructor sets the flag before it shuts the listening socket down, so the
            // failed accept ends the loop; other failures are retried.
            if (_stopping) return;
            continue;
        }
        std::lock_guard lock(_mutex);
        _sockets.push_back(socket);
        _workers.emplace_back([this, socket] { Serve(socket); });
    }
}

void ThrottledServer::Serve(int socket) {
    std::string buffer;
    char chunk[4096];
    while (!_stopping) {
        const auto end = buffer.find("\r\n\r\n");
        if (end != std::string::npos) {
            // Keeps the line break of the last header, which Header needs to find the end of its
            // value. Bytes after the blank line stay in the buffer as the start of the next
            // request.
            const std::string head = buffer.substr(0, end + 2);
            buffer.erase(0, end + 4);
            if (!Answer(socket, head)) break;
            continue;
        }
        const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    ::shutdown(socket, SHUT_RDWR);
    // The descriptor is closed with the server, so that a number in its list is never reused.
}

// Returns false when the connection has to end. A 404 or 416 that was sent in full keeps it open.
bool ThrottledServer::Answer(int socket, const std::string& head) {
    const auto methodEnd = head.find(' ');
    const auto pathEnd = head.find(' ', methodEnd + 1);
    if (methodEnd == std::string::npos || pathEnd == std::string::npos) return false;
    ServedRequest request;
    request.method = head.substr(0, methodEnd);
    request.path = head.substr(methodEnd + 1, pathEnd - methodEnd - 1);
    if (const auto query = request.path.find('?'); query != std::string::npos) request.path.resize(query);

    // Holding a reference here keeps the body alive if SetFile replaces the entry while it is
    // being sent.
    std::shared_ptr<const std::string> own;
    {
        std::lock_guard lock(_mutex);
        if (auto at = _own.find(request.path); at != _own.end()) own = at->second;
    }
    const std::string* found = own.get();
    if (!found)
        if (auto shared = _files->find(request.path); shared != _files->end()) found = &shared->second;
    if (!found || (request.method != "GET" && request.method != "HEAD")) {
        const std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        return SendAll(socket, answer.data(), answer.size());
    }
    const std::string& body = *found;
    // Both ends are inclusive. For 1000 bytes, "bytes=100-199" gives 100 to 199, a length of 100,
    // and "bytes=100-" gives 100 to 999, a length of 900.
    std::uint64_t first = 0, last = body.size() ? body.size() - 1 : 0;
    bool partial = false;
    if (const std::string range = Header(head, "range"); range.starts_with("bytes=")) {
        const auto dash = range.find('-');
        first = std::stoull(range.substr(6, dash - 6));
        if (dash + 1 < range.size())
            last = std::min<std::uint64_t>(last, std::stoull(range.substr(dash + 1)));
        // A client that already has all 10 bytes and asks for "bytes=10-" ends up here, as does a
        // range on an empty body.
        if (first >= body.size()) {
            const std::string answer = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                                       std::to_string(body.size()) + "\r\nContent-Length: 0\r\n\r\n";
            return SendAll(socket, answer.data(), answer.size());
        }
        partial = true;
    }
    request.rangeStart = first;
    // An empty body needs its own case, since 0 - 0 + 1 would announce one byte.
    request.length = body.empty() ? 0 : last - first + 1;
    std::string answer = partial ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                                       std::to_string(first) + "-" + std::to_string(last) + "/" +
                                       std::to_string(body.size()) + "\r\n"
                                 : "HTTP/1.1 200 OK\r\n";
    answer += "Content-Length: " + std::to_string(request.method == "HEAD" ? body.size() : request.length) +
              "\r\nAccept-Ranges: bytes\r\n\r\n";
    std::size_t index;
    {
        std::lock_guard lock(_mutex);
        // Kept as an index because other connections append meanwhile, and a reference would not
        // survive the vector growing. Requests answered with 404 or 416 returned earlier and are
        // not recorded.
        index = _requests.size();
        _requests.push_back(request);
    }
    if (!SendAll(socket, answer.data(), answer.size())) return false;
    if (request.method == "HEAD") {
        std::lock_guard lock(_mutex);
        _requests[index].complete = true;
        return true;
    }
    const auto started = std::chrono::steady_clock::now();
    std::uint64_t sent = 0;
    while (sent < request.length) {
        if (_stopping) return false;
        // Paced against the start of the answer, so the rate holds whatever the pieces cost.
        const auto due = started + std::chrono::microseconds(sent * 1000000 / _bytesPerSecond);
        // At 8192 bytes per second the first piece goes out at once and the second is due after
        // 4096 * 1000000 / 8192 = 500000 microseconds.
        std::this_thread::sleep_until(due);
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, request.length - sent));
        if (!SendAll(socket, body.data() + first + sent, piece)) return false;
        sent += piece;
        // Taken after the pause and the send, so a slow body does not hold up other connections or
        // readers of the records.
        std::lock_guard lock(_mutex);
        _requests[index].sent = sent;
    }
    std::lock_guard lock(_mutex);
    _requests[index].complete = true;
    return true;
}

}  // namespace Faults
