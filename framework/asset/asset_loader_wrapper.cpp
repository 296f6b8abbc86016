/*
 * Turns logical bundle names into stored ones and passes the requests on to AssetLoader. Public
 * methods reach Concat directly or through the local helpers, which share the synchronous loads
 * and the releases. A synchronous autoRelease load has its release put on the scheduler here,
 * while a queued load leaves that to the loader. No name is remembered between calls, so a load
 * and its release meet on one bundle only when both build the same stored name. Without a stored
 * name a load answers null and a queued request is dropped, but a release still reaches the
 * loader, with an empty name.
 */
#include "framework/asset/asset_loader_wrapper.hpp"

#include "engine/bundle/asset_bundle.hpp"
#include "engine/reset_registry.hpp"
#include "framework/core/invocation.hpp"
#include "framework/locale/language_manager.hpp"

namespace Framework::Asset {
namespace {
using Locale::LanguageManager;

// Reads the naming rule from the configuration on each call; without one a name stands for itself.
// A rule that changes between a load and its release can give the two calls different stored
// names.
std::optional<std::string> Named(const std::string& name) {
    const auto& naming = AssetLoader::assetConfiguration.naming;
    if (!naming) return name;
    return naming->Get(name);
}

// Runs after the naming rule, which therefore does not see the variant: if the rule turns "ui"
// into "x1", the variant "hd" gives "x1.hd", and an empty variant leaves "x1" without a dot.
std::string WithVariant(std::string stored, const std::string& variant) {
    if (!variant.empty()) stored += "." + variant;
    return stored;
}

// Picks the prefix for Concat, which takes an empty string as no prefix. The language manager is
// asked only when multiLan is set.
const std::string& Language(bool multiLan) {
    // Static because a reference to it is returned and must outlive the call.
    static const std::string none;
    return multiLan ? LanguageManager::CurrentLanguageString() : none;
}

// The release of a synchronous autoRelease load, one scheduler tick later (nothing while the
// scheduler is inactive). A null name still reaches the loader, which refuses it with its error.
void ScheduleRelease(const std::optional<std::string>& stored, bool unloadAllLoadedObjects) {
    // The closure below keeps its own copy, since the caller's optional is gone when the scheduler
    // runs it.
    std::string name = stored.value_or("");
    Invocation::InvokeNextFrame(Engine::Action(
        [name, unloadAllLoadedObjects] { AssetLoader::UnloadN(name, 1, unloadAllLoadedObjects); }));
}

// Common path of the single-asset synchronous loads. unloadAllLoadedObjects matters only to the
// scheduled release; with autoRelease false it has no influence, and the caller releases the
// bundle itself.
AssetLoader::Asset LoadOne(std::type_index type, bool multiLan, const std::string& bundle,
                           const std::string& variant, const std::string& assetName, bool autoRelease,
                           bool unloadAllLoadedObjects) {
    auto stored = AssetLoaderWrapper::Concat(Language(multiLan), bundle, variant);
    // Scheduled before the load but run after it, when the reference has been taken. It carries
    // the stored name, so a language change before the next tick does not redirect the release.
    if (autoRelease) ScheduleRelease(stored, unloadAllLoadedObjects);
    if (!stored) return nullptr;
    // The loader gets false because the release is already arranged above; passing autoRelease on
    // would ask for a second one.
    return AssetLoader::LoadAsset(type, *stored, assetName, false);
}

// Follows the steps of LoadOne for a whole bundle. Null stands for a name that cannot be built as
// well as for the loader's own null; an empty list is still a successful answer.
std::optional<AssetLoader::Assets> LoadAll(std::type_index type, bool multiLan, const std::string& bundle,
                                           const std::string& variant, bool autoRelease,
                                           bool unloadAllLoadedObjects) {
    auto stored = AssetLoaderWrapper::Concat(Language(multiLan), bundle, variant);
    if (autoRelease) ScheduleRelease(stored, unloadAllLoadedObjects);
    if (!stored) return std::nullopt;
    return AssetLoader::LoadAllAsset(type, *stored, false);
}

// Finds one asset by loading the whole bundle and scanning the list, so the cost grows with the
// bundle. No variant can be given.
AssetLoader::Asset LoadSub(std::type_index type, bool multiLan, const std::string& bundle,
                           const std::string& assetName, bool autoRelease, bool unloadAllLoadedObjects) {
    auto all = LoadAll(type, multiLan, bundle, {}, autoRelease, unloadAllLoadedObjects);
    if (!all) return nullptr;
    // Null entries are skipped and names must match exactly, case included. The first match in the
    // loader's order wins: with "a", "b", "b" a search for "b" returns the second entry.
    for (const auto& asset : *all)
        if (asset && asset->name == assetName) return asset;
    // A miss does not undo the load: with autoRelease false the caller still owes a release for
    // the bundle.
    return nullptr;
}

// Passes a name that could not be built as an empty one, so the loader reports it instead of the
// call ending silently. A negative num goes through unchanged and means every reference.
void UnloadStored(const std::optional<std::string>& stored, int num, bool unloadAllLoadedObjects) {
    AssetLoader::UnloadN(stored.value_or(""), num, unloadAllLoadedObjects);
}
}  // namespace

// The language is part of the name the rule sees, the variant is not. Without a rule, "en", "ui"
// and "hd" give "en_ui" and then "en_ui.hd"; with an empty language the result is "ui.hd".
std::optional<std::string> AssetLoaderWrapper::Concat(std::string_view lan, std::string_view bundle,
                                                      std::string_view variant) {
    // Tested before the prefix is added, because a language alone would otherwise yield "en_", a
    // name with no bundle in it.
    if (bundle.empty()) return std::nullopt;
    std::string logical = lan.empty() ? std::string(bundle) : std::string(lan) + "_" + std::string(bundle);
    auto stored = Named(logical);
    // No answer from the naming rule ends in the same null as an empty bundle name, and the
    // variant is not added.
    if (!stored) return std::nullopt;
    return WithVariant(std::move(*stored), std::string(variant));
}

std::vector<std::string> AssetLoaderWrapper::GetDependencies(const std::string& bundle,
                                                             const std::string& variant) {
    auto stored = Concat({}, bundle, variant);
    if (!stored) return {};
    // Copies the loader's list. The entries are stored names, so giving one back to this class
    // would put it through the naming rule a second time.
    return AssetLoader::GetDependencies(*stored);
}

std::shared_ptr<Engine::AssetBundle> AssetLoaderWrapper::Touch(const std::string& bundle,
                                                               const std::string& variant) {
    auto stored = Concat({}, bundle, variant);
    if (!stored) return nullptr;
    return AssetLoader::LoadBundle(*stored);
}

// Loads all assets under the type that matches everything and keeps only whether there was a list,
// so a bundle that opens without assets counts as prepared. Nothing schedules a release; the
// caller has to make it.
bool AssetLoaderWrapper::Prepare(const std::string& bundle) {
    return LoadAll(typeid(Engine::Object), false, bundle, {}, false, false).has_value();
}

bool AssetLoaderWrapper::PrepareMultiLan(const std::string& bundle) {
    return LoadAll(typeid(Engine::Object), true, bundle, {}, false, false).has_value();
}

std::optional<std::string> AssetLoaderWrapper::LoadScene(const std::string& bundle, int index) {
    auto stored = Concat({}, bundle, {});
    if (!stored) return std::nullopt;
    return AssetLoader::LoadScene(*stored, index);
}

// Releases at once, unlike the scheduled release of an autoRelease load.
void AssetLoaderWrapper::UnloadN(const std::string& bundle, const std::string& variant, int num,
                                 bool unloadAllLoadedObjects) {
    UnloadStored(Concat({}, bundle, variant), num, unloadAllLoadedObjects);
}

// Uses the language that is current now, not the one at load time. A bundle loaded as "en_ui" has
// to be released before the language becomes "fr", because the same call then names "fr_ui".
void AssetLoaderWrapper::UnloadNMultiLanguageAsset(const std::string& bundle, const std::string& variant,
                                                   int num, bool unloadAllLoadedObjects) {
    UnloadStored(Concat(LanguageManager::CurrentLanguageString(), bundle, variant), num,
                 unloadAllLoadedObjects);
}

// Fixes the variant to empty and the count to one, the counterpart of a single load without a
// variant.
void AssetLoaderWrapper::Unload(const std::string& bundle, bool unloadAllLoadedObjects) {
    UnloadN(bundle, {}, 1, unloadAllLoadedObjects);
}

// The middle parameter is unnamed because it plays no part: "ui" with "hd" releases "ui", not
// "ui.hd". A bundle loaded with a variant is released through UnloadN.
void AssetLoaderWrapper::Unload(const std::string& bundle, const std::string&, bool unloadAllLoadedObjects) {
    UnloadN(bundle, {}, 1, unloadAllLoadedObjects);
}

void AssetLoaderWrapper::UnloadMultiLanguageAsset(const std::string& bundle, bool unloadAllLoadedObjects) {
    UnloadNMultiLanguageAsset(bundle, {}, 1, unloadAllLoadedObjects);
}

// Binds only to a modifiable optional, so a plain string goes to the overload that leaves its
// argument alone.
void AssetLoaderWrapper::Unload(std::optional<std::string>& bundle, bool unloadAllLoadedObjects) {
    if (!bundle || bundle->empty()) return;
    // Has to come before the reset, which destroys the string passed here by reference.
    Unload(*bundle, unloadAllLoadedObjects);
    // Turns a repeated call with the same variable into a no-op, so one load is not released
    // twice.
    bundle.reset();
}

void AssetLoaderWrapper::UnloadMultiLanguageAsset(std::optional<std::string>& bundle,
                                                  bool unloadAllLoadedObjects) {
    if (!bundle || bundle->empty()) return;
    UnloadMultiLanguageAsset(*bundle, unloadAllLoadedObjects);
    bundle.reset();
}

// The false keeps the language out and the empty braces mean no variant; the other single-asset
// forms differ only in these two choices.
AssetLoaderWrapper::Asset AssetLoaderWrapper::LoadAssetOfType(std::type_index type, const std::string& bundle,
                                                              const std::string& assetName, bool autoRelease,
                                                              bool unloadAllLoadedObjects) {
    return LoadOne(type, false, bundle, {}, assetName, autoRelease, unloadAllLoadedObjects);
}

AssetLoaderWrapper::Asset AssetLoaderWrapper::LoadAssetOfType(std::type_index type, const std::string& bundle,
                                                              const std::string& variant,
                                                              const std::string& assetName, bool autoRelease,
                                                              bool unloadAllLoadedObjects) {
    return LoadOne(type, false, bundle, variant, assetName, autoRelease, unloadAllLoadedObjects);
}

AssetLoaderWrapper::Asset AssetLoaderWrapper::LoadMultiLanguageAssetOfType(std::type_index type,
                                                                           const std::string& bundle,
                                                                           const std::string& assetName,
                                                                           bool autoRelease,
                                                                           bool unloadAllLoadedObjects) {
    return LoadOne(type, true, bundle, {}, assetName, autoRelease, unloadAllLoadedObjects);
}

AssetLoaderWrapper::Asset AssetLoaderWrapper::LoadMultiLanguageAssetOfType(
    std::type_index type, const std::string& bundle, const std::string& variant, const std::string& assetName,
    bool autoRelease, bool unloadAllLoadedObjects) {
    return LoadOne(type, true, bundle, variant, assetName, autoRelease, unloadAllLoadedObjects);
}

// Hands the optional on as it is, so a caller can tell a bundle that did not open from one without
// matching assets.
std::optional<AssetLoaderWrapper::Assets> AssetLoaderWrapper::LoadAllAssetOfType(
    std::type_index type, const std::string& bundle, bool autoRelease, bool unloadAllLoadedObjects) {
    return LoadAll(type, false, bundle, {}, autoRelease, unloadAllLoadedObjects);
}

std::optional<AssetLoaderWrapper::Assets> AssetLoaderWrapper::LoadAllAssetOfType(
    std::type_index type, const std::string& bundle, const std::string& variant, bool autoRelease,
    bool unloadAllLoadedObjects) {
    return LoadAll(type, false, bundle, variant, autoRelease, unloadAllLoadedObjects);
}

std::optional<AssetLoaderWrapper::Assets> AssetLoaderWrapper::LoadAllMultiLanguageAssetOfType(
    std::type_index type, const std::string& bundle, bool autoRelease, bool unloadAllLoadedObjects) {
    return LoadAll(type, true, bundle, {}, autoRelease, unloadAllLoadedObjects);
}

std::optional<AssetLoaderWrapper::Assets> AssetLoaderWrapper::LoadAllMultiLanguageAssetOfType(
    std::type_index type, const std::string& bundle, const std::string& variant, bool autoRelease,
    bool unloadAllLoadedObjects) {
    return LoadAll(type, true, bundle, variant, autoRelease, unloadAllLoadedObjects);
}

// The type is applied while the list is loaded and the name afterwards, so an asset of another
// type with the same name does not hide the wanted one.
AssetLoaderWrapper::Asset AssetLoaderWrapper::LoadSubAssetOfType(std::type_index type,
                                                                 const std::string& bundle,
                                                                 const std::string& assetName,
                                                                 bool autoRelease,
                                                                 bool unloadAllLoadedObjects) {
    return LoadSub(type, false, bundle, assetName, autoRelease, unloadAllLoadedObjects);
}

AssetLoaderWrapper::Asset AssetLoaderWrapper::LoadSubMultiLanguageAssetOfType(std::type_index type,
                                                                              const std::string& bundle,
                                                                              const std::string& assetName,
                                                                              bool autoRelease,
                                                                              bool unloadAllLoadedObjects) {
    return LoadSub(type, true, bundle, assetName, autoRelease, unloadAllLoadedObjects);
}

// Without a stored name nothing is queued and the callback does not run, so a caller must not wait
// for it then. autoRelease goes to the loader, which runs the callback and can release after it.
void AssetLoaderWrapper::LoadAssetAsyncOfType(std::type_index type, const std::string& bundle,
                                              const std::string& variant, const std::string& assetName,
                                              bool autoRelease, bool unloadAllLoadedObjects,
                                              const AssetCallback& callback) {
    if (auto stored = Concat({}, bundle, variant))
        AssetLoader::LoadAssetAsync(type, *stored, assetName, autoRelease, unloadAllLoadedObjects, callback);
}

void AssetLoaderWrapper::LoadMultiLanguageAssetAsyncOfType(std::type_index type, const std::string& bundle,
                                                           const std::string& variant,
                                                           const std::string& assetName, bool autoRelease,
                                                           bool unloadAllLoadedObjects,
                                                           const AssetCallback& callback) {
    // The language is fixed when the request is made; a change while it waits in the queue does
    // not alter which bundle is loaded.
    if (auto stored = Concat(LanguageManager::CurrentLanguageString(), bundle, variant))
        AssetLoader::LoadAssetAsync(type, *stored, assetName, autoRelease, unloadAllLoadedObjects, callback);
}

void AssetLoaderWrapper::LoadAssetAsyncWithParamOfType(std::type_index type, const std::string& bundle,
                                                       const std::string& variant,
                                                       const std::string& assetName, bool autoRelease,
                                                       bool unloadAllLoadedObjects,
                                                       const AssetCallbackWithParam& callback,
                                                       ObjectArray param) {
    // param is moved only when there is a request to carry it; otherwise it ends with this call.
    if (auto stored = Concat({}, bundle, variant))
        AssetLoader::LoadAssetAsync(type, *stored, assetName, autoRelease, unloadAllLoadedObjects, callback,
                                    std::move(param));
}

void AssetLoaderWrapper::LoadMultiLanguageAssetAsyncWithParamOfType(
    std::type_index type, const std::string& bundle, const std::string& variant, const std::string& assetName,
    bool autoRelease, bool unloadAllLoadedObjects, const AssetCallbackWithParam& callback,
    ObjectArray param) {
    if (auto stored = Concat(LanguageManager::CurrentLanguageString(), bundle, variant))
        AssetLoader::LoadAssetAsync(type, *stored, assetName, autoRelease, unloadAllLoadedObjects, callback,
                                    std::move(param));
}

// The queued all-assets loads have no MultiLanguage form; a caller can give the full logical name,
// such as "en_ui", as the bundle.
void AssetLoaderWrapper::LoadAllAssetAsyncOfType(std::type_index type, const std::string& bundle,
                                                 const std::string& variant, bool autoRelease,
                                                 bool unloadAllLoadedObjects,
                                                 const AllAssetCallback& callback) {
    if (auto stored = Concat({}, bundle, variant))
        AssetLoader::LoadAllAssetAsync(type, *stored, autoRelease, unloadAllLoadedObjects, callback);
}

void AssetLoaderWrapper::LoadAllAssetAsyncWithParamOfType(std::type_index type, const std::string& bundle,
                                                          const std::string& variant, bool autoRelease,
                                                          bool unloadAllLoadedObjects,
                                                          const AllAssetCallbackWithParam& callback,
                                                          ObjectArray param) {
    if (auto stored = Concat({}, bundle, variant))
        AssetLoader::LoadAllAssetAsync(type, *stored, autoRelease, unloadAllLoadedObjects, callback,
                                       std::move(param));
}

// The forms without a variant, and the with-arguments twin of LoadAssetAsyncOfType.

void AssetLoaderWrapper::LoadAssetAsyncOfType(std::type_index type, const std::string& bundle,
                                              const std::string& assetName, bool autoRelease,
                                              bool unloadAllLoadedObjects, const AssetCallback& callback) {
    // The empty third argument leads to the overload with a variant. That one takes seven
    // arguments and this one six, so the call does not come back here.
    LoadAssetAsyncOfType(type, bundle, {}, assetName, autoRelease, unloadAllLoadedObjects, callback);
}

void AssetLoaderWrapper::LoadAssetAsyncOfType(std::type_index type, const std::string& bundle,
                                              const std::string& variant, const std::string& assetName,
                                              bool autoRelease, bool unloadAllLoadedObjects,
                                              const AssetCallbackWithParam& callback, ObjectArray args) {
    // Only the name differs between the two methods; the request is built in the one called here.
    LoadAssetAsyncWithParamOfType(type, bundle, variant, assetName, autoRelease, unloadAllLoadedObjects, callback,
                                  std::move(args));
}

void AssetLoaderWrapper::LoadAssetAsyncOfType(std::type_index type, const std::string& bundle,
                                              const std::string& assetName, bool autoRelease,
                                              bool unloadAllLoadedObjects, const AssetCallbackWithParam& callback,
                                              ObjectArray args) {
    LoadAssetAsyncWithParamOfType(type, bundle, {}, assetName, autoRelease, unloadAllLoadedObjects, callback,
                                  std::move(args));
}

void AssetLoaderWrapper::LoadMultiLanguageAssetAsyncOfType(std::type_index type, const std::string& bundle,
                                                           const std::string& assetName, bool autoRelease,
                                                           bool unloadAllLoadedObjects,
                                                           const AssetCallback& callback) {
    // An empty variant adds no suffix, so language and bundle alone make up the logical name.
    LoadMultiLanguageAssetAsyncOfType(type, bundle, {}, assetName, autoRelease, unloadAllLoadedObjects, callback);
}

void AssetLoaderWrapper::LoadAssetAsyncWithParamOfType(std::type_index type, const std::string& bundle,
                                                       const std::string& assetName, bool autoRelease,
                                                       bool unloadAllLoadedObjects,
                                                       const AssetCallbackWithParam& callback,
                                                       ObjectArray param) {
    LoadAssetAsyncWithParamOfType(type, bundle, {}, assetName, autoRelease, unloadAllLoadedObjects, callback,
                                  std::move(param));
}

void AssetLoaderWrapper::LoadMultiLanguageAssetAsyncWithParamOfType(std::type_index type,
                                                                    const std::string& bundle,
                                                                    const std::string& assetName,
                                                                    bool autoRelease,
                                                                    bool unloadAllLoadedObjects,
                                                                    const AssetCallbackWithParam& callback,
                                                                    ObjectArray param) {
    LoadMultiLanguageAssetAsyncWithParamOfType(type, bundle, {}, assetName, autoRelease, unloadAllLoadedObjects,
                                               callback, std::move(param));
}

void AssetLoaderWrapper::LoadAllAssetAsyncOfType(std::type_index type, const std::string& bundle,
                                                 bool autoRelease, bool unloadAllLoadedObjects,
                                                 const AllAssetCallback& callback) {
    LoadAllAssetAsyncOfType(type, bundle, {}, autoRelease, unloadAllLoadedObjects, callback);
}

void AssetLoaderWrapper::LoadAllAssetAsyncWithParamOfType(std::type_index type, const std::string& bundle,
                                                          bool autoRelease, bool unloadAllLoadedObjects,
                                                          const AllAssetCallbackWithParam& callback,
                                                          ObjectArray param) {
    // param is moved at each layer and must not be read here after this call.
    LoadAllAssetAsyncWithParamOfType(type, bundle, {}, autoRelease, unloadAllLoadedObjects, callback,
                                     std::move(param));
}

namespace {
// Exists for its constructor, which registers the reset during static initialization. Nothing
// refers to the variable, yet without it Variants would keep its value across a reset. The lambda
// touches Variants only when a reset runs.
const Engine::ResetRegistration kReset{"AssetLoaderWrapper", [] { AssetLoaderWrapper::Variants.reset(); }};
}  // namespace

}  // namespace Framework::Asset
