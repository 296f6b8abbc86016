// `hotboot verify`: checks an installation's files against its local manifest, and with --repair
// drops the records of the damaged ones so that the next start fetches them again.
#include "apps/hotboot/verify_command.hpp"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "apps/hotboot/command_error.hpp"
#include "apps/hotboot/commands.hpp"
#include "apps/hotboot/printable.hpp"
#include "engine/platform/atomic_file.hpp"
#include "engine/platform/files.hpp"
#include "engine/platform/md5_digest.hpp"
#include "engine/web/local_file_reader.hpp"
#include "framework/core/util.hpp"
#include "launcher/build_file.hpp"
#include "launcher/update/download_utility.hpp"
#include "launcher/update/manifest_check.hpp"
#include "launcher/update/plain_file_name.hpp"

namespace Hotboot {
namespace {

namespace fs = std::filesystem;
using Framework::Vcs::Asset;
using Framework::Vcs::Packages;

fs::path LocalManifestPath(const InstallPlace& place) { return place.resources / DownloadUtility::LocalDbName; }

// Both the check and the repair read the manifest through here, so each failure, a missing file or
// an error from the loader, reaches the caller as a CommandError.
Packages ReadLocalManifest(const InstallPlace& place) {
    const fs::path file = LocalManifestPath(place);
    // The update's reader creates a missing manifest; a check must not.
    if (!Engine::Files::Exists(file))
        throw CommandError(file.string() + ": no local manifest, so nothing is installed here yet");
    try {
        return DownloadUtility::LoadPackages(file);
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
}

// One manifest record as the workers see it. It borrows its strings and its asset from the
// Packages object it was taken from, which must stay alive and unchanged while the record is in
// use.
struct Listed {
    std::string_view pkg;
    std::string_view name;
    const Asset* asset;
};

// The size and MD5 of the bytes a copy holds; nullopt with `error` when it cannot be read.
struct Content {
    std::uint64_t size = 0;
    // Empty when no digest was wanted, or when the size alone already showed the damage.
    std::string md5;
};

// Reads an entry inside a package ZIP. Its size comes out of the streaming itself, so the whole
// entry is read even when no digest is wanted; the digest is fed piece by piece and never needs
// the entry in memory at once.
std::optional<Content> ReadPackageEntry(const std::string& url, bool wantMd5, std::string& error) {
    Engine::Md5Digest digest;
    const auto streamed = Engine::LocalFileReader::Stream(url, [&](std::string_view piece) {
        if (wantMd5) digest.Update(piece);
        return true;
    });
    if (!streamed.ok) {
        error = streamed.error;
        return std::nullopt;
    }
    return Content{streamed.size, wantMd5 ? digest.HexDigest() : std::string()};
}

// Asks the file system for the size first and reads the bytes only when that size matches and a
// digest is wanted. A file of 1500 bytes listed with 2000 is thus answered without being opened
// for hashing.
std::optional<Content> ReadPlainFile(const fs::path& file, std::uint64_t listedSize, bool wantMd5,
                                     std::string& error) {
    std::error_code ec;
    const std::uint64_t size = fs::file_size(file, ec);
    if (ec) {
        error = file.string() + ": " + ec.message();
        return std::nullopt;
    }
    // A file of another size is damaged whatever its digest.
    if (size != listedSize || !wantMd5) return Content{size, {}};
    // The hash helper reports failure by throwing; that becomes an `error` text, so one unreadable
    // file turns into one entry of the report and the check of the others goes on.
    try {
        return Content{size, DownloadUtility::GetFileMd5Hash(file)};
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

// Compares single records with what is on disk. Check is const and only reads the members, which
// is what lets all workers share one instance without a lock.
class Checker {
public:
    Checker(const InstallPlace& place, std::unordered_set<std::string> resourceFiles,
            std::unordered_set<std::string> builtInFiles)
        : _place(place), _resourceFiles(std::move(resourceFiles)), _builtInFiles(std::move(builtInFiles)) {}

    // Answers nullopt for a record whose file is as listed, else the filled-in damage. The strings
    // are copied out of the record, because the report outlives the manifest they are borrowed
    // from.
    std::optional<DamagedFile> Check(const Listed& listed) const {
        const Asset& asset = *listed.asset;
        DamagedFile damaged;
        damaged.pkg = listed.pkg;
        damaged.name = listed.name;
        damaged.listedSize = asset.size;
        damaged.listedMd5 = asset.md5;
        damaged.listedVersionCode = asset.versionCode;
        // A name the client would not store is never a file of the installation.
        if (!IsPlainFileName(damaged.name)) {
            damaged.problem = "not a plain file name";
            return damaged;
        }
        const bool wantMd5 = !asset.md5.empty();  // an empty digest: not verified
        std::string error;
        std::optional<Content> content;
        // The resource folder wins over the built-in files, so a damaged downloaded copy is
        // reported even when an intact built-in one exists. Only the file name is looked up: the
        // same name listed by two packages is checked twice against the same file.
        if (_resourceFiles.contains(damaged.name)) {
            content = ReadPlainFile(_place.resources / damaged.name, asset.size, wantMd5, error);
        } else if (_builtInFiles.contains(damaged.name)) {
            content = _place.builtInIsPackageZip
                          ? ReadPackageEntry(_place.builtIn + "/" + damaged.name, wantMd5, error)
                          : ReadPlainFile(fs::path(_place.builtIn) / damaged.name, asset.size, wantMd5, error);
        } else {
            damaged.missing = true;
            return damaged;
        }
        if (!content) {
            damaged.problem = "cannot be read: " + error;
            return damaged;
        }
        damaged.size = content->size;
        damaged.md5 = content->md5;
        // The size must be compared before the digest: a plain file of another size comes back
        // with an empty MD5, which would otherwise be reported as a digest mismatch.
        if (content->size != asset.size) {
            // A package entry was hashed while it was streamed, whatever its size. Clearing the
            // digest makes both kinds of copy report a size mismatch the same way.
            damaged.md5.clear();
            damaged.problem = std::to_string(content->size) + " bytes, listed with " + std::to_string(asset.size);
            return damaged;
        }
        if (wantMd5 && content->md5 != asset.md5) {
            damaged.problem = "MD5 " + content->md5 + ", listed with " + asset.md5;
            return damaged;
        }
        return std::nullopt;
    }

private:
    // Held by reference, so the place must outlive the checker.
    const InstallPlace& _place;
    std::unordered_set<std::string> _resourceFiles;
    std::unordered_set<std::string> _builtInFiles;
};

// Takes the container by value and moves the strings out of that copy. A caller that passes a
// named container keeps its own, while a temporary is emptied without copying its strings.
template <class Names>
std::unordered_set<std::string> SetOf(Names names) {
    return {std::make_move_iterator(names.begin()), std::make_move_iterator(names.end())};
}

}  // namespace

// Flattens the manifest into a list, lets the workers check it by index, and builds the report on
// the calling thread once they have all ended. The manifest is a local that lives to the end,
// since `listed` and `listedNames` point into it.
VerifyReport VerifyInstall(const InstallPlace& place, unsigned threads,
                           const std::function<void(std::size_t, std::size_t)>& progress) {
    const Packages manifest = ReadLocalManifest(place);
    std::vector<Listed> listed;
    std::unordered_set<std::string_view> listedNames;
    for (const auto& [pkg, package] : manifest.pkgs)
        for (const auto& [name, asset] : package.assets) {
            listed.push_back({pkg, name, &asset});
            listedNames.insert(name);
        }
    auto resourceNames = DownloadUtility::GetAllDownloadAssetsFiles(place.resources);
    // Both folders are listed once, before the first check. A file that arrives after this point
    // still counts as missing. `resourceNames` is copied here because the search for unlisted
    // files needs it again below.
    const Checker checker(place, SetOf(resourceNames), SetOf(Engine::LocalFileReader::ListFiles(place.builtIn)));

    // One slot per record, written only by the worker that drew its index, so no lock is needed
    // and the results stay in manifest order however the threads interleave.
    std::vector<std::optional<DamagedFile>> results(listed.size());
    std::atomic<std::size_t> next{0}, done{0};
    std::mutex mutex;
    std::condition_variable finished;
    const auto work = [&] {
        // fetch_add hands each index out once. A worker ends when it draws an index past the end,
        // so the counter finishes above the list's size.
        for (std::size_t i; (i = next.fetch_add(1)) < listed.size();) {
            results[i] = checker.Check(listed[i]);
            if (done.fetch_add(1) + 1 == listed.size()) {
                // Taking the mutex before notifying keeps the signal from falling between the
                // waiting thread's test of `done` and its going to sleep, where it would be lost
                // until the timeout.
                const std::lock_guard lock(mutex);
                finished.notify_all();
            }
        }
    };
    // hardware_concurrency may answer 0 when the number is not known; one worker is then used.
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    // No more workers than records, but at least one: 3 records on 8 cores start 3 threads, and an
    // empty manifest starts one that ends at once.
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(listed.size(), 1)));
    {
        // The jthreads join when this block closes. That is what makes it valid to read `results`
        // afterwards, and it is the only waiting done when there is no `progress`.
        std::vector<std::jthread> workers;
        for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
        if (progress) {
            std::unique_lock lock(mutex);
            // Wakes every 100 ms to report, or at once when the last record is done. With an empty
            // manifest the condition holds from the start and only the final call below is made,
            // with 0 of 0.
            while (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return done == listed.size(); }))
                progress(done, listed.size());
            progress(listed.size(), listed.size());
        }
    }

