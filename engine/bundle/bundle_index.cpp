/*
 * Converts between the text of bundle.json and a BundleIndex, in both directions. Parsing first
 * scans the raw text for depth, value count and validity, and in the same pass records the order
 * of the "dependencies" keys, which the parsed std::map objects would sort away; then it builds
 * the JSON document and walks it into an index. The helpers report a bad shape by throwing, and
 * Parse turns that into nullopt and a reason, so a half-filled index never gets out. Writing goes
 * through an ordered document, and the limited form applies the same two size limits that Parse
 * enforces.
 */
#include "engine/bundle/bundle_index.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <set>

#include "engine/bundle/field_values_json.hpp"

namespace Engine {
namespace {
// Read with std::map objects (the ordered kind looks for an equal key on every insert, which grows
// with the square of an object's members); the one order that matters, the dependency table's, is
// taken from the text. Written ordered.
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Carries a reason from any depth of the walk up to Parse. It does not derive from std::exception,
// so it needs its own catch clause there.
struct IndexError {
    std::string message;
};

// The result refers into `object`, so the document must outlive it. A key that is present with the
// value null passes here; the caller's type check refuses it.
const Json& Required(const Json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end()) throw IndexError{where + " has no \"" + key + "\""};
    return *it;
}

std::string NonEmptyString(const Json& value, const std::string& what) {
    // The type test must come first: get_ref throws a library exception for a value that is not a
    // string.
    if (!value.is_string() || value.get_ref<const std::string&>().empty())
        throw IndexError{what + " must be a non-empty string"};
    return value.get<std::string>();
}

// An entry name goes to libzip as a C string: a NUL would make it name another entry.
std::string EntryName(const Json& value, const std::string& what) {
    std::string name = NonEmptyString(value, what);
    if (name.find('\0') != std::string::npos) throw IndexError{what + " holds a NUL character"};
    return name;
}

std::vector<float> Numbers(const Json& value, std::size_t count, const std::string& what) {
    const std::string shape =
        what + " must be an array of " + std::to_string(count) + " numbers within a float's range";
    if (!value.is_array() || value.size() != count) throw IndexError{shape};
    std::vector<float> out;
    for (const auto& item : value) {
        // Tested before the conversion, because converting a double beyond a float's range is
        // undefined in C++.
        if (!FitsFloat(item)) throw IndexError{shape};
        out.push_back(item.get<float>());
    }
    return out;
}

// An empty array is valid and gives an empty list. The names are not compared with the bundles
// that the table itself lists.
std::vector<std::string> Names(const Json& value, const std::string& what) {
    if (!value.is_array()) throw IndexError{what + " must be an array of bundle names"};
    std::vector<std::string> out;
    for (const auto& item : value) out.push_back(NonEmptyString(item, what + " entry"));
    return out;
}

// The result is sorted by bundle name, so it serves for lookup; ParseIndex restores the text's
// order from `dependencyOrder`.
std::map<std::string, std::vector<std::string>> DependencyTable(const Json& value, const char* key) {
    if (!value.is_object())
        throw IndexError{std::string("\"") + key + "\" must be an object of bundle names"};
    std::map<std::string, std::vector<std::string>> table;
    for (const auto& [bundle, deps] : value.items())
        table[bundle] = Names(deps, std::string("\"") + key + "\" of '" + bundle + "'");
    return table;
}

// `dependencyOrder`: the keys of "dependencies" as the text lists them.
BundleIndex ParseIndex(const Json& json, const std::vector<std::string>& dependencyOrder) {
    if (!json.is_object()) throw IndexError{"bundle.json is not a JSON object"};
    const auto& format = Required(json, "format", "bundle.json");
    // The number must be written as an integer: 1.0 and "1" are both refused although they look
    // like format 1.
    if (!format.is_number_integer() || format.get<long long>() != BundleIndex::kFormat)
        throw IndexError{"bundle.json has an unsupported format (this engine reads format " +
                         std::to_string(BundleIndex::kFormat) + ")"};
    BundleIndex index;
    index.name = NonEmptyString(Required(json, "name", "bundle.json"), "\"name\"");
    const auto& assets = Required(json, "assets", "bundle.json");
    if (!assets.is_array()) throw IndexError{"\"assets\" must be an array"};
    // Decides whether the dependency tables are read at all; in a bundle without a manifest asset
    // those keys are ignored.
    bool hasManifest = false;
    for (const auto& item : assets) {
        if (!item.is_object()) throw IndexError{"an asset is not a JSON object"};
        BundleIndex::Asset asset;
        asset.name = NonEmptyString(Required(item, "name", "an asset"), "an asset's \"name\"");
        const std::string where = "asset '" + asset.name + "'";
        const auto& type = Required(item, "type", where);
        // A type that is not a string becomes nullopt too and shares the error below, where dump()
        // can print any JSON value.
        auto kind = type.is_string() ? ParseKindName(type.get<std::string>()) : std::nullopt;
        if (!kind) throw IndexError{where + " has an unknown type " + type.dump()};
        asset.type = *kind;
        // The manifest has no data entry of its own: its content is the dependency tables, so
        // `entry` stays empty.
        if (asset.type == AssetType::AssetBundleManifest) {
            hasManifest = true;
        } else {
            asset.entry = EntryName(Required(item, "entry", where), where + " \"entry\"");
        }
        // Both keys are optional and are ignored on other types. [0, 0, 64, 32] becomes Rect{0, 0,
        // 64, 32}; whether it lies inside the texture is not checked here, as the image is not at
        // hand.
        if (asset.type == AssetType::Sprite) {
            if (auto rect = item.find("rect"); rect != item.end()) {
                auto v = Numbers(*rect, 4, where + " \"rect\"");
                asset.rect = Rect{v[0], v[1], v[2], v[3]};
            }
            if (auto pivot = item.find("pivot"); pivot != item.end()) {
                auto v = Numbers(*pivot, 2, where + " \"pivot\"");
                asset.pivot = Vector2{v[0], v[1]};
            }
        }
        index.assets.push_back(std::move(asset));
    }
    // A missing key means the same as an empty array.
    if (auto scenes = json.find("scenes"); scenes != json.end()) {
        if (!scenes->is_array()) throw IndexError{"\"scenes\" must be an array"};
        std::set<std::string> paths;
        for (const auto& item : *scenes) {
            if (!item.is_object()) throw IndexError{"a scene is not a JSON object"};
            BundleIndex::Scene scene;
            scene.path = NonEmptyString(Required(item, "path", "a scene"), "a scene's \"path\"");
            scene.entry = EntryName(Required(item, "entry", "scene '" + scene.path + "'"), "scene \"entry\"");
            if (!paths.insert(scene.path).second)
                throw IndexError{"scene '" + scene.path + "' is listed twice"};
            index.scenes.push_back(std::move(scene));
        }
    }
    if (hasManifest) {
        auto all = DependencyTable(Required(json, "dependencies", "a manifest bundle's bundle.json"),
                                   "dependencies");
        std::map<std::string, std::vector<std::string>> direct;
        // Optional, unlike "dependencies": a bundle absent from this table gets an empty direct
        // list, and one named only here gets no entry.
        if (auto d = json.find("directDependencies"); d != json.end())
            direct = DependencyTable(*d, "directDependencies");
        std::vector<AssetBundleManifest::Entry> entries;
        // The table's own order is the build order; a bundle given twice keeps its first place.
        for (const auto& bundle : dependencyOrder) {
            auto found = all.find(bundle);
            // Each bundle leaves `all` once it is used, so a second mention finds nothing: the
            // keys b, a, b give the entries b, a.
            if (found == all.end()) continue;
            AssetBundleManifest::Entry entry;
            entry.bundle = bundle;
            entry.all = std::move(found->second);
            all.erase(found);
            if (auto it = direct.find(bundle); it != direct.end()) entry.direct = std::move(it->second);
            entries.push_back(std::move(entry));
        }
        // Set even when the table is empty, since the presence of `manifest` is what makes
        // Document write the tables again.
        index.manifest = std::move(entries);
    }
    return index;
}
}  // namespace

