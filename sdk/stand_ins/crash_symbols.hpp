#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Sdk {

// The functions of an ELF file, from its symbol table or else its dynamic symbols, to name the
// frames of a crash report by their offsets in the file.
class ElfSymbols {
public:
    // nullopt when the file is gone or is no 64-bit ELF file.
    static std::optional<ElfSymbols> Load(const std::string& path);
    // The function that holds the byte at `fileOffset` of the file, as "name+0xN" (demangled);
    // nullopt where the file names none.
    std::optional<std::string> At(std::uint64_t fileOffset) const;

private:
    struct Segment {
        std::uint64_t offset, size, address;
    };
    struct Function {
        std::uint64_t address, size;
        std::string name;
    };
    std::vector<Segment> _segments;
    std::vector<Function> _functions;  // by address
};

}  // namespace Sdk
