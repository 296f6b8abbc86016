#include "engine/web/local_file_reader.hpp"

#include <zip.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/platform/files.hpp"

namespace Engine {
namespace {

constexpr std::string_view kFile = "file://";
constexpr std::string_view kJar = "jar:file://";

// Turns "a%20b" into "a b": at the "%" the digits 2 and 0 give 32, and the index skips both. A "%"
// without two hex digits after it, as in "100%" or "%zz", is copied as it stands, and "+" is not
// treated as a space.
std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

LocalFileReader::Streamed StreamPlainFile(const std::string& path, const LocalFileReader::PieceReader& reader) {
    LocalFileReader::Streamed result;
    // Remembers that the reader itself ended the transfer, so that a stop leaves the error text
    // empty and is not reported as a failed read. The refused piece is not added to the size.
    bool stopped = false;
    std::string error;
    const bool read = Files::ReadPieces(
        path,
        [&](std::span<const std::uint8_t> piece) {
            stopped = !reader(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
            if (!stopped) result.size += piece.size();
            return !stopped;
        },
        &error);
    if (!read && !stopped) result.error = "Cannot connect to destination host: " + error;
    result.ok = read;
    return result;
}

LocalFileReader::Streamed StreamZipEntry(const std::string& package, const std::string& entry,
                                         const LocalFileReader::PieceReader& reader) {
    LocalFileReader::Streamed result;
    int error = 0;
    // Opened for reading only, so the archive is released with zip_discard, which writes nothing
    // back. The entry's handle is declared later and is therefore closed first, while its archive
    // is still open.
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(package.c_str(), ZIP_RDONLY, &error),
                                                            &zip_discard);
    if (!archive) {
        result.error = "Cannot connect to destination host: cannot open package " + package;
        return result;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Asked before opening, so that a missing entry gets its own message, distinct from an entry
    // that exists but cannot be opened.
    if (zip_stat(archive.get(), entry.c_str(), 0, &stat) != 0) {
        result.error = "Cannot connect to destination host: no entry " + entry + " in " + package;
        return result;
    }
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen(archive.get(), entry.c_str(), 0), &zip_fclose);
    if (!file) {
        result.error = "Cannot read entry " + entry + " of " + package;
        return result;
    }
    char buffer[64 * 1024];
    for (;;) {
        // A negative count is a read error and 0 is the end of the entry. The buffer is reused on
        // every round, so the view given to the reader holds its data only during that call; a
        // reader that needs the bytes later has to copy them.
        zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            result.error = "Cannot read entry " + entry + " of " + package;
            return result;
        }
        if (n == 0) break;
        if (!reader(std::string_view(buffer, static_cast<std::size_t>(n)))) return result;
        result.size += static_cast<std::uint64_t>(n);
    }
    result.ok = true;
    return result;
}

struct PackageAddress {
    std::string package;
    std::string entry;  // without a leading "/"
};

std::optional<PackageAddress> ParsePackageAddress(const std::string& url) {
    const std::string rest = url.substr(kJar.size());
    const auto bang = rest.find('!');
    if (bang == std::string::npos) return std::nullopt;
    PackageAddress address{PercentDecode(rest.substr(0, bang)), PercentDecode(rest.substr(bang + 1))};
    while (!address.entry.empty() && address.entry.front() == '/') address.entry.erase(address.entry.begin());
    return address;
}

// Expects an address that begins with kFile. Cutting 9 characters from "localhost/x" leaves "/x":
// the slash is kept, so the path stays absolute.
std::string PlainPath(const std::string& url) {
    std::string path = url.substr(kFile.size());
    // "file://localhost/x" names the same file as "file:///x".
    if (path.starts_with("localhost/")) path = path.substr(9);
    return PercentDecode(path);
}

std::vector<std::string> ListPackageFolder(const PackageAddress& address) {
    std::vector<std::string> names;
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(address.package.c_str(), ZIP_RDONLY, &error),
                                                            &zip_discard);
    if (!archive) return names;
    std::string prefix = address.entry;
    // The closing slash keeps neighbours out: for "assets/data" the prefix "assets/data/" does not
    // match "assets/database.txt". An empty prefix stands for the package's root.
    if (!prefix.empty() && !prefix.ends_with('/')) prefix += '/';
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        if (!name) continue;
        std::string_view entry(name);
        if (!entry.starts_with(prefix)) continue;
        entry.remove_prefix(prefix.size());
        // Keeps direct children only. Under "assets/data/", the entry "assets/data/a.txt" is
        // listed as "a.txt", "assets/data/sub/b.txt" still holds a slash and is left out, and the
        // folder's own entry has become empty.
        if (!entry.empty() && entry.find('/') == std::string_view::npos) names.emplace_back(entry);
    }
    return names;
}

}  // namespace

std::vector<std::string> LocalFileReader::ListFiles(const std::string& url) {
    if (url.starts_with(kJar)) {
        const auto address = ParsePackageAddress(url);
        return address ? ListPackageFolder(*address) : std::vector<std::string>{};
    }
    std::vector<std::string> names;
    // An address with neither prefix is taken as a plain path and is not percent-decoded, whereas
    // Stream refuses such an address with an error.
    for (const auto& file : Files::ListFiles(url.starts_with(kFile) ? PlainPath(url) : url))
        names.push_back(file.filename().string());
    return names;
}

bool LocalFileReader::IsLocalAddress(const std::string& url) {
    return url.starts_with(kFile) || url.starts_with(kJar);
}

LocalFileReader::Streamed LocalFileReader::Stream(const std::string& url, const PieceReader& reader) {
    if (url.starts_with(kJar)) {
        const auto address = ParsePackageAddress(url);
        if (!address) {
            Streamed result;
            result.error = "Malformed package address " + url;
            return result;
        }
        return StreamZipEntry(address->package, address->entry, reader);
    }
    if (url.starts_with(kFile)) return StreamPlainFile(PlainPath(url), reader);
    Streamed result;
    result.error = "Not a local address: " + url;
    return result;
}

}  // namespace Engine
