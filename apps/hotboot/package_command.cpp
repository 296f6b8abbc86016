// `hotboot package`: assembles an application package (the built-in asset directory) from a build
// file and a folder of bundle specs.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/hotboot/command_error.hpp"
#include "apps/hotboot/commands.hpp"
#include "apps/hotboot/embedded_files.hpp"
#include "apps/hotboot/printable.hpp"
#include "apps/hotboot/staged_directory.hpp"
#include "apps/hotboot/usage_check.hpp"
#include "engine/bundle/bundle_writer.hpp"
#include "engine/code/aot_metadata.hpp"
#include "engine/platform/files.hpp"
#include "framework/core/util.hpp"
#include "launcher/build_file.hpp"
#include "launcher/update/asset_package.hpp"

namespace Hotboot {
namespace {

namespace fs = std::filesystem;

struct PackageOptions {
    std::string build;
    std::string bundles;
    std::string out;
};

// The bundle the launcher opens scene 3 from: "loadsences" + the scene's name.
constexpr const char* kEntrySceneBundle = "loadsencesready";
// Also the name that a spec in the --bundles folder uses to take the place of the embedded
// launcher bundle.
constexpr const char* kLauncherBundle = "launcher";
constexpr const char* kSpecSuffix = ".bundle.json";

// Bundle file names and dependency entries both go through this function, so the two keep
// matching.
std::string StoredName(const std::string& logical) {
    return *Framework::Util::GetMd5Hash(logical);
}

// The launcher's own bundle (the update scene, the consent screen), built from the sources the
// binary carries, as the build makes it for the demo.
Engine::BundleSpec LauncherBundleSpec() {
    // The embedded spec names its files relative to its own folder, so each is looked up with this
    // prefix: "a.json" is found as "launcher/a.json".
    const std::string prefix = std::string(kLauncherBundle) + "/";
    std::string error;
    auto spec = Engine::BundleSpec::Parse(*FindEmbeddedFile(prefix + "launcher.bundle.json"), {}, &error);
    if (!spec) throw CommandError("the launcher bundle: " + error);
    // Loads one file the spec names, or throws with its name. The bytes are copied out of the
    // embedded view because the spec's data is a vector of its own; generic_string gives the
    // forward slashes the embedded names use.
    auto bytesOf = [&](const fs::path& file) {
        auto bytes = FindEmbeddedFile(prefix + file.generic_string());
        if (!bytes) throw CommandError("the launcher bundle: no file " + file.generic_string());
        return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
    };
    // Filling in the data here means that writing the bundle needs no source files on the disk.
    for (auto& asset : spec->assets) asset.data = bytesOf(asset.file);
    for (auto& scene : spec->scenes) scene.data = bytesOf(scene.file);
    return std::move(*spec);
}

// Every DIR/*.bundle.json, in name order, checked: unique names, dependencies among them, and the
// entry scene's bundle with a scene.
std::vector<Engine::BundleSpec> ReadSpecs(const fs::path& folder) {
    if (!Engine::Files::IsDirectory(folder))
        throw CommandError("--bundles " + folder.string() + ": not a directory");
    std::vector<Engine::BundleSpec> specs;
    // Maps each bundle name to the spec file it came from; it serves the duplicate and dependency
    // checks and lets their messages name the file.
    std::map<std::string, fs::path> files;
    for (const auto& entry : SortedEntries(folder)) {
        const std::string name = entry.path().filename().string();
        std::error_code ec;
        // Other entries are skipped without a message, so the folder can also hold the files the
        // specs refer to.
        if (!name.ends_with(kSpecSuffix) || !entry.is_regular_file(ec)) continue;
        std::string error;
        auto spec = Engine::BundleSpec::ReadFile(entry.path(), &error);
        if (!spec) throw CommandError(error);
        // emplace leaves an existing entry alone, so on a duplicate `known` still points at the
        // first file and the message can name both.
        if (auto [known, fresh] = files.emplace(spec->name, entry.path()); !fresh) {
            throw CommandError(entry.path().string() + ": bundle \"" + spec->name + "\" is also " +
                               known->second.string());
        }
        specs.push_back(std::move(*spec));
    }
    // Dependencies wait until all specs are read, since one may name a bundle that sorts after it.
    // The embedded launcher is not in `files`, so a dependency on "launcher" needs a launcher spec
    // in the folder.
    for (const auto& spec : specs)
        for (const auto& dependency : spec.dependencies)
            if (!files.count(dependency)) {
                throw CommandError(files[spec.name].string() + ": dependency \"" + dependency +
                                   "\" is no bundle spec of " + folder.string());
            }
    auto entry = files.find(kEntrySceneBundle);
    if (entry == files.end()) {
        throw CommandError("--bundles " + folder.string() + ": no spec of the entry scene's bundle \"" +
                           kEntrySceneBundle + "\" (the launcher opens the game's first scene from it)");
    }
    // The entry bundle is known to exist here; its spec is searched for again because `files`
    // holds only paths.
    for (const auto& spec : specs)
        if (spec.name == kEntrySceneBundle && spec.scenes.empty())
            throw CommandError(entry->second.string() + ": the entry scene's bundle holds no scene");
    return specs;
}

// Under their stored names: the client asks for the MD5 of a bundle's name.
Engine::BundleSpec Stored(Engine::BundleSpec spec) {
    // Name and dependencies must change together: with only one of them hashed, a dependency would
    // no longer match the name its bundle is stored under.
    spec.name = StoredName(spec.name);
    for (auto& dependency : spec.dependencies) dependency = StoredName(dependency);
    return spec;
}

// A directory that --out may replace: a missing or empty one, or one that holds a package.
void CheckReplaceable(const fs::path& out) {
    std::error_code ec;
    // Links are not followed, so a dangling link counts as existing and a link to a directory is
    // refused below.
    if (!fs::exists(fs::symlink_status(out, ec))) return;
    if (!fs::is_directory(fs::symlink_status(out, ec)))
        throw CommandError("--out " + out.string() + ": not a directory");
    // An earlier package is recognised by its platform folder alone. An error in either test gives
    // false, so a directory that can't be examined is kept.
    if (fs::is_empty(out, ec) || fs::is_directory(out / Framework::Util::GetPlatformName(), ec)) return;
    throw CommandError("--out " + out.string() +
                       ": not empty and no application package, so it is left alone");
}

void Package(const PackageOptions& options) {
    BuildFile build;  // what only a run acts on is the run's to warn about
    try {
        build = BuildFile::Load(options.build);
    } catch (const BuildFileError& e) {
        throw CommandError(e.what());
    }
    const auto& runtime = *build.runtimeConfiguration;
    const std::string dbFile = runtime.dbFile.value_or("");
    // The name is joined to the platform folder, so it must be a single component: "a/b.bytes"
    // differs from its filename "b.bytes" and is refused. "." and ".." equal their own filename
    // and need their own tests.
    if (dbFile.empty() || fs::path(dbFile).filename() != dbFile || dbFile == "." || dbFile == "..") {
        throw CommandError("build file " + options.build +
                           ": member \"runtimeConfiguration.dbFile\": the manifest's file name is needed");
    }
    // The same offset goes to every bundle and to the bundle manifest below; a file written with
    // another one would not agree with the build file's assetLength.
    const auto offset = static_cast<std::uint64_t>(runtime.assetLength);

    // All specs are read and checked, and the target examined, before anything is staged.
    std::vector<Engine::BundleSpec> specs = ReadSpecs(options.bundles);
    const fs::path out = options.out;
    CheckReplaceable(out);
    StagedDirectory staged(out);
    const std::string platformName = Framework::Util::GetPlatformName();
    const fs::path folder = staged.path() / platformName;
    std::string error;
    if (!Engine::Files::CreateDirectories(folder, &error)) throw CommandError(error);

    std::vector<Engine::BundleSpec> stored;
    // Set once a spec named "launcher" is seen; the embedded bundle is then left out, as both
    // would be written to the same stored file name.
    bool ownLauncher = false;
    for (const auto& spec : specs) {
        // The hashed copy is kept for the bundle manifest written after the loop, while messages
        // go on using the readable name from `spec`.
        stored.push_back(Stored(spec));
        ownLauncher = ownLauncher || spec.name == kLauncherBundle;
        if (!Engine::BundleWriter::Write(stored.back(), folder / stored.back().name, offset, &error)) {
            throw CommandError("bundle \"" + spec.name + "\": " + error);
        }
        std::cout << "bundle " << Printable(spec.name) << ": " << platformName << "/" << stored.back().name
                  << (spec.name == kEntrySceneBundle ? " (the entry scene's bundle)" : "") << "\n";
    }
    if (!ownLauncher) {
        // Its file has the stored name; inside it keeps its own, as the build writes it.
        const std::string file = StoredName(kLauncherBundle);
        // This bundle is not added to `stored`, so the bundle manifest doesn't list it.
        if (!Engine::BundleWriter::Write(LauncherBundleSpec(), folder / file, offset, &error)) {
            throw CommandError("the launcher bundle: " + error);
        }
        std::cout << "bundle " << kLauncherBundle << ": " << platformName << "/" << file
                  << " (the launcher's own, with the update scene)\n";
    }
    const std::string manifestName = Framework::Util::GetManifestFileName();
    // Written after the loop because it needs every stored spec, with the hashed names and
    // dependencies the files were given.
    if (!Engine::BundleWriter::WriteManifest(stored, manifestName, folder / manifestName, offset, &error)) {
        throw CommandError("the bundle manifest: " + error);
    }
    // The built-in package manifest lists nothing: `hotboot publish --package` writes the built-in
    // files of a release and their manifest.
    if (!Engine::Files::WriteAllBytes(folder / dbFile, Framework::Vcs::Packages().ToByteArray(), &error)) {
        throw CommandError(error);
    }
    const auto assemblies = Engine::AotMetadata::Assemblies();
    // The metadata images go to the package's root, beside the platform folder and not into it.
    for (const auto& assembly : assemblies) {
        if (!Engine::Files::WriteAllText(staged.path() / std::string(assembly),
                                         Engine::AotMetadata::Image(assembly), &error)) {
            throw CommandError(error);
        }
    }
    // Everything above writes into the staging directory, so a failure up to here comes before the
    // commit that puts the package at --out.
    staged.Commit();
    // The embedded launcher counts as one more bundle: five specs without a launcher among them
    // are reported as 6, five with one as 5.
    std::cout << "wrote " << Printable(out.string()) << ": " << specs.size() + (ownLauncher ? 0 : 1)
              << " bundles, the bundle manifest " << platformName << "/" << manifestName
              << ", the built-in manifest " << platformName << "/" << Printable(dbFile) << ", "
              << assemblies.size() << " metadata images\n";
}

}  // namespace

void AddPackageCommand(CLI::App& app) {
    // Shared with the callback, because parsing fills the fields only after this function has
    // returned.
    auto options = std::make_shared<PackageOptions>();
    auto* package =
        app.add_subcommand("package",
                           "assemble an application package: the launcher bundle, the bundles, their "
                           "manifest and the built-in manifest");
    package->allow_extras();  // a mistyped option is named by CheckUsage
    auto* build =
        package->add_option("--build", options->build, "the build file (required)")->type_name("FILE");
    auto* bundles =
        package
            ->add_option("--bundles", options->bundles,
                         "folder of bundle specs (*.bundle.json), \"loadsencesready\" among them (required)")
            ->type_name("DIR");
    auto* out = package
                    ->add_option("--out", options->out,
                                 "the package directory to write, replaced as a whole (required)")
                    ->type_name("PACKAGE");
    package->callback([package, build, bundles, out, options] {
        // The three options aren't marked required for the parser; they are handed to CheckUsage,
        // and packaging starts only if it returns true.
        if (CheckUsage(*package, {build, bundles, out}))
            RunSubcommand("package", "", [&] { Package(*options); });
    });
}

}  // namespace Hotboot
