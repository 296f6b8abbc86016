#pragma once

#include <string>
#include <string_view>

namespace Engine {

// Text from outside (file names, names inside manifests and bundles) as it may go into one line
// of a listing or an error: control characters (C0, DEL, C1) and bytes that are not UTF-8 become
// escapes (\n, \r, \t, \xHH, \u00HH for C1), and a backslash becomes \\, so a name can neither
// split a record nor steer the terminal, and the escaped form reads back unambiguously. Other
// text is unchanged.
std::string Printable(std::string_view text);

// True when the text holds a control character (C0, DEL or C1).
bool HasControlCharacter(std::string_view text);

}  // namespace Engine
