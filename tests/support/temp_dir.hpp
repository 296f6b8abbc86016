#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace TestSupport {

// A fresh directory under the system's temporary directory, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return _path; }
    std::string operator/(const std::string& name) const { return (_path / name).string(); }

private:
    std::filesystem::path _path;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);
// `size` bytes that do not compress, the same for the same seed.
std::string Noise(std::size_t size, std::uint32_t seed);

}  // namespace TestSupport
