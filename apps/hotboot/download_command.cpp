/*
 * Implements the download command: it turns list lines or arguments into entries, queues them in
 * an HttpDownloader and runs a player until the downloader is finished or reports an error. Input
 * is checked completely before the player is created, and bad input is thrown as
 * std::invalid_argument by the helpers and caught in RunDownload. While the player runs, the
 * downloader's callbacks only record results in local variables; a frame hook prints progress from
 * them and the stop condition reads them.
 */
#include "apps/hotboot/download_command.hpp"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "apps/hotboot/commands.hpp"
#include "apps/hotboot/printable.hpp"
#include "engine/platform/files.hpp"
#include "engine/player.hpp"
#include "framework/runtime/runtime.hpp"
#include "launcher/update/http_downloader.hpp"

namespace Hotboot {
namespace {

// A list file may be at most this long; it is read whole before the first request.
constexpr std::size_t kMaxListBytes = 16u << 20;

// Both forms mean that no MD5 was given. A list line needs the "-" because its fields are split at
// white space, while an argument can leave the field empty, as in "a.bin:7:".
std::optional<std::string> Md5Field(const std::string& text) {
    if (text.empty() || text == "-") return std::nullopt;
    return text;
}

// The explicit empty check is needed because all_of is true for an empty range. Signs and spaces
// are refused too.
bool IsDecimal(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A version code goes into the request address: only a non-negative decimal number is one.
std::string VersionField(const std::string& text, const std::string& where) {
    if (!IsDecimal(text))
        throw std::invalid_argument(where + ": the version \"" + text +
                                    "\" is not a version code (a non-negative decimal number)");
    return text;
}

// An absent size is fine, but an empty one is an error: "a.bin:7:-:" has a third colon with
// nothing after it and throws. A number too large for 64 bits consists of digits only, and it is
// from_chars that reports it.
std::optional<std::uint64_t> SizeField(const std::optional<std::string>& text, const std::string& where) {
    if (!text) return std::nullopt;
    std::uint64_t size = 0;
    const auto [end, failure] = std::from_chars(text->data(), text->data() + text->size(), size);
    if (!IsDecimal(*text) || failure != std::errc() || end != text->data() + text->size())
        throw std::invalid_argument(where + ": the size \"" + *text + "\" is not a byte count");
    return size;
}

// Why `base` (after the downloader's own rule: no scheme gives "http://") is no address to fetch
// from, or nullopt. http and https need a host (with a port of 1 to 65535 when one is given);
// file needs an absolute path. A query or fragment would swallow the path joined after it.
std::optional<std::string> BaseProblem(const std::string& base) {
    if (base.find_first_of("?# ") != std::string::npos ||
        std::any_of(base.begin(), base.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return "a base address holds no query, fragment, space or control character";
    if (base.starts_with("file://")) {
        if (base.size() == 7 || base[7] != '/') return "a file address needs an absolute path (file:///PATH)";
        return std::nullopt;
    }
    std::string_view rest;
    if (base.starts_with("http://"))
        rest = std::string_view(base).substr(7);
    else if (base.starts_with("https://"))
        rest = std::string_view(base).substr(8);
    else
        return "not an absolute http, https or file address";
    std::string_view authority = rest.substr(0, rest.find('/'));
    // Drops user information up to the last '@', so that a colon in it is not taken for the port
    // separator: "u:p@host:8080" becomes "host:8080".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority, port;
    // The colons of an IPv6 address must not be read as a port separator, so the host runs to the
    // closing bracket: "[::1]:8080" gives host "[::1]" and port "8080".
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return "an unclosed IPv6 host";
        host = authority.substr(0, close + 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return "text after the IPv6 host";
            port = authority.substr(close + 2);
            if (port.empty()) return "an empty port";
        }
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (port.empty()) return "an empty port";
    }
    if (host.empty() || host == "[]") return "no host";
    // An empty port here means that none was given, since a colon with nothing after it has
    // already been refused above.
    if (!port.empty()) {
        unsigned number = 0;
        const auto [end, failure] = std::from_chars(port.data(), port.data() + port.size(), number);
        if (!IsDecimal(port) || failure != std::errc() || end != port.data() + port.size() || number == 0 ||
            number > 65535)
            return "the port is not a number from 1 to 65535";
    }
    return std::nullopt;
}

// Uses steps of 1024: 1536 gives "1.5 KiB/s". Below 1024 the integer is printed as it is, since
// std::fixed affects only floating-point values.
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

// Splits at the first three colons: "a.bin:7:-:100" gives the name "a.bin", version "7", no MD5
// and size 100. A name therefore cannot hold a colon, and a fourth colon ends up in the size,
// which then fails as no number.
DownloadEntry ParseDownloadArgument(const std::string& argument) {
    auto first = argument.find(':');
    auto second = first == std::string::npos ? std::string::npos : argument.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos || first == 0)
        throw std::invalid_argument("expected NAME:VERSION:MD5[:SIZE], got \"" + argument + "\"");
    const auto third = argument.find(':', second + 1);
    const std::string where = "\"" + argument + "\"";
    std::optional<std::string> size;
    if (third != std::string::npos) size = argument.substr(third + 1);
    return {argument.substr(0, first), VersionField(argument.substr(first + 1, second - first - 1), where),
            Md5Field(argument.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1)),
            SizeField(size, where)};
}

std::vector<DownloadEntry> ParseDownloadList(const std::string& text, const std::string& sourceName) {
    std::vector<DownloadEntry> entries;
    std::istringstream lines(text);
    std::string line;
    // The counter also advances over skipped lines, so an error names the line as an editor shows
    // it.
    for (int number = 1; std::getline(lines, line); ++number) {
        // getline leaves the '\r' of a file with CRLF line ends; it is removed before the fields
        // are read.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream fields(line);
        std::string name, version, md5, size, extra;
        // Only a '#' at the start of the first field makes a comment; one after the fields counts
        // as a further field.
        if (!(fields >> name) || name.starts_with("#")) continue;
        const std::string where = sourceName + ":" + std::to_string(number);
        // The second half is true only when a fifth field could be read. With three fields the
        // read of `size` fails and leaves it empty, which becomes "no size" below.
        if (!(fields >> version >> md5) || (fields >> size && fields >> extra))
            throw std::invalid_argument(where + ": expected \"NAME VERSION MD5 [SIZE]\"");
        entries.push_back({name, VersionField(version, where), Md5Field(md5),
                           SizeField(size.empty() ? std::nullopt : std::optional(size), where)});
    }
    return entries;
}

int RunDownload(const DownloadOptions& options, std::ostream& out, std::ostream& err) {
    std::vector<DownloadEntry> entries;
    try {
        if (options.dest.empty()) throw std::invalid_argument("--dest is empty");
        if (options.bases.empty()) throw std::invalid_argument("no --base address");
        for (const auto& base : options.bases) {
            // The downloader puts "http://" in front of an address without a scheme.
            const bool scheme = base.starts_with("http") || base.find("://") != std::string::npos;
            // The check runs on the address with its scheme added, while the message quotes the
            // text as the user gave it.
            const std::string address = scheme ? base : "http://" + base;
            if (auto problem = BaseProblem(address))
                throw std::invalid_argument("bad --base \"" + base + "\": " + *problem);
        }
        if (!options.listFile.empty()) {
            std::string error;
            const auto bytes = Engine::Files::ReadAtMost(options.listFile, kMaxListBytes, &error);
            if (!bytes) throw std::invalid_argument(error);
            entries = ParseDownloadList(std::string(bytes->begin(), bytes->end()), options.listFile);
        }
        // Arguments are queued after the entries of the list file, if a caller gives both.
        for (const auto& argument : options.files) entries.push_back(ParseDownloadArgument(argument));
    } catch (const std::invalid_argument& e) {
        err << "hotboot download: " << Printable(e.what()) << std::endl;
        return 1;
    }
    // isatty looks at the process's standard output, not at `out`, so a caller that passes another
    // stream can state the mode in `options.terminal`.
    const bool terminal = options.terminal.value_or(::isatty(STDOUT_FILENO) == 1);

    Engine::Player player;
    Framework::InstallRuntime(player);
    HttpConfig config{options.bases, options.dest};
    HttpDownloader downloader(config);
    const auto total = entries.size();
    // An entry without its own size gets `maxSize` as its limit.
    for (auto& entry : entries)
        downloader.AddToDownloadQueue(entry.name, entry.version, entry.md5, entry.size ? entry.size : options.maxSize);

    std::size_t stored = 0;
    std::optional<std::string> error;
    bool allDone = false;
    std::uint64_t bytes = 0;  // of the stored files; the downloader's own count restarts when a run ends
    // The callbacks are set before Start so that no event is missed. The byte count is copied at
    // each stored file, while the downloader still has it.
    downloader.onGetFile = [&] {
        ++stored;
        bytes = downloader.downloadedBytes();
    };
    downloader.onGetAllFiles = [&] { allDone = true; };
    downloader.onError = [&](const std::string& text) { error = text; };

    const auto started = std::chrono::steady_clock::now();
    // Starting an hour in the past lets the first frame print at once instead of waiting for the
    // interval.
    auto lastShown = started - std::chrono::hours(1);
    auto show = [&](bool final) {
        auto now = std::chrono::steady_clock::now();
        // A terminal line is redrawn at most five times a second, plain lines are added at most
        // once a second; the final call ignores the interval.
        if (!final && now - lastShown < (terminal ? std::chrono::milliseconds(200) : std::chrono::seconds(1))) return;
        lastShown = now;
        // During the run the bytes of the file in progress are added. The final line leaves them
        // out and so counts stored files only.
        const std::uint64_t shown = bytes + (final ? 0 : downloader.currentDownloadedBytes());
        const double seconds = std::chrono::duration<double>(now - started).count();
        // The average since the start, like the downloader's own figure, but not limited to its
        // once-a-second samples.
        const auto rate = seconds > 0 ? static_cast<std::uint64_t>(static_cast<double>(shown) / seconds) : 0;
        std::ostringstream line;
        line << "files " << stored << "/" << total << "  bytes " << shown << "  speed " << Rate(rate);
        // "\r" goes back to the start of the line and "\x1b[K" erases what a longer earlier text
        // left behind. The flush is needed because there is no line break until the final call.
        if (terminal)
            out << "\r" << line.str() << "\x1b[K" << (final ? "\n" : "") << std::flush;
        else
            out << line.str() << "\n";
    };
    Engine::Connection hook = player.AddFrameHook([&] { show(false); });

    downloader.Start();
    // The last condition also ends a run with nothing left to do, such as an empty list where 0 ==
    // 0, without relying on onGetAllFiles. Infinity means no time limit.
    player.RunUntil([&] { return allDone || error || (!downloader.running() && stored == total); },
                    std::numeric_limits<double>::infinity());
    show(true);
    // The summary line has been printed, so the hook is removed before `show` and the variables it
    // refers to go away.
    hook.Disconnect();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // An error decides the result even when files were stored before it.
    if (error) {
        err << "hotboot download: " << Printable(*error) << std::endl;
        return 1;
    }
    if (stored != total && !allDone) {
        err << "hotboot download: stopped after " << stored << " of " << total << " files" << std::endl;
        return 1;
    }
    out << "stored " << stored << " files in " << Printable(options.dest) << " (" << std::fixed
        << std::setprecision(2) << seconds << " s)" << std::endl;
    return 0;
}

// The options are shared with the callback because CLI11 fills them after this function has
// returned.
void AddDownloadCommand(CLI::App& app) {
    auto options = std::make_shared<DownloadOptions>();
    auto* command = app.add_subcommand("download", "Fetch files with the resource downloader and verify their MD5");
    command->add_option("--base", options->bases, "Base address (repeatable, in order of preference)")->required();
    command->add_option("--dest", options->dest, "Directory to store the files in")->required();
    auto* list =
        command->add_option("--list", options->listFile, "File of \"NAME VERSION MD5 [SIZE]\" lines (MD5 \"-\": none)");
    command->add_option("--max-size", options->maxSize, "Longest body accepted for a file given without a SIZE")
        ->capture_default_str();
    auto* files = command->add_option("files", options->files, "NAME:VERSION:MD5[:SIZE] entries");
    // The two sources exclude each other on the command line; the callback refuses the case where
    // neither is given.
    list->excludes(files);
    command->callback([options, command] {
        // Thrown during parsing, this is a CLI11 parse error like a missing option, and
        // RunDownload is not entered.
        if (options->listFile.empty() && options->files.empty())
            throw CLI::ValidationError("download", "give --list FILE or NAME:VERSION:MD5[:SIZE] entries");
        (void)command;
        SetExitCode(RunDownload(*options, std::cout, std::cerr));
    });
}

}  // namespace Hotboot
