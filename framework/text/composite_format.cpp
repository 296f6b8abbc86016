/*
 * Builds text from a format string with numbered items such as {0,-5:X} and a list of type-erased
 * arguments. AppendComposite parses the string, copies literal text, and hands each argument with
 * its specifier to AppendValue, which picks the conversion by the exact type held; numbers go on
 * to AppendNumber. Alignment is applied afterwards, to the text that the item has just added. All
 * output is appended to the caller's string, so when a FormatError is thrown the text produced
 * before it stays there.
 */
#include "framework/text/composite_format.hpp"

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

#include "framework/text/format_error.hpp"
#include "framework/text/numeric_format.hpp"

namespace Framework {
namespace {

// Digits of an index or alignment are read while the value is below this limit, so 1000000 itself
// is accepted and a longer number ends the item with a format error.
constexpr int kDigitLimit = 1000000;

// Answers false without touching the output when the value holds another type, so calls can be
// chained until one matches. The match is exact: long and long long are different types even where
// their sizes agree, and each needs its own call.
template <class T>
bool AppendInteger(std::string& out, const std::any& value, std::string_view specifier) {
    if (value.type() != typeid(T)) return false;
    const T v = std::any_cast<T>(value);
    // Widening to 64 bits would lose the original width, so sizeof(T) is passed along: a short
    // travels as a 64-bit value marked as 2 bytes.
    if constexpr (std::is_signed_v<T>)
        AppendNumber(out, NumericValue::Of(static_cast<std::int64_t>(v), static_cast<int>(sizeof(T))), specifier);
    else
        AppendNumber(out, NumericValue::Of(static_cast<std::uint64_t>(v), static_cast<int>(sizeof(T))), specifier);
    return true;
}

// The demangler allocates its result with malloc, hence std::free as the deleter. If demangling
// fails, the raw type name is used.
std::string TypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// The length alignment pads to is counted in UTF-16 code units: a character beyond the basic
// plane counts twice.
std::size_t Utf16Length(std::string_view text) {
    // Every byte that is not a continuation byte starts a character and counts once; a lead byte
    // of a four-byte sequence counts once more. C3 A9 gives 1 and F0 9F 98 80 gives 2.
    std::size_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++n;
        if ((c & 0xF8) == 0xF0) ++n;
    }
    return n;
}

[[noreturn]] void Malformed(std::string_view format, std::size_t position, std::string_view what) {
    throw FormatError("Input string was not in a correct format: " + std::string(what) + " at position " +
                      std::to_string(position) + " of \"" + std::string(format) + "\"");
}

}  // namespace

// Accepts the same types that AppendValue copies as text. Only the type is looked at, so a null
// const char* or an empty optional is still text, while an empty std::any is not.
bool IsText(const std::any& value) {
    const auto& t = value.type();
    return t == typeid(std::string) || t == typeid(std::string_view) || t == typeid(const char*) ||
           t == typeid(char*) || t == typeid(std::optional<std::string>);
}

// The specifier affects numbers only; text, bool and char ignore it. An empty std::any, a null
// pointer to characters, an empty optional and nullptr append nothing, and a type without a branch
// appends its type name.
void AppendValue(std::string& out, const std::any& value, std::string_view specifier) {
    if (!value.has_value()) return;
    const auto& type = value.type();
    if (type == typeid(std::string)) {
        out += std::any_cast<const std::string&>(value);
    } else if (type == typeid(std::string_view)) {
        out += std::any_cast<std::string_view>(value);
    } else if (type == typeid(const char*)) {
        if (const char* s = std::any_cast<const char*>(value)) out += s;
    } else if (type == typeid(char*)) {
        if (const char* s = std::any_cast<char*>(value)) out += s;
    } else if (type == typeid(std::optional<std::string>)) {
        if (const auto& s = std::any_cast<const std::optional<std::string>&>(value)) out += *s;
    } else if (type == typeid(bool)) {
        out += std::any_cast<bool>(value) ? "True" : "False";
    } else if (type == typeid(char)) {
        // A plain char is written as a character, whereas signed char and unsigned char fall
        // through to the integer branches and are written as numbers.
        out += std::any_cast<char>(value);
    } else if (type == typeid(float)) {
        AppendNumber(out, NumericValue::Of(std::any_cast<float>(value)), specifier);
    } else if (type == typeid(double)) {
        AppendNumber(out, NumericValue::Of(std::any_cast<double>(value)), specifier);
    } else if (type == typeid(long double)) {
        AppendNumber(out, NumericValue::Of(static_cast<double>(std::any_cast<long double>(value))), specifier);
    } else if (type == typeid(std::nullptr_t)) {
        // null: no text
    } else if (AppendInteger<int>(out, value, specifier) || AppendInteger<unsigned>(out, value, specifier) ||
               AppendInteger<long>(out, value, specifier) || AppendInteger<unsigned long>(out, value, specifier) ||
               AppendInteger<long long>(out, value, specifier) ||
               AppendInteger<unsigned long long>(out, value, specifier) ||
               AppendInteger<short>(out, value, specifier) || AppendInteger<unsigned short>(out, value, specifier) ||
               AppendInteger<signed char>(out, value, specifier) ||
               AppendInteger<unsigned char>(out, value, specifier)) {
    } else {
        out += TypeName(type);
    }
}

