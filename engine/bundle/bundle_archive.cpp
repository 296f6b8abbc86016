/*
 * Opens a bundle as a read-only ZIP held wholly in memory and hands out its entries. Open picks a
 * reader by the form of the address, collects the bytes from the offset onward, and passes them to
 * FromBytes, which opens them with libzip, parses the index entry and checks that the entries it
 * names exist. Later reads go through Read, which the index itself also uses. The ZIP handle reads
 * straight from the archive's own buffer, so that buffer must stay unchanged for as long as the
 * handle is open. Failures answer null, with a reason for callers that passed an error string.
 */
#include "engine/bundle/bundle_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/web/local_file_reader.hpp"

namespace Engine {
namespace {
// Returns false whatever the input, so a check can report and leave in one statement. A null
// `error` drops the reason.
bool Fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

// Rounds down: 1572864 bytes, one and a half MiB, gives "1 MiB".
std::string Mebibytes(std::uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

// The archive part of a bundle inside the application package ("jar:file://PACKAGE!/PATH") or at
// a "file://" address, read through the web layer's reader.
bool ReadLocalAddress(const std::string& url, std::uint64_t offset, std::vector<std::uint8_t>& out,
                      std::string* error) {
    // Counts the bytes from the start of the content, including those before the offset that are
    // thrown away.
    std::uint64_t seen = 0;
    bool tooLarge = false;
    const auto read = LocalFileReader::Stream(url, [&](std::string_view piece) {
        const std::uint64_t start = seen;
        seen += piece.size();
        // Pieces wholly before the offset are dropped; past this line `seen - offset` cannot wrap.
        // With offset 10 and pieces of 6 bytes, the first is dropped, the second (bytes 6 to 11)
        // loses 4 and gives 2, and the third is kept whole.
        if (seen <= offset) return true;
        const std::size_t skip = start < offset ? static_cast<std::size_t>(offset - start) : 0;
        // Tested before the insert, so `out` never grows past the limit.
        if (seen - offset > BundleArchive::kMaxArchiveBytes) {
            tooLarge = true;
            return false;
        }
        out.insert(out.end(), piece.begin() + static_cast<std::ptrdiff_t>(skip), piece.end());
        return true;
    });
    // Comes before the reader's own result, because a read cut short by the callback should be
    // reported as too large.
    if (tooLarge)
        return Fail(error, url + ": the archive takes more than the " + Mebibytes(BundleArchive::kMaxArchiveBytes) +
                               " a bundle may hold");
    if (!read.ok) return Fail(error, "cannot read " + url + ": " + read.error);
    // An offset exactly at the end passes with no bytes; FromBytes then answers null, since there
    // is no index to find.
    if (offset > seen)
        return Fail(error, "offset " + std::to_string(offset) + " lies past the end of " + url + " (" +
                               std::to_string(seen) + " bytes)");
    return true;
}

// The archive part of a bundle file: a regular file, read up to the size it has when it opens.
bool ReadRegion(const std::filesystem::path& path, std::uint64_t offset, std::vector<std::uint8_t>& out,
                std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(error, "cannot open " + path.string() + ": " + std::strerror(errno));
    // Closes the descriptor on each failure after opening. Callers build the reason first, so
    // close cannot change the errno it quotes.
    auto fail = [&](std::string reason) {
        ::close(fd);
        return Fail(error, std::move(reason));
    };
    struct stat info {};
    // Asks the open descriptor, not the path, so the checks apply to the very file that is read
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) return fail("cannot read " + path.string() + ": " + std::strerror(errno));
    // Opening a directory for reading succeeds, so it has to be turned away here. Pipes and
    // devices have no size to read up to.
    if (S_ISDIR(info.st_mode)) return fail("cannot read " + path.string() + ": is a directory");
    if (!S_ISREG(info.st_mode)) return fail("cannot read " + path.string() + ": not a regular file");
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // Must precede the subtractions below: with size 80 and offset 100 the unsigned difference
    // would wrap to a huge number.
    if (offset > size)
        return fail("offset " + std::to_string(offset) + " lies past the end of " + path.string() + " (" +
                    std::to_string(size) + " bytes)");
    if (size - offset > BundleArchive::kMaxArchiveBytes)
        return fail(path.string() + ": the archive takes " + std::to_string(size - offset) +
                    " bytes, more than the " + Mebibytes(BundleArchive::kMaxArchiveBytes) +
                    " a bundle may hold");
    out.resize(size - offset);
    std::uint64_t done = 0;
    // pread may deliver less than asked, so the loop goes on from `done`. An interrupted call is
    // repeated, and 0 bytes before the end means the file was truncated after its size was taken.
    while (done < out.size()) {
        const ssize_t got =
            ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail("cannot read " + path.string() + ": " + std::strerror(errno));
        if (got == 0) return fail("cannot read " + path.string() + ": it became shorter while being read");
        done += static_cast<std::uint64_t>(got);
    }
    ::close(fd);
    return true;
}
}  // namespace

// Runs before the members are destroyed, so the buffer is still there while libzip lets go of it.
// The handle is null when FromBytes failed before opening it.
BundleArchive::~BundleArchive() {
    if (_zip) zip_discard(_zip);
}

std::unique_ptr<BundleArchive> BundleArchive::Open(const std::filesystem::path& path, std::uint64_t offset,
                                                   std::string* error) {
    std::vector<std::uint8_t> data;
    const bool local = LocalFileReader::IsLocalAddress(path.string());
    if (!(local ? ReadLocalAddress(path.string(), offset, data, error) : ReadRegion(path, offset, data, error)))
        return nullptr;
    // FromBytes knows no path, so its reason is collected apart and prefixed here with the path
    // and any nonzero offset. The readers above name the path themselves.
    std::string reason;
    auto archive = FromBytes(std::move(data), &reason);
    if (!archive)
        Fail(error, path.string() + (offset ? " at offset " + std::to_string(offset) : "") + ": " + reason);
    return archive;
}

std::unique_ptr<BundleArchive> BundleArchive::FromBytes(std::vector<std::uint8_t> bytes, std::string* error) {
    std::unique_ptr<BundleArchive> archive(new BundleArchive());
    // Moved into its final place first, since libzip keeps the pointer taken below.
    archive->_data = std::move(bytes);
    zip_error_t zipError;
    zip_error_init(&zipError);
    // The buffer belongs to the archive object and outlives the ZIP handle.
    zip_source_t* source =
        zip_source_buffer_create(archive->_data.data(), archive->_data.size(), 0, &zipError);
    if (!source) {
        Fail(error, std::string("not a ZIP archive: ") + zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        return nullptr;
    }
    // On success the ZIP handle takes over the source; on failure it still belongs to this
    // function, hence the zip_source_free.
    archive->_zip = zip_open_from_source(source, ZIP_RDONLY, &zipError);
    if (!archive->_zip) {
        zip_source_free(source);
        Fail(error, std::string("not a ZIP archive: ") + zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        return nullptr;
    }
    zip_error_fini(&zipError);

    std::string reason;
    // Needs only the open handle, so it works before `_index` is set. The index has a size limit
    // of its own. From here on, returning null destroys the archive object, which discards the
    // handle.
    auto indexBytes = archive->Read(BundleIndex::kEntryName, &reason, BundleIndex::kMaxBytes);
    if (!indexBytes) {
        Fail(error, reason);
        return nullptr;
    }
    auto index =
        BundleIndex::Parse({reinterpret_cast<const char*>(indexBytes->data()), indexBytes->size()}, &reason);
    if (!index) {
        Fail(error, reason);
        return nullptr;
    }
    // An asset may have an empty entry name and is then not looked up; a scene's entry is looked
    // up in any case. Checking now makes a bundle with a missing entry fail at opening, not at
    // some later load.
    for (const auto& asset : index->assets)
        if (!asset.entry.empty() && zip_name_locate(archive->_zip, asset.entry.c_str(), 0) < 0) {
            Fail(error,
                 "asset '" + asset.name + "' names the entry '" + asset.entry + "', which the archive lacks");
            return nullptr;
        }
    for (const auto& scene : index->scenes)
        if (zip_name_locate(archive->_zip, scene.entry.c_str(), 0) < 0) {
            Fail(error,
                 "scene '" + scene.path + "' names the entry '" + scene.entry + "', which the archive lacks");
            return nullptr;
        }
    archive->_index = std::move(*index);
    return archive;
}

std::optional<std::vector<std::uint8_t>> BundleArchive::Read(const std::string& entry,
                                                             std::string* error) const {
    return Read(entry, error, kMaxEntryBytes);
}

std::optional<std::vector<std::uint8_t>> BundleArchive::Read(const std::string& entry, std::string* error,
                                                             std::uint64_t maxBytes) const {
    const zip_int64_t at = zip_name_locate(_zip, entry.c_str(), 0);
    if (at < 0) {
        Fail(error, "the archive has no entry '" + entry + "'");
        return std::nullopt;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // libzip marks which fields it filled in; without the size flag `stat.size` means nothing.
    if (zip_stat_index(_zip, static_cast<zip_uint64_t>(at), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        Fail(error, "entry '" + entry + "' is damaged: " + zip_strerror(_zip));
        return std::nullopt;
    }
    if (stat.size > maxBytes) {
        Fail(error, "entry '" + entry + "' claims " + std::to_string(stat.size) + " bytes, more than the " +
                        Mebibytes(maxBytes) + " it may hold");
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(_zip, static_cast<zip_uint64_t>(at), 0);
    if (!file) {
        Fail(error, "entry '" + entry + "' cannot be read: " + zip_strerror(_zip));
        return std::nullopt;
    }
    // Grown as data arrives: a damaged header cannot make us allocate what it merely claims.
    constexpr zip_uint64_t kChunk = 1 << 20;
    std::vector<std::uint8_t> bytes;
    zip_uint64_t total = 0;
    // An entry of 2.5 MiB is asked for as 1, 1 and 0.5 MiB. After a short read, the next round
    // resizes from `total`, so no gap is left. An error or early end only leaves the loop and is
    // judged below.
    while (total < stat.size) {
        const zip_uint64_t want = std::min(kChunk, stat.size - total);
        bytes.resize(total + want);
        const zip_int64_t got = zip_fread(file, bytes.data() + total, want);
        if (got <= 0) break;
        total += static_cast<zip_uint64_t>(got);
    }
    // Cuts off the unfilled tail of the last chunk.
    bytes.resize(total);
    // Reading on past the declared size makes libzip check the CRC of the whole entry.
    std::uint8_t probe;
    const zip_int64_t extra = zip_fread(file, &probe, 1);
    // Copied before zip_fclose, which frees the text along with the file.
    std::string reason = extra < 0 ? zip_file_strerror(file) : "";
    zip_fclose(file);
    // 0 from the probe is a proper end, a positive count means more data than declared, and a
    // negative one a read or CRC error. An empty entry skips the loop, passes this test and gives
    // an empty vector, which is distinct from nullopt.
    if (extra != 0 || total != stat.size) {
        Fail(error, "entry '" + entry + "' is damaged" + (reason.empty() ? std::string() : ": " + reason));
        return std::nullopt;
    }
    return bytes;
}

}  // namespace Engine
