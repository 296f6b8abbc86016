#pragma once

#include <string>
#include <string_view>

namespace Hotboot {

// `text` with each control character written as an escape ("\n", "\r", "\t", "\xhh") and each
// backslash doubled, so that an outside name or value can neither split nor recolour an output
// line, and a script can tell it apart from what surrounds it.
std::string EscapeControlCharacters(std::string_view text);

}  // namespace Hotboot
