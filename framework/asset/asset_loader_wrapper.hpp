/*
 * Offers static calls over AssetLoader in two tiers. The OfType forms build the stored name and
 * call the loader with a type value; the templates pass typeid(T) to those forms, and the
 * synchronous ones then convert the answer with Cast or CastAll. References are counted by stored
 * name, so a load with autoRelease false has to be paired with a release that gives the same
 * bundle and variant and, for the MultiLanguage forms, runs under the same current language. Forms
 * without a variant behave as if an empty one had been given.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "framework/asset/asset_loader.hpp"

namespace Framework::Asset {

// The loading interface of the game code and the framework: logical bundle names, turned into
// stored file names by the configuration's naming rule, with an optional language prefix (the
// MultiLanguage forms use the current language) and variant suffix. A synchronous load with
// autoRelease keeps its reference until the scheduler's next-frame call (0.1 s of real time) drops
// it, so the asset stays usable in the calling frame. Asset types come as a template argument or,
// in the OfType forms, as a type value. Queued callbacks take engine objects, as the loader's do.
// Main thread only.
class AssetLoaderWrapper {
public:
    using Asset = AssetLoader::Asset;
    using Assets = AssetLoader::Assets;
    using ObjectArray = AssetLoader::ObjectArray;
    using AssetCallback = AssetLoader::AssetCallback;
    using AllAssetCallback = AssetLoader::AllAssetCallback;
    using AssetCallbackWithParam = AssetLoader::AssetCallbackWithParam;
    using AllAssetCallbackWithParam = AssetLoader::AllAssetCallbackWithParam;

    // For the game code; the wrapper neither fills nor reads it.
    static inline std::optional<std::vector<std::string>> Variants;

    // The stored name: N(bundle) or N(lan "_" bundle), then "." variant when there is one, where N
    // is the naming rule (names unchanged without one). Null for an empty bundle name.
    static std::optional<std::string> Concat(std::string_view lan, std::string_view bundle,
                                             std::string_view variant);

    // Bundle-level operations.
    static std::vector<std::string> GetDependencies(const std::string& bundle,
                                                    const std::string& variant = {});
    // Asks for the bundle itself and no asset in it. There is no autoRelease here, so this class
    // schedules no release for it. Null when no stored name can be built.
    static std::shared_ptr<Engine::AssetBundle> Touch(const std::string& bundle,
                                                      const std::string& variant = {});
    // True when the bundle opened, even if it holds no assets. The reference stays until an Unload
    // with the same name gives it back.
    static bool Prepare(const std::string& bundle);
    // Covers the bundle of the current language only; after a language change the new one has to
    // be prepared separately, and the old one released before the change.
    static bool PrepareMultiLan(const std::string& bundle);
    // Takes neither a language nor a variant, and schedules no release. Null when the name cannot
    // be built, besides the loader's own null.
    static std::optional<std::string> LoadScene(const std::string& bundle, int index = 0);
    // num counts references: 2 takes a count of 3 down to 1, and a negative num drops them all.
    // The loader then sweeps, which closes the bundles whose count is zero or below.
    static void UnloadN(const std::string& bundle, const std::string& variant, int num,
                        bool unloadAllLoadedObjects);
    // The release for MultiLanguage loads that gave a variant; UnloadMultiLanguageAsset reaches
    // only the name without one.
    static void UnloadNMultiLanguageAsset(const std::string& bundle, const std::string& variant, int num,
                                          bool unloadAllLoadedObjects);
    // Gives back one reference of the name without a variant. The caller's string stays as it is,
    // so calling twice releases twice.
    static void Unload(const std::string& bundle, bool unloadAllLoadedObjects);
    // `quality` has no effect.
    static void Unload(const std::string& bundle, const std::string& quality, bool unloadAllLoadedObjects);
    // Gives back one reference. The bundle name is passed without its language, exactly as it was
    // for the load.
    static void UnloadMultiLanguageAsset(const std::string& bundle, bool unloadAllLoadedObjects);
    // Release one reference of the name the variable holds, then clear it; nothing for an empty one.
    static void Unload(std::optional<std::string>& bundle, bool unloadAllLoadedObjects);
    // The variable holds the name without the language, which is put in front during the call. It
    // is cleared even if the language has changed since the load, so release before switching.
    static void UnloadMultiLanguageAsset(std::optional<std::string>& bundle, bool unloadAllLoadedObjects);

    // Synchronous loads, by type value. All-assets forms answer null when the bundle did not open.
    static Asset LoadAssetOfType(std::type_index type, const std::string& bundle,
                                 const std::string& assetName, bool autoRelease, bool unloadAllLoadedObjects);
    // The strings run bundle, variant, asset. With one string fewer the form above is chosen, and
    // its second string is the asset name, not a variant.
    static Asset LoadAssetOfType(std::type_index type, const std::string& bundle, const std::string& variant,
                                 const std::string& assetName, bool autoRelease, bool unloadAllLoadedObjects);
    // Only the bundle name gets the language prefix. The asset name is used as given, so the
    // bundles of the different languages have to use the same name for the same asset.
    static Asset LoadMultiLanguageAssetOfType(std::type_index type, const std::string& bundle,
                                              const std::string& assetName, bool autoRelease,
                                              bool unloadAllLoadedObjects);
    // With the language "en", bundle "ui", variant "hd" and no naming rule, the asset is looked
    // for in "en_ui.hd". UnloadNMultiLanguageAsset with "ui" and "hd" is the matching release.
    static Asset LoadMultiLanguageAssetOfType(std::type_index type, const std::string& bundle,
                                              const std::string& variant, const std::string& assetName,
                                              bool autoRelease, bool unloadAllLoadedObjects);
    // unloadAllLoadedObjects is read only by the release that autoRelease schedules. With
    // autoRelease false it has no effect here, and the choice is made in the later Unload call.
    static std::optional<Assets> LoadAllAssetOfType(std::type_index type, const std::string& bundle,
                                                    bool autoRelease, bool unloadAllLoadedObjects);
    // One call takes one reference however many assets come back, so a single UnloadN with the
    // same variant balances it.
    static std::optional<Assets> LoadAllAssetOfType(std::type_index type, const std::string& bundle,
                                                    const std::string& variant, bool autoRelease,
                                                    bool unloadAllLoadedObjects);
    // Null also results when the bundle of the current language does not open; there is no second
    // try with the plain bundle name.
    static std::optional<Assets> LoadAllMultiLanguageAssetOfType(std::type_index type,
                                                                 const std::string& bundle, bool autoRelease,
                                                                 bool unloadAllLoadedObjects);
    static std::optional<Assets> LoadAllMultiLanguageAssetOfType(std::type_index type,
                                                                 const std::string& bundle,
                                                                 const std::string& variant, bool autoRelease,
                                                                 bool unloadAllLoadedObjects);
    // All assets, then the first whose object name is `assetName`.
    static Asset LoadSubAssetOfType(std::type_index type, const std::string& bundle,
                                    const std::string& assetName, bool autoRelease,
                                    bool unloadAllLoadedObjects);
    // Searches the bundle of the current language only, and like the plain form costs a load of
    // all its assets of the type.
    static Asset LoadSubMultiLanguageAssetOfType(std::type_index type, const std::string& bundle,
                                                 const std::string& assetName, bool autoRelease,
                                                 bool unloadAllLoadedObjects);

    // Synchronous loads, by type argument. The typed all-assets forms answer an empty list for null.
    template <class T>
    static std::shared_ptr<T> LoadAsset(const std::string& bundle, const std::string& assetName,
                                        bool autoRelease, bool unloadAllLoadedObjects) {
        // typeid(T) tells the loader which type to look for, and the cast then gives the caller a
        // T that shares ownership. A missing asset, a bundle that did not open and an object of
        // another type all end as null.
        return Cast<T>(LoadAssetOfType(typeid(T), bundle, assetName, autoRelease, unloadAllLoadedObjects));
    }
    template <class T>
    static std::shared_ptr<T> LoadAsset(const std::string& bundle, const std::string& variant,
                                        const std::string& assetName, bool autoRelease,
                                        bool unloadAllLoadedObjects) {
        // The variant affects only which bundle is opened; the type request and the cast are the
        // same as without one.
        return Cast<T>(
            LoadAssetOfType(typeid(T), bundle, variant, assetName, autoRelease, unloadAllLoadedObjects));
    }
    template <class T>
    static std::shared_ptr<T> LoadMultiLanguageAsset(const std::string& bundle, const std::string& assetName,
                                                     bool autoRelease, bool unloadAllLoadedObjects) {
        // Null does not lead to a search in the plain bundle; a caller that wants such a fallback
        // has to call LoadAsset itself.
        return Cast<T>(
            LoadMultiLanguageAssetOfType(typeid(T), bundle, assetName, autoRelease, unloadAllLoadedObjects));
    }
    template <class T>
    static std::shared_ptr<T> LoadMultiLanguageAsset(const std::string& bundle, const std::string& variant,
                                                     const std::string& assetName, bool autoRelease,
                                                     bool unloadAllLoadedObjects) {
        return Cast<T>(LoadMultiLanguageAssetOfType(typeid(T), bundle, variant, assetName, autoRelease,
                                                    unloadAllLoadedObjects));
    }
    template <class T>
    static std::vector<std::shared_ptr<T>> LoadAllAsset(const std::string& bundle, bool autoRelease,
                                                        bool unloadAllLoadedObjects) {
        // CastAll turns the null of a bundle that did not open into an empty list. A caller that
        // has to tell the two apart uses LoadAllAssetOfType.
        return CastAll<T>(LoadAllAssetOfType(typeid(T), bundle, autoRelease, unloadAllLoadedObjects));
    }
    template <class T>
    static std::vector<std::shared_ptr<T>> LoadAllAsset(const std::string& bundle, const std::string& variant,
                                                        bool autoRelease, bool unloadAllLoadedObjects) {
        return CastAll<T>(
            LoadAllAssetOfType(typeid(T), bundle, variant, autoRelease, unloadAllLoadedObjects));
    }
    template <class T>
    static std::vector<std::shared_ptr<T>> LoadAllMultiLanguageAsset(const std::string& bundle,
                                                                     bool autoRelease,
                                                                     bool unloadAllLoadedObjects) {
        // An empty result can mean that the current language has no such bundle or that the bundle
        // has no T in it.
        return CastAll<T>(
            LoadAllMultiLanguageAssetOfType(typeid(T), bundle, autoRelease, unloadAllLoadedObjects));
    }
    template <class T>
    static std::vector<std::shared_ptr<T>> LoadAllMultiLanguageAsset(const std::string& bundle,
                                                                     const std::string& variant,
                                                                     bool autoRelease,
                                                                     bool unloadAllLoadedObjects) {
        return CastAll<T>(
            LoadAllMultiLanguageAssetOfType(typeid(T), bundle, variant, autoRelease, unloadAllLoadedObjects));
    }
    template <class T>
    static std::shared_ptr<T> LoadSubAsset(const std::string& bundle, const std::string& assetName,
                                           bool autoRelease, bool unloadAllLoadedObjects) {
        // The cast is applied to the one asset found by name. If that asset is not a T the answer
        // is null, and the search does not go on to a later asset of the same name.
        return Cast<T>(LoadSubAssetOfType(typeid(T), bundle, assetName, autoRelease, unloadAllLoadedObjects));
    }
    template <class T>
    static std::shared_ptr<T> LoadSubMultiLanguageAsset(const std::string& bundle,
                                                        const std::string& assetName, bool autoRelease,
                                                        bool unloadAllLoadedObjects) {
        return Cast<T>(LoadSubMultiLanguageAssetOfType(typeid(T), bundle, assetName, autoRelease,
                                                       unloadAllLoadedObjects));
    }

    // Queued loads, by type value; the loader releases right after the callback when autoRelease.
    // Each comes with and without a variant (the variant follows the bundle).
    static void LoadAssetAsyncOfType(std::type_index type, const std::string& bundle,
                                     const std::string& variant, const std::string& assetName,
                                     bool autoRelease, bool unloadAllLoadedObjects,
                                     const AssetCallback& callback);
    // The callback runs later from the loader's queue, so whatever it refers to has to live until
    // then. It is not called when no stored name can be built.
    static void LoadAssetAsyncOfType(std::type_index type, const std::string& bundle,
                                     const std::string& assetName, bool autoRelease,
                                     bool unloadAllLoadedObjects, const AssetCallback& callback);
    // With caller arguments: the same as LoadAssetAsyncWithParamOfType.
    static void LoadAssetAsyncOfType(std::type_index type, const std::string& bundle,
                                     const std::string& variant, const std::string& assetName,
                                     bool autoRelease, bool unloadAllLoadedObjects,
                                     const AssetCallbackWithParam& callback, ObjectArray args);
    // Has seven parameters, like the first overload. The fourth argument tells them apart: a flag
    // here, the asset name there.
    static void LoadAssetAsyncOfType(std::type_index type, const std::string& bundle,
                                     const std::string& assetName, bool autoRelease,
                                     bool unloadAllLoadedObjects, const AssetCallbackWithParam& callback,
                                     ObjectArray args);
    // The language is read during this call, not when the request is carried out.
    static void LoadMultiLanguageAssetAsyncOfType(std::type_index type, const std::string& bundle,
                                                  const std::string& assetName, bool autoRelease,
                                                  bool unloadAllLoadedObjects, const AssetCallback& callback);
    // param travels with the request and is meant for the callback's second argument, so one
    // callback can serve several requests. Its entries are std::any and have to be read back with
    // the exact stored type: a string literal goes in as const char*, not std::string.
    static void LoadAssetAsyncWithParamOfType(std::type_index type, const std::string& bundle,
                                              const std::string& assetName, bool autoRelease,
                                              bool unloadAllLoadedObjects,
                                              const AssetCallbackWithParam& callback, ObjectArray param);
    // A request made with autoRelease false is released through UnloadMultiLanguageAsset while the
    // language of the request is still current.
    static void LoadMultiLanguageAssetAsyncWithParamOfType(std::type_index type, const std::string& bundle,
                                                           const std::string& assetName, bool autoRelease,
                                                           bool unloadAllLoadedObjects,
                                                           const AssetCallbackWithParam& callback,
                                                           ObjectArray param);
    // The callback takes a plain list and not an optional, so it has no null by which to recognise
    // a bundle that did not open.
    static void LoadAllAssetAsyncOfType(std::type_index type, const std::string& bundle, bool autoRelease,
                                        bool unloadAllLoadedObjects, const AllAssetCallback& callback);
    static void LoadAllAssetAsyncWithParamOfType(std::type_index type, const std::string& bundle,
                                                 bool autoRelease, bool unloadAllLoadedObjects,
                                                 const AllAssetCallbackWithParam& callback, ObjectArray param);
    // The MultiLanguage single-asset requests without caller arguments end in this form, where the
    // language is added and the request handed to the loader.
    static void LoadMultiLanguageAssetAsyncOfType(std::type_index type, const std::string& bundle,
                                                  const std::string& variant, const std::string& assetName,
                                                  bool autoRelease, bool unloadAllLoadedObjects,
                                                  const AssetCallback& callback);
    // The requests with caller arguments and no language end here, whichever overload or template
    // they start from, so a change to their handling belongs in this form.
    static void LoadAssetAsyncWithParamOfType(std::type_index type, const std::string& bundle,
                                              const std::string& variant, const std::string& assetName,
                                              bool autoRelease, bool unloadAllLoadedObjects,
                                              const AssetCallbackWithParam& callback, ObjectArray param);
    // Language, variant and caller arguments together; the shorter form passes an empty variant to
    // this one.
    static void LoadMultiLanguageAssetAsyncWithParamOfType(std::type_index type, const std::string& bundle,
                                                           const std::string& variant,
                                                           const std::string& assetName, bool autoRelease,
                                                           bool unloadAllLoadedObjects,
                                                           const AssetCallbackWithParam& callback,
                                                           ObjectArray param);
    // With autoRelease false, one UnloadN with the same bundle and variant balances the request,
    // however many assets the callback was given.
    static void LoadAllAssetAsyncOfType(std::type_index type, const std::string& bundle,
                                        const std::string& variant, bool autoRelease,
                                        bool unloadAllLoadedObjects, const AllAssetCallback& callback);
    // param is taken by value: a caller that still needs its array passes a copy, one that does
    // not can move it in.
    static void LoadAllAssetAsyncWithParamOfType(std::type_index type, const std::string& bundle,
                                                 const std::string& variant, bool autoRelease,
                                                 bool unloadAllLoadedObjects,
                                                 const AllAssetCallbackWithParam& callback,
                                                 ObjectArray param);

    // Queued loads, by type argument, with and without a variant.
    template <class T>
    static void LoadAssetAsync(const std::string& bundle, const std::string& assetName, bool autoRelease,
                               bool unloadAllLoadedObjects, const AssetCallback& callback) {
        // T only says which assets to look for; the callback still receives an Engine::Object
        // pointer and casts it itself. The empty braces stand for the variant, and the string
        // after them rules out the other overload with seven parameters, which expects a flag in
        // that place.
        LoadAssetAsyncOfType(typeid(T), bundle, {}, assetName, autoRelease, unloadAllLoadedObjects, callback);
    }
    template <class T>
    static void LoadAssetAsync(const std::string& bundle, const std::string& variant,
                               const std::string& assetName, bool autoRelease, bool unloadAllLoadedObjects,
                               const AssetCallback& callback) {
        LoadAssetAsyncOfType(typeid(T), bundle, variant, assetName, autoRelease, unloadAllLoadedObjects,
                             callback);
    }
    template <class T>
    static void LoadAssetAsync(const std::string& bundle, const std::string& variant,
                               const std::string& assetName, bool autoRelease, bool unloadAllLoadedObjects,
                               const AssetCallbackWithParam& callback, ObjectArray args) {
        // Goes to the WithParam form directly, the same place the OfType overload with arguments
        // leads to. args is moved at each layer, so its entries are not copied on the way.
        LoadAssetAsyncWithParamOfType(typeid(T), bundle, variant, assetName, autoRelease,
                                      unloadAllLoadedObjects, callback, std::move(args));
    }
    template <class T>
    static void LoadAssetAsyncWithParam(const std::string& bundle, const std::string& assetName,
                                        bool autoRelease, bool unloadAllLoadedObjects,
                                        const AssetCallbackWithParam& callback, ObjectArray param) {
        LoadAssetAsyncWithParamOfType(typeid(T), bundle, {}, assetName, autoRelease, unloadAllLoadedObjects,
                                      callback, std::move(param));
    }
    template <class T>
    static void LoadMultiLanguageAssetAsync(const std::string& bundle, const std::string& variant,
                                            const std::string& assetName, bool autoRelease,
                                            bool unloadAllLoadedObjects, const AssetCallback& callback) {
        // No cast follows, as the asset does not exist yet when this call returns; the result
        // reaches the caller only through the callback.
        LoadMultiLanguageAssetAsyncOfType(typeid(T), bundle, variant, assetName, autoRelease,
                                          unloadAllLoadedObjects, callback);
    }
    template <class T>
    static void LoadMultiLanguageAssetAsyncWithParam(const std::string& bundle, const std::string& assetName,
                                                     bool autoRelease, bool unloadAllLoadedObjects,
                                                     const AssetCallbackWithParam& callback,
                                                     ObjectArray param) {
        LoadMultiLanguageAssetAsyncWithParamOfType(typeid(T), bundle, {}, assetName, autoRelease,
                                                   unloadAllLoadedObjects, callback, std::move(param));
    }
    template <class T>
    static void LoadAllAssetAsync(const std::string& bundle, bool autoRelease, bool unloadAllLoadedObjects,
                                  const AllAssetCallback& callback) {
        // T limits the list to assets of that type, but its elements arrive as engine objects.
        // CastAll is not applied here, so the callback has to convert each one.
        LoadAllAssetAsyncOfType(typeid(T), bundle, {}, autoRelease, unloadAllLoadedObjects, callback);
    }
    template <class T>
    static void LoadAllAssetAsyncWithParam(const std::string& bundle, bool autoRelease,
                                           bool unloadAllLoadedObjects,
                                           const AllAssetCallbackWithParam& callback, ObjectArray param) {
        LoadAllAssetAsyncWithParamOfType(typeid(T), bundle, {}, autoRelease, unloadAllLoadedObjects, callback,
                                         std::move(param));
    }
    template <class T>
    static void LoadAssetAsync(const std::string& bundle, const std::string& assetName, bool autoRelease,
                               bool unloadAllLoadedObjects, const AssetCallbackWithParam& callback,
                               ObjectArray args) {
        // This overload and the one with a variant and a plain callback both take six arguments.
        // The third decides: a flag selects this one, a string the other.
        LoadAssetAsyncWithParamOfType(typeid(T), bundle, {}, assetName, autoRelease, unloadAllLoadedObjects,
                                      callback, std::move(args));
    }
    template <class T>
    static void LoadAssetAsyncWithParam(const std::string& bundle, const std::string& variant,
                                        const std::string& assetName, bool autoRelease,
                                        bool unloadAllLoadedObjects, const AssetCallbackWithParam& callback,
                                        ObjectArray param) {
        // Does the same as LoadAssetAsync with a variant and arguments; the two names differ, the
        // request does not.
        LoadAssetAsyncWithParamOfType(typeid(T), bundle, variant, assetName, autoRelease,
                                      unloadAllLoadedObjects, callback, std::move(param));
    }
    template <class T>
    static void LoadMultiLanguageAssetAsync(const std::string& bundle, const std::string& assetName,
                                            bool autoRelease, bool unloadAllLoadedObjects,
                                            const AssetCallback& callback) {
        LoadMultiLanguageAssetAsyncOfType(typeid(T), bundle, {}, assetName, autoRelease,
                                          unloadAllLoadedObjects, callback);
    }
    template <class T>
    static void LoadMultiLanguageAssetAsyncWithParam(const std::string& bundle, const std::string& variant,
                                                     const std::string& assetName, bool autoRelease,
                                                     bool unloadAllLoadedObjects,
                                                     const AssetCallbackWithParam& callback,
                                                     ObjectArray param) {
        // With "en" current, "ui" and "hd" name "en_ui.hd" when no naming rule is set, and that
        // name is settled before the request enters the queue.
        LoadMultiLanguageAssetAsyncWithParamOfType(typeid(T), bundle, variant, assetName, autoRelease,
                                                   unloadAllLoadedObjects, callback, std::move(param));
    }
    template <class T>
    static void LoadAllAssetAsync(const std::string& bundle, const std::string& variant, bool autoRelease,
                                  bool unloadAllLoadedObjects, const AllAssetCallback& callback) {
        LoadAllAssetAsyncOfType(typeid(T), bundle, variant, autoRelease, unloadAllLoadedObjects, callback);
    }
    template <class T>
    static void LoadAllAssetAsyncWithParam(const std::string& bundle, const std::string& variant,
                                           bool autoRelease, bool unloadAllLoadedObjects,
                                           const AllAssetCallbackWithParam& callback, ObjectArray param) {
        // Order matters among the strings and flags: the variant directly follows the bundle, and
        // there is no asset name because the whole bundle is requested.
        LoadAllAssetAsyncWithParamOfType(typeid(T), bundle, variant, autoRelease, unloadAllLoadedObjects,
                                         callback, std::move(param));
    }

private:
    // Checks the real type of the object at run time, so T may be a base class of it. The result
    // shares ownership with the source, and a null asset gives null without an error.
    template <class T>
    static std::shared_ptr<T> Cast(const Asset& asset) {
        return std::dynamic_pointer_cast<T>(asset);
    }
    // Keeps the order but drops null entries and those that are not a T, so positions can shift.
    // From a list of X, null, Y where only Y is a T, the result has one element, and Y is at index
    // 0 instead of 2.
    template <class T>
    static std::vector<std::shared_ptr<T>> CastAll(const std::optional<Assets>& assets) {
        std::vector<std::shared_ptr<T>> out;
        // A null optional skips the loop and leaves the list empty, which spares callers of the
        // typed forms a test before iterating.
        if (assets)
            for (const auto& asset : *assets)
                if (auto typed = std::dynamic_pointer_cast<T>(asset)) out.push_back(std::move(typed));
        return out;
    }
};

}  // namespace Framework::Asset
