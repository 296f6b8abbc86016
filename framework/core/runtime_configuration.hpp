#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Framework {

// A configuration asset that is missing, not JSON, or has a field of the wrong form. The message
// names the file and the field.
class RuntimeConfigurationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The build's own configuration: chosen when the build is made, never written at run time. Besides
// the fixed fields it carries three keyed lists; code reads them by key with its own default, so a
// build option can be added without changing this type. Main thread only.
class RuntimeConfiguration {
public:
    enum class UpdateMethod : std::int32_t { None = 0, Oss = 1, Http = 2 };
    enum class Gate : std::int32_t { FromFile = 0, Remote = 1 };
    enum class Publisher : std::int32_t {
        CorvelAndroid = 1,
        CorvelIOS = 2,
        CorvelPC = 3,
        PelcarAndroid = 11,
        PelcarIOS = 12,
        PelcarPC = 13,
        Cp = 999,
        TestPelcar = 9911,
        TestCorvel = 9999,
    };
    enum class Quality : std::int32_t { HD = 0, SD = 1 };
    enum class AssetFormat : std::int32_t { Source = 0, Bundle = 1 };
    enum class Platform : std::int32_t { Windows = 0, Android = 1, iOS = 2, OSX = 3, EditorAndroid = 4, EditoriOS = 5 };
    enum class AssetEnv : std::int32_t { Editor = 0, Bundles = 1 };

    struct BoolVal {
        std::string key;
        bool val = false;
        bool operator==(const BoolVal&) const = default;
    };
    struct IntVal {
        std::string key;
        std::int32_t val = 0;
        bool operator==(const IntVal&) const = default;
    };
    struct StringVal {
        std::string key;
        std::optional<std::string> val;
        bool operator==(const StringVal&) const = default;
    };

    // Where bundle files live and how their names map; defined in asset_configuration.hpp.
    class AssetConfiguration;

    static constexpr std::int32_t kDefaultRequestTimeout = 60;

    RuntimeConfiguration();

    Platform platform = Platform::Windows;
    AssetEnv assetEnv = AssetEnv::Editor;
    UpdateMethod updateMethod;
    Gate gate;
    Publisher publisher;
    Quality quality = Quality::HD;
    AssetFormat configFormat = AssetFormat::Source;
    AssetFormat skeletonEventFormat = AssetFormat::Source;
    AssetFormat dramaFormat = AssetFormat::Source;
    bool debugable = false;
    bool skipExtract = false;
    bool patchable = false;
    bool patchFromFile = false;
    std::int32_t assetLength = 0;
    std::optional<std::string> decryptKey;
    std::optional<std::string> dbFile;
    std::optional<std::string> versionUrl;
    std::vector<std::string> urls;
    // Seconds the launcher's own requests may take before they count as failed: the fetch of
    // "versions.json", the archive's HEAD, the version service, the announcement and the intranet
    // check. The default is as long as the file downloader waits for a stalled body.
    std::int32_t requestTimeout = kDefaultRequestTimeout;
    std::vector<BoolVal> bools;
    std::vector<IntVal> ints;
    std::vector<StringVal> strings;

    // Builds the lookup tables from the lists; a later entry with the same key wins. A list that
    // is empty leaves its table absent. Calling it again rebuilds them from the current lists.
    void Init();

    // The stored value of `key` in that list, or `defaultVal` before Init, for an empty key, or
    // when the key is not in that list (the three lists are separate key spaces).
    bool GetBool(std::string_view key, bool defaultVal) const;
    std::int32_t GetInt(std::string_view key, std::int32_t defaultVal) const;
    std::optional<std::string> GetString(std::string_view key, std::optional<std::string> defaultVal) const;

    // Removes empty urls and entries with an empty key, keeping the order of the rest. The tables
    // are not rebuilt: Init has to run again to see the result.
    void Trim();

    using BoolDict = std::unordered_map<std::string, bool>;
    using IntDict = std::unordered_map<std::string, std::int32_t>;
    using StringDict = std::unordered_map<std::string, std::optional<std::string>>;
    const std::optional<BoolDict>& boolDict() const { return _boolDict; }
    const std::optional<IntDict>& intDict() const { return _intDict; }
    const std::optional<StringDict>& stringDict() const { return _stringDict; }

    // The configuration asset: a JSON object with the fields by their names (enumerations by
    // member name or number; absent fields keep their defaults). Init is not called. Throws
    // RuntimeConfigurationError naming the file and the field.
    static RuntimeConfiguration Load(const std::filesystem::path& file);
    static RuntimeConfiguration Parse(std::string_view json, std::string_view sourceName);
    // The fields Parse reads, in declaration order (docs/runtime-configuration.md lists them).
    static std::vector<std::string_view> FieldNames();
    // The member name of an update method, as the configuration spells it.
    static const char* UpdateMethodName(UpdateMethod method);

    bool operator==(const RuntimeConfiguration&) const = default;

private:
    std::optional<BoolDict> _boolDict;
    std::optional<IntDict> _intDict;
    std::optional<StringDict> _stringDict;
};

}  // namespace Framework
