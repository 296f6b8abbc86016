#include "apps/hotboot/download_command.hpp"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "apps/hotboot/commands.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "framework/core/invocation.hpp"
#include "launcher/update/http_downloader.hpp"

namespace Hotboot {
namespace {

std::optional<std::string> Md5Field(const std::string& text) {
    if (text.empty() || text == "-") return std::nullopt;
    return text;
}

std::string Rate(std::uint64_t bytesPerSecond) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(1);
    if (bytesPerSecond >= 1 << 20)
        out << static_cast<double>(bytesPerSecond) / (1 << 20) << " MiB/s";
    else if (bytesPerSecond >= 1 << 10)
        out << static_cast<double>(bytesPerSecond) / (1 << 10) << " KiB/s";
    else
        out << bytesPerSecond << " B/s";
    return out.str();
}

}  // namespace

DownloadEntry ParseDownloadArgument(const std::string& argument) {
    auto first = argument.find(':');
    auto second = first == std::string::npos ? std::string::npos : argument.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos || first == 0)
        throw std::invalid_argument("expected NAME:VERSION:MD5, got \"" + argument + "\"");
    return {argument.substr(0, first), argument.substr(first + 1, second - first - 1), Md5Field(argument.substr(second + 1))};
}

std::vector<DownloadEntry> ParseDownloadList(const std::string& text, const std::string& sourceName) {
    std::vector<DownloadEntry> entries;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream fields(line);
        std::string name, version, md5, extra;
        if (!(fields >> name) || name.starts_with("#")) continue;
        if (!(fields >> version >> md5) || (fields >> extra))
            throw std::invalid_argument(sourceName + ":" + std::to_string(number) + ": expected \"NAME VERSION MD5\"");
        entries.push_back({name, version, Md5Field(md5)});
    }
    return entries;
}

int RunDownload(const DownloadOptions& options, std::ostream& out, std::ostream& err) {
    std::vector<DownloadEntry> entries;
    try {
        if (!options.listFile.empty()) {
            std::ifstream in(options.listFile, std::ios::binary);
            if (!in) throw std::invalid_argument("cannot read " + options.listFile);
            std::ostringstream content;
            content << in.rdbuf();
            entries = ParseDownloadList(content.str(), options.listFile);
        }
        for (const auto& argument : options.files) entries.push_back(ParseDownloadArgument(argument));
    } catch (const std::invalid_argument& e) {
        err << "hotboot download: " << e.what() << std::endl;
        return 1;
    }
    if (options.bases.empty()) {
        err << "hotboot download: no --base address" << std::endl;
        return 1;
    }
    const bool terminal = options.terminal.value_or(::isatty(STDOUT_FILENO) == 1);

    Engine::Player player;
    Engine::GameObject::Create("Invocation")->AddComponent<Framework::Invocation>();
    HttpConfig config{options.bases, options.dest};
    HttpDownloader downloader(config);
    const auto total = entries.size();
    for (auto& entry : entries) downloader.AddToDownloadQueue(entry.name, entry.version, entry.md5);

    std::size_t stored = 0;
    std::optional<std::string> error;
    bool allDone = false;
    std::uint64_t bytes = 0;  // of the stored files; the downloader's own count restarts when a run ends
    downloader.onGetFile = [&] {
        ++stored;
        bytes = downloader.downloadedBytes();
    };
    downloader.onGetAllFiles = [&] { allDone = true; };
    downloader.onError = [&](const std::string& text) { error = text; };

    const auto started = std::chrono::steady_clock::now();
    auto lastShown = started - std::chrono::hours(1);
    auto show = [&](bool final) {
        auto now = std::chrono::steady_clock::now();
        if (!final && now - lastShown < (terminal ? std::chrono::milliseconds(200) : std::chrono::seconds(1))) return;
        lastShown = now;
        const std::uint64_t shown = bytes + (final ? 0 : downloader.currentDownloadedBytes());
        const double seconds = std::chrono::duration<double>(now - started).count();
        // The average since the start, like the downloader's own figure, but not limited to its
        // once-a-second samples.
        const auto rate = seconds > 0 ? static_cast<std::uint64_t>(static_cast<double>(shown) / seconds) : 0;
        std::ostringstream line;
        line << "files " << stored << "/" << total << "  bytes " << shown << "  speed " << Rate(rate);
        if (terminal)
            out << "\r" << line.str() << "\x1b[K" << (final ? "\n" : "") << std::flush;
        else
            out << line.str() << "\n";
    };
    Engine::Connection hook = player.AddFrameHook([&] { show(false); });

    downloader.Start();
    player.RunUntil([&] { return allDone || error || (!downloader.running() && stored == total); },
                    std::numeric_limits<double>::infinity());
    show(true);
    hook.Disconnect();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    if (error) {
        err << "hotboot download: " << *error << std::endl;
        return 1;
    }
    if (stored != total && !allDone) {
        err << "hotboot download: stopped after " << stored << " of " << total << " files" << std::endl;
        return 1;
    }
    out << "stored " << stored << " files in " << options.dest << " (" << std::fixed << std::setprecision(2) << seconds
        << " s)" << std::endl;
    return 0;
}

void AddDownloadCommand(CLI::App& app) {
    auto options = std::make_shared<DownloadOptions>();
    auto* command = app.add_subcommand("download", "Fetch files with the resource downloader and verify their MD5");
    command->add_option("--base", options->bases, "Base address (repeatable, in order of preference)")->required();
    command->add_option("--dest", options->dest, "Directory to store the files in")->required();
    auto* list = command->add_option("--list", options->listFile, "File of \"NAME VERSION MD5\" lines (MD5 \"-\": none)");
    auto* files = command->add_option("files", options->files, "NAME:VERSION:MD5 entries");
    list->excludes(files);
    command->callback([options, command] {
        if (options->listFile.empty() && options->files.empty())
            throw CLI::ValidationError("download", "give --list FILE or NAME:VERSION:MD5 entries");
        (void)command;
        SetExitCode(RunDownload(*options, std::cout, std::cerr));
    });
}

}  // namespace Hotboot