    VerifyReport report;
    report.checked = listed.size();
    for (auto& result : results)
        if (result) report.damaged.push_back(std::move(*result));
    std::sort(resourceNames.begin(), resourceNames.end());
    // Left out are names that any package lists, files that IsOwnFile recognizes and names of
    // temporary files from atomic writes. The list was sorted just before, so the report does not
    // depend on directory order.
    for (auto& name : resourceNames)
        if (!listedNames.contains(name) && !ManifestCheck::IsOwnFile(name, place.manifestName) &&
            !Engine::AtomicFile::IsTemporaryName(name))
            report.unlisted.push_back(std::move(name));
    return report;
}

std::size_t RepairLocalManifest(const InstallPlace& place, const VerifyReport& report) {
    if (report.damaged.empty()) return 0;
    // Read again: only records that still say what was checked go, so that an update that ran
    // since the check keeps what it stored.
    Packages manifest = ReadLocalManifest(place);
    // Counts the records really taken out, which can be fewer than the report's entries.
    std::size_t removed = 0;
    for (const auto& damaged : report.damaged) {
        auto* package = manifest.pkgs.Find(damaged.pkg);
        const Asset* asset = package ? package->assets.Find(damaged.name) : nullptr;
        // Size, digest and version code must all equal what the check saw. A record that is gone,
        // or that changed in one of the three, is skipped.
        if (!asset || asset->md5 != damaged.listedMd5 || asset->size != damaged.listedSize ||
            asset->versionCode != damaged.listedVersionCode)
            continue;
        package->assets.Remove(damaged.name);
        ++removed;
    }
    // With nothing removed the manifest file is not touched at all.
    std::string error;
    if (removed > 0 && !Engine::Files::WriteAllBytes(LocalManifestPath(place), manifest.ToByteArray(), &error))
        throw CommandError(error);
    return removed;
}

