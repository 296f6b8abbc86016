#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/component.hpp"
#include "engine/delegate.hpp"
#include "engine/routine.hpp"
#include "framework/core/runtime_configuration.hpp"
#include "launcher/update/asset_package.hpp"

// Brings the application package's built-in manifest (and, in the copy modes, its built-in files)
// into the writable search path: the built-in manifest replaces the remote manifest there and is
// either adopted as the local manifest ("tmp") or used to copy the files the local manifest lacks or
// holds in an older version. Outside Android built-in files are plain files; on Android they are
// read through the web layer from the application package ("jar:file://"). Main thread.
class Extractor : public Engine::Component {
public:
    enum class Content : std::int32_t {
        OnlyDb = 0,      // the manifest only, adopted as the local manifest; nothing when one exists
        ContainsDb = 1,  // the manifest and the missing or older files; nothing when a local one exists
        All = 2,         // as ContainsDb, even when a local manifest exists
    };

    Framework::RuntimeConfiguration::Platform platform = Framework::RuntimeConfiguration::Platform::Windows;
    // Progress within the package in hand (cur, total).
    Engine::Delegate<void(std::int32_t, std::int32_t)> onProgressChanged;
    Engine::Action complete;
    Engine::Delegate<void(const std::string&)> onMessage;
    std::string destination;
    std::string versionFile;
    Content content = Content::OnlyDb;
    // Set by the routine: the built-in platform folder.
    std::string builtInAssetPath;

    bool isFileMode() const { return platform != Framework::RuntimeConfiguration::Platform::Android; }

    // Starts the extraction, or reports at once (progress 0 of 0, then complete) that a local
    // manifest is already there.
    void Extract();

private:
    Engine::Routine Extraction();
    // The bytes of a built-in file, read as this platform reads them; nullopt when it cannot be read.
    Engine::Routine ReadBuiltIn(std::string path, std::optional<std::string>& bytes);
    // Copies one built-in file into the destination; false with the reason sent to onMessage.
    Engine::Routine CopyBuiltIn(std::string name, bool& copied);
    void Notify(std::int32_t cur, std::int32_t total);
    void NotifyAndSave(std::int32_t cur, std::int32_t total, const Framework::Vcs::Packages& db,
                       const std::string& path);
    void Message(const std::string& message);
};
