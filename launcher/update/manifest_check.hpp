#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "launcher/update/asset_package.hpp"

// The rules a manifest from outside (the server manifest, the archive's manifest) must meet before
// the update acts on it: bounded in bytes and in files, every name a plain file name the update can
// store, and one name one content.
class ManifestCheck {
public:
    // As `hotboot manifest dump` reads a manifest at most.
    static constexpr std::uint64_t MaxBytes = std::uint64_t(16) << 20;
    // Entries counted before anything is parsed: a manifest of tiny entries would otherwise take
    // some hundred bytes of memory per byte read.
    static constexpr std::size_t MaxFiles = 100000;

    // A manifest that breaks a rule; the message names the rule (and the name, escaped).
    class Refused : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The client's own files beside the stored ones ("tmp", "zipfile", "zipFile.zip" and the
    // manifest's file `manifestName`), which a listed file would replace.
    static bool IsOwnFile(std::string_view name, std::string_view manifestName);

    // The file entries the encoding holds (map entries of every package, repeated keys included),
    // counted on the wire. Throws InvalidProtocolBufferException for bytes that are no manifest.
    static std::size_t CountFiles(std::span<const std::uint8_t> bytes);

    // Parses a manifest from outside within the bounds and checks its names (the manifest's file
    // being `manifestName`). Throws Refused or InvalidProtocolBufferException; `source` names it in
    // the message.
    static Framework::Vcs::Packages Parse(std::span<const std::uint8_t> bytes, const std::string& source,
                                          std::string_view manifestName);
    // The same for a file, which is the manifest's file; one that cannot be read throws
    // std::runtime_error.
    static Framework::Vcs::Packages Load(const std::filesystem::path& path);

    // Why the manifest cannot be acted on, or nullopt: a name that is no plain file name
    // (IsPlainFileName) or is one of the client's own files, or one name listed with two digests
    // (only one content can be stored under it).
    static std::optional<std::string> Problem(const Framework::Vcs::Packages& manifest, std::string_view manifestName);
};
