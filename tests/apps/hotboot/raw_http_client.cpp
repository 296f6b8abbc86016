/*
 * Speaks HTTP/1.1 over one blocking TCP socket and hands back answers one per call. Received bytes
 * collect in a shared buffer, and whatever lies past the current answer stays there for the next
 * call, which is what makes pipelined answers readable in order. Fill is the one place that adds
 * to the buffer; after its first failed receive it refuses further work, having noted whether the
 * peer closed or the wait ran out. Sending and the quiet check go straight to the socket.
 */
#include "tests/apps/hotboot/raw_http_client.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace TestSupport {

RawHttpClient::RawHttpClient(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return;
    // Tries each resolved address until one connects. Resetting the descriptor to -1 after a
    // failure keeps the loop going and leaves the object unconnected when every address fails.
    for (auto* candidate = found; candidate && _fd < 0; candidate = candidate->ai_next) {
        _fd = ::socket(candidate->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (_fd < 0) continue;
        if (::connect(_fd, candidate->ai_addr, candidate->ai_addrlen) != 0) {
            ::close(_fd);
            _fd = -1;
        }
    }
    freeaddrinfo(found);
    if (_fd < 0) return;
    timeval timeout{30, 0};
    ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

RawHttpClient::~RawHttpClient() {
    if (_fd >= 0) ::close(_fd);
}

// The source is left with -1, so its destructor doesn't close the socket now owned here.
RawHttpClient::RawHttpClient(RawHttpClient&& other) noexcept
    : _fd(std::exchange(other._fd, -1)), _buffer(std::move(other._buffer)), _closed(other._closed), _timedOut(other._timedOut) {}

bool RawHttpClient::Send(const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the test process.
        auto n = ::send(_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool RawHttpClient::Fill() {
    if (_closed) return false;
    char chunk[64 * 1024];
    auto n = ::recv(_fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
        _closed = true;
        // On this blocking socket EAGAIN means the receive timeout passed; a result of 0 is an
        // orderly close.
        _timedOut = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        return false;
    }
    _buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::optional<RawAnswer> RawHttpClient::ReadAnswer(bool head) {
    std::size_t end;
    while ((end = _buffer.find("\r\n\r\n")) == std::string::npos)
        if (!Fill()) return std::nullopt;
    RawAnswer answer;
    // Keeps the last header line's CRLF and drops only the blank line, so the loop below finds an
    // end for each line.
    std::string headText = _buffer.substr(0, end + 2);
    _buffer.erase(0, end + 4);
    auto lineEnd = headText.find("\r\n");
    auto statusLine = headText.substr(0, lineEnd);
    if (!statusLine.starts_with("HTTP/1.1 ") || statusLine.size() < 12) return std::nullopt;
    answer.status = std::stoi(statusLine.substr(9, 3));
    for (auto start = lineEnd + 2; start < headText.size();) {
        auto next = headText.find("\r\n", start);
        auto line = headText.substr(start, next - start);
        start = next + 2;
        auto colon = line.find(':');
        if (colon == std::string::npos) return std::nullopt;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        answer.fields[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    if (head) return answer;
    auto length = std::stoull(answer.Field("content-length").empty() ? "0" : answer.Field("content-length"));
    while (_buffer.size() < length)
        if (!Fill()) return std::nullopt;
    answer.body = _buffer.substr(0, length);
    _buffer.erase(0, length);
    return answer;
}

std::optional<std::string> RawHttpClient::ReadToEnd() {
    while (Fill()) {
    }
    if (_timedOut) return std::nullopt;
    return std::exchange(_buffer, {});
}

bool RawHttpClient::Quiet() {
    char byte;
    // Peeking leaves the byte for a later read; a closed peer gives 0, which is not quiet.
    auto n = ::recv(_fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

}  // namespace TestSupport
