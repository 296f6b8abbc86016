#include "framework/core/runtime_configuration.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>

namespace Framework {

// These three fields have no initialiser in the class. A document that omits them gets Http,
// Remote and Cp, while the other enumerations start at their member with value 0.
RuntimeConfiguration::RuntimeConfiguration()
    : updateMethod(UpdateMethod::Http), gate(Gate::Remote), publisher(Publisher::Cp) {}

namespace {

template <class Dict, class List>
void BuildTable(std::optional<Dict>& table, const List& list) {
    // Dropping the old table first keeps keys that have since left the list from lingering after a
    // second Init.
    table.reset();
    if (list.empty()) return;
    table.emplace();
    table->reserve(list.size());
    // Assigning rather than inserting lets the last duplicate win: a=1, b=2, a=3 gives a=3 and
    // b=2.
    for (const auto& entry : list) table->insert_or_assign(entry.key, entry.val);
}

template <class Dict, class Value>
Value Lookup(const std::optional<Dict>& table, std::string_view key, Value defaultVal) {
    // An entry with an empty key does get into the table when Trim has not run, but this test
    // keeps it out of reach.
    if (!table || key.empty()) return defaultVal;
    auto found = table->find(std::string(key));
    return found == table->end() ? defaultVal : found->second;
}

}  // namespace

void RuntimeConfiguration::Init() {
    BuildTable(_boolDict, bools);
    BuildTable(_intDict, ints);
    BuildTable(_stringDict, strings);
}

bool RuntimeConfiguration::GetBool(std::string_view key, bool defaultVal) const {
    return Lookup(_boolDict, key, defaultVal);
}

std::int32_t RuntimeConfiguration::GetInt(std::string_view key, std::int32_t defaultVal) const {
    return Lookup(_intDict, key, defaultVal);
}

std::optional<std::string> RuntimeConfiguration::GetString(std::string_view key,
                                                           std::optional<std::string> defaultVal) const {
    // The stored value is itself optional, so a key stored with a null val answers nullopt and not
    // the caller's default; the default stands in only for a key that is not found.
    return Lookup(_stringDict, key, std::move(defaultVal));
}

void RuntimeConfiguration::Trim() {
    std::erase_if(urls, [](const std::string& url) { return url.empty(); });
    std::erase_if(bools, [](const BoolVal& entry) { return entry.key.empty(); });
    std::erase_if(ints, [](const IntVal& entry) { return entry.key.empty(); });
    // Only the key is tested: an entry whose val is absent stays, and so do duplicates, which Init
    // settles.
    std::erase_if(strings, [](const StringVal& entry) { return entry.key.empty(); });
}

namespace {

using Json = nlohmann::json;

// Reads one configuration document, reporting the first field of the wrong form by its path.
class AssetReader {
public:
    explicit AssetReader(std::string_view source) : _source(source) {}

    // An empty field leaves out the field part, for problems with the document as a whole. With
    // source a.json, field ints[2].val and a bad number, the message reads: runtime configuration
    // a.json: field "ints[2].val": expected a 32-bit integer.
    [[noreturn]] void Fail(const std::string& field, const std::string& problem) const {
        throw RuntimeConfigurationError("runtime configuration " + _source +
                                        (field.empty() ? "" : ": field \"" + field + "\"") + ": " + problem);
    }

    void Read(const Json& value, const std::string& field, bool& out) const {
        // Nothing is converted: 0, 1, null and the string "true" are all refused.
        if (!value.is_boolean()) Fail(field, "expected true or false");
        out = value.get<bool>();
    }

    void Read(const Json& value, const std::string& field, std::int32_t& out) const {
        // is_number_integer() holds for unsigned numbers too, which must not be read as signed.
        if (value.is_number_unsigned()) {
            const auto number = value.get<std::uint64_t>();
            // The range test compares by value, so 2147483647 is taken while 2147483648 drops
            // through to Fail at the end. A number written as 3.0 is floating point, enters
            // neither branch and fails there too.
            if (std::in_range<std::int32_t>(number)) {
                out = static_cast<std::int32_t>(number);
                return;
            }
        } else if (value.is_number_integer()) {
            const auto number = value.get<std::int64_t>();
            if (std::in_range<std::int32_t>(number)) {
                out = static_cast<std::int32_t>(number);
                return;
            }
        }
        Fail(field, "expected a 32-bit integer");
    }

    void Read(const Json& value, const std::string& field, std::string& out) const {
        // Null and the empty string end up the same here; the optional overload below is the one
        // that keeps them apart.
        if (value.is_null()) out.clear();
        else if (value.is_string()) out = value.get<std::string>();
        else Fail(field, "expected a string");
    }

    void Read(const Json& value, const std::string& field, std::optional<std::string>& out) const {
        if (value.is_null()) out.reset();
        else if (value.is_string()) out = value.get<std::string>();
        else Fail(field, "expected a string or null");
    }

