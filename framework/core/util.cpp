/*
 * Gathers stateless helpers for tolerant float comparison, path joining, hashing, weighted text
 * length and word filtering. The comparisons all depend on the one mutable ThresHold, both Combine
 * overloads and ToBuiltInPath join through Append, and IsLenthLegal and Trim measure with Weight,
 * so each group keeps one rule. ContainsSensitive is the exception to statelessness: it compiles
 * words as PCRE2 patterns and keeps them in a cache per thread.
 */
#include "framework/core/util.hpp"

// Must come before the include: it maps the generic pcre2 names to the 8-bit functions, which fit
// the bytes of std::string.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "engine/platform/application.hpp"
#include "engine/platform/md5_digest.hpp"
#include "engine/platform/utf8.hpp"

namespace Framework {

// The tolerance is absolute, not relative. From 1024 upwards neighbouring floats lie further apart
// than 0.0001, so there Equal holds only for identical values. Changing it affects every
// comparison below.
float Util::ThresHold = 0.0001f;

bool Util::Equal(float a, float b) { return std::fabs(a - b) < ThresHold; }
bool Util::GreatThan(float a, float b) { return a - b > ThresHold; }
bool Util::LessThan(float a, float b) { return b - a > ThresHold; }
// Accepts a slightly smaller a: GreatEqual(1.0f, 1.00005f) is true through Equal. A NaN operand
// makes all five comparisons false.
bool Util::GreatEqual(float a, float b) { return GreatThan(a, b) || Equal(a, b); }
bool Util::LessEqual(float a, float b) { return LessThan(a, b) || Equal(a, b); }

namespace {

// Adds a separator only where one is missing: "a" and "a/" followed by "b" both give "a/b". An
// element starting with "/" discards what was joined so far, so "a" followed by "/b" gives "/b",
// and an empty element adds no trailing slash.
void Append(std::string& path, std::string_view element) {
    if (element.empty()) return;
    if (element.front() == '/') {
        path.assign(element);
        return;
    }
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(element);
}

}  // namespace

std::optional<std::string> Util::Combine(std::span<const std::string> args) {
    // No arguments give no value, whereas a list of empty strings gives an empty path.
    if (args.empty()) return std::nullopt;
    std::string path = args.front();
    for (std::size_t i = 1; i < args.size(); ++i) Append(path, args[i]);
    return path;
}

std::optional<std::string> Util::Combine(std::initializer_list<std::string_view> args) {
    if (args.size() == 0) return std::nullopt;
    std::string path(*args.begin());
    for (auto it = args.begin() + 1; it != args.end(); ++it) Append(path, *it);
    return path;
}

std::string Util::GetBuiltInPath(RuntimeConfiguration::Platform platform) {
    // On Android this is a URL into the package archive, not a plain file system path, so ordinary
    // file calls cannot open it.
    if (platform == RuntimeConfiguration::Platform::Android)
        return "jar:file://" + Engine::Application::dataPath() + "!/assets";
    return Engine::Application::streamingAssetsPath();
}

std::string Util::ToBuiltInPath(std::string_view name, RuntimeConfiguration::Platform platform) {
    std::string path = GetBuiltInPath(platform);
    // Pass a relative name: one with a leading "/" replaces the built-in root.
    Append(path, name);
    return path;
}

std::string Util::GetPlatformName() { return "17f1c6a51ecb95fa3a89778a48eb51c6"; }
std::string Util::GetManifestFileName() { return "17f1c6a51ecb95fa3a89778a48eb51c6"; }

std::optional<std::string> Util::GetMd5Hash(std::string_view text) {
    return GetMd5Hash(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<std::string> Util::GetMd5Hash(std::span<const std::uint8_t> bytes) {
    // Empty input has no hash here, although MD5 defines one for it; the text overload inherits
    // this.
    if (bytes.empty()) return std::nullopt;
    return Engine::Md5Digest::Of(bytes);
}

namespace {

std::uint64_t Weight(char32_t codePoint, std::uint32_t nonAsciiCounting, std::uint32_t asciiCounting) {
    // The cheaper weight covers Latin-1 too, not just ASCII. With weights 2 and 1, "é" counts 1,
    // "中" counts 2 and an emoji beyond the basic plane counts 4.
    if (codePoint < 256) return asciiCounting;
    // Outside the basic plane a character is a surrogate pair: two units.
    return codePoint >= 0x10000 ? 2ull * nonAsciiCounting : nonAsciiCounting;
}

}  // namespace

bool Util::IsLenthLegal(std::string_view text, std::uint32_t maxLen, std::uint32_t nonAsciiCounting,
                        std::uint32_t asciiCounting) {
    // Summed in 64 bits, so large weights cannot wrap around before the comparison with maxLen.
    std::uint64_t total = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Engine::Utf8Char c = Engine::NextUtf8Char(text, at);
        total += Weight(c.codePoint, nonAsciiCounting, asciiCounting);
        // Reaching maxLen exactly is still legal: with weights 2 and 1 and a limit of 4, "ab中"
        // passes and "ab中c" does not.
        if (total > maxLen) return false;
        at += c.bytes;
    }
    return true;
}

std::string Util::Trim(std::string_view text, std::uint32_t maxLen, std::uint32_t nonAsciiCounting,
                       std::uint32_t asciiCounting) {
    std::uint64_t total = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const Engine::Utf8Char c = Engine::NextUtf8Char(text, at);
        total += Weight(c.codePoint, nonAsciiCounting, asciiCounting);
        // Leaves before at moves, so the cut falls in front of the character that exceeds the
        // limit. With weights 2 and 1 and a limit of 3, "a中文" becomes "a中".
        if (total > maxLen) break;
        at += c.bytes;
    }
    return std::string(text.substr(0, at));
}

namespace {

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

std::string Pcre2Message(int code) {
    PCRE2_UCHAR buffer[256];
    // PCRE2 truncates a message that does not fit and still terminates it.
    pcre2_get_error_message(code, buffer, sizeof buffer);
    return reinterpret_cast<const char*>(buffer);
}

}  // namespace

namespace {

// Compiled sensitive words, kept per thread: word lists are fixed game data checked again and
// again, and compiling dominates the cost of a check. Cleared whole if a list grows past the bound.
class PatternCache {
public:
    // Words are regular expressions, so metacharacters in them are active. The returned pattern
    // belongs to the cache and may be destroyed by the next Get, so use it before asking for
    // another. An invalid word throws before anything is stored.
    const pcre2_code* Get(const std::string& word) {
        if (auto found = _patterns.find(word); found != _patterns.end()) return found->second.get();
        int error = 0;
        PCRE2_SIZE offset = 0;
        std::unique_ptr<pcre2_code, CodeFree> code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(word.data()),
                                                                 word.size(), PCRE2_UTF | PCRE2_CASELESS, &error,
                                                                 &offset, nullptr));
        if (!code)
            throw std::invalid_argument("sensitive word is not a valid pattern at offset " + std::to_string(offset) +
                                        ": " + Pcre2Message(error));
        pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);  // without JIT support the interpreter runs
        // Clearing comes before the insertion, so the pattern about to be returned survives.
        if (_patterns.size() >= MaxPatterns) _patterns.clear();
        return _patterns.emplace(word, std::move(code)).first->second.get();
    }

    pcre2_match_data* MatchData() { return _matchData.get(); }

