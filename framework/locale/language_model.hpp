#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/locale/key_value.hpp"

namespace Framework::Locale {

// One language table: 32-bit keys to texts, in the order the table lists them.
class LanguageModel {
public:
    using const_iterator = Protobuf::MapField<std::uint32_t, std::string>::const_iterator;

    KeyValue kv;

    // Adds an entry; false (and no change) when `key` is already present or `value` is absent.
    bool Add(std::uint32_t key, std::optional<std::string> value);
    // The text of `key`, or nullopt.
    std::optional<std::string> GetValue(std::uint32_t key) const;
    std::size_t Count() const { return kv.texts.size(); }
    const_iterator begin() const { return kv.texts.begin(); }
    const_iterator end() const { return kv.texts.end(); }

    bool HasKey(std::uint32_t key) const { return kv.texts.Contains(key); }
    // True when some entry's text equals `value` exactly.
    bool HasValue(std::string_view value) const;
    // The key of the first entry, in table order, whose text equals `value`; 0 when none does.
    std::uint32_t GetKey(std::string_view value) const;

    // Replaces the table by the one stored as text asset `assetName` in the current language's
    // table bundle (language string + "_rtml"), loaded through the loader wrapper; the bundle
    // reference is given back, with the objects loaded from it, whatever the outcome. A missing
    // asset leaves the table as it was; a damaged one throws Protobuf::InvalidProtocolBufferException.
    void Load(const std::string& assetName);

    // Where the authoring build keeps a table: "<dataPath>/AssetPack/<language>/RTMl/<asset>.bytes".
    static std::filesystem::path SavePath(std::string_view dataPath, std::string_view language,
                                          std::string_view assetName);
    // Writes the encoded table to SavePath under the application's data directory for the current
    // language, replacing the file as one step (missing folders are created). False, with a
    // platform-log error, on failure.
    bool Save(std::string_view assetName) const;
    // The same for another language's table.
    bool Save(std::string_view assetName, std::string_view language) const;
};

}  // namespace Framework::Locale
