#include "framework/text/strings.hpp"

#include <stdexcept>

#include "framework/text/composite_format.hpp"
#include "framework/text/regex_unescape.hpp"
#include "framework/core/shared_variable.hpp"

namespace Framework {

std::string Strings::Format(std::string_view format, std::span<const std::any> ss) {
    std::string& sb = SharedVariable::Instance().stringBuilder();
    sb.clear();
    AppendComposite(sb, format, ss);
    return sb;
}

std::string Strings::Join(std::span<const std::any> ss) {
    std::string& sb = SharedVariable::Instance().stringBuilder();
    sb.clear();
    for (std::size_t i = 0; i < ss.size(); ++i) {
        if (ss[i].has_value() && !IsText(ss[i]) && ss[i].type() != typeid(std::nullptr_t))
            throw std::invalid_argument("Strings::Join: element " + std::to_string(i) + " is not a text");
        AppendValue(sb, ss[i]);
    }
    return sb;
}

std::string Strings::UnescapeFormat(std::string_view format, std::span<const std::any> ss) {
    return RegexUnescape(Format(format, ss));
}

}  // namespace Framework
