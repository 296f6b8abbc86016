/*
 * Finds the size of a PNG image from its first 33 bytes without decoding any pixels. ReadPngSize
 * checks the signature, the IHDR chunk's length and type, its checksum and the size range, in that
 * order, and stops at the first failure. FromPng builds on it and keeps the encoded bytes whole,
 * so damage after the header goes unnoticed here.
 */
#include "engine/bundle/texture2d.hpp"

#include <zlib.h>

#include <array>
#include <cstring>

namespace Engine {
namespace {
constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Signature, IHDR length and type, 13 bytes of IHDR data, CRC.
constexpr std::size_t kHeaderBytes = 8 + 4 + 4 + 13 + 4;

// Bytes are widened to unsigned before shifting, since a first byte of 0x80 or more would not fit
// a signed int after a shift by 24.
std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool Fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}
}  // namespace

std::optional<Texture2D::Size> Texture2D::ReadPngSize(std::span<const std::uint8_t> bytes,
                                                      std::string* error) {
    // The length test comes first because every later read relies on these 33 bytes being there.
    if (bytes.size() < kHeaderBytes || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
        Fail(error, "not a PNG file");
        return std::nullopt;
    }
    // From here the length is at offset 0, the type at 4, the width at 8, the height at 12 and the
    // checksum at 21.
    const std::uint8_t* chunk = bytes.data() + 8;
    if (BigEndian32(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0) {
        Fail(error, "PNG file does not start with an IHDR chunk");
        return std::nullopt;
    }
    // A PNG checksum covers the chunk's type and data but not its length field, so 17 bytes
    // starting at the type.
    const auto crc = static_cast<std::uint32_t>(crc32(0L, chunk + 4, 4 + 13));
    if (crc != BigEndian32(chunk + 4 + 4 + 13)) {
        Fail(error, "PNG header is damaged (IHDR checksum mismatch)");
        return std::nullopt;
    }
    const std::uint32_t width = BigEndian32(chunk + 8);
    const std::uint32_t height = BigEndian32(chunk + 12);
    // PNG limits both to 2^31 - 1 and forbids zero.
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu) {
        Fail(error, "PNG header has an invalid size");
        return std::nullopt;
    }
    return Size{static_cast<int>(width), static_cast<int>(height)};
}

std::shared_ptr<Texture2D> Texture2D::FromPng(std::vector<std::uint8_t> png, std::string* error) {
    auto size = ReadPngSize(png, error);
    if (!size) return nullptr;
    return std::make_shared<Texture2D>(*size, std::move(png));
}

}  // namespace Engine
