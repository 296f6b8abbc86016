#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace Engine {

// Lowercase hexadecimal digits of `bytes`, two per byte, without separators.
std::string ToHex(std::span<const std::uint8_t> bytes);

// A streaming MD5 digest: feed the bytes in any number of pieces, then take the 32 lowercase hex
// digits. Throws std::runtime_error only when the crypto library cannot provide MD5.
class Md5Digest {
public:
    Md5Digest();
    ~Md5Digest();
    Md5Digest(Md5Digest&&) noexcept;
    Md5Digest& operator=(Md5Digest&&) noexcept;

    void Update(std::span<const std::uint8_t> bytes);
    void Update(std::string_view bytes) {
        Update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }
    // The digest of everything fed so far; the digest starts over afterwards.
    std::string HexDigest();
    std::uint64_t size() const { return _size; }

    static std::string Of(std::span<const std::uint8_t> bytes);
    static std::string Of(std::string_view bytes) {
        return Of({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }
    // Of a file's content, read in pieces. Throws std::runtime_error ("read PATH: reason").
    static std::string OfFile(const std::filesystem::path& file);

private:
    struct Context;
    std::unique_ptr<Context> _context;
    std::uint64_t _size = 0;
};

}  // namespace Engine