std::string ToText(const std::any& value) {
    std::string out;
    AppendValue(out, value);
    return out;
}

// Each turn of the loop handles one escaped brace, one run of literal text or one whole item. With
// "ab" as the only argument, "{0,-4}|" gives "ab  |" and "{0,4}|" gives "  ab|".
void AppendComposite(std::string& out, std::string_view format, std::span<const std::any> args) {
    const std::size_t n = format.size();
    std::size_t i = 0;
    std::string specifier;
    while (i < n) {
        const char c = format[i];
        if (c == '}') {
            // Outside an item a closing brace is legal only when doubled, and the pair yields a
            // single one.
            if (i + 1 < n && format[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            Malformed(format, i, "unmatched '}'");
        }
        if (c != '{') {
            const std::size_t next = format.find_first_of("{}", i);
            const std::size_t stop = next == std::string_view::npos ? n : next;
            out.append(format.substr(i, stop - i));
            i = stop;
            continue;
        }
        if (i + 1 < n && format[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        // The position of the opening brace is kept for error messages, as i moves on through the
        // item.
        const std::size_t itemStart = i++;
        if (i >= n || format[i] < '0' || format[i] > '9') Malformed(format, itemStart, "a format item needs an index");
        int index = 0;
        // The limit also keeps the int from overflowing: the largest value the loop can leave is
        // 999999 * 10 + 9 = 9999999. Any digit after that stays unread and fails the check for the
        // closing brace.
        while (i < n && format[i] >= '0' && format[i] <= '9' && index < kDigitLimit)
            index = index * 10 + (format[i++] - '0');
        while (i < n && format[i] == ' ') ++i;
        int alignment = 0;
        if (i < n && format[i] == ',') {
            ++i;
            while (i < n && format[i] == ' ') ++i;
            bool left = false;
            if (i < n && format[i] == '-') {
                left = true;
                ++i;
            }
            if (i >= n || format[i] < '0' || format[i] > '9') Malformed(format, itemStart, "alignment needs digits");
            while (i < n && format[i] >= '0' && format[i] <= '9' && alignment < kDigitLimit)
                alignment = alignment * 10 + (format[i++] - '0');
            if (left) alignment = -alignment;
            while (i < n && format[i] == ' ') ++i;
        }
        // The string is shared by all items, so an item without a specifier must not inherit the
        // previous one.
        specifier.clear();
        if (i < n && format[i] == ':') {
            ++i;
            while (true) {
                if (i >= n) Malformed(format, itemStart, "unterminated format item");
                const char f = format[i];
                if (f == '}') {
                    // A doubled brace belongs to the specifier, and the pairs are taken from the
                    // left: "{0:X}}}" has the specifier "X}", while "{0:X}}" never finds its end
                    // and is refused.
                    if (i + 1 < n && format[i + 1] == '}') {
                        specifier += '}';
                        i += 2;
                        continue;
                    }
                    break;
                }
                if (f == '{') {
                    if (i + 1 < n && format[i + 1] == '{') {
                        specifier += '{';
                        i += 2;
                        continue;
                    }
                    Malformed(format, i, "unexpected '{' in a format specifier");
                }
                specifier += f;
                ++i;
            }
        }
        // Items with and without a specifier meet here; the loop above stops on the closing brace
        // without consuming it.
        if (i >= n || format[i] != '}') Malformed(format, itemStart, "unterminated format item");
        ++i;
        // The index is checked only after the item has been parsed, so a malformed item is
        // reported as such even when its index is also out of range.
        if (static_cast<std::size_t>(index) >= args.size())
            throw FormatError("Index (zero based) must be greater than or equal to zero and less than the size of the "
                              "argument list: item {" + std::to_string(index) + "} with " +
                              std::to_string(args.size()) + " argument(s) in \"" + std::string(format) + "\"");
        // Marks where this item's text begins, so that earlier output is neither measured nor
        // padded.
        const std::size_t start = out.size();
        AppendValue(out, args[static_cast<std::size_t>(index)], specifier);
        const std::size_t width = static_cast<std::size_t>(alignment < 0 ? -alignment : alignment);
        const std::size_t length = Utf16Length(std::string_view(out).substr(start));
        // Alignment is a minimum width: longer text is kept whole. A positive value puts the
        // spaces before the item's text, a negative one after it.
        if (length < width) {
            if (alignment > 0)
                out.insert(start, width - length, ' ');
            else
                out.append(width - length, ' ');
        }
    }
}

}  // namespace Framework
