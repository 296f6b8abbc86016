// `hotboot settings`: reads and edits the settings store of a data directory.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "apps/hotboot/command_error.hpp"
#include "apps/hotboot/commands.hpp"
#include "apps/hotboot/printable.hpp"
#include "engine/platform/files.hpp"
#include "engine/platform/player_prefs.hpp"
#include "engine/platform/settings_store.hpp"

namespace Hotboot {
namespace {

namespace fs = std::filesystem;
using Engine::SettingsStore;
using ValueType = SettingsStore::ValueType;


// One set of values for all the subcommands; an empty type means that --type was not given.
struct SettingsOptions {
    std::string data;
    std::string key;
    std::string value;
    std::string type;
};

// Gives the shortest text that reads back as the same float: 0.1f becomes "0.1", not
// "0.100000001". The buffer is ample for that, as even the largest float takes 13 characters
// ("3.4028235e+38").
std::string FloatText(float value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("nan");
}

// The key must exist, since the type is dereferenced unchecked: callers take keys from Keys() or
// ask HasKey first.
std::string ValueText(const SettingsStore& store, const std::string& key) {
    switch (*store.TypeOf(key)) {
        case ValueType::Int: return std::to_string(store.GetInt(key));
        case ValueType::Float: return FloatText(store.GetFloat(key));
        case ValueType::String: return store.GetString(key);
    }
    return {};
}

// The whole text has to be one int in range. "12a" stops at the "a" and is refused, as are "+5", "
// 5" and "99999999999"; "007" is accepted and gives 7.
std::optional<int> ParseInt(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// A finite number only: "nan" and "inf" parse, but no reader of the store can use them.
std::optional<float> ParseFloat(const std::string& text) {
    float value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "1e3" gives 1000, while "0.5f" leaves a character over and "1e39" is out of a float's range,
    // so both are refused.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// `list` prints KEY=VALUE lines: a key that is empty or holds "=" could not be read back from them.
void CheckKey(const std::string& key) {
    if (key.empty()) throw CommandError("the key is empty");
    if (key.find('=') != std::string::npos) throw CommandError("the key " + key + " holds \"=\"");
}

// Checks the directory for reading and writing alike, so a mistyped path is an error and is not
// mistaken for a directory that has no settings yet.
fs::path StoreFile(const std::string& data) {
    if (!Engine::Files::IsDirectory(data)) throw CommandError(data + ": not a directory");
    return fs::path(data) / Engine::PlayerPrefs::FileName();
}

// Opens the store; a missing store is created only when `create` (reading never makes a file).
std::unique_ptr<SettingsStore> OpenStore(const std::string& data, bool create) {
    fs::path file = StoreFile(data);
    // Null therefore means just one thing to the callers: the directory is there but holds no
    // store.
    if (!create && !Engine::Files::Exists(file)) return nullptr;
    try {
        return std::make_unique<SettingsStore>(file);
    } catch (const SettingsStore::OpenError& e) {
        // Turned into a CommandError so that callers have one kind of failure to deal with.
        throw CommandError(e.what());
    }
}

// The type a new value is stored as: the one given, else the type the key already holds, else an
// integer when the text is one and a string otherwise.
ValueType TypeFor(const SettingsStore& store, const SettingsOptions& options) {
    // For example, "1" for a key that holds a float stays a float, but for a new key it becomes an
    // int. "3.5" for a new key becomes a string, because ParseInt stops at the point; storing it
    // as a float takes --type float.
    if (options.type == "int") return ValueType::Int;
    if (options.type == "float") return ValueType::Float;
    if (options.type == "string") return ValueType::String;
    if (auto existing = store.TypeOf(options.key)) return *existing;
    return ParseInt(options.value) ? ValueType::Int : ValueType::String;
}

void Set(const SettingsOptions& options) {
    // Checked before the store is opened, so that a bad key does not create a store file.
    CheckKey(options.key);
    auto store = OpenStore(options.data, true);
    bool stored = false;
    switch (TypeFor(*store, options)) {
        case ValueType::Int: {
            auto value = ParseInt(options.value);
            // Reached with --type int or when the key already holds an int; a new key without a
            // type gets here only if its text has parsed.
            if (!value) throw CommandError(options.key + " holds an integer: \"" + options.value + "\" is not one");
            stored = store->SetInt(options.key, *value);
            break;
        }
        case ValueType::Float: {
            auto value = ParseFloat(options.value);
            if (!value)
                throw CommandError(options.key + " holds a number: \"" + options.value +
                                   "\" is not a finite one");
            stored = store->SetFloat(options.key, *value);
            break;
        }
        case ValueType::String: stored = store->SetString(options.key, options.value); break;
    }
    // Save is tried only when the value was accepted; either failure is reported with the file's
    // path.
    if (!stored || !store->Save()) throw CommandError(store->file().string() + ": the value could not be stored");
}

template <class Body>
void Run(const char* what, Body&& body) {
    RunSubcommand("settings", what, body);
}

}  // namespace

// Only registers the subcommands; their work is done in the callbacks, which run while the command
// line is parsed. Each callback holds its own copy of the shared pointer, so the options outlive
// this function.
void AddSettingsCommand(CLI::App& app) {
    auto* settings = app.add_subcommand("settings", "read and edit the settings store of a data directory");
    // Exactly one subcommand per call, which is why they can all share one set of options.
    settings->require_subcommand(1);
    auto options = std::make_shared<SettingsOptions>();
    auto addData = [&](CLI::App* command) {
        command->add_option("--data", options->data, "the persistent data directory")->required();
    };

    auto* list = settings->add_subcommand("list", "print every setting as KEY=VALUE, one a line, by key");
    addData(list);
    list->callback([options] {
        Run("list", [&] {
            auto store = OpenStore(options->data, false);
            // No store means no settings: the list is empty and this is not an error, unlike in
            // "get" and "delete", where a certain key is asked for.
            if (!store) return;
            // Gathered in full before printing, so that an exception midway leaves no partial list
            // on the output.
            std::string out;
            for (const auto& key : store->Keys()) {
                out += Printable(key) + "=" + Printable(ValueText(*store, key)) + "\n";
            }
            std::cout << out;
        });
    });

    auto* get = settings->add_subcommand("get", "print the value of KEY alone");
    get->add_option("KEY", options->key)->required();
    addData(get);
    get->callback([options] {
        Run("get", [&] {
            auto store = OpenStore(options->data, false);
            // The HasKey test also keeps the rule of ValueText, which needs a key that exists.
            if (!store || !store->HasKey(options->key)) throw CommandError("no setting " + options->key);
            std::cout << Printable(ValueText(*store, options->key)) << "\n";
        });
    });

    auto* set = settings->add_subcommand("set", "store VALUE under KEY");
    set->add_option("KEY", options->key)->required();
    set->add_option("VALUE", options->value)->required();
    // The check lets through only the three names that TypeFor compares with, so there an
    // unmatched type can only be the empty one.
    set->add_option("--type", options->type,
                    "int, float or string (default: the type the key holds, else int for an integer text)")
        ->check(CLI::IsMember({"int", "float", "string"}));
    addData(set);
    set->callback([options] { Run("set", [&] { Set(*options); }); });

    auto* remove = settings->add_subcommand("delete", "remove KEY");
    remove->add_option("KEY", options->key)->required();
    addData(remove);
    remove->callback([options] {
        Run("delete", [&] {
            // Opened without creating: deleting from a directory that has no store reports the
            // missing key and leaves no new file behind.
            auto store = OpenStore(options->data, false);
            if (!store || !store->HasKey(options->key)) throw CommandError("no setting " + options->key);
            // The file is saved only after the key has gone from the store.
            if (!store->DeleteKey(options->key) || !store->Save()) {
                throw CommandError(store->file().string() + ": the key could not be removed");
            }
        });
    });
}

}  // namespace Hotboot
