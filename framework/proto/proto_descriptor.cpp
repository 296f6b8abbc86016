#include "framework/proto/proto_descriptor.hpp"

namespace Framework::Protobuf {

namespace {
template <class Item, class Key, class Projection>
const Item* FindIn(std::span<const Item> items, const Key& key, Projection projection) {
    for (const Item& item : items) {
        if (projection(item) == key) return &item;
    }
    return nullptr;
}
template <class Item, class Key, class Projection>
const Item* FindIn(std::span<const Item* const> items, const Key& key, Projection projection) {
    for (const Item* item : items) {
        if (projection(*item) == key) return item;
    }
    return nullptr;
}
}  // namespace

const FieldDescriptor* MessageDescriptor::FindFieldByNumber(int number) const {
    return FindIn(fields, number, [](const FieldDescriptor& f) { return f.fieldNumber; });
}

const FieldDescriptor* MessageDescriptor::FindFieldByName(std::string_view fieldName) const {
    return FindIn(fields, fieldName, [](const FieldDescriptor& f) { return f.name; });
}

const EnumValueDescriptor* EnumDescriptor::FindValueByNumber(int number) const {
    return FindIn(values, number, [](const EnumValueDescriptor& v) { return v.number; });
}

const EnumValueDescriptor* EnumDescriptor::FindValueByName(std::string_view valueName) const {
    return FindIn(values, valueName, [](const EnumValueDescriptor& v) { return v.name; });
}

const MessageDescriptor* FileDescriptor::FindMessageTypeByName(std::string_view messageName) const {
    return FindIn(messageTypes, messageName, [](const MessageDescriptor& m) { return m.name; });
}

const EnumDescriptor* FileDescriptor::FindEnumTypeByName(std::string_view enumName) const {
    return FindIn(enumTypes, enumName, [](const EnumDescriptor& e) { return e.name; });
}

}  // namespace Framework::Protobuf
