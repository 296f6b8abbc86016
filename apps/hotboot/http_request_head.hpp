#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Hotboot {

struct RequestHeadLimits {
    std::size_t maxRequestLineBytes = 8 * 1024;
    std::size_t maxHeadBytes = 32 * 1024;  // request line, header fields and line ends together
    std::size_t maxHeaderFields = 100;
};

// Finds where the request head at the start of a connection's input ends, without reading a
// byte twice as the input grows. Empty lines before the request line are skipped (they count
// towards the head's size).
class RequestHeadScanner {
public:
    enum class Result { Incomplete, Complete, RequestLineTooLong, HeadTooLarge };

    explicit RequestHeadScanner(RequestHeadLimits limits) : _limits(limits) {}
    Result Scan(std::string_view input);
    // After Complete: the bytes of the head, blank line included.
    std::size_t headLength() const { return _lineStart; }
    void Reset() { _scanned = _lineStart = _fields = 0, _sawRequestLine = false; }

private:
    RequestHeadLimits _limits;
    std::size_t _scanned = 0;
    std::size_t _lineStart = 0;
    std::size_t _fields = 0;
    bool _sawRequestLine = false;
};

struct RequestHead {
    std::string method;
    std::string path;  // percent-decoded, without the query
    int minorVersion = 1;
    std::vector<std::pair<std::string, std::string>> fields;  // names in lower case

    // The values of every field with this (lower-case) name.
    std::vector<std::string_view> Values(std::string_view name) const;
    bool HasToken(std::string_view name, std::string_view token) const;
};

// Parses a complete head; nothing when it is malformed (a 400). An HTTP version other than 1.0
// and 1.1 sets `unsupportedVersion` (a 505).
std::optional<RequestHead> ParseRequestHead(std::string_view head, bool& unsupportedVersion);

}  // namespace Hotboot