namespace {

struct VerifyOptions {
    std::string buildFile;
    std::string package;
    std::string data;
    bool repair = false;
    bool json = false;
};

// Turns the command line into the folders to check, and stops with a CommandError at the first
// input that cannot be used, before any file is hashed.
InstallPlace PlaceOf(const VerifyOptions& options) {
    BuildFile build;
    try {
        build = BuildFile::Load(options.buildFile);
    } catch (const BuildFileError& error) {
        throw CommandError(error.what());
    }
    const auto& config = *build.runtimeConfiguration;
    InstallPlace place;
    std::error_code ec;
    if (!fs::exists(options.package, ec)) throw CommandError("package " + options.package + " does not exist");
    // A regular file is taken as a package ZIP and anything else as a folder.
    place.builtInIsPackageZip = fs::is_regular_file(options.package, ec);
    if (place.builtInIsPackageZip && config.platform != Framework::RuntimeConfiguration::Platform::Android)
        throw CommandError("package " + options.package +
                           " is a file; only an Android build (runtime configuration \"platform\": \"Android\") "
                           "reads its package ZIP");
    // As the client finds them (Util::ToBuiltInPath, the asset loader's search path).
    const std::string platformFolder = Framework::Util::GetPlatformName();
    const fs::path package = fs::absolute(options.package);
    place.builtIn = place.builtInIsPackageZip ? "jar:file://" + package.string() + "!/assets/" + platformFolder
                                              : (package / platformFolder).string();
    place.resources = fs::path(options.data) / "res";
    // Empty when the configuration names no dbFile.
    place.manifestName = config.dbFile.value_or("");
    if (!Engine::Files::IsDirectory(place.resources))
        throw CommandError(place.resources.string() + ": no resource folder, so nothing is installed here yet");
    return place;
}

std::string Listing(const DamagedFile& file) {
    return file.pkg + "/" + file.name;
}

void PrintText(const VerifyReport& report, const std::optional<std::size_t>& repaired, std::ostream& out) {
    std::size_t missing = 0;
    for (const auto& file : report.damaged) {
        // Adds 1 for a missing file and 0 for a damaged one. `damaged` holds both kinds, so the
        // summary subtracts: 5 entries with 2 missing print as "2 missing, 3 damaged".
        missing += file.missing;
        if (file.missing)
            out << "missing " << Printable(Listing(file)) << "\n";
        else
            out << "damaged " << Printable(Listing(file)) << ": " << Printable(file.problem) << "\n";
    }
    for (const auto& name : report.unlisted) out << "unlisted " << Printable(name) << "\n";
    out << "checked " << report.checked << " files: " << missing << " missing, " << report.damaged.size() - missing
        << " damaged, " << report.unlisted.size() << " unlisted\n";
    // Set whenever a repair was asked for, so a repair that found nothing to remove still prints
    // its line with 0.
    if (repaired)
        out << "repaired: " << *repaired
            << " records removed from the local manifest; the next start fetches those files again\n";
}

// Splits the report's single list into "missing" and "damaged" arrays. Only damaged entries carry
// "problem", "size" and "md5"; for a file that could not be read the size is 0 and the digest
// null.
void PrintJson(const VerifyReport& report, const std::optional<std::size_t>& repaired, std::ostream& out) {
    nlohmann::json missing = nlohmann::json::array(), damaged = nlohmann::json::array();
    for (const auto& file : report.damaged) {
        nlohmann::json entry = {{"pkg", file.pkg},
                                {"name", file.name},
                                {"versionCode", file.listedVersionCode},
                                {"listedSize", file.listedSize},
                                {"listedMd5", file.listedMd5}};
        if (!file.missing) {
            entry["problem"] = file.problem;
            entry["size"] = file.size;
            entry["md5"] = file.md5.empty() ? nlohmann::json(nullptr) : nlohmann::json(file.md5);
        }
        (file.missing ? missing : damaged).push_back(std::move(entry));
    }
    // "whole" describes the installation as it was checked, so it stays false after a repair;
    // "repaired" is present only when a repair was asked for.
    nlohmann::json document = {{"whole", report.whole()},
                               {"checked", report.checked},
                               {"missing", std::move(missing)},
                               {"damaged", std::move(damaged)},
                               {"unlisted", report.unlisted}};
    if (repaired) document["repaired"] = *repaired;
    // An indent of -1 keeps the document on one line. File names need not be valid UTF-8, and dump
    // would throw on such bytes by default; `replace` writes the replacement character instead.
    out << document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

// "verify: 1200 of 2000 files", redrawn in place on a terminal.
void ShowProgress(std::size_t done, std::size_t total) {
    // Written to standard error, so standard output holds nothing but the report. The last call
    // returns to the line's start and erases it, leaving no progress text behind.
    std::cerr << "\rverify: " << done << " of " << total << " files" << (done == total ? "\r\033[K" : "") << std::flush;
}

}  // namespace

void AddVerifyCommand(CLI::App& app) {
    // Shared because the parser fills these fields after this function has returned; the
    // callback's copy of the pointer keeps them alive until then.
    auto options = std::make_shared<VerifyOptions>();
    auto* command = app.add_subcommand(
        "verify", "Check the installed files against the local manifest: missing, damaged and unlisted files");
    command->add_option("--build", options->buildFile, "The build file (JSON)")->required();
    command->add_option("--package", options->package, "The application package: the built-in asset directory")
        ->required();
    command->add_option("--data", options->data, "The persistent data directory")->required();
    command->add_flag("--repair", options->repair,
                      "Remove the records of the missing and damaged files from the local manifest, so that the "
                      "next start fetches them again");
    command->add_flag("--json", options->json, "Print one JSON document instead of lines");
    command->footer("Exit status: 0 the installation is whole; 1 a listed file is missing or damaged, or the check "
                    "failed (the last line on standard error says why); 2 a usage error\n");
    command->callback([options] {
        // Stays true unless a finished report says otherwise, so a run that ends early does not
        // count as damage here.
        bool whole = true;
        RunSubcommand("verify", "", [&] {
            const InstallPlace place = PlaceOf(*options);
            // Without a terminal the null pointer becomes an empty function, and the check runs
            // without progress output.
            const bool terminal = ::isatty(STDERR_FILENO) == 1;
            const VerifyReport report = VerifyInstall(place, 0, terminal ? ShowProgress : nullptr);
            std::optional<std::size_t> repaired;
            // Runs before printing so that the output can include the count.
            if (options->repair) repaired = RepairLocalManifest(place, report);
            if (options->json)
                PrintJson(report, repaired, std::cout);
            else
                PrintText(report, repaired, std::cout);
            whole = report.whole();
        });
        // An exit code that is already set is kept. After a repair the status is still that of the
        // damage found, because `whole` comes from the report made before it.
        if (ExitCode() == 0 && !whole) SetExitCode(kVerifyDamaged);
    });
}

}  // namespace Hotboot
