/*
 * Builds bundles: ZIP archives with a bundle.json index, behind a prefix of zero bytes. A spec
 * comes from JSON or straight from the caller; each asset and scene is loaded, tested with the
 * engine's own decoders and added to the archive, and the index goes in last because it names the
 * entries. For a manifest bundle the dependencies of all specs are resolved instead, and the
 * archive holds nothing but the index. Inner functions throw SpecError, which Guard turns into an
 * empty result and a reason. The functions that write files build the archive without a prefix and
 * put the zeros straight into the file.
 */
#include "engine/bundle/bundle_writer.hpp"

#include <zip.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "engine/bundle/audio_clip.hpp"
#include "engine/bundle/bundle_archive.hpp"
#include "engine/bundle/bundle_index.hpp"
#include "engine/bundle/field_values_json.hpp"
#include "engine/bundle/object_template.hpp"
#include "engine/bundle/sprite.hpp"
#include "engine/bundle/texture2d.hpp"
#include "engine/bundle/video_clip.hpp"
#include "engine/platform/atomic_file.hpp"
#include "engine/platform/files.hpp"

namespace Engine {
namespace {
using Json = nlohmann::json;

// Carries a reason up to Guard, which catches it for the public functions; none of them lets it
// out.
struct SpecError {
    std::string message;
};

// Fixed entry times keep builds reproducible (2020-01-01 00:00:00 UTC).
constexpr time_t kEntryTime = 1577836800;

// An empty result can only mean that an optional key is absent: a key that is present must hold a
// non-empty string, required or not.
std::string Text(const Json& item, const char* key, const std::string& where, bool required) {
    auto it = item.find(key);
    if (it == item.end()) {
        if (required) throw SpecError{where + " needs \"" + key + "\""};
        return {};
    }
    if (!it->is_string() || it->get_ref<const std::string&>().empty())
        throw SpecError{where + ": \"" + key + "\" must be a non-empty string"};
    return it->get<std::string>();
}

// A file name goes to the system as a C string: a NUL would make it name another file.
std::filesystem::path FileName(const Json& item, const std::filesystem::path& base,
                               const std::string& where) {
    std::string name = Text(item, "file", where, true);
    if (name.find('\0') != std::string::npos) throw SpecError{where + ": \"file\" holds a NUL character"};
    // A relative name is taken from `base`; an absolute one replaces it, as operator/ of
    // std::filesystem::path does.
    return base / name;
}

// Numbers the bundle index stores as floats: one beyond a float's range would build a bundle that
// no reader accepts.
std::vector<float> Numbers(const Json& value, std::size_t count, const std::string& what) {
    std::vector<float> out;
    if (value.is_array() && value.size() == count)
        for (const auto& item : value)
            if (FitsFloat(item)) out.push_back(item.get<float>());
    // Items that do not fit were left out above, so a wrong type, a wrong length and a bad item
    // all show up as a wrong count. [1, "x"] with a count of 2 leaves one number and fails.
    if (out.size() != count)
        throw SpecError{what + " must be an array of " + std::to_string(count) +
                        " numbers within a float's range"};
    return out;
}

// Checks what the JSON alone can tell. Duplicate names, file contents and whether the dependencies
// exist are left to BuildBundle and Resolve, which also serve specs that never were JSON.
BundleSpec ParseSpec(const Json& json, const std::filesystem::path& base) {
    if (!json.is_object()) throw SpecError{"the bundle spec is not a JSON object"};
    BundleSpec spec;
    spec.name = Text(json, "name", "the bundle spec", true);
    if (auto assets = json.find("assets"); assets != json.end()) {
        if (!assets->is_array()) throw SpecError{"\"assets\" must be an array"};
        for (const auto& item : *assets) {
            if (!item.is_object()) throw SpecError{"an asset is not a JSON object"};
            BundleSpec::Asset asset;
            asset.name = Text(item, "name", "an asset", true);
            const std::string where = "asset '" + asset.name + "'";
            const std::string kind = Text(item, "type", where, true);
            auto type = ParseKindName(kind);
            // "manifest" is a kind name the parser knows, but a spec may not ask for one:
            // BuildManifest makes that asset itself.
            if (!type || *type == AssetType::AssetBundleManifest)
                throw SpecError{where + " has the unknown type \"" + kind +
                                "\" (use text, texture, sprite, audio, video or template)"};
            asset.type = *type;
            asset.file = FileName(item, base, where);
            if (auto rect = item.find("rect"); rect != item.end()) {
                // The index stores a rect and a pivot for sprites alone, so on another type they
                // would vanish without a word; refusing them tells the user.
                if (asset.type != AssetType::Sprite)
                    throw SpecError{where + ": only sprites have a \"rect\""};
                auto v = Numbers(*rect, 4, where + " \"rect\"");
                asset.rect = Rect{v[0], v[1], v[2], v[3]};
            }
            if (auto pivot = item.find("pivot"); pivot != item.end()) {
                if (asset.type != AssetType::Sprite)
                    throw SpecError{where + ": only sprites have a \"pivot\""};
                auto v = Numbers(*pivot, 2, where + " \"pivot\"");
                asset.pivot = Vector2{v[0], v[1]};
            }
            spec.assets.push_back(std::move(asset));
        }
    }
    if (auto scenes = json.find("scenes"); scenes != json.end()) {
        if (!scenes->is_array()) throw SpecError{"\"scenes\" must be an array"};
        for (const auto& item : *scenes) {
            if (!item.is_object()) throw SpecError{"a scene is not a JSON object"};
            BundleSpec::SceneFile scene;
            scene.path = Text(item, "path", "a scene", true);
            scene.file = FileName(item, base, "scene '" + scene.path + "'");
            spec.scenes.push_back(std::move(scene));
        }
    }
    // A plain list of direct dependencies, unlike the table of the same name in bundle.json.
    // Resolve checks the names, since it sees all the specs together.
    if (auto deps = json.find("dependencies"); deps != json.end()) {
        if (!deps->is_array()) throw SpecError{"\"dependencies\" must be an array of bundle names"};
        for (const auto& dep : *deps) {
            if (!dep.is_string() || dep.get_ref<const std::string&>().empty())
                throw SpecError{"\"dependencies\" must be an array of bundle names"};
            spec.dependencies.push_back(dep.get<std::string>());
        }
    }
    // Refuses unknown top-level keys, so that a slip such as "asset" for "assets" does not quietly
    // build an empty bundle.
    for (const auto& [key, value] : json.items()) {
        (void)value;
        if (key != "name" && key != "assets" && key != "scenes" && key != "dependencies")
            throw SpecError{"the bundle spec has the unknown key \"" + key + "\""};
    }
    return spec;
}

std::vector<std::uint8_t> Contents(const std::filesystem::path& file,
                                   const std::optional<std::vector<std::uint8_t>>& data,
                                   const std::string& where) {
    // Data given in memory wins: the file is then not looked at.
    if (data) return *data;
    std::string reason;
    // A device or pipe could give more than any entry may hold before it ends, if it ends.
    std::error_code ec;
    // A missing file passes this test and gets its reason from the read below.
    if (std::filesystem::exists(file, ec) && !std::filesystem::is_regular_file(file, ec))
        throw SpecError{where + ": " + file.string() + " is not a regular file"};
    // The reader refuses larger entries.
    auto bytes = Files::ReadAtMost(file, BundleArchive::kMaxEntryBytes, &reason);
    if (!bytes) throw SpecError{where + ": " + reason};
    // `*bytes` is part of a local and not itself a local, so without std::move the return would
    // copy the data, which may take up to 1 GiB.
    return std::move(*bytes);
}

// The view is valid only while `bytes` lives and keeps its buffer, so use it before moving the
// vector away.
std::string_view AsText(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Reads the asset's data as the engine will; a reason when it would not load.
void Check(const BundleSpec::Asset& asset, const std::vector<std::uint8_t>& bytes, const std::string& where) {
    std::string reason;
    bool ok = true;
    switch (asset.type) {
        case AssetType::Texture2D:
            ok = Texture2D::ReadPngSize(bytes, &reason).has_value();
            break;
        case AssetType::Sprite: {
            auto size = Texture2D::ReadPngSize(bytes, &reason);
            ok = size.has_value();
            if (ok && asset.rect) {
                // Testing the rect needs no pixels: a texture of the size in the PNG header is
                // enough to run the engine's own bounds check.
                auto texture = std::make_shared<Texture2D>(size->width, size->height);
                ok = Sprite::Create(texture, *asset.rect) != nullptr;
                if (!ok)
                    reason = "its rect is empty or leaves the " + std::to_string(size->width) + "x" +
                             std::to_string(size->height) + " texture";
            }
            break;
        }
        case AssetType::AudioClip:
            ok = AudioClip::Decode(bytes, &reason) != nullptr;
            break;
        case AssetType::VideoClip:
            ok = VideoClip::Decode(bytes, &reason) != nullptr;
            break;
        case AssetType::GameObject:
            ok = ObjectTemplate::Parse(AsText(bytes), &reason).has_value();
            break;
        // Text assets may hold any bytes, so there is nothing to test.
        default:
            break;
    }
    if (!ok) throw SpecError{where + ": " + reason};
}

// The suffix follows the asset type and not the source file's name. The index records the type
// separately.
std::string Extension(AssetType type) {
    switch (type) {
        case AssetType::Texture2D:
        case AssetType::Sprite:
            return ".png";
        case AssetType::TextAsset:
            return ".bytes";
        default:
            return ".json";
    }
}

// Collects entries, then writes the archive into memory.
class ZipBuilder {
public:
    // Takes over the bytes and does no checks; libzip refuses a name that was already added, which
    // surfaces in Finish.
    void Add(std::string entry, std::vector<std::uint8_t> bytes, bool compress) {
        _entries.push_back(Entry{std::move(entry), std::move(bytes), compress});
    }

    // Returns `offset` zero bytes followed by the archive. Call it once, after the last Add.
    std::vector<std::uint8_t> Finish(std::uint64_t offset) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
        if (!target) Throw(error);
        // The opened archive takes over one reference to the buffer and drops it when it closes.
        // This second one, released by `keep`, leaves the buffer alive to be read back afterwards.
        zip_source_keep(target);
        std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keep(target, &zip_source_free);
        zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
        if (!archive) Throw(error);
        for (const auto& entry : _entries) {
            // The final 0 tells libzip not to free the bytes. It does not copy them either, so
            // they must stay in place until zip_close.
            zip_source_t* data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
            const zip_int64_t index =
                data ? zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8) : zip_int64_t(-1);
            if (index < 0) {
                // zip_file_add takes over the source only when it succeeds; after a failure it is
                // still ours to free.
                if (data) zip_source_free(data);
                // Copied before zip_discard, which frees the archive that owns the message.
                std::string reason = zip_strerror(archive);
                zip_discard(archive);
                throw SpecError{"cannot add '" + entry.name + "' to the archive: " + reason};
            }
            // Callers ask for no compression for PNG images, which are deflated already; the rest
            // gets the highest level.
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                     entry.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 9);
            zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), kEntryTime, 0);
        }
        // The entries are compressed and written here, not when they are added. A failed close
        // leaves the archive open, hence the discard.
        if (zip_close(archive) != 0) {
            std::string reason = zip_strerror(archive);
            zip_discard(archive);
            throw SpecError{"cannot write the archive: " + reason};
        }
        std::vector<std::uint8_t> out(offset, 0);
        if (zip_source_open(target) != 0) throw SpecError{"cannot read back the archive"};
        // The source is measured by seeking to its end, then rewound so that the read starts at
        // the first byte.
        zip_source_seek(target, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(target);
        zip_source_seek(target, 0, SEEK_SET);
        // With an offset of 100 and an archive of 400 bytes, `out` grows to 500 and the archive
        // starts at out[100].
        out.resize(offset + static_cast<std::uint64_t>(size));
        const zip_int64_t read =
            zip_source_read(target, out.data() + offset, static_cast<zip_uint64_t>(size));
        zip_source_close(target);
        if (read != size) throw SpecError{"cannot read back the archive"};
        return out;
    }

