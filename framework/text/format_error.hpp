#pragma once

#include <stdexcept>

namespace Framework {

// A malformed composite format, a missing argument, a bad numeric format specifier or an
// unrecognised escape sequence.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Framework