    // An enumeration by member name or by number; only declared members are accepted.
    template <class E>
    void ReadEnum(const Json& value, const std::string& field, E& out,
                  std::initializer_list<std::pair<std::string_view, E>> members) const {
        for (const auto& [name, member] : members) {
            // Names must match exactly, and numbers are compared in 64 bits so that a large one is
            // not cut down to a declared member. For gate, "Remote" and 1 both give Gate::Remote,
            // while "remote", "1", 2 and 4294967296 are refused.
            if ((value.is_string() && value.get<std::string>() == name) ||
                (value.is_number_integer() && value.get<std::int64_t>() == static_cast<std::int64_t>(member))) {
                out = member;
                return;
            }
        }
        // The accepted names are listed from the same table that was searched, so the message
        // follows any change to it. For gate it says: expected one of FromFile, Remote or its
        // number.
        std::string names;
        for (const auto& [name, member] : members) names += (names.empty() ? "" : ", ") + std::string(name);
        Fail(field, "expected one of " + names + " or its number");
    }

    void Read(const Json& value, const std::string& field, std::vector<std::string>& out) const {
        if (value.is_null()) return out.clear();
        if (!value.is_array()) Fail(field, "expected an array of strings");
        out.clear();
        // A null element becomes an empty string, which Trim later removes.
        for (std::size_t i = 0; i < value.size(); ++i) Read(value[i], out.emplace_back(), field, i);
    }

    // Serves the three keyed lists; for a vector of strings the non-template overload above is
    // preferred. The type of entry.val selects the Read overload that checks the value, so each
    // list enforces its own value type.
    template <class Entry>
    void Read(const Json& value, const std::string& field, std::vector<Entry>& out) const {
        if (value.is_null()) return out.clear();
        if (!value.is_array()) Fail(field, "expected an array of {\"key\", \"val\"} objects");
        out.clear();
        for (std::size_t i = 0; i < value.size(); ++i) {
            const std::string at = field + "[" + std::to_string(i) + "]";
            const Json& item = value[i];
            if (!item.is_object()) Fail(at, "expected an object with \"key\" and \"val\"");
            // The entry is added with its defaults before its members are read, and neither member
            // is required: {"key": "a"} alone leaves val false, 0 or absent, and an object without
            // a key keeps an empty one, which Trim removes.
            Entry& entry = out.emplace_back();
            for (const auto& [name, member] : item.items()) {
                if (name == "key") Read(member, at + ".key", entry.key);
                else if (name == "val") Read(member, at + ".val", entry.val);
                else Fail(at + "." + name, "unknown field");
            }
        }
    }

private:
    // Gives an array element its own path, such as urls[0], before the ordinary string overload
    // reads it. The different argument order keeps this helper apart from the public overloads.
    void Read(const Json& value, std::string& out, const std::string& field, std::size_t index) const {
        Read(value, field + "[" + std::to_string(index) + "]", out);
    }

