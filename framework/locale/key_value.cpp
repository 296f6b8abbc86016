#include "framework/locale/key_value.hpp"

#include "framework/proto/proto_codec.hpp"
#include "framework/proto/proto_json.hpp"

namespace Framework::Locale {

using namespace Framework::Protobuf;

namespace {

using TextsCodec = MapCodec<UInt32Codec, StringCodec>;

extern const FileDescriptor kFile;
extern const MessageDescriptor kKeyValue, kTextsEntry;

constexpr FieldDescriptor kTextsEntryFields[] = {
    {"key", "key", 1, FieldType::UInt32},
    {"value", "value", 2, FieldType::String},
};
constexpr FieldDescriptor kKeyValueFields[] = {
    {"texts", "texts", 1, FieldType::Message, true, true, &kTextsEntry},
};
constexpr const MessageDescriptor* kKeyValueNested[] = {&kTextsEntry};

const MessageDescriptor kTextsEntry{"TextsEntry", "Framework.Locale.KeyValue.TextsEntry", kTextsEntryFields, {},
                                    &kFile, true};
const MessageDescriptor kKeyValue{"KeyValue", "Framework.Locale.KeyValue", kKeyValueFields, kKeyValueNested, &kFile};

constexpr const MessageDescriptor* kMessages[] = {&kKeyValue};
const FileDescriptor kFile{"LanguageDataStruct.proto", "Framework.Locale", "proto3", kMessages, {}};

}  // namespace

const MessageParser<KeyValue> KeyValue::Parser{};
const MessageDescriptor& KeyValue::Descriptor = kKeyValue;

std::size_t KeyValue::Hash() const { return texts.Hash([](const std::string& s) { return std::hash<std::string>{}(s); }); }

std::string KeyValue::ToString() const {
    Json json = Json::object();
    if (!texts.empty()) {
        // JSON object keys are strings: the numeric keys print in decimal.
        Json map = Json::object();
        for (const auto& [key, text] : texts) AppendMember(map, std::to_string(key), text);
        json["texts"] = std::move(map);
    }
    return DumpJson(json);
}

std::size_t KeyValue::CalculateSize() const { return TextsCodec::Size(TextsFieldNumber, texts); }

void KeyValue::WriteTo(CodedOutputStream& output) const { TextsCodec::Write(output, TextsFieldNumber, texts); }

void KeyValue::MergeFrom(const KeyValue& other) { TextsCodec::Merge(texts, other.texts); }

void KeyValue::MergeFrom(CodedInputStream& input) {
    while (std::uint32_t tag = input.ReadTag()) {
        if (tag == MakeTag(TextsFieldNumber, WireType::LengthDelimited)) {
            TextsCodec::ReadEntry(input, texts);
        } else {
            input.SkipLastField();
        }
    }
}

const FileDescriptor& LanguageDataStructReflection::Descriptor = kFile;

}  // namespace Framework::Locale
