#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/delegate.hpp"
#include "framework/core/runtime_configuration.hpp"

namespace Engine {
class VideoClip;
class VideoPlayer;
}  // namespace Engine

namespace Framework {

// Stateless helpers: tolerant float comparison, path joining, the packaged asset location, MD5
// digests, weighted text length and sensitive-word search.
class Util {
public:
    // Tolerance of every comparison below.
    static float ThresHold;

    static bool Equal(float a, float b);
    static bool GreatThan(float a, float b);
    static bool LessThan(float a, float b);
    static bool GreatEqual(float a, float b);
    static bool LessEqual(float a, float b);

    // Joins the elements in turn: "/" goes between unless the path so far is empty or already ends
    // in "/"; an absolute element replaces what came before; an empty one adds nothing. Null for
    // no elements.
    static std::optional<std::string> Combine(std::span<const std::string> args);
    static std::optional<std::string> Combine(std::initializer_list<std::string_view> args);

    // Android: "jar:file://" + the application's data path + "!/assets"; elsewhere the
    // streaming-assets directory.
    static std::string GetBuiltInPath(RuntimeConfiguration::Platform platform);
    static std::string ToBuiltInPath(std::string_view name, RuntimeConfiguration::Platform platform);
    // Folder of the built-in bundles and name of the bundle-manifest bundle.
    static std::string GetPlatformName();
    static std::string GetManifestFileName();

    // 32 lowercase hexadecimal digits; null for empty input.
    static std::optional<std::string> GetMd5Hash(std::string_view text);
    static std::optional<std::string> GetMd5Hash(const char* text) {
        return text ? GetMd5Hash(std::string_view(text)) : std::nullopt;
    }
    static std::optional<std::string> GetMd5Hash(std::span<const std::uint8_t> bytes);

    // Weights count per UTF-16 code unit of the (UTF-8) text: a unit below 256 weighs
    // asciiCounting, any other nonAsciiCounting.
    static bool IsLenthLegal(std::string_view text, std::uint32_t maxLen, std::uint32_t nonAsciiCounting,
                             std::uint32_t asciiCounting);
    // The longest prefix whose weights fit in maxLen. A character outside the basic plane (two
    // units) is kept or dropped whole.
    static std::string Trim(std::string_view text, std::uint32_t maxLen, std::uint32_t nonAsciiCounting,
                            std::uint32_t asciiCounting);

    // True when some word, as a case-insensitive regular expression (PCRE2, UTF), has a match of
    // non-zero length in the text; words are tried in order. A word that is not a valid pattern,
    // or a text that is not valid UTF-8, throws std::invalid_argument.
    static bool ContainsSensitive(std::string_view text, std::span<const std::string> sensitiveWords);

    // Video routines on the asset loader's host object (framework/asset/util_video.cpp, beside the
    // loader they use), one step a frame (the asset loader must be
    // initialised). PrepareVideo sets the source, turns play-on-wake off, prepares, and calls
    // `callback` once the player is prepared; a player that reports an error ends the routine with
    // a platform-log line and the callback as well. PlayWhilePrepared plays at once when prepared,
    // else in the first frame in which it is. A missing player does nothing.
    static void PrepareVideo(Engine::VideoPlayer* player, const std::string& url, const Engine::Action& callback,
                             RuntimeConfiguration::Platform platform);
    static void PrepareVideo(Engine::VideoPlayer* player, const std::shared_ptr<Engine::VideoClip>& clip,
                             const Engine::Action& callback);
    static void PlayWhilePrepared(Engine::VideoPlayer* player);
};

}  // namespace Framework
