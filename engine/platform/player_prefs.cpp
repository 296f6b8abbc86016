/*
 * Keeps the settings in one SettingsStore that is opened on first use and shared by the whole
 * process under a mutex. The getters and setters go through WithStore, which locks, has OpenOnce
 * try to open the store and then runs the action, or answers the fallback if there is none.
 * OpenOrRecover replaces a corrupt file with a fresh store. A failed open is remembered and not
 * tried again until Close clears it.
 */
#include "engine/platform/player_prefs.hpp"

#include <filesystem>
#include <memory>
#include <mutex>

#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/settings_store.hpp"

namespace Engine {

namespace {

// The mutex guards the other members. No store with openFailed false means that opening has not
// been tried yet.
struct PrefsState {
    std::mutex mutex;
    std::unique_ptr<SettingsStore> store;
    bool openFailed = false;
    std::string openError;  // why it failed
};

PrefsState& State() {
    static PrefsState state;
    return state;
}

std::unique_ptr<SettingsStore> OpenOrRecover(const std::filesystem::path& file, std::string& failure) {
    try {
        return std::make_unique<SettingsStore>(file);
    } catch (const SettingsStore::OpenError& error) {
        failure = error.what();
        // Only a corrupt file is moved aside and replaced; after any other error it stays where it
        // is, since its content may be fine.
        if (!error.corrupt()) return nullptr;
        Debug::LogError(failure);
    }
    // Keep the unreadable file for inspection instead of deleting what it may still hold.
    auto aside = file;
    aside += ".corrupt";
    std::error_code ec;
    // A rename replaces its target, so an earlier ".corrupt" file is lost here.
    std::filesystem::rename(file, aside, ec);
    if (ec) {
        failure = "settings store " + file.string() + " cannot be moved aside: " + ec.message();
        return nullptr;
    }
    // SQLite names its write-ahead log and shared-memory file after the database, so they move
    // along: settings.db-wal becomes settings.db.corrupt-wal. Left behind, they would sit beside
    // the fresh store under its name. Either may be absent, so the result is not checked.
    for (const char* suffix : {"-wal", "-shm"}) {
        auto companion = file, companionAside = aside;
        companion += suffix;
        companionAside += suffix;
        std::filesystem::rename(companion, companionAside, ec);
    }
    Debug::LogError("settings store moved aside to " + aside.string() + "; starting with empty settings");
    try {
        return std::make_unique<SettingsStore>(file);
    } catch (const SettingsStore::OpenError& error) {
        failure = error.what();
        return nullptr;
    }
}

// Opens the store unless it was tried already; true when this call found it cannot be opened.
bool OpenOnce(PrefsState& state) {
    // Answering false on later calls makes WithStore log a failure once rather than at every
    // access.
    if (state.store || state.openFailed) return false;
    auto directory = std::filesystem::path(Application::persistentDataPath());
    state.openError.clear();
    state.store = OpenOrRecover(directory / PlayerPrefs::FileName(), state.openError);
    state.openFailed = !state.store;
    return state.openFailed;
}

// Runs `action` on the open store, or answers `fallback` when there is none.
template <class Action, class Result>
Result WithStore(Action action, Result fallback) {
    auto& state = State();
    // The mutex is not recursive and stays held during the logging and the action, so neither may
    // call back into PlayerPrefs.
    std::lock_guard lock(state.mutex);
    if (OpenOnce(state)) Debug::LogError(state.openError + "; the settings are not kept");
    if (!state.store) return fallback;
    return action(*state.store);
}

}  // namespace

bool PlayerPrefs::Open(std::string* error) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    OpenOnce(state);
    // The store decides, not the text: openError also holds a message after a successful recovery.
    if (!state.store && error) *error = state.openError;
    return state.store != nullptr;
}

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
    return WithStore([&](SettingsStore& s) { return s.GetInt(key, defaultValue); }, defaultValue);
}

float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) {
    return WithStore([&](SettingsStore& s) { return s.GetFloat(key, defaultValue); }, defaultValue);
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    // The fallback fixes the result type, so the default is copied into a std::string here.
    return WithStore([&](SettingsStore& s) { return s.GetString(key, defaultValue); }, std::string(defaultValue));
}

bool PlayerPrefs::HasKey(std::string_view key) {
    return WithStore([&](SettingsStore& s) { return s.HasKey(key); }, false);
}

void PlayerPrefs::SetInt(std::string_view key, int value) {
    // The false only gives WithStore a result type; the answer is dropped.
    WithStore([&](SettingsStore& s) { return s.SetInt(key, value); }, false);
}

void PlayerPrefs::SetFloat(std::string_view key, float value) {
    WithStore([&](SettingsStore& s) { return s.SetFloat(key, value); }, false);
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
    WithStore([&](SettingsStore& s) { return s.SetString(key, value); }, false);
}

void PlayerPrefs::DeleteKey(std::string_view key) {
    WithStore([&](SettingsStore& s) { return s.DeleteKey(key); }, false);
}

void PlayerPrefs::DeleteAll() {
    WithStore([&](SettingsStore& s) { return s.DeleteAll(); }, false);
}

void PlayerPrefs::Save() {
    WithStore([&](SettingsStore& s) { return s.Save(); }, false);
}

void PlayerPrefs::Close() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.store.reset();
    // Without this, a failed open would keep later calls on their fallbacks.
    state.openFailed = false;
    state.openError.clear();
}

}  // namespace Engine