private:
    [[noreturn]] static void Throw(zip_error_t& error) {
        // The message belongs to `error`, so it is copied before zip_error_fini releases it.
        std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw SpecError{"cannot create the archive: " + reason};
    }
    struct Entry {
        std::string name;
        std::vector<std::uint8_t> bytes;
        bool compress;
    };
    std::deque<Entry> _entries;  // stable: libzip reads the bytes when the archive closes
};

// Goes through the limited form so that an index too large for the reader fails the build instead
// of the later load.
void AddIndex(ZipBuilder& zip, const BundleIndex& index) {
    std::string reason;
    const auto json = index.ToLimitedJson(&reason);
    if (!json) throw SpecError{reason};
    zip.Add(BundleIndex::kEntryName, std::vector<std::uint8_t>(json->begin(), json->end()), true);
}

// Callers run this before any other work, so a bad offset costs no file reads and no large
// allocation.
void CheckOffset(std::uint64_t offset) {
    if (offset > BundleWriter::kMaxOffset)
        throw SpecError{"the offset " + std::to_string(offset) + " is larger than " +
                        std::to_string(BundleWriter::kMaxOffset) +
                        ", the largest asset length a build can use"};
}

// Repeats some of ParseSpec's checks because a caller may fill in a BundleSpec by hand. The first
// problem ends the build.
std::vector<std::uint8_t> BuildBundle(const BundleSpec& spec, std::uint64_t offset) {
    if (spec.name.empty()) throw SpecError{"the bundle needs a name"};
    BundleIndex index;
    index.name = spec.name;
    ZipBuilder zip;
    // The key is name and type together: a texture and a sprite may both be called "logo", two
    // textures may not.
    std::set<std::pair<std::string, AssetType>> seen;
    // Equal contents are stored once: sprites cut from one image then share one texture.
    std::map<std::string, std::string, std::less<>> entryOfContent;
    for (std::size_t i = 0; i < spec.assets.size(); ++i) {
        const auto& asset = spec.assets[i];
        const std::string where = "asset '" + asset.name + "'";
        if (asset.name.empty()) throw SpecError{"an asset has no name"};
        if (asset.type == AssetType::Object || asset.type == AssetType::AssetBundleManifest)
            throw SpecError{where + " has a type that bundles cannot carry"};
        if (!seen.emplace(asset.name, asset.type).second)
            throw SpecError{where + " of type " + std::string(KindName(asset.type)) + " is listed twice"};
        BundleIndex::Asset entry;
        entry.name = asset.name;
        entry.type = asset.type;
        entry.rect = asset.rect;
        // Without a pivot the index keeps its own default, the centre.
        if (asset.pivot) entry.pivot = *asset.pivot;
        auto bytes = Contents(asset.file, asset.data, where);
        // Runs before the search for equal contents, because the same bytes can be fine as one
        // type and useless as another: any file is a valid text asset, but not any file is a
        // template.
        Check(asset, bytes, where);
        // The transparent comparison of the map lets a view of the bytes be looked up without a
        // copy. Types are not compared, so a template equal to an earlier text asset points at
        // that ".bytes" entry.
        if (auto stored = entryOfContent.find(AsText(bytes)); stored != entryOfContent.end()) {
            entry.entry = stored->second;
        } else {
            const bool image = asset.type == AssetType::Texture2D || asset.type == AssetType::Sprite;
            // The position in the spec makes the name unique, whatever characters the asset name
            // has. Shared contents leave gaps: if asset 1 equals asset 0, the entries are assets/0
            // and assets/2.
            entry.entry = "assets/" + std::to_string(i) + Extension(asset.type);
            // Must come before the Add below, which moves the bytes away.
            entryOfContent.emplace(std::string(AsText(bytes)), entry.entry);
            zip.Add(entry.entry, std::move(bytes), !image);
        }
        index.assets.push_back(std::move(entry));
    }
    // Scenes are identified by path alone and do not take part in content sharing: each gets its
    // own entry, even when two files are equal.
    std::set<std::string> paths;
    for (std::size_t i = 0; i < spec.scenes.size(); ++i) {
        const auto& scene = spec.scenes[i];
        const std::string where = "scene '" + scene.path + "'";
        if (scene.path.empty()) throw SpecError{"a scene has no path"};
        if (!paths.insert(scene.path).second) throw SpecError{where + " is listed twice"};
        auto bytes = Contents(scene.file, scene.data, where);
        std::string reason;
        if (!ObjectTemplate::ParseScene(AsText(bytes), &reason)) throw SpecError{where + ": " + reason};
        BundleIndex::Scene entry{scene.path, "scenes/" + std::to_string(i) + ".json"};
        zip.Add(entry.entry, std::move(bytes), true);
        index.scenes.push_back(std::move(entry));
    }
    // Last, because the index has to name every entry chosen above.
    AddIndex(zip, index);
    return zip.Finish(offset);
}