private:
    static constexpr std::size_t MaxPatterns = 16384;
    std::unordered_map<std::string, std::unique_ptr<pcre2_code, CodeFree>> _patterns;
    // Only whether a word matches is asked, so one pair of offsets suffices for every pattern.
    std::unique_ptr<pcre2_match_data, MatchDataFree> _matchData{pcre2_match_data_create(1, nullptr)};
};

}  // namespace

bool Util::ContainsSensitive(std::string_view text, std::span<const std::string> sensitiveWords) {
    thread_local PatternCache cache;
    // NOTEMPTY: a word such as "x*" matches the empty text everywhere; only real hits count.
    std::uint32_t options = PCRE2_NOTEMPTY;
    for (const std::string& word : sensitiveWords) {
        const pcre2_code* code = cache.Get(word);
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, options,
                                   cache.MatchData(), nullptr);
        // Zero is a hit too: PCRE2 returns it when a pattern has groups that the single offset
        // pair cannot hold.
        if (rc >= 0) return true;
        if (rc == PCRE2_ERROR_NOMATCH) {
            // The first match checked the whole text as UTF-8; later words need not check it again.
            options |= PCRE2_NO_UTF_CHECK;
            continue;
        }
        // The error codes are negative and ERR1 is the highest, so the range runs downwards to
        // ERR21.
        if (rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21)
            throw std::invalid_argument("text is not valid UTF-8: " + Pcre2Message(rc));
        // Other failures, such as an exceeded match limit, throw instead of passing for "no
        // match".
        throw std::invalid_argument("sensitive word could not be matched: " + Pcre2Message(rc));
    }
    return false;
}

}  // namespace Framework
