/*
 * Opens asset bundles, decodes their assets on demand and keeps track of what is in use.
 * LoadFromFile opens an archive and registers the bundle in a shared state by opening order and by
 * name; the asynchronous calls run the same code on a later frame. LoadAsset finds an index by
 * name and type, and LoadIndex answers from its slot or has Decode read the entry. Slots own the
 * assets, while textures are shared through weak pointers. Unload closes the archive and either
 * destroys the objects or moves them to the leftovers, which UnloadUnusedAssets frees once nobody
 * else holds them.
 */
#include "engine/bundle/asset_bundle.hpp"

#include <algorithm>
#include <unordered_map>

#include "engine/bundle/asset_bundle_manifest.hpp"
#include "engine/bundle/audio_clip.hpp"
#include "engine/bundle/bundle_archive.hpp"
#include "engine/bundle/game_object_template.hpp"
#include "engine/bundle/later_frame.hpp"
#include "engine/bundle/sprite.hpp"
#include "engine/bundle/text_asset.hpp"
#include "engine/bundle/texture2d.hpp"
#include "engine/bundle/video_clip.hpp"
#include "engine/debug_log.hpp"
#include "engine/reset_registry.hpp"
#include "engine/scene_manager.hpp"

namespace Engine {
namespace {
struct State {
    std::vector<std::shared_ptr<AssetBundle>> loaded;  // in opening order
    // Plain pointers: the bundles are owned through `loaded`, and Unload removes a bundle from
    // both.
    std::unordered_map<std::string, AssetBundle*> byName;
    std::vector<std::shared_ptr<Object>> leftovers;  // objects of bundles unloaded without them
    bool hookInstalled = false;
};

State& GetState() {
    // The object registry is created first so that it outlives the objects kept here.
    static const std::size_t registryFirst = ObjectRegistry::LiveCount();
    (void)registryFirst;
    static State state;
    return state;
}

}  // namespace

AssetBundle::AssetBundle(Key, std::string path, std::unique_ptr<BundleArchive> archive)
    : _path(std::move(path)), _archive(std::move(archive)) {
    const auto& index = _archive->index();
    name = index.name;
    // Parallel to the index: slot i holds asset i once it is decoded and is null before that.
    _loaded.resize(index.assets.size());
    // A name may belong to several assets, for example a texture and a sprite cut from it, so each
    // name keeps a list of indexes in archive order.
    for (std::size_t i = 0; i < index.assets.size(); ++i) _byName[index.assets[i].name].push_back(i);
}

AssetBundle::~AssetBundle() = default;

// Separate from the constructor because shared_from_this works only once a shared_ptr owns the
// bundle.
void AssetBundle::Register() {
    auto& state = GetState();
    state.loaded.push_back(shared_from_this());
    state.byName.emplace(name, this);
    if (!state.hookInstalled) {
        state.hookInstalled = true;
        Resources::SetUnloadUnusedAssetsHook(&AssetBundle::UnloadUnusedAssets);
    }
    if (_archive->index().scenes.empty()) return;
    // A weak pointer, so that the scene source does not keep the bundle alive.
    std::weak_ptr<AssetBundle> weak = weak_from_this();
    _sceneSource =
        SceneManager::AddSceneSource([weak](const std::string& path) -> std::optional<SceneBuilder> {
            auto bundle = weak.lock();
            // Checked before SceneOf, which reads the archive that Unload closes; nullopt says
            // that this source has no such scene.
            if (!bundle || !bundle->isLoaded()) return std::nullopt;
            auto scene = bundle->SceneOf(path);
            if (!scene) return std::nullopt;
            // Captures the decoded description and not the bundle, so the builder still works if
            // the bundle is unloaded before the scene is built.
            return SceneBuilder([scene](Scene& target) { scene->Build(target); });
        });
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, std::uint64_t offset) {
    std::string error;
    auto archive = BundleArchive::Open(path, offset, &error);
    if (!archive) {
        Debug::LogWarning("Unable to open AssetBundle " + error);
        return nullptr;
    }
    // Compares the name stored in the archive, not the path, so a copy of an open bundle under
    // another file name is refused too.
    if (auto other = GetState().byName.find(archive->index().name); other != GetState().byName.end()) {
        Debug::LogWarning("The AssetBundle '" + path +
                          "' can't be loaded because another AssetBundle named '" + other->first +
                          "' is already loaded (" + other->second->path() + ")");
        return nullptr;
    }
    auto bundle = std::make_shared<AssetBundle>(Key{}, path, std::move(archive));
    bundle->Register();
    return bundle;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path,
                                                                         std::uint64_t offset) {
    auto request = std::make_shared<AssetBundleCreateRequest>();
    LaterFrame::Run([request, path, offset] {
        // A failed open leaves the bundle null, yet the request still completes, so a waiting
        // caller must check the result.
        request->_bundle = LoadFromFile(path, offset);
        request->Complete();
    });
    return request;
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
    return GetState().loaded;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
    // Newest first: each leaves the end of the list.
    auto bundles = GetAllLoadedAssetBundles();
    // Walks a copy, because each Unload erases its bundle from the shared list.
    for (auto it = bundles.rbegin(); it != bundles.rend(); ++it) (*it)->Unload(unloadAllObjects);
}

// A count of 1 means that only the slot holds the object. Releasing it loses nothing for good, as
// the next load decodes it again.
bool AssetBundle::ReleaseUnused() {
    bool released = false;
    for (auto& object : _loaded)
        if (object && object.use_count() == 1) {
            object.reset();
            released = true;
        }
    return released;
}

void AssetBundle::UnloadUnusedAssets() {
    auto& state = GetState();
    // A sprite holds its texture: repeat until a pass frees nothing.
    for (bool released = true; released;) {
        released = false;
        for (auto& bundle : state.loaded) released |= bundle->ReleaseUnused();
        const auto before = state.leftovers.size();
        std::erase_if(state.leftovers, [](const std::shared_ptr<Object>& o) { return o.use_count() == 1; });
        released |= state.leftovers.size() != before;
    }
}

std::size_t AssetBundle::LoadedAssetCount() {
    auto& state = GetState();
    // Counts filled slots and leftovers; a texture held only by a sprite is not counted by itself.
    std::size_t count = state.leftovers.size();
    for (auto& bundle : state.loaded)
        count += static_cast<std::size_t>(std::count_if(bundle->_loaded.begin(), bundle->_loaded.end(),
                                                        [](const auto& o) { return o != nullptr; }));
    return count;
}

bool AssetBundle::isStreamedSceneAssetBundle() const {
    // True only for a bundle with scenes and no assets, and false once it is unloaded.
    return _archive && !_archive->index().scenes.empty() && _archive->index().assets.empty();
}

bool AssetBundle::Contains(const std::string& assetName) const {
    return _archive && _byName.find(assetName) != _byName.end();
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    if (!_archive) return names;
    for (const auto& asset : _archive->index().assets) names.push_back(asset.name);
    return names;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> paths;
    if (!_archive) return paths;
    for (const auto& scene : _archive->index().scenes) paths.push_back(scene.path);
    return paths;
}

std::shared_ptr<Object> AssetBundle::LoadAsset(const std::string& assetName, AssetType type) {
    if (!_archive) {
        Debug::LogWarning("Cannot load asset '" + assetName + "': the AssetBundle '" + name +
                          "' has been unloaded");
        return nullptr;
    }
    auto it = _byName.find(assetName);
    if (it == _byName.end()) return nullptr;
    // The first asset of a fitting type wins, in archive order. If that one fails to decode, the
    // result is null and later matches are not tried.
    for (std::size_t index : it->second)
        if (Matches(type, _archive->index().assets[index].type)) return LoadIndex(index);
    return nullptr;
}

std::vector<std::shared_ptr<Object>> AssetBundle::LoadAllAssets(AssetType type) {
    std::vector<std::shared_ptr<Object>> out;
    if (!_archive) {
        Debug::LogWarning("Cannot load assets: the AssetBundle '" + name + "' has been unloaded");
        return out;
    }
    const auto& assets = _archive->index().assets;
    for (std::size_t i = 0; i < assets.size(); ++i)
        if (Matches(type, assets[i].type))
            if (auto asset = LoadIndex(i)) out.push_back(std::move(asset));
    return out;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(const std::string& assetName,
                                                                AssetType type) {
    auto request = std::make_shared<AssetBundleRequest>();
    // Holding `self` keeps the bundle object alive until the frame comes. If it is unloaded
    // meanwhile, LoadAsset warns and the request completes without an asset.
    LaterFrame::Run([request, self = shared_from_this(), assetName, type] {
        if (auto asset = self->LoadAsset(assetName, type)) request->_assets.push_back(std::move(asset));
        request->Complete();
    });
    return request;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync(AssetType type) {
    auto request = std::make_shared<AssetBundleRequest>();
    LaterFrame::Run([request, self = shared_from_this(), type] {
        request->_assets = self->LoadAllAssets(type);
        request->Complete();
    });
    return request;
}

std::shared_ptr<Object> AssetBundle::LoadIndex(std::size_t index) {
    auto& slot = _loaded[index];
    // Repeated loads share one object; one that was destroyed is decoded afresh and replaces the
    // old one in its slot.
    if (slot && !slot->IsDestroyed()) return slot;
    std::string error;
    auto object = Decode(index, error);
    if (!object) {
        Debug::LogWarning("AssetBundle '" + name + "': asset '" + _archive->index().assets[index].name +
                          "' cannot be loaded: " + error);
        return nullptr;
    }
    object->name = _archive->index().assets[index].name;
    slot = object;
    return object;
}

// Keyed by archive entry and not by asset name, so a texture asset and the sprites that use the
// same image share one texture. The weak pointer lets it go when its last user does.
std::shared_ptr<Texture2D> AssetBundle::TextureOf(const std::string& entry, std::string& error) {
    if (auto texture = _textures[entry].lock(); texture && !texture->IsDestroyed()) return texture;
    auto bytes = _archive->Read(entry, &error);
    if (!bytes) return nullptr;
    auto texture = Texture2D::FromPng(std::move(*bytes), &error);
    if (texture) _textures[entry] = texture;
    return texture;
}

std::shared_ptr<Object> AssetBundle::Decode(std::size_t index, std::string& error) {
    // Textures, sprites and manifests are handled in the first switch without the general read
    // below it: textures come from the shared cache, and a manifest from the index already in
    // memory.
    const auto& asset = _archive->index().assets[index];
    switch (asset.type) {
        case AssetType::Texture2D:
            return TextureOf(asset.entry, error);
        case AssetType::Sprite: {
            auto texture = TextureOf(asset.entry, error);
            if (!texture) return nullptr;
            // Without a rect of its own the sprite covers the whole image: a 64x32 texture gives
            // the rect 0, 0, 64, 32.
            const Rect rect = asset.rect.value_or(
                Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())});
            auto sprite = Sprite::Create(texture, rect, asset.pivot);
            if (!sprite)
                error = "its rect is empty or leaves its " + std::to_string(texture->width()) + "x" +
                        std::to_string(texture->height()) + " texture";
            // LoadIndex names only the sprite, so a texture made just for it takes the asset's
            // name here; a name set earlier is kept.
            if (sprite && texture->name.empty()) texture->name = asset.name;
            return sprite;
        }
        case AssetType::AssetBundleManifest:
            if (!_archive->index().manifest) {
                error = "the bundle has no dependency table";
                return nullptr;
            }
            return std::make_shared<AssetBundleManifest>(*_archive->index().manifest);
        default:
            break;
    }
    auto bytes = _archive->Read(asset.entry, &error);
    if (!bytes) return nullptr;
    switch (asset.type) {
        case AssetType::TextAsset:
            return std::make_shared<TextAsset>(std::move(*bytes));
        case AssetType::AudioClip:
            return AudioClip::Decode(*bytes, &error);
        case AssetType::VideoClip:
            return VideoClip::Decode(*bytes, &error);
        case AssetType::GameObject:
            return GameObjectTemplate::Decode(*bytes, &error);
        default:
            error = "unsupported asset type";
            return nullptr;
    }
}

std::shared_ptr<const SceneDescription> AssetBundle::SceneOf(const std::string& pathOrName) {
    const auto& scenes = _archive->index().scenes;
    // A full path is tried over the whole list before the short name, so an exact path wins over
    // an earlier scene that merely has that name.
    auto it = std::find_if(scenes.begin(), scenes.end(), [&](const auto& s) { return s.path == pathOrName; });
    if (it == scenes.end())
        it = std::find_if(scenes.begin(), scenes.end(),
                          [&](const auto& s) { return SceneManager::SceneNameOf(s.path) == pathOrName; });
    if (it == scenes.end()) return nullptr;
    if (auto cached = _scenes.find(it->path); cached != _scenes.end()) return cached->second;
    std::string error;
    std::shared_ptr<const SceneDescription> scene;
    if (auto bytes = _archive->Read(it->entry, &error)) scene = SceneDescription::Decode(*bytes, &error);
    if (!scene) {
        Debug::LogWarning("AssetBundle '" + name + "': scene '" + it->path + "' cannot be loaded: " + error);
        return nullptr;
    }
    // Only a successful decode is kept; a failed one is read again, and warned about again, at the
    // next request.
    _scenes.emplace(it->path, scene);
    return scene;
}

// Does nothing the second time, since the missing archive marks an unloaded bundle; the load and
// query methods test the same pointer.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!_archive) return;
    auto self = shared_from_this();  // the loaded list may hold the last owner
    auto& state = GetState();
    // Disconnected before the archive goes, so that no scene is looked up in a closed bundle.
    _sceneSource.Disconnect();
    if (unloadAllLoadedObjects) {
        for (auto& object : _loaded)
            if (object) Object::Destroy(object.get());
        // Reaches textures that live only through a sprite and so have no slot of their own in
        // `_loaded`.
        for (auto& [entry, weak] : _textures)
            if (auto texture = weak.lock()) Object::Destroy(texture.get());
    } else {
        // The objects stay valid for those who use them; the shared list takes over ownership
        // until UnloadUnusedAssets finds no other holder.
        for (auto& object : _loaded)
            if (object) state.leftovers.push_back(std::move(object));
    }
    _loaded.clear();
    _textures.clear();
    _scenes.clear();
    _archive.reset();
    state.byName.erase(name);
    // Searches from the end, where the newest bundle sits. A reverse iterator's base() points one
    // element past its own, hence the step before converting: for the last of three,
    // next(it).base() is index 2.
    if (auto it = std::find(state.loaded.rbegin(), state.loaded.rend(), self); it != state.loaded.rend())
        state.loaded.erase(std::next(it).base());
}

namespace {
// The second call is needed for the leftovers of bundles unloaded earlier without their objects,
// which the first does not touch; those still held elsewhere remain.
const ResetRegistration kReset{"AssetBundle", [] {
    AssetBundle::UnloadAllAssetBundles(true);
    AssetBundle::UnloadUnusedAssets();
}};
}  // namespace

}  // namespace Engine
