#pragma once

#include <string>
#include <string_view>

namespace Engine {

class SettingsStore;

// The engine's settings facade over one SettingsStore in the persistent data directory
// ("settings.db"), opened on first use. Every write is kept at once (see SettingsStore); Save()
// forces it to the disk. A store file that cannot be read is moved aside to
// "settings.db.corrupt" with an error in the log, and a fresh store takes its place. A store that
// cannot be opened at all (an I/O error, a missing permission, a directory in its place) is no
// store: the getters answer their defaults and the setters keep nothing, so a host checks Open()
// before it starts.
class PlayerPrefs {
public:
    // Opens the store now (once; later calls answer the same). False, with the one-line reason,
    // when there is no store to keep the settings in.
    static bool Open(std::string* error = nullptr);
    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static bool HasKey(std::string_view key);
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    static void Save();

    static constexpr std::string_view FileName() { return "settings.db"; }
    // Closes the store; the next call opens it again (in the current persistent data directory).
    static void Close();
};

}  // namespace Engine
