#pragma once

#include <string_view>

#include "engine/platform/atomic_file.hpp"

// Whether the client stores a file under this name in its resource directory. A name that is not a
// plain file name would be stored outside the local directory; a temporary's name never names a
// stored file, so the sweeper cannot take one for a leftover.
inline bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
           !Engine::AtomicFile::IsTemporaryName(name);
}
