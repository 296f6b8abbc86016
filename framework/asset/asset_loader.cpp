/*
 * Loads assets out of asset bundles, at once or through queued requests, and counts references so
 * that a bundle is closed when nobody holds it. In bundle mode a request waits in one list until
 * its bundle and dependencies are open, then moves to a second list where the asset is loaded and
 * the callback runs; otherwise hooks in assetConfiguration supply the assets. Routines on a
 * persistent host object step these lists once per frame. Everything shares one State record. The
 * configuration has to be set before Initialize, and LoadInfo has to supply the manifest before
 * dependencies are known.
 */
#include "framework/asset/asset_loader.hpp"

#include <fstream>
#include <unordered_map>

#include "engine/bundle/asset_bundle.hpp"
#include "engine/bundle/asset_bundle_manifest.hpp"
#include "engine/bundle/audio_clip.hpp"
#include "engine/bundle/game_object_template.hpp"
#include "engine/bundle/sprite.hpp"
#include "engine/bundle/text_asset.hpp"
#include "engine/bundle/texture2d.hpp"
#include "engine/bundle/video_clip.hpp"
#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/files.hpp"
#include "engine/reset_registry.hpp"
#include "engine/routine.hpp"
#include "engine/scene_manager.hpp"
#include "framework/core/empty.hpp"
#include "framework/core/util.hpp"
#include "framework/log/d.hpp"

namespace Framework::Asset {
namespace {
using Engine::AssetBundle;
using Framework::Log::D;

// Maps a C++ type to the engine's asset type. Both GameObject and GameObjectTemplate map to
// AssetType::GameObject. A type missing from the table gives nullopt, which callers turn into an
// empty result without asking the bundle, so a new loadable type needs an entry here.
std::optional<Engine::AssetType> EngineType(std::type_index type) {
    static const std::unordered_map<std::type_index, Engine::AssetType> types{
        {typeid(Engine::Object), Engine::AssetType::Object},
        {typeid(Engine::TextAsset), Engine::AssetType::TextAsset},
        {typeid(Engine::Texture2D), Engine::AssetType::Texture2D},
        {typeid(Engine::Sprite), Engine::AssetType::Sprite},
        {typeid(Engine::AudioClip), Engine::AssetType::AudioClip},
        {typeid(Engine::VideoClip), Engine::AssetType::VideoClip},
        {typeid(Engine::GameObjectTemplate), Engine::AssetType::GameObject},
        {typeid(Engine::GameObject), Engine::AssetType::GameObject},
        {typeid(Engine::AssetBundleManifest), Engine::AssetType::AssetBundleManifest},
    };
    auto it = types.find(type);
    if (it == types.end()) return std::nullopt;
    return it->second;
}

// Editor-mode hooks answer engine values in std::any.
template <class T>
bool TakeAs(const std::any& value, AssetLoader::Asset& out) {
    // The pointer form of any_cast yields null on a mismatch instead of throwing. It matches the
    // exact stored type only: a shared_ptr<Sprite> is not found when asking for
    // shared_ptr<Object>.
    if (auto* typed = std::any_cast<std::shared_ptr<T>>(&value)) {
        out = *typed;
        return true;
    }
    return false;
}

AssetLoader::Asset AsAsset(const std::any& value) {
    AssetLoader::Asset out;
    // The || chain stops at the first type that matches. If none does, out stays null, so a hook
    // answering an unlisted type looks the same as a missing asset.
    TakeAs<Engine::Object>(value, out) || TakeAs<Engine::TextAsset>(value, out) ||
        TakeAs<Engine::Texture2D>(value, out) || TakeAs<Engine::Sprite>(value, out) ||
        TakeAs<Engine::AudioClip>(value, out) || TakeAs<Engine::VideoClip>(value, out) ||
        TakeAs<Engine::GameObjectTemplate>(value, out) || TakeAs<Engine::AssetBundleManifest>(value, out);
    return out;
}

// Keeps nullopt (the hook gave no answer) apart from an empty list. Positions are preserved: a
// value that cannot be converted becomes a null entry rather than being dropped.
std::optional<AssetLoader::Assets> AsAssets(const std::optional<std::vector<std::any>>& values) {
    if (!values) return std::nullopt;
    AssetLoader::Assets out;
    out.reserve(values->size());
    for (const auto& value : *values) out.push_back(AsAsset(value));
    return out;
}

template <class Callback, class... A>
void Dispatch(const Callback& callback, const A&... args) {
    // A callback bound to a destroyed scene object is skipped.
    if (callback && !callback.IsDead()) callback.InvokeUnchecked(args...);
}
}  // namespace

// The single shared record behind the static methods. A request is owned by one of the two lists
// while it is waiting and by the cache list once it is finished, ready for reuse.
struct AssetLoader::State {
    using Request = std::shared_ptr<AsyncLoadInfo>;
    std::deque<Request> asyncLoadInfoCacheList;
    // Requests whose bundles are still to be opened; outside bundle mode, every request waits
    // here.
    std::vector<Request> asyncLoadBundleInfoList;
    // Requests whose bundles have been dealt with and whose asset load is due or running.
    std::vector<Request> asyncLoadAssetInfoList;
    // Scratch list for UnloadUnusedBundles, kept between sweeps so that its storage is reused.
    std::vector<std::string> dirtyList;
    // A finished open stays as a key with a null request.
    std::unordered_map<std::string, std::shared_ptr<Engine::AssetBundleCreateRequest>> bundleInProgress;
    // Holds per bundle name; a count of zero or less makes the bundle eligible for closing in the
    // next sweep.
    RefTable refs;
    RefTable dumpRefs;
    // Open bundles by name. Failed opens are not entered, so having a key here is what counts as
    // being open.
    std::unordered_map<std::string, std::shared_ptr<AssetBundle>> caches;
    std::unordered_map<std::string, std::set<std::string>> bundleToStackTrace;
    std::shared_ptr<Engine::AssetBundleManifest> manifest;
    Engine::Handle<Engine::GameObject> hostObject;
    // Without a value no mapping file was read, and names are shown unchanged.
    std::optional<std::unordered_map<std::string, std::string>> nameMapping;

