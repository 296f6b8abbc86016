/*
 * Checks UTF-8, decodes and encodes Protocol Buffers data, and reads a whole stream into memory.
 * The reader moves _pos towards _limit: ReadTag leaves each tag in _lastTag, from which
 * SkipLastField learns how to step over the field, with SkipGroup recursing through nested groups.
 * The writer fills the space up to _end; when that runs out, a stream-backed writer empties it
 * into the stream and a memory-backed one throws.
 */
#include "framework/proto/proto_wire.hpp"

#include <istream>
#include <iterator>
#include <ostream>
#include <string>

namespace Framework::Protobuf {

// After the eight-byte steps stop, the lead byte fixes a character's length and the range of its
// second byte; later bytes need only the 10xxxxxx pattern. For E2 82 AC the length is 3, 82 lies
// in 80..BF and AC passes the mask. E0 80 80 fails because 80 is below A0.
bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Most names and digests are ASCII: take eight bytes at a time while no high bit is set.
        while (end - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            if (chunk & 0x8080808080808080ULL) break;
            p += 8;
        }
        if (p == end) break;
        unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
        } else {
            return false;
        }
        // Must come before p[1] is read: a character cut off at the end of the text has no such
        // byte.
        if (static_cast<std::size_t>(end - p) < length) return false;
        if (p[1] < low || p[1] > high) return false;
        for (std::size_t i = 2; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
        }
        p += length;
    }
    return true;
}

void CodedInputStream::Fail(const char* what) const {
    throw InvalidProtocolBufferException("invalid protocol message at byte " + std::to_string(Position()) + ": " +
                                         what);
}

// Checks the limit before each byte, for when fewer than ten are left. Each byte adds seven bits,
// lowest first: AC 02 gives 0x2C + (2 << 7) = 300.
std::uint64_t CodedInputStream::ReadRawVarint64Slow() {
    std::uint64_t result = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        if (_pos == _limit) Fail("input ends inside a varint");
        std::uint8_t byte = *_pos++;
        result |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80) return result;
    }
    Fail("malformed varint");
}

void CodedInputStream::SkipLastField() {
    switch (TagWireType(_lastTag)) {
        case WireType::Varint:
            ReadRawVarint64();
            return;
        case WireType::Fixed64:
            Need(8);
            _pos += 8;
            return;
        case WireType::LengthDelimited:
            // The right side is evaluated first, so _pos is already past the length prefix when
            // the length is added.
            _pos += ReadLength();
            return;
        case WireType::StartGroup:
            SkipGroup(TagFieldNumber(_lastTag), 1);
            return;
        case WireType::EndGroup:
            // SkipGroup consumes the end tags of the groups it follows, so one that arrives here
            // closes nothing.
            Fail("end-group tag without a group");
        case WireType::Fixed32:
            Need(4);
            _pos += 4;
            return;
    }
    Fail("invalid wire type");
}

void CodedInputStream::SkipGroup(int fieldNumber, int depth) {
    if (depth > RecursionLimit) Fail("groups nested too deeply");
    for (;;) {
        std::uint32_t tag = ReadTag();
        if (tag == 0) Fail("input ends inside a group");
        if (TagWireType(tag) == WireType::EndGroup) {
            if (TagFieldNumber(tag) != fieldNumber) Fail("end-group tag does not match its group");
            return;
        }
        if (TagWireType(tag) == WireType::StartGroup) {
            // Recursing directly keeps the depth count; through SkipLastField it would start again
            // at 1.
            SkipGroup(TagFieldNumber(tag), depth + 1);
        } else {
            SkipLastField();
        }
    }
}

namespace {
constexpr std::size_t StreamBufferSize = 64 * 1024;
}

CodedOutputStream::CodedOutputStream(std::ostream& stream) : _stream(&stream), _streamBuffer(StreamBufferSize) {
    _begin = _pos = _streamBuffer.data();
    _end = _begin + _streamBuffer.size();
}

CodedOutputStream::~CodedOutputStream() {
    try {
        Flush();
    } catch (...) {
    }
}

void CodedOutputStream::Flush() {
    if (!_stream || _pos == _begin) return;
    _stream->write(reinterpret_cast<const char*>(_begin), _pos - _begin);
    _flushed += static_cast<std::size_t>(_pos - _begin);
    _pos = _begin;
    if (!*_stream) throw std::ios_base::failure("writing an encoded message to a stream failed");
}

void CodedOutputStream::Refresh(std::size_t count) {
    // WriteRawVarint64 asks whenever fewer than ten bytes are free, passing the size it really
    // needs. With 3 bytes left, the value 300 needs 2 and still fits, so an exactly sized buffer
    // can be filled to its last byte.
    if (static_cast<std::size_t>(_end - _pos) >= count) return;
    if (!_stream) throw std::length_error("encoded message does not fit its output buffer");
    Flush();
}

void CodedOutputStream::WriteRawBytes(std::string_view bytes) {
    if (static_cast<std::size_t>(_end - _pos) >= bytes.size()) {
        std::memcpy(_pos, bytes.data(), bytes.size());
        _pos += bytes.size();
        return;
    }
    if (!_stream) throw std::length_error("encoded message does not fit its output buffer");
    // Earlier bytes must reach the stream before these do, whether these are then buffered or,
    // being larger than the whole buffer, written directly.
    Flush();
    if (bytes.size() <= static_cast<std::size_t>(_end - _pos)) {
        std::memcpy(_pos, bytes.data(), bytes.size());
        _pos += bytes.size();
        return;
    }
    _stream->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    _flushed += bytes.size();
    if (!*_stream) throw std::ios_base::failure("writing an encoded message to a stream failed");
}

std::vector<std::uint8_t> ReadAll(std::istream& stream) {
    std::vector<std::uint8_t> bytes;
    char buffer[64 * 1024];
    // The last, short read fails but still delivers bytes, which gcount reveals: 100000 bytes
    // arrive as 65536 and then 34464.
    while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + stream.gcount());
    }
    if (stream.bad()) throw std::ios_base::failure("reading an encoded message from a stream failed");
    return bytes;
}

}  // namespace Framework::Protobuf
