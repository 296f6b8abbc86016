/*
 * Describes the KeyValue message to the protobuf code, from its one field through the nested map
 * entry to the schema file, and binds the public Parser and Descriptor members to that static
 * data.
 */
#include "framework/locale/key_value.hpp"

#include "framework/proto/proto_message.hpp"

namespace Framework::Locale {

using namespace Framework::Protobuf;

namespace {
// Declared ahead of their definitions because the references form a ring: kFile lists kMessages,
// which holds kKeyValue, which points back to kFile.
extern const FileDescriptor kFile;
extern const MessageDescriptor kKeyValue, kTextsEntry;
}  // namespace

static constexpr auto MessageFields(std::type_identity<KeyValue>) {
    return std::tuple(Field(KeyValue::TextsFieldNumber, "texts", &KeyValue::texts, &kTextsEntry));
}

namespace {

constexpr auto kTextsEntryFields = DescribeMapEntry<decltype(KeyValue::texts)>();
constexpr auto kKeyValueFields = DescribeFields<KeyValue>();
constexpr const MessageDescriptor* kKeyValueNested[] = {&kTextsEntry};

const MessageDescriptor kTextsEntry{"TextsEntry", "Framework.Locale.KeyValue.TextsEntry", kTextsEntryFields, {},
                                    &kFile, true};
const MessageDescriptor kKeyValue{"KeyValue", "Framework.Locale.KeyValue", kKeyValueFields, kKeyValueNested, &kFile};

constexpr const MessageDescriptor* kMessages[] = {&kKeyValue};
const FileDescriptor kFile{"LanguageDataStruct.proto", "Framework.Locale", "proto3", kMessages, {}};

}  // namespace

const MessageParser<KeyValue> KeyValue::Parser{};
const MessageDescriptor& KeyValue::Descriptor = kKeyValue;

const FileDescriptor& LanguageDataStructReflection::Descriptor = kFile;

}  // namespace Framework::Locale

// Emits here the operations that the inline methods of KeyValue call through Ops.
template struct Framework::Protobuf::MessageOps<Framework::Locale::KeyValue>;
