// `hotboot bundle`: the publishing side's bundle tools (build, ls, manifest).
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/hotboot/command_error.hpp"
#include "apps/hotboot/commands.hpp"
#include "apps/hotboot/printable.hpp"
#include "engine/bundle/bundle_archive.hpp"
#include "engine/bundle/bundle_writer.hpp"
#include "framework/proto/proto_json.hpp"

namespace Hotboot {
namespace {

using Engine::BundleArchive;
using Engine::BundleSpec;
using Engine::BundleWriter;

// A failure that ends the command with one line on standard error.

template <class F>
void Run(const char* what, F&& body) {
    // Catching std::exception instead of the default CommandError also turns library failures,
    // such as file_size failing or the JSON dump meeting invalid UTF-8, into the one-line message
    // and exit code 1.
    RunSubcommand<std::exception>("bundle", what, body);
}

// Only a count of exactly 1 stays singular: 0 gives "0 assets", 1 gives "1 asset".
std::string Plural(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// Turns the empty result and its error text into a CommandError, so callers go on only with a spec
// that was read.
BundleSpec ReadSpec(const std::string& file) {
    std::string error;
    auto spec = BundleSpec::ReadFile(file, &error);
    if (!spec) throw CommandError(error);
    // Dereferencing gives an lvalue, so a plain return would copy the spec with its asset and
    // scene lists.
    return std::move(*spec);
}

void Build(const std::string& specFile, const std::string& output, std::uint64_t offset) {
    BundleSpec spec = ReadSpec(specFile);
    std::string error;
    if (!BundleWriter::Write(spec, output, offset, &error)) throw CommandError(error);
    // The size is taken from the file on disk, so this must come after Write. If file_size throws,
    // the command reports a failure although the bundle has been written.
    std::cout << "built " << Printable(output) << ": bundle '" << Printable(spec.name) << "', "
              << Plural(spec.assets.size(), "asset") << ", " << Plural(spec.scenes.size(), "scene") << ", "
              << std::filesystem::file_size(output) << " bytes\n";
}

// `name` is taken by value because an empty one is replaced below by a name made from `output`.
void BuildManifest(const std::vector<std::string>& specFiles, const std::string& output, std::string name,
                   std::uint64_t offset) {
    std::vector<BundleSpec> specs;
    // The specs keep the order of the command line. The first one that cannot be read throws here,
    // before anything is written.
    for (const auto& file : specFiles) specs.push_back(ReadSpec(file));
    // The extension stays in the name: "out/main.bundle" gives "main.bundle".
    if (name.empty()) name = std::filesystem::path(output).filename().string();
    std::string error;
    if (!BundleWriter::WriteManifest(specs, name, output, offset, &error)) throw CommandError(error);
    std::cout << "built " << Printable(output) << ": manifest bundle '" << Printable(name) << "' of "
              << Plural(specs.size(), "bundle") << "\n";
}

// An ordered_json prints its keys in the order they were added, so the steps below fix the order
// of the output: name, assets, scenes, dependencies.
nlohmann::ordered_json Listing(const Engine::BundleIndex& index) {
    nlohmann::ordered_json json;
    json["name"] = index.name;
    // Starting from an explicit empty array makes a bundle without assets print [] instead of
    // null. The scenes below do the same.
    json["assets"] = nlohmann::ordered_json::array();
    for (const auto& asset : index.assets)
        json["assets"].push_back({{"name", asset.name}, {"type", std::string(Engine::KindName(asset.type))}});
    json["scenes"] = nlohmann::ordered_json::array();
    for (const auto& scene : index.scenes) json["scenes"].push_back(scene.path);
    // The key is present exactly when the bundle has a manifest, even an empty one (then {}), so a
    // reader can tell the two kinds apart by it.
    if (index.manifest) {
        auto dependencies = nlohmann::ordered_json::object();
        // Bundle names are unique in a table that opened.
        for (const auto& entry : *index.manifest)
            Framework::Protobuf::AppendMember(dependencies, entry.bundle, entry.all);
        json["dependencies"] = std::move(dependencies);
    }
    return json;
}

void List(const std::string& file, std::uint64_t offset, bool asJson) {
    std::string error;
    auto archive = BundleArchive::Open(file, offset, &error);
    if (!archive) throw CommandError(error);
    const auto& index = archive->index();
    // Names go into the JSON without Printable: dump escapes a line break inside a string, so the
    // object stays on one line.
    if (asJson) {
        std::cout << Listing(index).dump() << "\n";
        return;
    }
    std::cout << Printable(index.name) << ": " << Plural(index.assets.size(), "asset") << ", "
              << Plural(index.scenes.size(), "scene") << "\n";
    for (const auto& asset : index.assets) {
        const std::string kind(Engine::KindName(asset.type));
        // Pads the kind to nine columns, the width of "scene" and its four spaces below: a kind of
        // 4 letters gets 5 spaces. One of nine or more letters gets a single space, which also
        // keeps the unsigned subtraction from wrapping.
        std::cout << "  " << kind << std::string(kind.size() < 9 ? 9 - kind.size() : 1, ' ')
                  << Printable(asset.name) << "\n";
    }
    for (const auto& scene : index.scenes) std::cout << "  scene    " << Printable(scene.path) << "\n";
    if (index.manifest)
        for (const auto& entry : *index.manifest) {
            // The arrow appears only when there are dependencies, for example "ui <- core, fonts";
            // a bundle without them prints its name alone.
            std::cout << "  bundle   " << Printable(entry.bundle) << (entry.all.empty() ? "" : " <-");
            for (std::size_t i = 0; i < entry.all.size(); ++i)
                std::cout << (i ? ", " : " ") << Printable(entry.all[i]);
            std::cout << "\n";
        }
}

}  // namespace

void AddBundleCommand(CLI::App& app) {
    auto* bundle = app.add_subcommand("bundle", "Build and list asset bundles");
    // Exactly one of the subcommands must follow, so a bare `hotboot bundle` is a usage error.
    bundle->require_subcommand(1);

    struct BuildOptions {
        std::string spec, output;
        std::uint64_t offset = 0;
    };
    // CLI11 writes into these fields while parsing, after this function has returned, so they
    // cannot be locals. The callback's copy of the shared_ptr keeps them alive until then.
    auto build = std::make_shared<BuildOptions>();
    auto* buildCmd = bundle->add_subcommand("build", "Build a bundle file from a JSON spec");
    buildCmd->add_option("SPEC", build->spec, "Bundle spec (JSON); its files are relative to it")->required();
    buildCmd->add_option("-o,--output", build->output, "Bundle file to write")->required();
    buildCmd->add_option("--offset", build->offset, "Bytes of prefix before the archive (the asset length)")
        ->check(CLI::NonNegativeNumber);
    // The inner lambda may capture by reference because Run calls it before returning; the outer
    // one runs later and so holds its own shared_ptr.
    buildCmd->callback([build] { Run("build", [&] { Build(build->spec, build->output, build->offset); }); });

    struct ListOptions {
        std::string file;
        std::uint64_t offset = 0;
        bool json = false;
    };
    auto list = std::make_shared<ListOptions>();
    auto* lsCmd = bundle->add_subcommand("ls", "List the assets, scenes and dependencies of a bundle file");
    lsCmd->add_option("FILE", list->file, "Bundle file")->required();
    lsCmd->add_option("--offset", list->offset, "Bytes of prefix before the archive")
        ->check(CLI::NonNegativeNumber);
    lsCmd->add_flag("--json", list->json, "Print one JSON object");
    lsCmd->callback([list] { Run("ls", [&] { List(list->file, list->offset, list->json); }); });

    struct ManifestOptions {
        std::vector<std::string> specs;
        std::string output, name;
        std::uint64_t offset = 0;
    };
    auto manifest = std::make_shared<ManifestOptions>();
    auto* manifestCmd = bundle->add_subcommand(
        "manifest", "Build the manifest bundle (every bundle's dependencies) from bundle specs");
    // A vector option takes several values, and required() asks for at least one, so BuildManifest
    // gets a non-empty list from here.
    manifestCmd->add_option("SPEC", manifest->specs, "Bundle specs, in build order")->required();
    manifestCmd->add_option("-o,--output", manifest->output, "Manifest bundle file to write")->required();
    // Without the option the string stays empty, which is what makes BuildManifest fall back to
    // the file name.
    manifestCmd->add_option("--name", manifest->name, "Bundle name (default: the output's file name)");
    manifestCmd->add_option("--offset", manifest->offset, "Bytes of prefix before the archive")
        ->check(CLI::NonNegativeNumber);
    manifestCmd->callback([manifest] {
        Run("manifest",
            [&] { BuildManifest(manifest->specs, manifest->output, manifest->name, manifest->offset); });
    });
}

}  // namespace Hotboot