std::optional<BundleIndex> BundleIndex::Parse(std::string_view text, std::string* error) {
    // Comes before any scan, so an oversized text costs no more than this comparison.
    if (text.size() > kMaxBytes) {
        if (error)
            *error = "bundle.json takes " + std::to_string(text.size()) + " bytes, more than the " +
                     std::to_string(kMaxBytes >> 20) + " MiB an index may";
        return std::nullopt;
    }
    std::vector<std::string> dependencyOrder;
    bool inDependencies = false;
    // Depth 1 holds the keys of the top-level object, depth 2 those one level below, which belong
    // to the last depth 1 key seen. For {"dependencies": {"b": [], "a": ["b"]}} this collects b,
    // a, while the parsed map would list a, b.
    const auto collect = [&](int depth, const std::string& key) {
        if (depth == 1) {
            inDependencies = key == "dependencies";
            if (inDependencies) dependencyOrder.clear();  // of a key given twice, the last counts
        } else if (depth == 2 && inDependencies) {
            dependencyOrder.push_back(key);
        }
    };
    try {
        // Runs before Json::parse so that a small text with very many values, or very deep
        // nesting, is refused before a document is built from it.
        switch (CheckJsonShape(text, kMaxValues, collect)) {
            case JsonShape::Fits:
                break;
            case JsonShape::TooDeep:
                throw IndexError{"bundle.json is nested too deeply"};
            case JsonShape::TooManyValues:
                throw IndexError{"bundle.json holds more than the " + std::to_string(kMaxValues) +
                                 " JSON values an index may"};
            case JsonShape::Invalid:
                throw IndexError{"bundle.json is not valid JSON"};
        }
        return ParseIndex(Json::parse(text), dependencyOrder);
    } catch (const IndexError& e) {
        if (error) *error = e.message;
    } catch (const nlohmann::json::exception& e) {
        // Covers what the library itself throws while it parses or converts a value.
        if (error) *error = std::string("bundle.json: ") + e.what();
    }
    return std::nullopt;
}

