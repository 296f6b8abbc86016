#pragma once

#include <any>
#include <span>
#include <string>
#include <string_view>

namespace Framework {

// Composite formatting: `{index[,alignment][:format]}` items replaced by the texts of `args`, with
// `{{` and `}}` standing for braces. Numbers take numeric format specifiers (see numeric_format.hpp);
// texts and booleans ignore them. Throws FormatError for a malformed format or a missing argument.
void AppendComposite(std::string& out, std::string_view format, std::span<const std::any> args);

// The text form of a value, optionally with a format specifier: empty for no value (or a null
// text), "True"/"False" for booleans, numbers in the invariant culture, texts as they are, and the
// type's name for anything else.
void AppendValue(std::string& out, const std::any& value, std::string_view specifier = {});
std::string ToText(const std::any& value);

// True for the text kinds: std::string, std::string_view, const char*, std::optional<std::string>.
bool IsText(const std::any& value);

}  // namespace Framework