// The bundles that bundle `v` depends on directly, as a set of bits, kept only for bundles with
// more dependencies than the set has words: there it answers "would any of them be new?" faster
// than looking at each, and takes no more room than the list does.
class DependencySets {
public:
    DependencySets(const std::vector<std::vector<std::size_t>>& deps)
        : _words((deps.size() + 63) / 64), _start(deps.size(), kNone) {
        // A row has one bit for each bundle, rounded up to whole words: 130 bundles need 3 words,
        // so only bundles with more than 3 dependencies get a row. Dependency 70 is bit 6 of word
        // 1.
        for (std::size_t v = 0; v < deps.size(); ++v) {
            if (deps[v].size() <= _words) continue;
            _start[v] = _bits.size();
            _bits.resize(_bits.size() + _words, 0);
            for (std::size_t d : deps[v]) _bits[_start[v] + d / 64] |= std::uint64_t(1) << (d % 64);
        }
    }
    std::size_t words() const { return _words; }
    // True when every direct dependency of `v` is in `marked`; false when that is unknown or not so.
    bool AllMarked(std::size_t v, const std::vector<std::uint64_t>& marked) const {
        // No row was kept, so the caller has to go through the list, which is short in that case.
        if (_start[v] == kNone) return false;
        const std::uint64_t* bits = _bits.data() + _start[v];
        // A bit left over after masking is a dependency not yet marked. One word settles 64
        // bundles at a time.
        for (std::size_t w = 0; w < _words; ++w)
            if (bits[w] & ~marked[w]) return false;
        return true;
    }

private:
    static constexpr std::size_t kNone = SIZE_MAX;
    std::size_t _words;
    // Where the row of each bundle begins in `_bits`, or kNone. The rows lie one after another,
    // `_words` long.
    std::vector<std::size_t> _start;
    std::vector<std::uint64_t> _bits;
};

