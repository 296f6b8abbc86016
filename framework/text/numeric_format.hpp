#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Framework {

// A number to be formatted, with the kind and width it had as a value.
struct NumericValue {
    enum class Kind { Signed, Unsigned, Single, Double };
    Kind kind = Kind::Signed;
    int bytes = 4;  // width of integer kinds, for hexadecimal of negative values
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    double floatingValue = 0.0;

    static NumericValue Of(std::int64_t v, int bytes) { return {Kind::Signed, bytes, v, 0, 0.0}; }
    static NumericValue Of(std::uint64_t v, int bytes) { return {Kind::Unsigned, bytes, 0, v, 0.0}; }
    static NumericValue Of(float v) { return {Kind::Single, 4, 0, 0, v}; }
    static NumericValue Of(double v) { return {Kind::Double, 8, 0, 0, v}; }
};

// Appends `value` formatted with a numeric format specifier (invariant culture): a standard one
// (a letter with an optional precision: D, E, F, G, N, P, R, X) or a custom one built of 0 # . , %
// per-mille E0 quotes escapes and up to three ;-separated sections. An empty specifier is "G".
// Throws FormatError for a specifier that does not apply to the value.
void AppendNumber(std::string& out, const NumericValue& value, std::string_view specifier);

}  // namespace Framework
