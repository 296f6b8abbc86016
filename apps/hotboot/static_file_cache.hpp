#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace Hotboot {

struct RequestHead;

// The cache rules of a release tree: a path that names a version (N/NAME, zip/V/NAME) never
// changes its bytes and may be kept for good; anything else ("versions.json") is revalidated on
// every use.
bool IsVersionCodedPath(std::string_view requestPath);
// The Cache-Control value for a request path.
std::string_view CacheControlFor(std::string_view requestPath);

// What identifies one state of a file: a strong entity tag from its inode, size and modification
// time (a publish replaces a file by rename, so each replacement has a new one) and its
// modification time.
struct FileValidators {
    std::string etag;  // with its quotes
    std::time_t modified = 0;
    std::string lastModified;  // as an HTTP date
};
FileValidators ValidatorsOf(const struct stat& info);

// "Sun, 06 Nov 1994 08:49:37 GMT"; nullopt for text that is no such date.
std::string HttpDate(std::time_t time);
std::optional<std::time_t> ParseHttpDate(std::string_view text);

// A GET or HEAD whose validators match: If-None-Match (any of its tags, or "*") or, without it,
// If-Modified-Since at or after the modification time.
bool IsNotModified(const RequestHead& request, const FileValidators& validators);
// An If-Range that names this state of the file (its entity tag, or exactly its date).
bool IfRangeMatches(std::string_view ifRange, const FileValidators& validators);

}  // namespace Hotboot
