#include "sdk/stand_ins/crash_symbols.hpp"

#include <cxxabi.h>
#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace Sdk {

namespace {

class ElfFile {
public:
    explicit ElfFile(const std::string& path) : _in(path, std::ios::binary) {
        if (_in) {
            _in.seekg(0, std::ios::end);
            _size = static_cast<std::uint64_t>(_in.tellg());
        }
    }
    // Reads `count` records of T at `offset`, all inside the file; false otherwise.
    template <class T>
    bool Read(std::uint64_t offset, std::uint64_t count, std::vector<T>& out) {
        if (!_in || count > _size / sizeof(T) || offset > _size - count * sizeof(T)) return false;
        out.resize(count);
        _in.seekg(static_cast<std::streamoff>(offset));
        _in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count * sizeof(T)));
        return static_cast<bool>(_in);
    }

private:
    std::ifstream _in;
    std::uint64_t _size = 0;
};

std::string Demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                      &std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

}  // namespace

std::optional<ElfSymbols> ElfSymbols::Load(const std::string& path) {
    ElfFile file(path);
    std::vector<Elf64_Ehdr> header;
    if (!file.Read(0, 1, header)) return std::nullopt;
    const Elf64_Ehdr& elf = header[0];
    if (std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 || elf.e_ident[EI_CLASS] != ELFCLASS64)
        return std::nullopt;

    ElfSymbols symbols;
    std::vector<Elf64_Phdr> segments;
    if (elf.e_phentsize != sizeof(Elf64_Phdr) || !file.Read(elf.e_phoff, elf.e_phnum, segments))
        return std::nullopt;
    for (const auto& segment : segments)
        if (segment.p_type == PT_LOAD)
            symbols._segments.push_back({segment.p_offset, segment.p_filesz, segment.p_vaddr});

    std::vector<Elf64_Shdr> sections;
    if (elf.e_shentsize != sizeof(Elf64_Shdr) || !file.Read(elf.e_shoff, elf.e_shnum, sections))
        return symbols;
    // The full symbol table where there is one; a stripped file keeps only its dynamic symbols.
    for (const std::uint32_t kind : {SHT_SYMTAB, SHT_DYNSYM}) {
        for (const auto& section : sections) {
            if (section.sh_type != kind || section.sh_link >= sections.size()) continue;
            std::vector<Elf64_Sym> table;
            std::vector<char> names;
            const auto& strings = sections[section.sh_link];
            if (!file.Read(section.sh_offset, section.sh_size / sizeof(Elf64_Sym), table) ||
                !file.Read(strings.sh_offset, strings.sh_size, names) || names.empty())
                continue;
            names.back() = '\0';
            for (const auto& symbol : table)
                if (ELF64_ST_TYPE(symbol.st_info) == STT_FUNC && symbol.st_value != 0 &&
                    symbol.st_name < names.size())
                    symbols._functions.push_back({symbol.st_value, std::max<std::uint64_t>(symbol.st_size, 1),
                                                  names.data() + symbol.st_name});
        }
        if (!symbols._functions.empty()) break;
    }
    std::sort(symbols._functions.begin(), symbols._functions.end(),
              [](const Function& a, const Function& b) { return a.address < b.address; });
    return symbols;
}

std::optional<std::string> ElfSymbols::At(std::uint64_t fileOffset) const {
    // The file offset as the address the symbols are given in.
    std::optional<std::uint64_t> address;
    for (const auto& segment : _segments)
        if (fileOffset >= segment.offset && fileOffset < segment.offset + segment.size)
            address = fileOffset - segment.offset + segment.address;
    if (!address) return std::nullopt;
    auto after = std::upper_bound(_functions.begin(), _functions.end(), *address,
                                  [](std::uint64_t a, const Function& f) { return a < f.address; });
    // The nearest functions starting at or below the address; one of them holds it.
    for (auto it = after; it != _functions.begin();) {
        --it;
        if (*address < it->address + it->size) {
            char offset[32];
            std::snprintf(offset, sizeof offset, "+0x%llx",
                          static_cast<unsigned long long>(*address - it->address));
            return Demangled(it->name.c_str()) + offset;
        }
        if (after - it > 8) break;
    }
    return std::nullopt;
}

}  // namespace Sdk