namespace {
// Writes the index as it stands, without checking it. Members appear in the order they are
// assigned here.
OrderedJson Document(const BundleIndex& index) {
    OrderedJson json;
    json["format"] = BundleIndex::kFormat;
    json["name"] = index.name;
    json["assets"] = OrderedJson::array();
    for (const auto& asset : index.assets) {
        OrderedJson item;
        item["name"] = asset.name;
        item["type"] = std::string(KindName(asset.type));
        // Left out for the manifest asset, which Parse accepts without an entry.
        if (!asset.entry.empty()) item["entry"] = asset.entry;
        if (asset.type == AssetType::Sprite) {
            // An absent rect stays absent, so "the whole texture" survives a round trip; the pivot
            // is written even when it is the default.
            if (asset.rect)
                item["rect"] = {asset.rect->x, asset.rect->y, asset.rect->width, asset.rect->height};
            item["pivot"] = {asset.pivot.x, asset.pivot.y};
        }
        json["assets"].push_back(std::move(item));
    }
    json["scenes"] = OrderedJson::array();
    for (const auto& scene : index.scenes)
        json["scenes"].push_back({{"path", scene.path}, {"entry", scene.entry}});
    // The order of the manifest entries becomes the order of the keys, from which Parse takes the
    // build order again.
    if (index.manifest) {
        OrderedJson all = OrderedJson::object();
        OrderedJson direct = OrderedJson::object();
        for (const auto& entry : *index.manifest) {
            // Bundle names are unique.
            AppendNewMember(all, entry.bundle, entry.all);
            AppendNewMember(direct, entry.bundle, entry.direct);
        }
        json["dependencies"] = std::move(all);
        json["directDependencies"] = std::move(direct);
    }
    return json;
}

// Each value once, as the parser reports them.
std::size_t CountValues(const OrderedJson& json) {
    // Starts at one for the value itself; object keys add nothing. {"a": [1, 2]} counts 4: the
    // object, the array and two numbers.
    std::size_t count = 1;
    if (json.is_structured())
        for (const auto& item : json) count += CountValues(item);
    return count;
}
}  // namespace

std::string BundleIndex::ToJson() const {
    return Document(*this).dump(2);
}

std::optional<std::string> BundleIndex::ToLimitedJson(std::string* error) const {
    const OrderedJson json = Document(*this);
    // Counted on the document, before any text is made from it.
    const std::size_t values = CountValues(json);
    if (values > kMaxValues) {
        if (error)
            *error = "its index would hold " + std::to_string(values) + " JSON values, more than the " +
                     std::to_string(kMaxValues) + " a bundle index may";
        return std::nullopt;
    }
    // The limit applies to the indented text, white space included, because that is what the
    // reader will measure.
    std::string text = json.dump(2);
    if (text.size() > kMaxBytes) {
        if (error)
            *error = "its index would take " + std::to_string(text.size()) + " bytes, more than the " +
                     std::to_string(kMaxBytes >> 20) + " MiB a bundle index may";
        return std::nullopt;
    }
    return text;
}

}  // namespace Engine