// Gives one entry for each spec, in the order of the specs, with its direct dependencies as listed
// and all reachable ones breadth first. If home lists ui and font, and ui lists base, home gets
// ui, font, base.
std::vector<AssetBundleManifest::Entry> Resolve(const std::vector<BundleSpec>& specs) {
    // The keys are views of the names inside `specs`, which must not change while this map is in
    // use.
    std::unordered_map<std::string_view, std::size_t> indexOf;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const auto& spec = specs[i];
        if (spec.name.empty()) throw SpecError{"a bundle has no name"};
        if (!indexOf.emplace(spec.name, i).second)
            throw SpecError{"bundle '" + spec.name + "' is given twice"};
    }
    std::vector<std::vector<std::size_t>> deps(specs.size());
    // For each bundle, the last one that listed it. This finds repeats without a set that would
    // need clearing for every spec.
    std::vector<std::size_t> listedBy(specs.size(), SIZE_MAX);
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const auto& spec = specs[i];
        for (const auto& dep : spec.dependencies) {
            // Refuses direct self-dependence only; longer cycles are accepted and handled by the
            // marks below.
            if (dep == spec.name) throw SpecError{"bundle '" + spec.name + "' depends on itself"};
            auto found = indexOf.find(dep);
            if (found == indexOf.end())
                throw SpecError{"bundle '" + spec.name + "' depends on '" + dep +
                                "', which is not among the specs"};
            // exchange returns the previous lister. If bundle 2 lists bundle 5 twice, the first
            // time gives another value and the second gives 2, which is the repeat.
            if (std::exchange(listedBy[found->second], i) == i)
                throw SpecError{"bundle '" + spec.name + "' lists '" + dep + "' twice"};
            deps[i].push_back(found->second);
        }
    }
    // Breadth first from each bundle, each bundle queued once: marking a bundle when it is queued
    // gives the order that queueing every mention and skipping the ones already taken would. A
    // bundle whose direct dependencies are all marked adds nothing and is passed over whole.
    const DependencySets sets(deps);
    std::vector<std::uint64_t> marked(sets.words(), 0);
    const auto mark = [&](std::size_t v) { marked[v / 64] |= std::uint64_t(1) << (v % 64); };
    const auto isMarked = [&](std::size_t v) { return (marked[v / 64] >> (v % 64)) & 1; };
    std::vector<AssetBundleManifest::Entry> entries;
    std::vector<std::size_t> queue;
    for (std::size_t s = 0; s < specs.size(); ++s) {
        queue.clear();
        // Marking the start keeps it out of its own list when a cycle leads back: with a on b and
        // b on a, the list of a is just b.
        mark(s);
        // No test for marks is needed here, since repeats and self-dependence were refused above.
        for (std::size_t d : deps[s]) {
            mark(d);
            queue.push_back(d);
        }
        // Runs by index because the loop appends to `queue`, which may move its storage. Nothing
        // is removed, so at the end the queue is the result itself.
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const std::size_t v = queue[head];
            if (sets.AllMarked(v, marked)) continue;
            for (std::size_t d : deps[v])
                if (!isMarked(d)) {
                    mark(d);
                    queue.push_back(d);
                }
        }
        AssetBundleManifest::Entry entry{specs[s].name, specs[s].dependencies, {}};
        entry.all.reserve(queue.size());
        for (std::size_t v : queue) {
            entry.all.push_back(specs[v].name);
            // Clears whole words. Every bit set in this round belongs to the start or to a queued
            // bundle, so `marked` is all zero again for the next round at a cost that follows the
            // result's size.
            marked[v / 64] = 0;
        }
        marked[s / 64] = 0;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Runs `build` and wraps its result. SpecError and filesystem errors become nullopt and a reason;
