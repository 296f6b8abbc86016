#pragma once

#include <map>
#include <optional>
#include <string>

namespace TestSupport {

struct RawAnswer {
    int status = 0;
    std::map<std::string, std::string> fields;  // names in lower case
    std::string body;
    std::string Field(const std::string& name) const {
        auto found = fields.find(name);
        return found == fields.end() ? "" : found->second;
    }
};

// An HTTP client on a plain socket, for requests no library would send: pipelined, partial,
// oversized. Every read gives up after 30 seconds, so a server that never answers fails the test
// instead of hanging it.
class RawHttpClient {
public:
    RawHttpClient(const std::string& host, int port);
    ~RawHttpClient();
    RawHttpClient(RawHttpClient&& other) noexcept;
    RawHttpClient& operator=(RawHttpClient&&) = delete;

    bool connected() const { return _fd >= 0; }
    int fd() const { return _fd; }
    bool Send(const std::string& bytes);
    // The next answer; `head`: the answer to a HEAD request, which has no body.
    std::optional<RawAnswer> ReadAnswer(bool head = false);
    // Bytes until the server closes the connection (nothing when the wait runs out).
    std::optional<std::string> ReadToEnd();
    // True when nothing has arrived and the connection is still open.
    bool Quiet();

private:
    bool Fill();
    int _fd = -1;
    std::string _buffer;
    bool _closed = false;
    bool _timedOut = false;
};

}  // namespace TestSupport
