#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Engine {

// The function of an ELF file that holds the byte at `fileOffset` of the file, as "name+0xN"
// (demangled), from its symbol table or else its dynamic symbols; nullopt when the file is gone,
// is no 64-bit ELF file or names no function there.
std::optional<std::string> SymbolAtFileOffset(const std::string& path, std::uint64_t fileOffset);

}  // namespace Engine
