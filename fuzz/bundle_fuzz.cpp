// Feeds arbitrary bytes to the bundle reader. The first byte chooses the input: the bytes as a
// bundle's archive, the bytes as its index "bundle.json", or the bytes as the index of an archive
// built around them with the entries it names. Whatever the input, the reader answers a bundle or
// a reason; an index it accepts writes back to a text it accepts again unchanged, and in an intact
// archive every entry an accepted index names can be read.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/bundle_archive.hpp"
#include "engine/bundle/bundle_index.hpp"
#include "engine/bundle/game_object_template.hpp"

namespace {

// Reads every entry the index names; in an intact archive each one must read.
void ReadAll(const Engine::BundleArchive& archive, bool intact) {
    std::string reason;
    for (const auto& asset : archive.index().assets) {
        if (asset.entry.empty()) continue;
        if (!archive.Read(asset.entry, &reason) && intact) std::abort();
    }
    for (const auto& scene : archive.index().scenes) {
        auto bytes = archive.Read(scene.entry, &reason);
        if (!bytes) {
            if (intact) std::abort();
            continue;
        }
        (void)Engine::SceneDescription::Decode(*bytes, &reason);
    }
}

void RoundTrip(std::string_view text) {
    std::string reason;
    const auto index = Engine::BundleIndex::Parse(text, &reason);
    if (!index) return;
    const std::string written = index->ToJson();
    const auto again = Engine::BundleIndex::Parse(written, &reason);
    if (!again || again->ToJson() != written) std::abort();
}

// An archive whose "bundle.json" is `text`, with a small entry for every name it might list.
std::vector<std::uint8_t> ArchiveAround(std::string_view text) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = out ? zip_open_from_source(out, ZIP_TRUNCATE, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (out) zip_source_free(out);
        return {};
    }
    zip_source_keep(out);
    const std::string index(text);
    zip_source_t* indexSource = zip_source_buffer(archive, index.data(), index.size(), 0);
    zip_file_add(archive, Engine::BundleIndex::kEntryName, indexSource, ZIP_FL_OVERWRITE);
    static const char scene[] = R"({"objects": [{"name": "Root", "children": [{"name": "Child"}]}]})";
    for (const char* name : {"assets/0.json", "assets/1.bytes", "assets/2.bytes", "scenes/0.json"}) {
        zip_source_t* entry = zip_source_buffer(archive, scene, sizeof scene - 1, 0);
        zip_file_add(archive, name, entry, ZIP_FL_OVERWRITE);
    }
    std::vector<std::uint8_t> bytes;
    if (zip_close(archive) == 0 && zip_source_open(out) == 0) {
        zip_source_seek(out, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(out);
        zip_source_seek(out, 0, SEEK_SET);
        if (size > 0) {
            bytes.resize(static_cast<std::size_t>(size));
            zip_source_read(out, bytes.data(), bytes.size());
        }
        zip_source_close(out);
    } else {
        zip_discard(archive);
    }
    zip_source_free(out);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    std::string reason;
    switch (data[0] % 3) {
        case 0:
            if (auto archive = Engine::BundleArchive::FromBytes({rest.begin(), rest.end()}, &reason))
                ReadAll(*archive, false);
            break;
        case 1:
            RoundTrip(text);
            break;
        default:
            if (auto archive = Engine::BundleArchive::FromBytes(ArchiveAround(text), &reason))
                ReadAll(*archive, true);
            break;
    }
    return 0;
}