    State() {
        // Reserving only avoids early reallocations; the containers still grow past Capacity.
        asyncLoadBundleInfoList.reserve(Capacity);
        asyncLoadAssetInfoList.reserve(Capacity);
        dirtyList.reserve(Capacity);
        bundleInProgress.reserve(Capacity);
        caches.reserve(Capacity);
    }
};

// Read afresh on each call, except that Initialize chooses its routines from the mode in force at
// that moment.
RuntimeConfiguration::AssetConfiguration AssetLoader::assetConfiguration;

AssetLoader::State& AssetLoader::GetState() {
    // Built on first use, so code running during static initialization can reach it whatever the
    // order of the source files.
    static State state;
    return state;
}

// Readies a record for the pool. The callbacks and param are cleared so that a pooled record does
// not hold on to what they refer to. The bundle name, asset name and type stay, because
// GetAsyncLoadInfo overwrites them; flag is cleared only here, and a leftover true would make the
// stages skip their first step.
AssetLoader::AsyncLoadInfo& AssetLoader::AsyncLoadInfo::Reset() {
    flag = false;
    autoRelease = false;
    unloadAllLoadedObjects = false;
    asyncOperation.reset();
    assetCallback = {};
    allAssetCallback = {};
    assetCallbackWithParam = {};
    allAssetCallbackWithParam = {};
    param.clear();
    return *this;
}

// A request stays listed while its callback runs, so this still answers true from inside a
// callback.
bool AssetLoader::isWorking() {
    auto& s = GetState();
    return !s.asyncLoadBundleInfoList.empty() || !s.asyncLoadAssetInfoList.empty();
}

bool AssetLoader::isBundleMode() {
    return assetConfiguration.assetEnv == RuntimeConfiguration::AssetEnv::Bundles;
}

std::string AssetLoader::GetInternalBundleFilePath(const std::string& bundle) {
    return Engine::Application::streamingAssetsPath() + "/" + Util::GetPlatformName() + "/" + bundle;
}

Engine::GameObject* AssetLoader::hostObject() {
    return GetState().hostObject.Get();
}

// A file under searchPath wins over the packaged one of the same name. The packaged path is
// returned without checking that it exists; a missing file shows up when the open fails.
std::string AssetLoader::BundlePath(const std::string& b) {
    std::string external = assetConfiguration.searchPath + "/" + b;
    if (Engine::Files::Exists(external)) return external;
    return GetInternalBundleFilePath(b);
}

// Reference counts ------------------------------------------------------------------------------

void AssetLoader::AddRef(const std::string& b) {
    // An unknown name is inserted with zero first, so its first reference gives 1.
    ++GetState().refs[b];
}

void AssetLoader::RemoveRef(const std::string& b) {
    auto& refs = GetState().refs;
    if (auto it = refs.find(b); it != refs.end()) --it->second;  // may go below zero
}

// Takes one reference on the bundle and one on each dependency. If a depends on b and c, one call
// raises all three counts by 1, and RemoveRefAll(a) undoes exactly that as long as the manifest is
// the same.
void AssetLoader::AddRefAll(const std::string& b) {
    AddRef(b);
    for (const auto& d : GetDependencies(b)) AddRef(d);
}

void AssetLoader::RemoveRefAll(const std::string& b) {
    RemoveRef(b);
    for (const auto& d : GetDependencies(b)) RemoveRef(d);
}

const std::vector<std::string>& AssetLoader::GetDependencies(const std::string& bundleName) {
    // Gives the returned reference something lasting to point at when there is no manifest; every
    // bundle then counts as having no dependencies.
    static const std::vector<std::string> none;
    const auto& manifest = GetState().manifest;
    return manifest ? manifest->GetAllDependencies(bundleName) : none;
}

// State queries ---------------------------------------------------------------------------------

bool AssetLoader::BundleInCaches(const std::string& b) {
    return GetState().caches.contains(b);
}

// True when the bundle and its listed dependencies are all open. Without a manifest only the
// bundle itself is checked.
bool AssetLoader::BundleFullLoaded(const std::string& b) {
    if (!BundleInCaches(b)) return false;
    for (const auto& d : GetDependencies(b))
        if (!BundleInCaches(d)) return false;
    return true;
}

// Besides answering, this collects a finished open: the bundle goes into caches and the request is
// set to null. The call that collects still answers true, and the next one answers false, so
// callers polling once per step see the result one step later. A failed open is logged and also
// ends as false, with no entry in caches.
bool AssetLoader::BundleInProgress(const std::string& b) {
    auto& s = GetState();
    auto it = s.bundleInProgress.find(b);
    if (it == s.bundleInProgress.end() || !it->second) return false;
    if (!it->second->isDone()) return true;
    auto bundle = it->second->assetBundle();
    it->second.reset();
    if (!bundle)
        D::LogWarningFormat("load bundle async failed {0}", BundlePath(b));
    else
        s.caches[b] = std::move(bundle);
    return true;
}

// Synchronous opening ---------------------------------------------------------------------------

void AssetLoader::LoadDependenciesInternal(const std::string& b) {
    auto& s = GetState();
    const auto dependencies = GetDependencies(b);  // a copy: opening may replace the manifest's tables
    for (const auto& d : dependencies) {
        // Counted even when the dependency is already open, so that a later RemoveRefAll on b
        // finds a matching reference.
        AddRef(d);
        if (BundleInCaches(d) || BundleInProgress(d)) continue;
        const std::string path = BundlePath(d);
        auto bundle = AssetBundle::LoadFromFile(path, assetConfiguration.assetLength);
        if (!bundle)
            D::LogWarningFormat("load bundle failed {0}", path);
        else
            s.caches[d] = std::move(bundle);
    }
}

// Takes a reference, then returns the open bundle or opens it now. The result is null if the file
// cannot be opened or if an asynchronous open of the same bundle is still pending, since the file
// is not opened a second time.
std::shared_ptr<AssetBundle> AssetLoader::LoadInternal(const std::string& b) {
    auto& s = GetState();
    AddRef(b);
    if (auto it = s.caches.find(b); it != s.caches.end() && it->second) return it->second;
    if (BundleInProgress(b)) return nullptr;
    const std::string path = BundlePath(b);
    auto bundle = AssetBundle::LoadFromFile(path, assetConfiguration.assetLength);
    if (!bundle) {
        D::LogWarningFormat("load bundle failed {0}", path);
        return nullptr;
    }
    s.caches[b] = bundle;
    return bundle;
}

std::shared_ptr<AssetBundle> AssetLoader::LoadBundle(const std::string& bundleName) {
    if (!isBundleMode()) return nullptr;
    if (BundleFullLoaded(bundleName)) return GetState().caches[bundleName];
    // Dependencies are opened before the bundle that refers to them.
    LoadDependenciesInternal(bundleName);
    return LoadInternal(bundleName);
}

// Answers the path of the scene at index within the bundle, or nullopt when the bundle does not
// open or index is outside the range: with two scenes, 0 and 1 are valid while -1 and 2 are not.
// Outside bundle mode the hook receives the index unchecked.
std::optional<std::string> AssetLoader::LoadScene(const std::string& bundleName, int index) {
    if (!isBundleMode()) {
        if (!assetConfiguration.getScenePathImpl) return std::nullopt;
        return assetConfiguration.getScenePathImpl(bundleName, index);
    }
    auto bundle = LoadBundle(bundleName);
    if (!bundle) return std::nullopt;
    auto paths = bundle->GetAllScenePaths();
    if (index < 0 || index >= static_cast<int>(paths.size())) return std::nullopt;
    return paths[static_cast<std::size_t>(index)];
}

// Synchronous loads -----------------------------------------------------------------------------

namespace {
// A type unknown to EngineType gives null without touching the bundle.
AssetLoader::Asset LoadFrom(AssetBundle& bundle, std::type_index type, const std::string& assetName) {
    auto engineType = EngineType(type);
    return engineType ? bundle.LoadAsset(assetName, *engineType) : nullptr;
}

AssetLoader::Assets LoadAllFrom(AssetBundle& bundle, std::type_index type) {
    auto engineType = EngineType(type);
    return engineType ? bundle.LoadAllAssets(*engineType) : AssetLoader::Assets{};
}
}  // namespace

// Loads one asset, opening its bundles if needed. With autoRelease the call leaves no reference of
// its own behind; without it the caller holds one on the bundle and each dependency, to be given
// back through Unload.
AssetLoader::Asset AssetLoader::LoadAsset(std::type_index type, const std::string& bundleName,
                                          const std::string& assetName, bool autoRelease) {
    if (!isBundleMode())
        return assetConfiguration.loadAssetImpl
                   ? AsAsset(assetConfiguration.loadAssetImpl(bundleName, assetName, type))
                   : nullptr;
    if (BundleFullLoaded(bundleName)) {
        // With autoRelease nothing is taken and so nothing has to be given back, which leaves the
        // counts of other holders alone.
        if (!autoRelease) AddRefAll(bundleName);
        return LoadFrom(*GetState().caches[bundleName], type, assetName);
    }
    LoadDependenciesInternal(bundleName);
    auto bundle = LoadInternal(bundleName);
    if (!bundle) return nullptr;
    auto asset = LoadFrom(*bundle, type, assetName);
    // Gives back the references just taken. With a depending on b and neither held before, both go
    // from 1 to 0 and the sweep closes them. Passing false asks that the objects already loaded be
    // kept, since the asset is about to be returned.
    if (autoRelease) Unload(bundleName, false);
    return asset;
}

// Same reference rules as the single-asset load. Nullopt means that the bundle did not open or no
// hook is set; an empty list means that nothing of this type was found or the type is unknown.
std::optional<AssetLoader::Assets> AssetLoader::LoadAllAsset(std::type_index type,
                                                             const std::string& bundleName,
                                                             bool autoRelease) {
    if (!isBundleMode())
        return assetConfiguration.loadAssetsImpl
                   ? AsAssets(assetConfiguration.loadAssetsImpl(bundleName, type))
                   : std::nullopt;
    if (BundleFullLoaded(bundleName)) {
        if (!autoRelease) AddRefAll(bundleName);
        return LoadAllFrom(*GetState().caches[bundleName], type);
    }
    LoadDependenciesInternal(bundleName);
    auto bundle = LoadInternal(bundleName);
    if (!bundle) return std::nullopt;
    auto assets = LoadAllFrom(*bundle, type);
    if (autoRelease) Unload(bundleName, false);
    return assets;
}

// Loads only from bundles that are already open and never opens one itself: null if the bundle or
// a dependency is missing. Otherwise it takes references, which the caller has to give back.
AssetLoader::Asset AssetLoader::LoadAsset(std::type_index type, const std::string& bundleName,
                                          const std::string& assetName) {
    if (!isBundleMode())
        return assetConfiguration.loadAssetImpl
                   ? AsAsset(assetConfiguration.loadAssetImpl(bundleName, assetName, type))
                   : nullptr;
    if (!BundleFullLoaded(bundleName)) return nullptr;
    AddRefAll(bundleName);
    return LoadFrom(*GetState().caches[bundleName], type, assetName);
}

// Queued requests -------------------------------------------------------------------------------

std::shared_ptr<AssetLoader::AsyncLoadInfo> AssetLoader::GetAsyncLoadInfo(
    std::type_index type, const std::string& bundleName, std::optional<std::string> assetName,
    bool autoRelease, bool unloadAllLoadedObjects) {
    auto& pool = GetState().asyncLoadInfoCacheList;
    std::shared_ptr<AsyncLoadInfo> info;
    if (pool.empty()) {
        info = std::make_shared<AsyncLoadInfo>();
    } else {
        info = std::move(pool.front());
        pool.pop_front();
    }
    info->bundleName = bundleName;
    info->assetName = std::move(assetName);
    info->type = type;
    info->autoRelease = autoRelease;
    info->unloadAllLoadedObjects = unloadAllLoadedObjects;
    return info;
}

void AssetLoader::Enqueue(std::shared_ptr<AsyncLoadInfo> info) {
    auto& s = GetState();
    // With everything open the first stage is skipped. References are taken here because
    // StartAsyncOpen, which takes them for the other requests, will not run for this one.
    if (isBundleMode() && BundleFullLoaded(info->bundleName)) {
        AddRefAll(info->bundleName);
        s.asyncLoadAssetInfoList.push_back(std::move(info));
    } else {
        s.asyncLoadBundleInfoList.push_back(std::move(info));
    }
}

// The record must already be out of both lists; otherwise one record could serve two requests at
// once.
void AssetLoader::RecycleAsyncLoadInfo(std::shared_ptr<AsyncLoadInfo> info) {
    info->Reset();
    GetState().asyncLoadInfoCacheList.push_back(std::move(info));
}

void AssetLoader::LoadAssetAsync(std::type_index type, const std::string& bundleName,
                                 const std::string& assetName, bool autoRelease, bool unloadAllLoadedObjects,
                                 const AssetCallback& callback) {
    auto info = GetAsyncLoadInfo(type, bundleName, assetName, autoRelease, unloadAllLoadedObjects);
    info->assetCallback = callback;
    Enqueue(std::move(info));
}

void AssetLoader::LoadAllAssetAsync(std::type_index type, const std::string& bundleName, bool autoRelease,
                                    bool unloadAllLoadedObjects, const AllAssetCallback& callback) {
    // The absent asset name goes with a request for all assets; the stages tell the two kinds
    // apart by which callback is set.
    auto info = GetAsyncLoadInfo(type, bundleName, std::nullopt, autoRelease, unloadAllLoadedObjects);
    info->allAssetCallback = callback;
    Enqueue(std::move(info));
}

void AssetLoader::LoadAssetAsync(std::type_index type, const std::string& bundleName,
                                 const std::string& assetName, bool autoRelease, bool unloadAllLoadedObjects,
                                 const AssetCallbackWithParam& callback, ObjectArray param) {
    auto info = GetAsyncLoadInfo(type, bundleName, assetName, autoRelease, unloadAllLoadedObjects);
    info->assetCallbackWithParam = callback;
    info->param = std::move(param);
    Enqueue(std::move(info));
}

void AssetLoader::LoadAllAssetAsync(std::type_index type, const std::string& bundleName, bool autoRelease,
                                    bool unloadAllLoadedObjects, const AllAssetCallbackWithParam& callback,
                                    ObjectArray param) {
    auto info = GetAsyncLoadInfo(type, bundleName, std::nullopt, autoRelease, unloadAllLoadedObjects);
    info->allAssetCallbackWithParam = callback;
    info->param = std::move(param);
    Enqueue(std::move(info));
}

// Takes a reference in any case, then starts an open unless the bundle is open or on its way.
// Requests for the same bundle thus share one open while each holds its own reference.
void AssetLoader::StartAsyncOpen(const std::string& name) {
    auto& s = GetState();
    AddRef(name);
    if (BundleInCaches(name) || BundleInProgress(name)) return;
    s.bundleInProgress[name] =
        AssetBundle::LoadFromFileAsync(BundlePath(name), assetConfiguration.assetLength);
}

// Calls the one callback that is set; each of the four queueing methods sets a single one. A
// request silenced by UnloadUnusedBundles has none left and passes through without a call.
void AssetLoader::Deliver(AsyncLoadInfo& info, const Asset& asset, const Assets& assets) {
    // Copies: the callback may reuse or drop the record.
    if (info.assetCallback) {
        auto callback = info.assetCallback;
        Dispatch(callback, asset);
    } else if (info.allAssetCallback) {
        auto callback = info.allAssetCallback;
        Dispatch(callback, assets);
    } else if (info.assetCallbackWithParam) {
        auto callback = info.assetCallbackWithParam;
        auto param = info.param;
        Dispatch(callback, asset, param);
    } else if (info.allAssetCallbackWithParam) {
        auto callback = info.allAssetCallbackWithParam;
        auto param = info.param;
        Dispatch(callback, assets, param);
    }
}

namespace {
// Removes the record if it is still listed (a callback may have emptied the list), keeping `index`
// pointing at the next record.
bool RemoveListed(std::vector<std::shared_ptr<AssetLoader::AsyncLoadInfo>>& list, std::size_t& index,
                  const AssetLoader::AsyncLoadInfo* record) {
    // The usual case: new requests are appended at the end, so the record is still where the stage
    // found it.
    if (index < list.size() && list[index].get() == record) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == record) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            // Erasing an earlier entry shifts the later ones down by one. With index 3 and the
            // record at 1, the entry that was at 3 is now at 2.
            if (i < index) --index;
            return true;
        }
    // Tells the stage that the list was emptied under it, so it must neither release nor recycle
    // the record.
    return false;
}

