#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The Protocol Buffers wire format: tags, varints, fixed-width numbers and length-delimited bytes,
// read from memory with every length checked against what is left, and written to a buffer or a
// stream. The message classes of the manifests and language tables are written on top of this.
namespace Framework::Protobuf {

// Thrown when bytes are not a valid encoding of the message being read.
class InvalidProtocolBufferException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class WireType : std::uint32_t {
    Varint = 0,
    Fixed64 = 1,
    LengthDelimited = 2,
    StartGroup = 3,
    EndGroup = 4,
    Fixed32 = 5,
};

constexpr std::uint32_t MakeTag(int fieldNumber, WireType type) {
    return (static_cast<std::uint32_t>(fieldNumber) << 3) | static_cast<std::uint32_t>(type);
}
constexpr int TagFieldNumber(std::uint32_t tag) { return static_cast<int>(tag >> 3); }
constexpr WireType TagWireType(std::uint32_t tag) { return static_cast<WireType>(tag & 7); }

constexpr std::size_t ComputeVarintSize(std::uint64_t value) {
    return (static_cast<std::size_t>(std::bit_width(value | 1)) + 6) / 7;
}
constexpr std::size_t ComputeTagSize(int fieldNumber) { return ComputeVarintSize(MakeTag(fieldNumber, WireType::Varint)); }
// A length prefix followed by that many bytes.
constexpr std::size_t ComputeLengthDelimitedSize(std::size_t length) { return ComputeVarintSize(length) + length; }
constexpr std::size_t ComputeStringSize(std::string_view value) { return ComputeLengthDelimitedSize(value.size()); }

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Reads one encoded message from memory. Reads never go past the current limit: the end of the
// input, or the end of the length-delimited field being read.
class CodedInputStream {
public:
    // Deeper nesting of unknown groups than this is refused rather than followed.
    static constexpr int RecursionLimit = 100;

    explicit CodedInputStream(std::span<const std::uint8_t> bytes)
        : _pos(bytes.data()), _limit(bytes.data() + bytes.size()), _begin(bytes.data()) {}
    explicit CodedInputStream(std::string_view bytes)
        : CodedInputStream(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) {}

    // The next tag, or 0 at the current limit. A tag with field number 0 is an error.
    std::uint32_t ReadTag() {
        if (_pos == _limit) return _lastTag = 0;
        std::uint32_t tag;
        if (*_pos < 0x80) {
            tag = *_pos++;
        } else {
            std::uint64_t wide = ReadRawVarint64();
            if (wide > 0xFFFFFFFFu) Fail("tag out of range");
            tag = static_cast<std::uint32_t>(wide);
        }
        if (TagFieldNumber(tag) == 0) Fail("invalid tag (field number 0)");
        return _lastTag = tag;
    }
    std::uint32_t LastTag() const { return _lastTag; }

    std::uint64_t ReadRawVarint64() {
        if (_limit - _pos >= 10) {
            // Enough bytes left for the longest varint: no bound checks inside the loop.
            std::uint64_t result = 0;
            for (int shift = 0; shift < 70; shift += 7) {
                std::uint8_t byte = *_pos++;
                result |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
                if (byte < 0x80) return result;
            }
            Fail("malformed varint");
        }
        return ReadRawVarint64Slow();
    }
    // Reads a varint of up to ten bytes and keeps its low 32 bits, as a uint32 field does.
    std::uint32_t ReadUInt32() {
        if (_pos != _limit && *_pos < 0x80) return *_pos++;
        return static_cast<std::uint32_t>(ReadRawVarint64());
    }
    std::uint32_t ReadFixed32() {
        Need(4);
        std::uint32_t value;
        std::memcpy(&value, _pos, 4);
        _pos += 4;
        return LittleEndian(value);
    }
    std::uint64_t ReadFixed64() {
        Need(8);
        std::uint64_t value;
        std::memcpy(&value, _pos, 8);
        _pos += 8;
        return LittleEndian(value);
    }
    float ReadFloat() { return std::bit_cast<float>(ReadFixed32()); }

    // A length prefix; the length must fit in what is left before the current limit.
    std::size_t ReadLength() {
        std::uint64_t length = ReadUInt32Length();
        if (length > static_cast<std::uint64_t>(_limit - _pos)) Fail("length exceeds the input");
        return static_cast<std::size_t>(length);
    }
    // A length-delimited UTF-8 string.
    void ReadString(std::string& into) {
        std::size_t length = ReadLength();
        std::string_view text(reinterpret_cast<const char*>(_pos), length);
        if (!IsValidUtf8(text)) Fail("string field is not valid UTF-8");
        into.assign(text);
        _pos += length;
    }
    std::string ReadString() {
        std::string value;
        ReadString(value);
        return value;
    }

    // Reads a length-delimited message and merges it into `message`.
    template <class Message>
    void ReadMessage(Message& message) {
        const std::uint8_t* outer = PushLimit(ReadLength());
        message.MergeFrom(*this);
        PopLimit(outer);
    }

    // Narrows reading to the next `length` bytes; PopLimit with the answer widens it back.
    const std::uint8_t* PushLimit(std::size_t length) {
        if (length > static_cast<std::size_t>(_limit - _pos)) Fail("length exceeds the input");
        const std::uint8_t* outer = _limit;
        _limit = _pos + length;
        return outer;
    }
    void PopLimit(const std::uint8_t* outer) {
        if (_pos != _limit) Fail("embedded message misreports its length");
        _limit = outer;
    }

    // Skips the field whose tag was read last: any wire type, groups included.
    void SkipLastField();