// other exceptions, such as bad_alloc, pass through. `error` is left alone on success.
template <class F>
auto Guard(std::string* error, F&& build) -> std::optional<decltype(build())> {
    try {
        return build();
    } catch (const SpecError& e) {
        if (error) *error = e.message;
    } catch (const std::filesystem::filesystem_error& e) {
        if (error) *error = e.what();
    }
    return std::nullopt;
}

// The functions that write files build with an offset of 0, so the check inside the build never
// sees the real one; this applies it beforehand.
bool OffsetFits(std::uint64_t offset, std::string* error) {
    return Guard(error,
                 [&] {
                     CheckOffset(offset);
                     return true;
                 })
        .has_value();
}

// The prefix goes to the file in pieces, so its size costs no memory.
bool WriteOut(const std::optional<std::vector<std::uint8_t>>& archive, std::uint64_t offset,
              const std::filesystem::path& output, std::string* error) {
    // The build has failed and already given its reason; returning here means no output file is
    // begun.
    if (!archive) return false;
    auto file = AtomicFile::Begin(output, error);
    if (!file) return false;
    static const std::uint8_t zeros[64 * 1024] = {};
    // An offset of 150000 is written as two pieces of 65536 bytes and one of 18928; an offset of 0
    // skips the loop.
    for (std::uint64_t left = offset; left > 0;) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof zeros, left));
        if (!file->Write({zeros, chunk}, error)) return false;
        left -= chunk;
    }
    // Commit comes after both prefix and archive have been written; any earlier failure returns
    // without it.
    return file->Write(*archive, error) && file->Commit(AtomicFile::Durability::Synced, error);
}
}  // namespace

