/*
 * Decides how long clients may keep a served file and whether the copy they hold is still good.
 * The cache policy comes from the request path alone, the validators from the file's stat data.
 * The two checks then compare a request's headers with those validators, one to skip sending the
 * body again, the other to let a byte range continue an earlier download.
 */
#include "apps/hotboot/static_file_cache.hpp"

#include <algorithm>
#include <cstdio>

#include "apps/hotboot/http_request_head.hpp"

namespace Hotboot {

namespace {

bool IsDecimal(std::string_view text) {
    // The test for empty text is needed because all_of is true for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The next segment of "/a/b/c" after `at`, and where the one after it starts.
std::string_view Segment(std::string_view path, std::size_t& at) {
    // On "/12/a" from 0 this returns "12" and leaves the position at 3, the next slash. An empty
    // result means a missing or an empty segment.
    if (at >= path.size() || path[at] != '/') return {};
    const std::size_t end = std::min(path.find('/', at + 1), path.size());
    std::string_view segment = path.substr(at + 1, end - at - 1);
    at = end;
    return segment;
}

}  // namespace

// "/120/a.bin" and "/zip/120/a.bin" qualify; "/120" and "/120/" do not, as nothing follows the
// folder.
bool IsVersionCodedPath(std::string_view requestPath) {
    std::size_t at = 0;
    std::string_view first = Segment(requestPath, at);
    if (first == "zip") first = Segment(requestPath, at);
    // A folder named by a version, and a file below it.
    return IsDecimal(first) && at < requestPath.size() && at + 1 < requestPath.size();
}

std::string_view CacheControlFor(std::string_view requestPath) {
    // The long age is 365 days in seconds. "no-cache" still lets a client store the file, but it
    // must ask again before each use.
    return IsVersionCodedPath(requestPath) ? "public, max-age=31536000, immutable" : "no-cache";
}

FileValidators ValidatorsOf(const struct stat& info) {
    FileValidators validators;
    char tag[96];
    // The quotes are part of the tag. Inode, size and time in hexadecimal make it change when a
    // file is replaced, resized or rewritten at another time; a size of 255 appears as "ff".
    std::snprintf(tag, sizeof tag, "\"%llx-%llx-%llx.%lx\"", static_cast<unsigned long long>(info.st_ino),
                  static_cast<unsigned long long>(info.st_size), static_cast<unsigned long long>(info.st_mtim.tv_sec),
                  static_cast<unsigned long>(info.st_mtim.tv_nsec));
    validators.etag = tag;
    validators.modified = info.st_mtim.tv_sec;
    validators.lastModified = HttpDate(validators.modified);
    return validators;
}

std::string HttpDate(std::time_t time) {
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

std::optional<std::time_t> ParseHttpDate(std::string_view text) {
    const std::string date(Trim(text));
    std::tm utc{};
    const char* end = strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &utc);
    // Text left over after "GMT" makes the date invalid.
    if (!end || *end != '\0') return std::nullopt;
    return timegm(&utc);
}

bool IsNotModified(const RequestHead& request, const FileValidators& validators) {
    const auto tags = request.Values("if-none-match");
    // When tags are sent they alone decide, and the date is not looked at even if none of them
    // matches.
    if (!tags.empty()) {
        for (std::string_view field : tags) {
            while (!field.empty()) {
                const std::size_t comma = std::min(field.find(','), field.size());
                std::string_view tag = Trim(field.substr(0, comma));
                // The min keeps the last entry, which has no comma after it, from removing more
                // than is left.
                field.remove_prefix(std::min(comma + 1, field.size()));
                if (tag == "*") return true;
                // Weak comparison, as for GET and HEAD.
                if (tag.starts_with("W/")) tag.remove_prefix(2);
                if (tag == validators.etag) return true;
            }
        }
        return false;
    }
    const auto since = request.Values("if-modified-since");
    if (since.size() != 1) return false;
    const auto date = ParseHttpDate(since.front());
    // Equal times count as not modified; both are whole seconds.
    return date && validators.modified <= *date;
}

bool IfRangeMatches(std::string_view ifRange, const FileValidators& validators) {
    ifRange = Trim(ifRange);
    // A weak tag starts with W, so it falls through to the date comparison and fails. The date
    // must be the very text that was sent as the last modification: a later one does not match.
    if (ifRange.starts_with('"')) return ifRange == validators.etag;
    return ifRange == validators.lastModified;
}

}  // namespace Hotboot
