#pragma once

#include <span>
#include <string_view>

// Descriptions of the schema files, their messages, fields and enumerations, as the message
// classes expose them (`Descriptor`). They are constant data: built at compile time, never freed.
namespace Framework::Protobuf {

struct FileDescriptor;
struct MessageDescriptor;

enum class FieldType { UInt32, Float, String, Message };

struct FieldDescriptor {
    std::string_view name;
    std::string_view jsonName;
    int fieldNumber = 0;
    FieldType type = FieldType::UInt32;
    bool isRepeated = false;
    bool isMap = false;
    // The message type of a message field, or the entry type of a map field.
    const MessageDescriptor* messageType = nullptr;
};

struct MessageDescriptor {
    std::string_view name;
    std::string_view fullName;
    std::span<const FieldDescriptor> fields;
    std::span<const MessageDescriptor* const> nestedTypes;
    const FileDescriptor* file = nullptr;
    bool isMapEntry = false;

    const FieldDescriptor* FindFieldByNumber(int number) const;
    const FieldDescriptor* FindFieldByName(std::string_view fieldName) const;
};

struct EnumValueDescriptor {
    std::string_view name;
    int number = 0;
};

struct EnumDescriptor {
    std::string_view name;
    std::string_view fullName;
    std::span<const EnumValueDescriptor> values;
    const FileDescriptor* file = nullptr;

    const EnumValueDescriptor* FindValueByNumber(int number) const;
    const EnumValueDescriptor* FindValueByName(std::string_view valueName) const;
};

struct FileDescriptor {
    std::string_view name;
    std::string_view package;
    std::string_view syntax;
    std::span<const MessageDescriptor* const> messageTypes;
    std::span<const EnumDescriptor* const> enumTypes;

    const MessageDescriptor* FindMessageTypeByName(std::string_view messageName) const;
    const EnumDescriptor* FindEnumTypeByName(std::string_view enumName) const;
};

}  // namespace Framework::Protobuf
