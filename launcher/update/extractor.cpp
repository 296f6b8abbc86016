/*
 * Seeds the writable destination from the files built into the application. Extract either
 * finishes at once or starts the Extraction coroutine, which stores the built-in manifest under
 * versionFile, reads it back and, depending on content, adopts it or compares it with the local
 * manifest to copy what is missing or older. The local manifest is saved as copies proceed, so an
 * interrupted run picks up from its last save.
 */
#include "launcher/update/extractor.hpp"

#include <span>
#include <vector>

#include "engine/debug_log.hpp"
#include "engine/platform/atomic_file.hpp"
#include "engine/platform/files.hpp"
#include "engine/web/web_request.hpp"
#include "framework/core/exec.hpp"
#include "framework/core/util.hpp"
#include "framework/log/rd.hpp"
#include "launcher/update/download_utility.hpp"

using Framework::Vcs::Package;
using Framework::Vcs::Packages;

namespace {

std::string Join(const std::string& directory, std::string_view name) {
    return *Framework::Util::Combine({directory, name});
}

// The manifest in the file, or nullopt when the file is missing or does not hold one.
std::optional<Packages> TryReadManifest(const std::string& path, std::string* why = nullptr) {
    auto bytes = Engine::Files::ReadAllBytes(path, why);
    if (!bytes) return std::nullopt;
    try {
        return Packages::Parser.ParseFrom(std::span<const std::uint8_t>(*bytes));
    } catch (const Framework::Protobuf::InvalidProtocolBufferException& e) {
        if (why) *why = path + ": not a manifest (" + e.what() + ")";
        return std::nullopt;
    }
}

}  // namespace

void Extractor::Extract() {
    // Parsing the manifest instead of testing for the file makes a damaged one count as absent, so
    // extraction still runs. Content::All skips this test and merges into whatever is there.
    if ((content == Content::OnlyDb || content == Content::ContainsDb) &&
        TryReadManifest(Join(destination, DownloadUtility::LocalDbName))) {
        Notify(0, 0);
        Framework::Exec::Ex(complete);
        return;
    }
    StartCoroutine(Extraction());
}

void Extractor::Notify(std::int32_t cur, std::int32_t total) {
    if (onProgressChanged && !onProgressChanged.IsDead()) onProgressChanged(cur, total);
}

void Extractor::NotifyAndSave(std::int32_t cur, std::int32_t total, const Packages& db, const std::string& path) {
    Notify(cur, total);
    // Saves at every hundredth file and at the end of a package: with 250 files, at 100, 200 and
    // 250. An interruption in between only loses records, and those files are copied again.
    if (cur % 100 != 0 && cur != total) return;
    // The copies are on the disk before a manifest that lists them.
    std::string error;
    if (cur > 0 && !Engine::Files::SyncFileSystem(destination, &error)) Engine::Debug::LogError(error);
    DownloadUtility::WritePackagesFile(path, db);
}

void Extractor::Message(const std::string& message) { Framework::Exec::Ex(onMessage, message); }

Engine::Routine Extractor::ReadBuiltIn(std::string path, std::optional<std::string>& bytes) {
    bytes.reset();
    if (isFileMode()) {
        if (Engine::Files::Exists(path)) bytes = Engine::Files::ReadAllText(path);
        co_return;
    }
    auto request = Engine::WebRequest::Get(path);
    co_await request->SendWebRequest();
    // An empty response counts as unreadable, so Extraction does not overwrite the stored manifest
    // with nothing.
    if (request->result() == Engine::WebRequestResult::Success && !request->text().empty()) bytes = request->text();
}

Engine::Routine Extractor::CopyBuiltIn(std::string name, bool& copied) {
    copied = false;
    const std::string source = Join(builtInAssetPath, name);
    const std::string target = Join(destination, name);
    std::string error;
    if (isFileMode()) {
        // The copy below is synchronous, so waiting a frame before each one keeps a long list from
        // holding up the main thread in one stretch.
        co_await Engine::NextFrame{};
        if (!Engine::Files::Exists(source)) {
            Message(source + " not exist");
            co_return;
        }
        copied = Engine::Files::Copy(source, target, &error);
    } else {
        auto request = Engine::WebRequest::Get(source);
        co_await request->SendWebRequest();
        if (request->result() != Engine::WebRequestResult::Success) {
            Message(source + " not exist");
            co_return;
        }
        // Not synced file by file; NotifyAndSave syncs the whole batch before it records it.
        copied = Engine::AtomicFile::Replace(target, request->data(), Engine::AtomicFile::Durability::Unsynced, &error);
    }
    if (!copied) {
        Engine::Debug::LogError(error);
        Message(error);
    }
}

