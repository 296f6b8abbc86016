#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.hpp"

namespace crypto_test {

using TestSupport::ReadFile;
using TestSupport::WriteFile;
using ScratchDir = TestSupport::TempDir;

// Runs an openssl command of the test's own making (fixed arguments, paths in a fresh temporary
// directory); answers its exit status.
inline int Run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

}  // namespace crypto_test
