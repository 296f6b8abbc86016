/*
 * Builds small inputs in memory or on disk for bundle tests: images, sounds, archives and a record
 * of logged warnings. The PNG and WAVE builders append to one growing vector, so the order of the
 * calls is the byte order of the result. The archive helper bypasses the bundle writer and stores
 * its entries unchecked, which lets a caller supply an index or scene of its own making. The
 * warning collector listens from construction to destruction, so it must exist before the call
 * whose warnings are wanted.
 */
#pragma once

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/debug_log.hpp"

namespace BundleFixtures {

inline std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

inline std::string Text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The shift runs 24, 16, 8, 0, so the most significant byte goes first: 4 becomes 00 00 00 04.
inline void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A PNG signature and IHDR chunk (with its CRC), then IEND: all the engine reads of a PNG.
inline std::vector<std::uint8_t> Png(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        // A PNG chunk's length counts its data alone, while its CRC also covers the four type
        // letters. That is why the two are joined in body first: IHDR declares 13 bytes but is
        // summed over 17.
        PutBigEndian(png, static_cast<std::uint32_t>(data.size()));
        std::vector<std::uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        PutBigEndian(png, static_cast<std::uint32_t>(crc32(0L, body.data(), static_cast<uInt>(body.size()))));
    };
    std::vector<std::uint8_t> ihdr;
    PutBigEndian(ihdr, width);
    PutBigEndian(ihdr, height);
    // Bit depth 8 and colour type 6 (RGBA), then the standard compression, filter and interlace
    // values.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IEND", {});
    return png;
}

// A 16-bit PCM WAVE file with silent samples.
inline std::vector<std::uint8_t> Wav(std::uint16_t channels, std::uint32_t rate, std::uint32_t frames) {
    auto le = [](std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // Two bytes per sample: 100 stereo frames give 400 bytes. The product is taken in 32 bits, so
    // the arguments must keep it well below 4 GiB.
    const std::uint32_t dataBytes = frames * channels * 2;
    std::vector<std::uint8_t> wav{'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8 leading bytes, so the 44-byte header counts as 36.
    le(wav, 36 + dataBytes, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le(wav, 16, 4);
    le(wav, 1, 2);
    le(wav, channels, 2);
    le(wav, rate, 4);
    le(wav, rate * channels * 2, 4);
    le(wav, channels * 2, 2);
    le(wav, 16, 2);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    le(wav, dataBytes, 4);
    wav.resize(wav.size() + dataBytes, 0);
    return wav;
}

// Writes `prefix` bytes of filler and then a ZIP archive of the given entries, as they are: for
// bundles the writer would refuse to build.
inline void WriteRawBundle(const std::filesystem::path& path,
                           const std::map<std::string, std::string>& entries, std::size_t prefix = 0) {
    const std::string zipPath = path.string() + ".zip";
    int error = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create " + zipPath);
    for (const auto& [name, content] : entries) {
        // The final 0 leaves the buffer with the caller. libzip reads it during zip_close, so the
        // strings must live until then; they do, because they sit in the caller's map.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0)
            throw std::runtime_error("cannot add " + name);
    }
    // The archive is written here, not when entries are added, so the file can be read back only
    // after this succeeds.
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + zipPath);
    std::ifstream in(zipPath, std::ios::binary);
    std::string zipBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(path, std::ios::binary);
    out << std::string(prefix, 'x') << zipBytes;
    std::filesystem::remove(zipPath);
}

// Collects the engine log's warnings while it lives.
class WarningLog {
public:
    WarningLog()
        : _listener([this](const std::string& message, const std::string&, Engine::LogType type) {
              // Other log types are dropped, so Contains searches warnings alone.
              if (type == Engine::LogType::Warning) warnings.push_back(message);
          }) {
        Engine::Debug::AddLogListener(_listener);
    }
    ~WarningLog() { Engine::Debug::RemoveLogListener(_listener); }
    // The listener captures this, so a copy would hold a callback that still fills the first
    // object.
    WarningLog(const WarningLog&) = delete;
    WarningLog& operator=(const WarningLog&) = delete;

    bool Contains(const std::string& part) const {
        for (const auto& w : warnings)
            if (w.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> warnings;

private:
    Engine::Debug::LogListener _listener;
};

}  // namespace BundleFixtures
