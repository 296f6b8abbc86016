#pragma once

#include <string>
#include <string_view>

namespace Framework {

// Resolves the escapes of regular-expression text: \a \b \e \f \n \r \t \v, \xXX, \uXXXX (surrogate
// pairs combined), up to three octal digits, \cX control characters, and a backslash before a
// non-word character standing for that character. Throws FormatError for an unrecognised letter or
// digit escape, too few hexadecimal digits, or a backslash at the end.
std::string RegexUnescape(std::string_view text);

}  // namespace Framework