// A callback that throws is reported like any exception that reaches the frame loop, and the stage
// goes on: otherwise the routine would end and every later request would wait for ever.
template <class F>
void Guarded(F&& call) {
    try {
        call();
    } catch (...) {
        Engine::Debug::LogException(std::current_exception());
    }
}
}  // namespace

// Opens the bundles of each waiting request and passes the request on once none is pending. Each
// pass collects at most one finished open per request: with a bundle and two dependencies that are
// all done, one pass collects the bundle, the next two collect a dependency each, and the fourth
// moves the request on. Failed opens do not hold it back.
void AssetLoader::BundleStageStep() {
    auto& s = GetState();
    auto& list = s.asyncLoadBundleInfoList;
    // By index: a removal does not advance it, and requests queued meanwhile are seen in this pass.
    for (std::size_t i = 0; i < list.size();) {
        AsyncLoadInfo& info = *list[i];
        // First visit only. The flag makes sure that the references are taken once per request,
        // however many passes it waits.
        if (!info.flag) {
            const std::string bundle = info.bundleName;
            info.flag = true;
            StartAsyncOpen(bundle);
            const auto dependencies = GetDependencies(bundle);
            for (const auto& d : dependencies) StartAsyncOpen(d);
            ++i;
            continue;
        }
        if (BundleInProgress(info.bundleName)) {
            ++i;
            continue;
        }
        bool waiting = false;
        for (const auto& d : GetDependencies(info.bundleName))
            if (BundleInProgress(d)) {
                waiting = true;
                break;
            }
        if (waiting) {
            ++i;
            continue;
        }
        // The move leaves a null pointer in this slot, so the slot has to be erased before
        // anything reads the list again.
        s.asyncLoadAssetInfoList.push_back(std::move(list[i]));
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Starts the asset load of each request, and on a later or the same pass delivers the result,
// releases and recycles. Index i moves on only past requests that are still loading; removing an
// entry puts the next one at i.
void AssetLoader::AssetStageStep() {
    auto& s = GetState();
    auto& list = s.asyncLoadAssetInfoList;
    for (std::size_t i = 0; i < list.size();) {
        std::shared_ptr<AsyncLoadInfo> info = list[i];  // kept alive through its callback
        if (!info->asyncOperation) {
            auto cached = s.caches.find(info->bundleName);
            // The bundle is not open, because its open failed or it was closed meanwhile. The
            // request ends here without its callback being called.
            if (cached == s.caches.end() || !cached->second) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                RecycleAsyncLoadInfo(std::move(info));
                continue;
            }
            auto& bundle = *cached->second;
            auto engineType = EngineType(info->type);
            if (!engineType) {
                // An unknown type gets a request that is completed at once, so the callback is
                // still reached instead of the request waiting for a load that never starts.
                info->asyncOperation = std::make_shared<Engine::AssetBundleRequest>();
                info->asyncOperation->Complete();
            } else if (info->assetCallback || info->assetCallbackWithParam) {
                info->asyncOperation = bundle.LoadAssetAsync(info->assetName.value_or(""), *engineType);
            } else {
                info->asyncOperation = bundle.LoadAllAssetsAsync(*engineType);
            }
        }
        if (!info->asyncOperation->isDone()) {
            ++i;
            continue;
        }
        Guarded([&] { Deliver(*info, info->asyncOperation->asset(), info->asyncOperation->allAssets()); });
        if (!RemoveListed(list, i, info.get())) continue;  // dropped by UnloadAll inside the callback
        // Only after the record has left the list: the sweep inside Unload treats a listed request
        // as a pending load and would keep this bundle open on its account.
        if (info->autoRelease) Unload(info->bundleName, info->unloadAllLoadedObjects);
        RecycleAsyncLoadInfo(std::move(info));
    }
}

// Serves requests from the configuration hooks when not in bundle mode. There are no bundles to
// hold here, so autoRelease plays no part.
void AssetLoader::EditorStageStep() {
    auto& list = GetState().asyncLoadBundleInfoList;
    for (std::size_t i = 0; i < list.size();) {
        std::shared_ptr<AsyncLoadInfo> info = list[i];
        // The first visit only marks the request, so the callback comes a step later and does not
        // run in the pass that first sees it.
        if (!info->flag) {
            info->flag = true;
            ++i;
            continue;
        }
        Guarded([&] {
            const auto& config = assetConfiguration;
            if (info->assetCallback || info->assetCallbackWithParam) {
                Asset asset = config.loadAssetImpl
                                  ? AsAsset(config.loadAssetImpl(info->bundleName,
                                                                 info->assetName.value_or(""), info->type))
                                  : nullptr;
                Deliver(*info, asset, {});
            } else if (info->allAssetCallback || info->allAssetCallbackWithParam) {
                auto assets = config.loadAssetsImpl
                                  ? AsAssets(config.loadAssetsImpl(info->bundleName, info->type))
                                  : std::nullopt;
                // A missing hook or answer reaches the callback as an empty list.
                Deliver(*info, nullptr, assets.value_or(Assets{}));
            }
        });
        if (!RemoveListed(list, i, info.get())) continue;
        RecycleAsyncLoadInfo(std::move(info));
    }
}

// Releases ----------------------------------------------------------------------------------------

void AssetLoader::Unload(const std::string& bundleName, bool unloadAllLoadedObjects) {
    UnloadN(bundleName, 1, unloadAllLoadedObjects);
}

// Gives back num rounds of references, each covering the bundle and its dependencies, then sweeps.
// A negative num gives back the bundle's whole count: at 3, -1 runs three rounds and each
// dependency also loses 3. With num 0, or an unknown name and a negative num, only the sweep runs.
void AssetLoader::UnloadN(const std::string& bundleName, int num, bool unloadAllLoadedObjects) {
    if (bundleName.empty()) {
        Engine::Debug::LogError("UnloadN bundleName is null or empty");
        return;
    }
    if (!isBundleMode()) return;
    if (num < 0) {
        auto& refs = GetState().refs;
        auto it = refs.find(bundleName);
        num = it == refs.end() ? 0 : it->second;
    }
    for (int i = 0; i < num; ++i) RemoveRefAll(bundleName);
    UnloadUnusedBundles(unloadAllLoadedObjects);
}

// Closes every bundle whose count is zero or less, not just the one released last, and applies
// unloadAllLoadedObjects to all of them. Bundles with a request in the asset stage are spared.
void AssetLoader::UnloadUnusedBundles(bool unloadAllLoadedObjects) {
    auto& s = GetState();
    for (const auto& [name, count] : s.refs) {
        if (count > 0) continue;
        auto pending = std::find_if(
            s.asyncLoadAssetInfoList.begin(), s.asyncLoadAssetInfoList.end(),
            [&](const auto& info) { return !info->bundleName.empty() && info->bundleName == name; });
        if (pending != s.asyncLoadAssetInfoList.end()) {
            // The load completes silently; a later sweep closes the bundle.
            auto& info = **pending;
            info.assetCallback = {};
            info.allAssetCallback = {};
            info.assetCallbackWithParam = {};
            info.allAssetCallbackWithParam = {};
            info.param.clear();
        } else {
            // Names are collected first because UnloadInternal erases from refs, which must not
            // happen while this loop walks the table.
            s.dirtyList.push_back(name);
        }
    }
    // Taking the list out lets a nested sweep work on its own one; handing it back empty
    // afterwards keeps its storage.
    auto dirty = std::move(s.dirtyList);
    s.dirtyList.clear();
    for (const auto& name : dirty) UnloadInternal(name, unloadAllLoadedObjects);
    dirty.clear();
    s.dirtyList = std::move(dirty);
}

void AssetLoader::UnloadInternal(const std::string& b, bool unloadAllLoadedObjects) {
    auto& s = GetState();
    // Dropping the entry keeps later sweeps from finding the same bundle again.
    if (auto it = s.refs.find(b); it != s.refs.end()) s.refs.erase(it);
    if (auto it = s.caches.find(b); it != s.caches.end()) {
        auto bundle = std::move(it->second);
        // Removed from caches before Unload, so a lookup made meanwhile cannot return a bundle
        // that is closing.
        s.caches.erase(it);
        if (bundle) bundle->Unload(unloadAllLoadedObjects);
    }
}

// Drops all requests without calling their callbacks and closes all bundles, whatever their
// counts. The manifest goes too, so LoadInfo must run again before dependencies are known. The
// host object and its routines stay, and requests queued afterwards are still served.
void AssetLoader::UnloadAll() {
    auto& s = GetState();
    s.asyncLoadBundleInfoList.clear();
    s.asyncLoadAssetInfoList.clear();
    // An open still under way would leave its bundle open with nobody to close it: close it on arrival.
    for (auto& [name, request] : s.bundleInProgress)
        if (request && !request->isDone())
            request->OnCompleted([request](Engine::AsyncOperation&) {
                if (auto bundle = request->assetBundle()) bundle->Unload(true);
            });
    s.bundleInProgress.clear();
    auto caches = std::move(s.caches);
    s.caches.clear();
    for (auto& [name, bundle] : caches)
        if (bundle) bundle->Unload(true);
    s.refs.clear();
    s.manifest.reset();
    AssetBundle::UnloadAllAssetBundles(true);
    Engine::Resources::UnloadUnusedAssets();
}

// Manifest and host -----------------------------------------------------------------------------

void AssetLoader::LoadInfo() {
    if (!isBundleMode()) return;
    const std::string path = BundlePath(Util::GetManifestFileName());
    const std::string streaming = Engine::Application::streamingAssetsPath();
    D::LogErrorFormat("load bundle failed {0}", path);
    D::LogErrorFormat("streaming path {0}", streaming);
    auto bundle = AssetBundle::LoadFromFile(path, assetConfiguration.assetLength);
    if (!bundle) {
        D::LogWarningFormat("load bundle failed {0}", path);
        D::LogWarningFormat("streaming path {0}", streaming);
        return;
    }
    auto& s = GetState();
    s.manifest = bundle->LoadAsset<Engine::AssetBundleManifest>(Engine::AssetBundleManifest::kAssetName);
    if (!s.manifest) {
        D::Log("load " + std::string(Engine::TypeName(Engine::AssetType::AssetBundleManifest)) + " failed " +
               path);
        D::LogFormat("streaming path {0}", streaming);
        return;
    }
    // False keeps the manifest object, which is still in use, while its bundle is closed.
    bundle->Unload(false);
    Engine::Resources::UnloadUnusedAssets();
}

namespace {
// Runs step once per frame without ever finishing by itself; it stops when the routine is stopped
// from outside.
Engine::Routine StageRoutine(void (*step)()) {
    while (true) {
        step();
        co_await Engine::NextFrame{};
    }
}
}  // namespace

// Creates the host object and starts the stage routines; until then, queued requests just wait. A
// further call does nothing while the host exists, so changing the mode later does not change
// which stages run.
void AssetLoader::Initialize() {
    auto& s = GetState();
    if (s.hostObject) return;
    auto* host = Engine::GameObject::Create("AssetLoader");
    auto* empty = host->AddComponent<Empty>();
    // Keeps the host, and with it the routines, alive when scenes are replaced.
    Engine::Object::DontDestroyOnLoad(host);
    s.hostObject = host;
    if (!isBundleMode()) {
        empty->StartCoroutine(StageRoutine(&AssetLoader::EditorStageStep));
    } else {
        empty->StartCoroutine(StageRoutine(&AssetLoader::BundleStageStep));
        empty->StartCoroutine(StageRoutine(&AssetLoader::AssetStageStep));
    }
}

// Name mapping and reports ------------------------------------------------------------------------

void AssetLoader::LoadNameMapping() {
    auto& s = GetState();
    const std::string path = Engine::Application::dataPath() + "/namemapping.txt";
    std::ifstream file(path);
    if (!file) {
        s.nameMapping.reset();
        return;
    }
    s.nameMapping.emplace();
    std::string line;
    while (std::getline(file, line)) {
        // getline leaves the carriage return of a Windows line ending, which would otherwise
        // become part of the mapped name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto comma = line.find(',');
        if (comma == std::string::npos) continue;  // fewer than two fields
        // For "ab12,hero,7" comma is 4 and next is 9, so the value is the 4 characters from
        // position 5, "hero". Without a second comma the rest of the line is taken.
        const auto next = line.find(',', comma + 1);
        (*s.nameMapping)[line.substr(0, comma)] =
            line.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
    }
}

std::string AssetLoader::GetRealName(const std::string& name) {
    const auto& mapping = GetState().nameMapping;
    if (!mapping) return name;
    auto it = mapping->find(name);
    return it == mapping->end() ? name : it->second;
}

// Maps only the part before the first dot: with ab12 mapped to hero, "ab12.x.y" is shown as
// "hero.x.y".
std::string AssetLoader::DisplayName(const std::string& b) {
    const auto dot = b.find('.');
    if (dot == std::string::npos) return GetRealName(b);
    return GetRealName(b.substr(0, dot)) + b.substr(dot);
}

// Takes a snapshot of the counts for a later Diff. The returned reference points at that snapshot,
// so the next Dump overwrites what it shows.
const AssetLoader::RefTable& AssetLoader::Dump() {
    auto& s = GetState();
    s.dumpRefs = s.refs;
    return s.dumpRefs;
}

// Before the first Dump the snapshot is empty, so every current bundle is reported as new.
std::string AssetLoader::Diff() {
    return Diff(GetState().dumpRefs);
}

// Lists what changed from map to the current counts. With map {a: 1} and current {a: 3, b: 1}, a
// appears in yellow with the difference 2 and b in red with its count 1. Equal counts are left
// out, and so are names found only in map.
std::string AssetLoader::Diff(const RefTable& map) {
    std::string out;
    for (const auto& [name, count] : GetState().refs) {
        auto it = map.find(name);
        if (it != map.end() && it->second == count) continue;
        if (it != map.end())
            out += "<color=#ffff00ff>" + DisplayName(name) + ": " + std::to_string(count - it->second) +
                   "</color>\n";
        else
            out += "<color=#ff0000ff>" + DisplayName(name) + ": " + std::to_string(count) + "</color>\n";
    }
    return out;
}

std::string AssetLoader::Usage() {
    return Usage(GetState().refs);
}

std::string AssetLoader::Usage(const RefTable& map) {
    std::string out;
    for (const auto& [name, count] : map) out += DisplayName(name) + ": " + std::to_string(count) + "\n";
    return out;
}

void AssetLoader::AddStackTrace(const std::string& bundleName, const std::string& header) {
    // The traces form a set, so an identical header and stack are stored once; LogDetail therefore
    // reports distinct traces, not calls.
    GetState().bundleToStackTrace[bundleName].insert(header + "\n" + Engine::Debug::CaptureStackTrace());
}

void AssetLoader::LogDetail(const std::string& bundleName) {
    const auto& traces = GetState().bundleToStackTrace;
    auto it = traces.find(bundleName);
    if (it == traces.end()) {
        Engine::Debug::LogWarning("no detail");
        return;
    }
    Engine::Debug::LogWarning(std::to_string(it->second.size()));
    for (const auto& trace : it->second) Engine::Debug::LogWarning(trace);
}

std::string AssetLoader::GetLoadingInfo() {
    auto& s = GetState();
    std::string out;
    for (const auto& info : s.asyncLoadBundleInfoList) out += "bundle:" + info->bundleName + "\n";
    // A request for all assets has no asset name and shows as a bare "asset:".
    for (const auto& info : s.asyncLoadAssetInfoList) out += "asset:" + info->assetName.value_or("") + "\n";
    return out;
}

// The live table, unlike the snapshot from Dump: it changes with each load and release.
const AssetLoader::RefTable& AssetLoader::refs() {
    return GetState().refs;
}

// Looks at this bundle alone; its dependencies may still be closed.
bool AssetLoader::IsOpen(const std::string& bundleName) {
    return BundleInCaches(bundleName);
}

std::vector<std::string> AssetLoader::OpenBundles() {
    std::vector<std::string> names;
    for (const auto& [name, bundle] : GetState().caches) names.push_back(name);
    // The hash table has no dependable order, so the names are sorted to make results comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// Null until LoadInfo succeeds, and again after UnloadAll.
const std::shared_ptr<Engine::AssetBundleManifest>& AssetLoader::manifest() {
    return GetState().manifest;
}

std::size_t AssetLoader::pooledRequestCount() {
    return GetState().asyncLoadInfoCacheList.size();
}

namespace {
// When the registry runs this, the configuration returns to its defaults as well, so mode, search
// path and hooks have to be set again before the next use.
const Engine::ResetRegistration kReset{"AssetLoader", [] {
    AssetLoader::UnloadAll();
    AssetLoader::assetConfiguration = {};
}};
}  // namespace

}  // namespace Framework::Asset
