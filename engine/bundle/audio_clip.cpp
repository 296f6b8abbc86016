/*
 * Works out the length, channel count, frequency and sample count of a sound without decoding its
 * samples. Decode checks the first twelve bytes: a RIFF/WAVE header leads to a walk over the
 * chunks, anything else is parsed as JSON. Both ways end in a new AudioClip, or in Fail, which
 * returns null and stores the reason if the caller passed a string.
 */
#include "engine/bundle/audio_clip.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <optional>

namespace Engine {
namespace {
// Assembling the value byte by byte works on any host byte order and at unaligned addresses.
std::uint32_t LittleEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::uint16_t LittleEndian16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::shared_ptr<AudioClip> Fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return nullptr;
}

bool IsWave(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
}

std::shared_ptr<AudioClip> DecodeWave(std::span<const std::uint8_t> bytes, std::string* error) {
    int channels = 0;
    std::uint32_t frequency = 0;
    std::uint16_t blockAlign = 0;
    std::optional<std::uint64_t> dataBytes;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + at;
        const std::uint32_t size = LittleEndian32(chunk + 4);
        // Cannot wrap, because the loop condition guarantees that the eight header bytes are
        // there.
        const std::size_t available = bytes.size() - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The last field read below ends at byte 22 of the chunk, within the 8 header bytes
            // plus these 16.
            if (size < 16 || available < 16) return Fail(error, "WAVE file has a short fmt chunk");
            channels = LittleEndian16(chunk + 10);
            frequency = LittleEndian32(chunk + 12);
            blockAlign = LittleEndian16(chunk + 20);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A streamed file may leave the size open (0 or past the end): count what is there.
            dataBytes = std::min<std::uint64_t>(size, available);
            // The walk stops here, so a fmt chunk must come before the data; otherwise channels is
            // still 0 and the check below refuses the file.
            break;
        }
        // A chunk of size 5 moves the position by 8 + 5 + 1 = 14.
        at += 8 + std::size_t(size) + (size & 1);  // chunks are padded to an even length
    }
    if (channels <= 0 || frequency == 0 || blockAlign == 0 || frequency > 0x7fffffffu)
        return Fail(error, "WAVE file has no valid fmt chunk");
    if (!dataBytes) return Fail(error, "WAVE file has no data chunk");
    // A block holds one sample for every channel: 176400 bytes in blocks of 4 give 44100 samples,
    // one second at 44100 Hz. A partial last block is dropped.
    const auto samples = static_cast<std::int64_t>(*dataBytes / blockAlign);
    return std::make_shared<AudioClip>(static_cast<double>(samples) / frequency, channels,
                                       static_cast<int>(frequency), samples);
}

std::shared_ptr<AudioClip> DecodeDescription(std::span<const std::uint8_t> bytes, std::string* error) {
    auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return Fail(error, "neither a WAVE file nor a JSON description");
    // A missing key yields a JSON null, which the number checks below turn down.
    const auto& length = json.value("length", nlohmann::json());
    const auto& channels = json.value("channels", nlohmann::json());
    const auto& frequency = json.value("frequency", nlohmann::json());
    if (!length.is_number() || !channels.is_number_integer() || !frequency.is_number_integer())
        return Fail(error, "audio description needs \"length\", \"channels\" and \"frequency\" numbers");
    const double seconds = length.get<double>();
    const auto channelCount = channels.get<long long>();
    const auto hertz = frequency.get<long long>();
    // The ranges are checked before the values are narrowed to int.
    if (!std::isfinite(seconds) || seconds < 0 || channelCount < 1 || channelCount > 255 || hertz < 1 ||
        hertz > 0x7fffffff)
        return Fail(error, "audio description has an out-of-range value");
    // The sample count is derived, not read: 1.5 seconds at 44100 Hz give 66150.
    return std::make_shared<AudioClip>(
        seconds, static_cast<int>(channelCount), static_cast<int>(hertz),
        static_cast<std::int64_t>(std::llround(seconds * static_cast<double>(hertz))));
}
}  // namespace

std::shared_ptr<AudioClip> AudioClip::Decode(std::span<const std::uint8_t> bytes, std::string* error) {
    return IsWave(bytes) ? DecodeWave(bytes, error) : DecodeDescription(bytes, error);
}

}  // namespace Engine
