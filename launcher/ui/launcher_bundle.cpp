/*
 * Finds the launcher's bundle in the application package, reads it into memory and decodes single
 * entries on request. Open joins the steps: ReadAll fetches the bytes, the leading offset bytes
 * are cut off, and the rest becomes the archive that the object owns. The lookups then walk the
 * archive's index and read and decode the matching entry anew on each call, so callers that need a
 * result again should keep it.
 */
#include "launcher/ui/launcher_bundle.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/bundle/bundle_archive.hpp"
#include "engine/bundle/game_object_template.hpp"
#include "engine/bundle/texture2d.hpp"
#include "engine/platform/application.hpp"
#include "engine/web/local_file_reader.hpp"
#include "framework/asset/asset_loader.hpp"
#include "framework/core/util.hpp"

namespace {

// The whole file, or nullopt with the reason.
std::optional<std::vector<std::uint8_t>> ReadAll(const std::string& location, std::string* error) {
    std::vector<std::uint8_t> bytes;
    if (Engine::LocalFileReader::IsLocalAddress(location)) {
        // The size of a streamed file is not known beforehand, so the limit is checked before each
        // piece is added; returning false refuses the piece.
        const auto read = Engine::LocalFileReader::Stream(location, [&](std::string_view piece) {
            if (bytes.size() + piece.size() > Engine::BundleArchive::kMaxArchiveBytes) return false;
            bytes.insert(bytes.end(), piece.begin(), piece.end());
            return true;
        });
        if (!read.ok) {
            // A failure without a message of its own is taken as the refusal above.
            if (error) *error = read.error.empty() ? "the launcher bundle is too large" : read.error;
            return std::nullopt;
        }
        return bytes;
    }
    std::error_code failed;
    const auto size = std::filesystem::file_size(location, failed);
    // Checked before reading, so an oversized file is never loaded. The limit is the archive's
    // plus 2 GiB. On failure file_size returns the largest value, which would pass for too large,
    // hence the test of failed first; the real reason is reported below.
    if (!failed && size > Engine::BundleArchive::kMaxArchiveBytes + (std::uint64_t(1) << 31)) {
        if (error) *error = "the launcher bundle is too large";
        return std::nullopt;
    }
    std::ifstream in(location, std::ios::binary);
    if (failed || !in) {
        if (error) *error = failed ? failed.message() : "it cannot be read";
        return std::nullopt;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bytes;
}

}  // namespace

std::string LauncherBundle::Location() {
    return Engine::Application::streamingAssetsPath() + "/" + Framework::Util::GetPlatformName() + "/" +
           Framework::Util::GetMd5Hash(kName).value_or("");
}

LauncherBundle::LauncherBundle(std::unique_ptr<Engine::BundleArchive> archive) : _archive(std::move(archive)) {}
// Defined here because the header only declares BundleArchive, and unique_ptr needs the complete
// type to delete it.
LauncherBundle::~LauncherBundle() = default;

std::unique_ptr<LauncherBundle> LauncherBundle::Open(std::string* error) {
    // Needs the asset configuration to be installed already; before that, use the overload that
    // takes the offset.
    return Open(Framework::Asset::AssetLoader::assetConfiguration.assetLength, error);
}

std::unique_ptr<LauncherBundle> LauncherBundle::Open(std::uint64_t offset, std::string* error) {
    const std::string location = Location();
    std::string problem;
    auto bytes = ReadAll(location, &problem);
    // Must come before the erase, which would otherwise run past the end. Dropping the bytes leads
    // to the common error exit below.
    if (bytes && bytes->size() < offset) {
        bytes.reset();
        problem = "shorter than the asset length " + std::to_string(offset);
    }
    std::unique_ptr<Engine::BundleArchive> archive;
    if (bytes) {
        // With offset 16 a file of 1000 bytes leaves an archive of 984.
        bytes->erase(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(offset));
        archive = Engine::BundleArchive::FromBytes(std::move(*bytes), &problem);
    }
    if (!archive) {
        if (error) *error = "the application package lacks the launcher bundle " + location + ": " + problem;
        return nullptr;
    }
    // The constructor is private, so make_unique cannot call it.
    return std::unique_ptr<LauncherBundle>(new LauncherBundle(std::move(archive)));
}

std::shared_ptr<const Engine::SceneDescription> LauncherBundle::Scene(std::string_view path, std::string* error) const {
    for (const auto& scene : _archive->index().scenes) {
        if (scene.path != path) continue;
        auto bytes = _archive->Read(scene.entry, error);
        // The first scene with this path settles the result; if it cannot be read or decoded, the
        // reason comes from that step and no other entry is tried.
        return bytes ? Engine::SceneDescription::Decode(*bytes, error) : nullptr;
    }
    if (error) *error = "the launcher bundle has no scene " + std::string(path);
    return nullptr;
}

std::shared_ptr<Engine::GameObjectTemplate> LauncherBundle::Template(std::string_view name) const {
    for (const auto& asset : _archive->index().assets) {
        // Name and type must both match, so an asset of another type may carry the same name.
        if (asset.name != name || asset.type != Engine::AssetType::GameObject) continue;
        auto bytes = _archive->Read(asset.entry);
        return bytes ? Engine::GameObjectTemplate::Decode(*bytes) : nullptr;
    }
    return nullptr;
}

std::shared_ptr<Engine::Texture2D> LauncherBundle::Texture(std::string_view name) const {
    for (const auto& asset : _archive->index().assets) {
        if (asset.name != name || asset.type != Engine::AssetType::Texture2D) continue;
        auto bytes = _archive->Read(asset.entry);
        auto texture = bytes ? Engine::Texture2D::FromPng(std::move(*bytes)) : nullptr;
        // The decoder is given only the PNG bytes, so the name is set here.
        if (texture) texture->name = std::string(name);
        return texture;
    }
    return nullptr;
}

std::optional<std::string> LauncherBundle::Text(std::string_view name) const {
    for (const auto& asset : _archive->index().assets) {
        if (asset.name != name || asset.type != Engine::AssetType::TextAsset) continue;
        auto bytes = _archive->Read(asset.entry);
        if (!bytes) return std::nullopt;
        // The bytes are taken over unchanged, with no check of their encoding; an empty asset
        // gives an empty string, not nullopt.
        return std::string(bytes->begin(), bytes->end());
    }
    return std::nullopt;
}