std::optional<BundleSpec> BundleSpec::Parse(std::string_view json, const std::filesystem::path& baseDirectory,
                                            std::string* error) {
    // The last argument turns parser exceptions off: bad text gives a discarded value, tested
    // next.
    auto parsed = Json::parse(json, nullptr, false);
    if (parsed.is_discarded()) {
        if (error) *error = "the bundle spec is not valid JSON";
        return std::nullopt;
    }
    return Guard(error, [&] { return ParseSpec(parsed, baseDirectory); });
}

std::optional<BundleSpec> BundleSpec::ReadFile(const std::filesystem::path& specFile, std::string* error) {
    std::string reason;
    auto text = Files::ReadAtMost(specFile, kMaxFileBytes, &reason);
    if (!text) {
        if (error) *error = reason;
        return std::nullopt;
    }
    // File names in the spec are relative to the directory of the spec file, not to the working
    // directory.
    auto spec =
        Parse({reinterpret_cast<const char*>(text->data()), text->size()}, specFile.parent_path(), &reason);
    if (!spec && error) *error = specFile.string() + ": " + reason;
    return spec;
}

std::optional<std::vector<std::uint8_t>> BundleWriter::Build(const BundleSpec& spec, std::uint64_t offset,
                                                             std::string* error) {
    // Collected separately so that the bundle's name can go in front of it; with many bundles in
    // one build the bare reason would not say which failed.
    std::string reason;
    auto bytes = Guard(&reason, [&] {
        CheckOffset(offset);
        return BuildBundle(spec, offset);
    });
    if (!bytes && error) *error = "bundle '" + spec.name + "': " + reason;
    return bytes;
}

