/*
 * Reads an HTTP/1.x request head in two stages: a scanner finds where the head ends while input
 * still arrives, then a parser turns the finished bytes into a method, a decoded path and
 * lower-cased fields. The scanner judges only sizes and counts, so bad syntax surfaces in the
 * parser. Its offsets persist between calls, so each Scan needs the same input from its first
 * byte, grown at the end, until Reset. Both stages accept LF with or without a CR before it and
 * skip empty lines ahead of the request line.
 */
#include "apps/hotboot/http_request_head.hpp"

#include <algorithm>

namespace Hotboot {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The characters HTTP allows in a method or field name. Space, tab and colon are outside the set,
// which is what lets the parser refuse a name with a space before its colon.
bool IsTokenChar(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: in "a%41" the sign is at 1 and 1 + 2 < 4 passes, while in "a%4"
        // 1 + 2 reaches the size 3 and fails.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, a slash, so the decoded path can hold separators that were
        // not in the raw target.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string_view WithoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

RequestHeadScanner::Result RequestHeadScanner::Scan(std::string_view input) {
    while (true) {
        auto newline = input.find('\n', _scanned);
        if (newline == std::string_view::npos) {
            _scanned = input.size();
            // An unfinished request line is measured too; otherwise a peer that sends no line end
            // would be held only by the larger head limit.
            if (!_sawRequestLine && input.size() - _lineStart > _limits.maxRequestLineBytes) return Result::RequestLineTooLong;
            if (input.size() > _limits.maxHeadBytes) return Result::HeadTooLarge;
            return Result::Incomplete;
        }
        auto line = WithoutCarriageReturn(input.substr(_lineStart, newline - _lineStart));
        _scanned = newline + 1;
        if (!_sawRequestLine) {
            if (line.size() > _limits.maxRequestLineBytes) return Result::RequestLineTooLong;
            // An empty line leaves this false, so the next line is again tried as the request
            // line.
            _sawRequestLine = !line.empty();
        } else if (line.empty()) {
            // Moves past the blank line, since headLength() counts it. A head of exactly
            // maxHeadBytes still passes.
            _lineStart = newline + 1;
            return _lineStart > _limits.maxHeadBytes ? Result::HeadTooLarge : Result::Complete;
        } else if (++_fields > _limits.maxHeaderFields) {
            return Result::HeadTooLarge;
        }
        _lineStart = newline + 1;
        if (_lineStart > _limits.maxHeadBytes) return Result::HeadTooLarge;
    }
}

// The views point into the strings of `fields`, so they hold only while this object lives and its
// fields stay unchanged.
std::vector<std::string_view> RequestHead::Values(std::string_view name) const {
    std::vector<std::string_view> values;
    for (const auto& [fieldName, value] : fields)
        if (fieldName == name) values.push_back(value);
    return values;
}

// Reads each matching field as a comma-separated list and compares items without regard to ASCII
// case: "keep-alive, Upgrade" holds the token "upgrade". The field name itself must be given in
// lower case.
bool RequestHead::HasToken(std::string_view name, std::string_view token) const {
    for (auto value : Values(name)) {
        while (!value.empty()) {
            auto comma = value.find(',');
            auto item = TrimSpaces(value.substr(0, comma));
            if (item.size() == token.size() &&
                std::equal(item.begin(), item.end(), token.begin(), [](char a, char b) { return Lower(a) == Lower(b); }))
                return true;
            if (comma == std::string_view::npos) break;
            value.remove_prefix(comma + 1);
        }
    }
    return false;
}

std::optional<RequestHead> ParseRequestHead(std::string_view head, bool& unsupportedVersion) {
    unsupportedVersion = false;
    RequestHead request;
    bool sawRequestLine = false;
    while (!head.empty()) {
        auto newline = head.find('\n');
        auto line = WithoutCarriageReturn(head.substr(0, newline));
        // Without a final line end the whole rest is consumed, which is what ends the loop.
        head.remove_prefix(newline == std::string_view::npos ? head.size() : newline + 1);
        if (!sawRequestLine) {
            if (line.empty()) continue;
            sawRequestLine = true;
            // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the two bytes
            // between them. One space alone makes both searches meet and is refused.
            auto firstSpace = line.find(' ');
            auto lastSpace = line.rfind(' ');
            if (firstSpace == std::string_view::npos || firstSpace == lastSpace) return std::nullopt;
            request.method = std::string(line.substr(0, firstSpace));
            auto target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
            auto version = line.substr(lastSpace + 1);
            if (request.method.empty() || !std::all_of(request.method.begin(), request.method.end(), IsTokenChar))
                return std::nullopt;
            if (target.empty() || target.find(' ') != std::string_view::npos) return std::nullopt;
            // The shape is checked before the number, so "HTTP/2.0" is reported as unsupported but
            // "HTTP/2" as merely malformed.
            if (version.size() != 8 || !version.starts_with("HTTP/") || version[6] != '.' || version[5] < '0' ||
                version[5] > '9' || version[7] < '0' || version[7] > '9')
                return std::nullopt;
            if (version[5] != '1' || (version[7] != '0' && version[7] != '1')) {
                unsupportedVersion = true;
                return std::nullopt;
            }
            request.minorVersion = version[7] - '0';
            // The path of an origin-form target; a query or fragment does not name a file.
            auto path = target.substr(0, target.find_first_of("?#"));
            // Decoding follows the cut at the query, so an encoded "%3F" stays part of the path.
            auto decoded = PercentDecode(path);
            if (!decoded) return std::nullopt;
            request.path = std::move(*decoded);
            continue;
        }
        if (line.empty()) break;
        auto colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
        auto name = line.substr(0, colon);
        if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return std::nullopt;  // also refuses folded lines
        std::string lowerName(name);
        std::transform(lowerName.begin(), lowerName.end(), lowerName.begin(), Lower);
        request.fields.emplace_back(std::move(lowerName), std::string(TrimSpaces(line.substr(colon + 1))));
    }
    // Input that was empty or held nothing but empty lines.
    if (!sawRequestLine) return std::nullopt;
    return request;
}

}  // namespace Hotboot