    bool IsAtEnd() const { return _pos == _limit; }
    std::size_t Position() const { return static_cast<std::size_t>(_pos - _begin); }

private:
    [[noreturn]] void Fail(const char* what) const;
    void Need(std::size_t count) const {
        if (static_cast<std::size_t>(_limit - _pos) < count) Fail("input ends inside a field");
    }
    std::uint64_t ReadRawVarint64Slow();
    std::uint64_t ReadUInt32Length() {
        std::uint64_t length = ReadRawVarint64();
        if (length > 0x7FFFFFFFu) Fail("negative or oversized length");
        return length;
    }
    void SkipGroup(int fieldNumber, int depth);

    template <class T>
    static T LittleEndian(T value) {
        if constexpr (std::endian::native == std::endian::big) {
            if constexpr (sizeof(T) == 4) return __builtin_bswap32(value);
            else return __builtin_bswap64(value);
        }
        return value;
    }

    const std::uint8_t* _pos;
    const std::uint8_t* _limit;
    const std::uint8_t* _begin;
    std::uint32_t _lastTag = 0;
};

// Writes encoded bytes into a caller's buffer (which must be large enough: running out is a
// std::length_error) or, buffered, into a stream (a failing stream is a std::ios_base::failure).
class CodedOutputStream {
public:
    CodedOutputStream(std::uint8_t* buffer, std::size_t size) : _pos(buffer), _end(buffer + size), _begin(buffer) {}
    explicit CodedOutputStream(std::ostream& stream);
    CodedOutputStream(const CodedOutputStream&) = delete;
    CodedOutputStream& operator=(const CodedOutputStream&) = delete;
    // Flushes what a stream-backed writer still holds; errors there are lost, so call Flush first.
    ~CodedOutputStream();

    void WriteTag(std::uint32_t tag) { WriteRawVarint64(tag); }
    void WriteRawVarint64(std::uint64_t value) {
        if (_end - _pos < 10) [[unlikely]] Refresh(ComputeVarintSize(value));
        while (value >= 0x80) {
            *_pos++ = static_cast<std::uint8_t>(value | 0x80);
            value >>= 7;
        }
        *_pos++ = static_cast<std::uint8_t>(value);
    }
    void WriteUInt32(std::uint32_t value) { WriteRawVarint64(value); }
    void WriteLength(std::size_t length) { WriteRawVarint64(length); }
    void WriteFixed32(std::uint32_t value) {
        if (_end - _pos < 4) Refresh(4);
        if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
        std::memcpy(_pos, &value, 4);
        _pos += 4;
    }
    void WriteFloat(float value) { WriteFixed32(std::bit_cast<std::uint32_t>(value)); }
    void WriteRawBytes(std::string_view bytes);
    void WriteString(std::string_view value) {
        WriteLength(value.size());
        WriteRawBytes(value);
    }

    // Hands buffered bytes to the stream; nothing to do for a memory buffer.
    void Flush();
    // Bytes written so far (to the buffer, or to the stream including what is buffered).
    std::size_t Position() const { return _flushed + static_cast<std::size_t>(_pos - _begin); }
    // For a memory buffer: bytes still free.
    std::size_t SpaceLeft() const { return static_cast<std::size_t>(_end - _pos); }

private:
    // Makes room for `count` more bytes or fails.
    void Refresh(std::size_t count);

    std::uint8_t* _pos = nullptr;
    std::uint8_t* _end = nullptr;
    std::uint8_t* _begin = nullptr;
    std::ostream* _stream = nullptr;
    std::vector<std::uint8_t> _streamBuffer;
    std::size_t _flushed = 0;
};

// Encodes `message` into a new byte array of exactly CalculateSize() bytes.
template <class Message>
std::vector<std::uint8_t> ToByteArray(const Message& message) {
    std::vector<std::uint8_t> bytes(message.CalculateSize());
    CodedOutputStream output(bytes.data(), bytes.size());
    message.WriteTo(output);
    if (output.SpaceLeft() != 0) throw std::logic_error("message wrote fewer bytes than its size");
    return bytes;
}

// Encodes `message` onto `stream`.
template <class Message>
void WriteTo(const Message& message, std::ostream& stream) {
    CodedOutputStream output(stream);
    message.WriteTo(output);
    output.Flush();
}

// Reads all of `stream` (the encoded message carries no length of its own).
std::vector<std::uint8_t> ReadAll(std::istream& stream);

// Parses whole encoded messages of one type.
template <class Message>
class MessageParser {
public:
    Message ParseFrom(std::span<const std::uint8_t> bytes) const {
        CodedInputStream input(bytes);
        return ParseFrom(input);
    }
    Message ParseFrom(std::string_view bytes) const {
        CodedInputStream input(bytes);
        return ParseFrom(input);
    }
    Message ParseFrom(std::istream& stream) const { return ParseFrom(std::span<const std::uint8_t>(ReadAll(stream))); }
    // Reads up to the input's current limit.
    Message ParseFrom(CodedInputStream& input) const {
        Message message;
        message.MergeFrom(input);
        return message;
    }
};

// What a message described by a table of its fields does: framework/proto/proto_message.hpp
// defines these and the message's .cpp instantiates them, so that the message's header stays light.
template <class Message>
struct MessageOps {
    static std::size_t Size(const Message& message);
    static void Write(CodedOutputStream& output, const Message& message);
    // Reads up to the input's current limit; a field that the table lacks is skipped.
    static void Read(CodedInputStream& input, Message& message);
    // The standard merge: set numbers and strings replace, messages merge, lists append, maps set.
    static void Merge(Message& into, const Message& from);
    static std::size_t Hash(const Message& message);
    // The JSON form: field names as in the schema, fields holding their defaults left out.
    static std::string ToString(const Message& message);
};

// Order-sensitive hash combination for the messages' Hash().
inline void HashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace Framework::Protobuf
