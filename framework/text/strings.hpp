#pragma once

#include <any>
#include <array>
#include <concepts>
#include <span>
#include <string>
#include <string_view>

#include "framework/text/format_error.hpp"

namespace Framework {

template <class... A>
concept NotAnArgumentList = !(sizeof...(A) == 1 && (std::convertible_to<const A&, std::span<const std::any>> && ...));

// Text building over the shared buffer of SharedVariable. Main thread only and not re-entrant:
// an argument must not itself be formatted through Strings while one of these runs.
class Strings {
public:
    // Composite formatting ("{0}", "{1,-8}", "{0:0.##}", "{0:f2}", "{{"); throws FormatError for a
    // malformed format or a missing argument.
    static std::string Format(std::string_view format, std::span<const std::any> ss);
    template <class... A>
        requires NotAnArgumentList<A...>
    static std::string Format(std::string_view format, const A&... ss) {
        const std::array<std::any, sizeof...(A)> args{std::any(ss)...};
        return Format(format, std::span<const std::any>(args));
    }

    // The texts concatenated in order; an empty value adds nothing. Throws std::invalid_argument for
    // an element that is not a text.
    static std::string Join(std::span<const std::any> ss);
    template <class... A>
        requires NotAnArgumentList<A...>
    static std::string Join(const A&... ss) {
        const std::array<std::any, sizeof...(A)> args{std::any(ss)...};
        return Join(std::span<const std::any>(args));
    }

    // Format, then resolve the regular-expression escapes of the result (\n, \t, \uXXXX, ...);
    // throws FormatError for an unrecognised escape.
    static std::string UnescapeFormat(std::string_view format, std::span<const std::any> ss);
    template <class... A>
        requires NotAnArgumentList<A...>
    static std::string UnescapeFormat(std::string_view format, const A&... ss) {
        const std::array<std::any, sizeof...(A)> args{std::any(ss)...};
        return UnescapeFormat(format, std::span<const std::any>(args));
    }
};

}  // namespace Framework
