/*
 * Keeps four families of sprite tables, split by number or text key and by plain or multi-language
 * bundle, and runs them all through the same few templates. Holder counts decide when the LoadAll
 * and Unload forms really build or release, while the Get forms fill a gap without touching the
 * counts. Lookups only read what is already there, so a table has to be built before its sprites
 * can be found. A reset callback registered at static initialization empties the whole store.
 */
#include "framework/asset/preload.hpp"

#include "engine/reset_registry.hpp"
#include "engine/scene_manager.hpp"
#include "framework/core/safe.hpp"
#include "framework/log/rd.hpp"

namespace Framework::Asset {

namespace {

// `taken` is set for the multi-language forms.
template <class Table>
void LoadAllTable(Preload::Tables<Table>& tables, Preload::Counts& counts, const std::string& bundle,
                  Table (*build)(const std::string&), Preload::Taken* taken = nullptr) {
    if (bundle.empty()) return;
    // Only the first holder builds; it replaces a table that a Get form may have built.
    if (Preload::AddBundleRef(counts, bundle, +1) != 1) return;
    // Recorded while the language is still the one the build on the next line uses, so the name
    // matches the bundle behind the table.
    if (taken) taken->insert_or_assign(bundle, AssetUtil::MultiLanName(bundle));
    tables.insert_or_assign(bundle, build(bundle));
}

// Mirrors LoadAllTable: with two holders the first call takes the count from 2 to 1 and stops, and
// the second takes it to 0, drops the table and gives back the bundle.
template <class Table>
void UnloadTable(Preload::Tables<Table>& tables, Preload::Counts& counts, const std::string& bundle,
                 void (*release)(const std::string&), Preload::Taken* taken = nullptr) {
    if (bundle.empty()) return;
    if (Preload::AddBundleRef(counts, bundle, -1) > 0) return;
    tables.erase(bundle);
    if (taken) {
        if (auto it = taken->find(bundle); it != taken->end()) {
            // Moved out before the erase, which destroys the map node the name lives in. The name
            // already carries its language, so the plain Unload is used, and the return keeps
            // `release` from giving back a second reference.
            const std::string name = std::move(it->second);
            taken->erase(it);
            AssetUtil::Unload(name);
            return;
        }
    }
    release(bundle);
}

// Rehashing an unordered_map does not move its elements, so the returned reference survives the
// building of other tables. A later first LoadAll of the same bundle assigns into the same
// element, so the contents change under a reference obtained here.
template <class Table>
const Table& GetTable(Preload::Tables<Table>& tables, const std::string& bundle,
                      Table (*build)(const std::string&)) {
    auto it = tables.find(bundle);
    if (it == tables.end()) it = tables.emplace(bundle, build(bundle)).first;
    return it->second;
}

// The sprites are destroyed before the erase because the loop reads them from the table. Since the
// holder count is untouched, another LoadAll while holders remain only raises the count; a Get
// form is what builds the table again.
template <class Table>
void RemoveTable(Preload::Tables<Table>& tables, const std::string& bundle) {
    if (auto it = tables.find(bundle); it != tables.end()) {
        for (const auto& [key, sprite] : it->second) Engine::Object::Destroy(sprite.get());
        tables.erase(it);
    }
    // After the table has let go, so its sprites count as unreferenced.
    Engine::Resources::UnloadUnusedAssets();
}

// Uses find and not operator[], so asking for an unknown bundle neither builds a table nor leaves
// an empty one behind.
template <class Table, class Key>
std::shared_ptr<Engine::Sprite> SpriteOf(const Preload::Tables<Table>& tables, const std::string& bundle,
                                         const Key& key) {
    if (bundle.empty()) return nullptr;
    auto it = tables.find(bundle);
    if (it == tables.end()) return nullptr;
    return Safe::Get(&it->second, key);
}

}  // namespace

// An unknown bundle starts at 0 through operator[], and its entry stays in the map after the last
// holder leaves. For a count of 0 and a delta of -1 the sum is -1, which is put back to 0, logged
// and answered as 0.
std::int32_t Preload::AddBundleRef(Counts& counts, const std::string& bundle, std::int32_t delta) {
    std::int32_t& count = counts[bundle];
    count += delta;
    if (count < 0) {
        count = 0;
        Log::RD::LogErrorFormat("Preload引用数据异常: {0}", bundle);
    }
    return count;
}

void Preload::LoadAllIntSprites(const std::string& bundle) {
    LoadAllTable(sprites, intCachedBundle, bundle, &AssetUtil::LoadAllIntSprite);
}
void Preload::UnloadIntSprites(const std::string& bundle) {
    UnloadTable(sprites, intCachedBundle, bundle, &AssetUtil::Unload);
}
void Preload::LoadAllStringSprites(const std::string& bundle) {
    LoadAllTable(stringSprites, stringCachedBundle, bundle, &AssetUtil::LoadAllStringSprite);
}
void Preload::UnloadStringSprites(const std::string& bundle) {
    UnloadTable(stringSprites, stringCachedBundle, bundle, &AssetUtil::Unload);
}
void Preload::LoadAllMultiLanIntSprites(const std::string& bundle) {
    LoadAllTable(multiLanSprites, multiLanIntCachedBundle, bundle, &AssetUtil::LoadAllMultiLanIntSprite,
                 &_multiLanIntTaken);
}
// UnloadMultiLan is the fallback for a bundle without a recorded name; otherwise the recorded one
// is unloaded.
void Preload::UnloadMultiLanIntSprites(const std::string& bundle) {
    UnloadTable(multiLanSprites, multiLanIntCachedBundle, bundle, &AssetUtil::UnloadMultiLan,
                &_multiLanIntTaken);
}
void Preload::LoadAllMultiLanStringSprites(const std::string& bundle) {
    LoadAllTable(multiLanStringSprites, multiLanStringCachedBundle, bundle,
                 &AssetUtil::LoadAllMultiLanStringSprite, &_multiLanStringTaken);
}
void Preload::UnloadMultiLanStringSprites(const std::string& bundle) {
    UnloadTable(multiLanStringSprites, multiLanStringCachedBundle, bundle, &AssetUtil::UnloadMultiLan,
                &_multiLanStringTaken);
}

const IntSpriteTable& Preload::GetIntSprites(const std::string& bundle) {
    return GetTable(sprites, bundle, &AssetUtil::GetAllIntSprite);
}
const IntSpriteTable& Preload::GetMultiLanIntSprites(const std::string& bundle) {
    return GetTable(multiLanSprites, bundle, &AssetUtil::GetAllMultiLanIntSprite);
}
const StringSpriteTable& Preload::GetStringSprites(const std::string& bundle) {
    return GetTable(stringSprites, bundle, &AssetUtil::GetAllStringSprite);
}
const StringSpriteTable& Preload::GetMultiLanStringSprites(const std::string& bundle) {
    return GetTable(multiLanStringSprites, bundle, &AssetUtil::GetAllMultiLanStringSprite);
}

void Preload::RemoveIntSprites(const std::string& bundle) {
    RemoveTable(sprites, bundle);
}
void Preload::RemoveMultiLanIntSprites(const std::string& bundle) {
    RemoveTable(multiLanSprites, bundle);
}
void Preload::RemoveStringSprites(const std::string& bundle) {
    RemoveTable(stringSprites, bundle);
}
void Preload::RemoveMultiLanStringSprites(const std::string& bundle) {
    RemoveTable(multiLanStringSprites, bundle);
}

// The tables are cleared before the unload pass, since sprites they still held would count as in
// use.
void Preload::RemoveMultiLanSprites() {
    multiLanIntCachedBundle.clear();
    multiLanStringCachedBundle.clear();
    _multiLanIntTaken.clear();
    _multiLanStringTaken.clear();
    multiLanSprites.clear();
    multiLanStringSprites.clear();
    Engine::Resources::UnloadUnusedAssets();
}

// The plain tables go first so that the single unload pass inside RemoveMultiLanSprites covers
// them as well.
void Preload::Remove() {
    intCachedBundle.clear();
    stringCachedBundle.clear();
    sprites.clear();
    stringSprites.clear();
    RemoveMultiLanSprites();
    Log::RD::LogError("Preload重置");
}

// The type of `val` picks the table: the number 5 and the text "5" are looked up in different
// stores, and a bundle loaded for one is not found through the other.
std::shared_ptr<Engine::Sprite> Preload::GetSprite(const std::string& bundle, std::int32_t val) {
    return SpriteOf(sprites, bundle, val);
}
std::shared_ptr<Engine::Sprite> Preload::GetSprite(const std::string& bundle, const std::string& val) {
    return SpriteOf(stringSprites, bundle, val);
}
std::shared_ptr<Engine::Sprite> Preload::GetMultiLanSprite(const std::string& bundle, std::int32_t val) {
    return SpriteOf(multiLanSprites, bundle, val);
}
std::shared_ptr<Engine::Sprite> Preload::GetMultiLanSprite(const std::string& bundle,
                                                           const std::string& val) {
    return SpriteOf(multiLanStringSprites, bundle, val);
}

namespace {
const Engine::ResetRegistration kReset{"Preload", [] { Preload::Remove(); }};
}  // namespace

}  // namespace Framework::Asset
