/*
 * Computes MD5 digests with OpenSSL's EVP interface and writes them as hex text. The constructor
 * readies a context, Update feeds it, and HexDigest finishes it and readies it again, so one
 * object can serve several digests in turn.
 */
#include "engine/platform/md5_digest.hpp"

#include <openssl/evp.h>

#include <stdexcept>

#include "engine/platform/files.hpp"

namespace Engine {

std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex(bytes.size() * 2, '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The high half of the byte comes first, and small values keep their zero: 0x0a becomes
        // "0a".
        hex[2 * i] = digits[bytes[i] >> 4];
        hex[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    return hex;
}

struct Md5Digest::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md{EVP_MD_CTX_new(), &EVP_MD_CTX_free};

    void Init() {
        // Serves the first use and each restart. The null test covers a failed allocation of the
        // context.
        if (!md || EVP_DigestInit_ex(md.get(), EVP_md5(), nullptr) != 1)
            throw std::runtime_error("MD5 is not available");
    }
};

Md5Digest::Md5Digest() : _context(std::make_unique<Context>()) {
    _context->Init();
}
// Defaulted here and not in the header, because unique_ptr needs the complete Context to delete
// it.
Md5Digest::~Md5Digest() = default;
Md5Digest::Md5Digest(Md5Digest&&) noexcept = default;
Md5Digest& Md5Digest::operator=(Md5Digest&&) noexcept = default;

void Md5Digest::Update(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (EVP_DigestUpdate(_context->md.get(), bytes.data(), bytes.size()) != 1)
        throw std::runtime_error("MD5 digest failed");
    _size += bytes.size();
}

std::string Md5Digest::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(_context->md.get(), digest, &length) != 1)
        throw std::runtime_error("MD5 digest failed");
    // A finished context takes no more data until it is initialised again.
    _context->Init();
    _size = 0;
    return ToHex({digest, length});
}

std::string Md5Digest::Of(std::span<const std::uint8_t> bytes) {
    Md5Digest digest;
    digest.Update(bytes);
    return digest.HexDigest();
}

std::string Md5Digest::OfFile(const std::filesystem::path& file) {
    Md5Digest digest;
    std::string error;
    const bool read = Files::ReadPieces(
        file,
        [&](std::span<const std::uint8_t> piece) {
            digest.Update(piece);
            // Never stops the reading, so a false result below means a read failure and error
            // holds its reason.
            return true;
        },
        &error);
    if (!read) throw std::runtime_error(error);
    return digest.HexDigest();
}

}  // namespace Engine