bool BundleWriter::Write(const BundleSpec& spec, const std::filesystem::path& output, std::uint64_t offset,
                         std::string* error) {
    // The offset is tested first, and a failure there skips the build. Building with 0 keeps the
    // prefix out of memory, and WriteOut adds it.
    return OffsetFits(offset, error) && WriteOut(Build(spec, 0, error), offset, output, error);
}

std::optional<std::vector<AssetBundleManifest::Entry>> BundleWriter::ResolveDependencies(
    const std::vector<BundleSpec>& specs, std::string* error) {
    return Guard(error, [&] { return Resolve(specs); });
}

std::optional<std::vector<std::uint8_t>> BundleWriter::BuildManifest(const std::vector<BundleSpec>& specs,
                                                                     const std::string& name,
                                                                     std::uint64_t offset,
                                                                     std::string* error) {
    return Guard(error, [&] {
        CheckOffset(offset);
        if (name.empty()) throw SpecError{"the manifest bundle needs a name"};
        BundleIndex index;
        index.name = name;
        // The one asset has no entry and no file; its content travels in index.manifest, so
        // bundle.json is the archive's single entry.
        index.assets.push_back(
            BundleIndex::Asset{AssetBundleManifest::kAssetName, AssetType::AssetBundleManifest, "", {}, {}});
        index.manifest = Resolve(specs);
        ZipBuilder zip;
        AddIndex(zip, index);
        return zip.Finish(offset);
    });
}

bool BundleWriter::WriteManifest(const std::vector<BundleSpec>& specs, const std::string& name,
                                 const std::filesystem::path& output, std::uint64_t offset,
                                 std::string* error) {
    // Works as Write does: the offset is checked first, the archive is built without a prefix, and
    // the zeros go straight to the file.
    return OffsetFits(offset, error) && WriteOut(BuildManifest(specs, name, 0, error), offset, output, error);
}

}  // namespace Engine