    std::string _source;
};

using FieldReader = std::function<void(const Json&, const std::string&)>;

// Every field of the configuration asset, in declaration order, by name with its reader into `c`.
std::vector<std::pair<std::string_view, FieldReader>> Fields(RuntimeConfiguration& c, const AssetReader& reader) {
    using Platform = RuntimeConfiguration::Platform;
    using AssetEnv = RuntimeConfiguration::AssetEnv;
    using UpdateMethod = RuntimeConfiguration::UpdateMethod;
    using Gate = RuntimeConfiguration::Gate;
    using Publisher = RuntimeConfiguration::Publisher;
    using Quality = RuntimeConfiguration::Quality;
    using AssetFormat = RuntimeConfiguration::AssetFormat;
    return {
        {"platform",
         [&](const Json& v, const std::string& f) {
             reader.ReadEnum(v, f, c.platform,
                             {{"Windows", Platform::Windows}, {"Android", Platform::Android}, {"iOS", Platform::iOS},
                              {"OSX", Platform::OSX}, {"EditorAndroid", Platform::EditorAndroid},
                              {"EditoriOS", Platform::EditoriOS}});
         }},
        {"assetEnv",
         [&](const Json& v, const std::string& f) {
             reader.ReadEnum(v, f, c.assetEnv, {{"Editor", AssetEnv::Editor}, {"Bundles", AssetEnv::Bundles}});
         }},
        {"updateMethod",
         [&](const Json& v, const std::string& f) {
             reader.ReadEnum(v, f, c.updateMethod,
                             {{"None", UpdateMethod::None}, {"Oss", UpdateMethod::Oss}, {"Http", UpdateMethod::Http}});
         }},
        {"gate",
         [&](const Json& v, const std::string& f) {
             reader.ReadEnum(v, f, c.gate, {{"FromFile", Gate::FromFile}, {"Remote", Gate::Remote}});
         }},
        {"publisher",
         [&](const Json& v, const std::string& f) {
             reader.ReadEnum(v, f, c.publisher,
                             {{"CorvelAndroid", Publisher::CorvelAndroid}, {"CorvelIOS", Publisher::CorvelIOS},
                              {"CorvelPC", Publisher::CorvelPC}, {"PelcarAndroid", Publisher::PelcarAndroid},
                              {"PelcarIOS", Publisher::PelcarIOS}, {"PelcarPC", Publisher::PelcarPC},
                              {"Cp", Publisher::Cp}, {"TestPelcar", Publisher::TestPelcar},
                              {"TestCorvel", Publisher::TestCorvel}});
         }},
        {"quality",
         [&](const Json& v, const std::string& f) {
             reader.ReadEnum(v, f, c.quality, {{"HD", Quality::HD}, {"SD", Quality::SD}});
         }},
        {"configFormat",
         [&](const Json& v, const std::string& f) {
             reader.ReadEnum(v, f, c.configFormat, {{"Source", AssetFormat::Source}, {"Bundle", AssetFormat::Bundle}});
         }},
        {"skeletonEventFormat",
         [&](const Json& v, const std::string& f) {
             reader.ReadEnum(v, f, c.skeletonEventFormat,
                             {{"Source", AssetFormat::Source}, {"Bundle", AssetFormat::Bundle}});
         }},
        {"dramaFormat",
         [&](const Json& v, const std::string& f) {
             reader.ReadEnum(v, f, c.dramaFormat, {{"Source", AssetFormat::Source}, {"Bundle", AssetFormat::Bundle}});
         }},
        {"debugable", [&](const Json& v, const std::string& f) { reader.Read(v, f, c.debugable); }},
        {"skipExtract", [&](const Json& v, const std::string& f) { reader.Read(v, f, c.skipExtract); }},
        {"patchable", [&](const Json& v, const std::string& f) { reader.Read(v, f, c.patchable); }},
        {"patchFromFile", [&](const Json& v, const std::string& f) { reader.Read(v, f, c.patchFromFile); }},
        {"assetLength",
         [&](const Json& v, const std::string& f) {
             reader.Read(v, f, c.assetLength);
             // It is a byte offset into every bundle file.
             if (c.assetLength < 0) reader.Fail(f, "must not be negative");
         }},
        {"decryptKey", [&](const Json& v, const std::string& f) { reader.Read(v, f, c.decryptKey); }},
        {"dbFile", [&](const Json& v, const std::string& f) { reader.Read(v, f, c.dbFile); }},
        {"versionUrl", [&](const Json& v, const std::string& f) { reader.Read(v, f, c.versionUrl); }},
        {"urls", [&](const Json& v, const std::string& f) { reader.Read(v, f, c.urls); }},
        {"requestTimeout",
         [&](const Json& v, const std::string& f) {
             reader.Read(v, f, c.requestTimeout);
             // No limit at all would let a server that never answers hold the start.
             if (c.requestTimeout < 1) reader.Fail(f, "must be at least 1 second");
         }},
        {"bools", [&](const Json& v, const std::string& f) { reader.Read(v, f, c.bools); }},
        {"ints", [&](const Json& v, const std::string& f) { reader.Read(v, f, c.ints); }},
        {"strings", [&](const Json& v, const std::string& f) { reader.Read(v, f, c.strings); }},
    };
}

}  // namespace

const char* RuntimeConfiguration::UpdateMethodName(UpdateMethod method) {
    switch (method) {
        case UpdateMethod::None: return "None";
        case UpdateMethod::Oss: return "Oss";
        case UpdateMethod::Http: return "Http";
    }
    return "Unknown";
}

std::vector<std::string_view> RuntimeConfiguration::FieldNames() {
    RuntimeConfiguration c;
    const AssetReader reader("");
    std::vector<std::string_view> names;
    for (const auto& [name, read] : Fields(c, reader)) names.push_back(name);
    return names;
}

RuntimeConfiguration RuntimeConfiguration::Parse(std::string_view text, std::string_view sourceName) {
    const AssetReader reader(sourceName);
    Json document;
    try {
        document = Json::parse(text);
    } catch (const Json::exception& error) {  // out_of_range too: a number too large
        reader.Fail("", std::string("not valid JSON: ") + error.what());
    }
    if (!document.is_object()) reader.Fail("", "expected a JSON object");

    RuntimeConfiguration c;
    const auto fields = Fields(c, reader);
    for (const auto& [name, value] : document.items()) {
        auto field = std::find_if(std::begin(fields), std::end(fields),
                                  [&name = name](const auto& f) { return f.first == name; });
        if (field == std::end(fields)) reader.Fail(name, "unknown field");
        field->second(value, name);
    }
    return c;
}

RuntimeConfiguration RuntimeConfiguration::Load(const std::filesystem::path& file) {
    // Binary mode hands the bytes to the parser without line-ending translation.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw RuntimeConfigurationError("runtime configuration " + file.string() + ": cannot be read");
    // An empty file gives an empty text, which Parse then reports as not valid JSON.
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) throw RuntimeConfigurationError("runtime configuration " + file.string() + ": cannot be read");
    return Parse(text, file.string());
}

}  // namespace Framework