Engine::Routine Extractor::Extraction() {
    if (destination.empty() || destination.back() != '/') destination += "/";
    std::string error;
    if (!Engine::Files::CreateDirectories(destination, &error)) Engine::Debug::LogError(error);
    Engine::Debug::Log("destination=" + destination);
    builtInAssetPath = Framework::Util::ToBuiltInPath(Framework::Util::GetPlatformName(), platform);
    Engine::Debug::Log("builtInAssetPath=" + builtInAssetPath);
    const std::string serverDbFile = Join(destination, versionFile);
    Engine::Debug::Log("serverDbFile=" + serverDbFile);
    const std::string builtInDbPath = Join(builtInAssetPath, versionFile);
    Engine::Debug::Log("builtInDbPath=" + builtInDbPath);
    Engine::Debug::Log(isFileMode() ? "True" : "False");

    std::optional<std::string> builtInManifest;
    co_await ReadBuiltIn(builtInDbPath, builtInManifest);
    if (builtInManifest) {
        if (!Engine::Files::WriteAllText(serverDbFile, *builtInManifest, &error)) Engine::Debug::LogError(error);
    } else {
        Message(builtInDbPath + " not exist");
    }

    const std::string localDbFile = Join(destination, DownloadUtility::LocalDbName);
    std::optional<Packages> remote;
    // Tests the stored file, not builtInManifest: a manifest left by an earlier run still serves
    // when the built-in one could not be read.
    if (!Engine::Files::Exists(serverDbFile)) {
        Message("server version file not exist");
        Notify(0, 0);
    } else if (!(remote = TryReadManifest(serverDbFile, &error))) {
        // Nothing to adopt or copy; the update fetches the server's manifest anyway.
        Engine::Debug::LogError(error);
        Message(error);
        Notify(0, 0);
    } else if (content == Content::OnlyDb) {
        // Counts of 0 and 0 pass the save test, so the whole manifest is written at once, without
        // a sync because nothing was copied.
        NotifyAndSave(0, 0, *remote, localDbFile);
    } else {
        // A local manifest that cannot be read counts as absent.
        Packages local = TryReadManifest(localDbFile).value_or(Packages{});
        for (const auto& [pkgName, builtInPackage] : remote->pkgs) {
            Framework::Log::RD::LogFormat("解压Pkg：{0} 数量：{1}", pkgName,
                                          static_cast<std::int32_t>(builtInPackage.assets.size()));
            const Package* localPackage = local.pkgs.Find(pkgName);
            // Names are gathered before any copy so that total is known for the first progress
            // report.
            std::vector<std::string> pending;
            for (const auto& [name, asset] : builtInPackage.assets) {
                const auto* held = localPackage ? localPackage->assets.Find(name) : nullptr;
                // Only a lower version is replaced: held 3 against built-in 5 is copied, while
                // held 5 against built-in 5 or 3 stays, so a newer download is not rolled back.
                // The md5 plays no part.
                if (!held || held->versionCode < asset.versionCode) pending.push_back(name);
            }
            const auto total = static_cast<std::int32_t>(pending.size());
            // Guarantees that the lookup after each copy finds a package to record into.
            if (!localPackage) local.pkgs.Set(pkgName, Package{});
            if (total == 0) {
                Message("total is 0");
                Notify(0, 0);
                continue;
            }
            std::int32_t cur = 0;
            for (const auto& name : pending) {
                bool copied = false;
                co_await CopyBuiltIn(name, copied);
                // A file that could not be copied stays unrecorded, so the update fetches it.
                if (copied) local.pkgs.Find(pkgName)->assets.Set(name, *builtInPackage.assets.Find(name));
                // Counts attempts, not successes, so cur still reaches total and the last save
                // happens even when copies fail.
                ++cur;
                NotifyAndSave(cur, total, local, localDbFile);
            }
        }
    }
    co_await Engine::EndOfFrame{};
    // Reached after failures too, so complete means that the extraction has ended, not that every
    // file was copied.
    Framework::Exec::Ex(complete);
}
