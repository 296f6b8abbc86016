/*
 * Unpacks zip archives below a destination folder, reads single entries into memory and packs
 * files into new archives. The unpacking calls share Unpacker, which opens the archive, then
 * checks and writes one entry per Extract call; its callers differ in where they run it: in one
 * blocking call, spread over frames, or on a worker thread that reports through a shared
 * WorkerReport. A refused entry is noted and passed over, while a failure ends the work. The file
 * system is synced once after the last entry, and completion is announced after that.
 */
#include "launcher/update/zip_helper.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/debug_log.hpp"
#include "engine/player.hpp"
#include "engine/worker_completion.hpp"
#include "engine/platform/atomic_file.hpp"
#include "engine/platform/files.hpp"
#include "engine/platform/md5_digest.hpp"
#include "engine/platform/printable.hpp"

namespace fs = std::filesystem;

namespace {

std::string ZipError(zip_t* archive) { return zip_strerror(archive); }

// Compares whole path components, not characters: with root /data/app, /data/app/x is inside but
// /data/apple is not, though the strings share a prefix. The root itself counts as inside.
bool IsInside(const fs::path& root, const fs::path& path) {
    auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

// The destination of an entry, or nullopt with the reason when the name could lead anywhere but
// below `root`. Backslashes count as separators, as the archivers that write them mean them.
std::optional<fs::path> TargetOf(const fs::path& root, std::string name, std::string& why) {
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty()) {
        why = "empty name";
        return std::nullopt;
    }
    // Backslashes are already slashes here, so one test covers both kinds of leading separator.
    // The second test catches a drive prefix such as C:.
    if (name.front() == '/' || (name.size() >= 2 && name[1] == ':')) {
        why = "absolute name";
        return std::nullopt;
    }
    fs::path relative;
    std::size_t start = 0;
    // Rebuilds the name from its segments, dropping empty ones and ".": "a//./b.txt" becomes
    // a/b.txt. A ".." is refused outright, even in "a/../b", which would end up inside. With <=
    // the empty segment after a trailing slash is visited too, and ignored.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string_view segment(name.data() + start, end - start);
        if (segment == "..") {
            why = "\"..\" in the name";
            return std::nullopt;
        }
        if (!segment.empty() && segment != ".") relative /= std::string(segment);
        start = end + 1;
    }
    if (relative.empty()) {
        why = "empty name";
        return std::nullopt;
    }
    fs::path target = (root / relative).lexically_normal();
    // Checks the finished path once more, independently of the segment rules, and keeps an entry
    // from naming the destination folder itself.
    if (!IsInside(root, target) || target == root) {
        why = "outside the destination";
        return std::nullopt;
    }
    return target;
}

}  // namespace

// One open archive and its destination. It writes no log line itself, so that it may run on a
// worker thread: a refused entry comes back to the caller with its reason.
class ZipHelper::Unpacker {
public:
    // Written also covers a folder that was created. Refused and Skipped concern one entry and let
    // the loop go on; Failed fills the error text and ends the unpacking; Stopped comes from a
    // chunk callback that answered false.
    enum class Step { Written, Refused, Skipped, Failed, Stopped };
    struct Refusal {
        std::string name;
        std::string why;
    };

    // The entries allowed, as ZipHelper::listedEntries and skippedEntries say.
    void Allow(std::optional<std::unordered_map<std::string, ListedEntry>> listed,
               std::unordered_set<std::string> skipped) {
        _listed = std::move(listed);
        _skipped = std::move(skipped);
    }

    bool Open(const std::string& zipFilePath, const std::string& destination, std::string& error) {
        std::error_code ec;
        _totalBytes = fs::file_size(zipFilePath, ec);
        if (ec) {
            error = "unpack " + zipFilePath + ": " + ec.message();
            return false;
        }
        int code = 0;
        // ZIP_CHECKCONS makes libzip run stricter consistency checks on opening, so an archive
        // whose headers disagree is turned down before any entry is written.
        _archive.reset(zip_open(zipFilePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
        if (!_archive) {
            zip_error_t zipError;
            // zip_open hands back a bare code, so a zip_error_t is set up just to get its text.
            // The text belongs to that object and must be copied before zip_error_fini.
            zip_error_init_with_code(&zipError, code);
            error = "unpack " + zipFilePath + ": " + zip_error_strerror(&zipError);
            zip_error_fini(&zipError);
            return false;
        }
        if (!Engine::Files::CreateDirectories(destination, &error)) return false;
        // canonical needs an existing path, hence the folder is created first. The root has its
        // links resolved, so that Extract can compare it component by component with other
        // resolved paths.
        _root = fs::canonical(destination, ec);
        if (ec) {
            error = "unpack into " + destination + ": " + ec.message();
            return false;
        }
        _zipPath = zipFilePath;
        return true;
    }

    std::uint64_t count() const { return static_cast<std::uint64_t>(zip_get_num_entries(_archive.get(), 0)); }
    std::uint64_t totalBytes() const { return _totalBytes; }
    const fs::path& root() const { return _root; }

    const std::string& zipPath() const { return _zipPath; }
    // The files written so far, in archive order.
    std::vector<std::string> TakeWritten() { return std::move(_written); }

    // Writes entry `index`, calling `onChunk(bytes)` after every buffer read; when that answers
    // false the entry is dropped (its temporary removed) and the step is Stopped.
    Step Extract(std::uint64_t index, std::size_t bufferSize, const std::function<bool(std::size_t)>& onChunk,
                 std::string& error, Refusal& refused) {
        // The raw name is the stored bytes without any character set conversion, and it is matched
        // against the lists exactly so. An entry stored with backslashes must therefore be listed
        // with backslashes.
        const char* rawName = zip_get_name(_archive.get(), index, ZIP_FL_ENC_RAW);
        if (!rawName) {
            error = "unpack " + _zipPath + ": " + ZipError(_archive.get());
            return Step::Failed;
        }
        std::string name = rawName;
        const ListedEntry* listed = nullptr;
        // Without a manifest list neither list is consulted and every name goes on to the path
        // checks. With one, the skipped names are looked up first, so a name in both lists is
        // skipped.
        if (_listed) {
            if (_skipped.contains(name)) return Step::Skipped;
            const auto found = _listed->find(name);
            if (found == _listed->end()) return Refuse(name, "not listed in the archive's manifest", refused);
            listed = &found->second;
        }
        std::string why;
        auto target = TargetOf(_root, name, why);
        if (target && IsLinkOrSpecial(index)) {
            why = "not a file or directory (a link or a device)";
            target.reset();
        }
        if (!target) return Refuse(name, why, refused);
        bool isDirectory = name.back() == '/' || name.back() == '\\';
        fs::path directory = isDirectory ? *target : target->parent_path();
        // A link already in the destination must not carry the write (or a new folder) elsewhere:
        // the nearest folder that exists must resolve inside it.
        std::error_code ec;
        // Climbs to the nearest existing folder: for a/b/c.txt with just a present, it starts at
        // a/b and stops at a. symlink_status does not follow links, so a dangling link counts as
        // existing; canonical then fails on it and the entry is refused.
        fs::path existing = directory;
        while (existing != _root && !fs::exists(fs::symlink_status(existing, ec))) existing = existing.parent_path();
        fs::path resolved = fs::canonical(existing, ec);
        if (ec || !IsInside(_root, resolved)) return Refuse(name, "outside the destination", refused);
        // Comes after the link check, since creating folders first could already make them
        // elsewhere.
        if (!Engine::Files::CreateDirectories(directory, &error)) return Step::Failed;
        if (isDirectory) return Step::Written;

        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> entry(zip_fopen_index(_archive.get(), index, 0),
                                                                 zip_fclose);
        if (!entry) {
            error = "unpack " + name + " of " + _zipPath + ": " + ZipError(_archive.get());
            return Step::Failed;
        }
        // The temporary goes unless it is committed: a refused entry leaves the old file as it was.
        auto file = Engine::AtomicFile::Begin(*target, &error);
        if (!file) return Step::Failed;
        std::optional<Engine::Md5Digest> digest;
        // An empty MD5 in the list means no digest is computed; the listed size is still enforced.
        if (listed && !listed->md5.empty()) digest.emplace();
        std::uint64_t length = 0;
        std::vector<std::uint8_t> buffer(bufferSize);
        for (;;) {
            zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
            if (got < 0) {
                error = "unpack " + Engine::Printable(name) + " of " + _zipPath + ": " + zip_file_strerror(entry.get());
                return Step::Failed;
            }
            if (got == 0) break;
            const std::span piece(buffer.data(), static_cast<std::size_t>(got));
            length += piece.size();
            // Called before the piece is written, so progress also counts bytes of an entry that
            // is refused later. Returning here lets the uncommitted temporary go.
            if (onChunk && !onChunk(piece.size())) return Step::Stopped;
            // Tested per piece to stop an oversized entry early: with 100 bytes listed and a first
            // piece of 65536, it is refused before anything is written. An entry that is too short
            // can be found only after the loop.
            if (listed && length > listed->size)
                return Refuse(name, "longer than the " + std::to_string(listed->size) + " bytes the archive's manifest lists",
                              refused);
            if (digest) digest->Update(piece);
            if (!file->Write(piece, &error)) return Step::Failed;
        }
        if (listed && length != listed->size)
            return Refuse(name, std::to_string(length) + " bytes where the archive's manifest lists " +
                                    std::to_string(listed->size), refused);
        if (digest && digest->HexDigest() != listed->md5)
            return Refuse(name, "its bytes do not have the MD5 the archive's manifest lists", refused);
        // One sync of the file system follows the last entry.
        if (!file->Commit(Engine::AtomicFile::Durability::Unsynced, &error)) return Step::Failed;
        // Reached by files alone, as folders return earlier. The name is recorded as the archive
        // spells it, not as the path on disk.
        _written.push_back(std::move(name));
        return Step::Written;
    }

private:
    // The archive is opened for reading, so it is dropped with zip_discard, which writes nothing
    // back.
    struct Closer {
        void operator()(zip_t* archive) const { zip_discard(archive); }
    };

    // Archives made on Unix keep the file mode in the upper 16 bits of the external attributes.
    // Mode 0120777 masks to 0120000, a symbolic link, and gives true; 0100644 is a regular file
    // and gives false. A type of zero means the archiver recorded none and is taken as ordinary,
    // as is an entry from another system.
    bool IsLinkOrSpecial(std::uint64_t index) const {
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(_archive.get(), index, 0, &system, &attributes) != 0) return false;
        if (system != ZIP_OPSYS_UNIX) return false;
        auto type = (attributes >> 16) & S_IFMT;
        return type != 0 && type != S_IFREG && type != S_IFDIR;
    }

    // Leaves the error text alone: the worker's loop ends as soon as that text is not empty, and a
    // refusal must not end it.
    static Step Refuse(const std::string& name, const std::string& why, Refusal& refused) {
        refused = {name, why};
        return Step::Refused;
    }

    std::unique_ptr<zip_t, Closer> _archive;
    // No value means every name is allowed, whereas an empty map allows none.
    std::optional<std::unordered_map<std::string, ListedEntry>> _listed;
    std::unordered_set<std::string> _skipped;
    std::vector<std::string> _written;
    std::string _zipPath;
    fs::path _root;
    std::uint64_t _totalBytes = 0;
};

// Records, logs and raises the failure in one place, and returns false so that a bool method can
// return the call directly. It raises an event, so the worker thread leaves its error in the
// report and the waiting routine calls this.
bool ZipHelper::Fail(std::string error) {
    _error = std::move(error);
    Engine::Debug::LogError(_error);
    progressFailed.Raise(_error);
    return false;
}

// The name is made printable for the log but kept as the archive spells it. Nothing is raised, so
// an unpacking with refused entries can still complete.
void ZipHelper::Refused(const std::string& zipPath, std::string name, const std::string& why) {
    Engine::Debug::LogError("unpack " + zipPath + ": entry \"" + Engine::Printable(name) + "\" refused: " + why);
    _refused.push_back(std::move(name));
}

namespace {

// What an unpacking on a worker thread hands to the routine that waits for it.
struct WorkerReport {
    explicit WorkerReport(Engine::WorkerCompletion completion) : completion(std::move(completion)) {}
    std::atomic<std::uint64_t> processedBytes{0};
    std::atomic<bool> done{false};
    const Engine::WorkerCompletion completion;
    std::mutex mutex;  // guards the ones below
    std::vector<std::pair<std::string, std::string>> refused;  // entry name, reason, in archive order
    std::string error;                                          // set before `done` when it failed
    std::vector<std::string> written;                           // set before `done`
    bool news = false;  // something the main thread has not seen yet
    std::shared_ptr<Engine::AsyncOperation> waiting;  // what the main thread waits on for news

    // Worker: tells the main thread there is news.
    void Tell() {
        std::lock_guard lock(mutex);
        news = true;
        // Moving the pointer out leaves it empty, so one operation is completed once. The flag
        // stays set, and the next NextNews call answers at once instead of waiting.
        if (waiting) completion.Complete(std::move(waiting));
    }
    // Main thread: what completes with the next news (done at once when there is some).
    std::shared_ptr<Engine::AsyncOperation> NextNews() {
        auto operation = std::make_shared<Engine::AsyncOperation>();
        {
            std::lock_guard lock(mutex);
            // Testing the flag and storing the operation happen under the lock that Tell takes.
            // Otherwise news arriving between the two would find nobody waiting and wake no one.
            if (!std::exchange(news, false)) {
                waiting = operation;
                return operation;
            }
        }
        operation->Complete();
        return operation;
    }
};

// The worker tells of its progress after every entry and every this many bytes.
constexpr std::uint64_t kProgressBytes = 1u << 20;

}  // namespace

// Takes its strings by value because a coroutine outlives the call that starts it, and references
// to the caller's arguments could dangle after the first suspension. Results of an earlier run are
// cleared first.
Engine::Routine ZipHelper::DecompressFileAsync(std::string zipFilePath, std::string destinationFolderPath) {
    _refused.clear();
    _written.clear();
    _error.clear();
    Unpacker unpacker;
    std::string error;
    if (!unpacker.Open(zipFilePath, destinationFolderPath, error)) {
        Fail(std::move(error));
        co_return;
    }
    unpacker.Allow(listedEntries, skippedEntries);
    // Kept at 1 or more so that the progress division never has a zero divisor.
    const double total = static_cast<double>(std::max<std::uint64_t>(unpacker.totalBytes(), 1));
    if (onWorkerThread) {
        co_await UnpackOnWorker(std::move(unpacker), total);
        co_return;
    }
    std::uint64_t processedBytes = 0;
    auto count = [&](std::size_t bytes) {
        processedBytes += bytes;
        return true;
    };
    auto frameStart = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0, n = unpacker.count(); i < n; ++i) {
        Unpacker::Refusal refused;
        const auto step = unpacker.Extract(i, 65536, count, error, refused);
        if (step == Unpacker::Step::Failed) {
            Fail(std::move(error));
            co_return;
        }
        if (step == Unpacker::Step::Refused) Refused(unpacker.zipPath(), std::move(refused.name), refused.why);
        OnProgressChanged({static_cast<float>(processedBytes / total)});
        // The time is looked at between entries, so a single large entry runs to its end even past
        // the budget. Small entries share a frame until the budget is used up, then the routine
        // yields and the clock starts anew.
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - frameStart).count() < frameBudgetSeconds)
            continue;
        co_await Engine::NextFrame{};
        frameStart = std::chrono::steady_clock::now();
    }
    // Taken before the sync, so the list is filled even when the sync then fails.
    _written = unpacker.TakeWritten();
    if (!Engine::Files::SyncFileSystem(unpacker.root(), &error)) {
        Fail(std::move(error));
        co_return;
    }
    OnCompressionCompleted();
}

Engine::Routine ZipHelper::UnpackOnWorker(Unpacker unpacker, double total) {
    // Copied now because the unpacker moves into the worker's lambda below, while refusals are
    // still logged with this path here.
    const std::string zipPath = unpacker.zipPath();
    // The completion is made before the thread starts, from the player current on the calling
    // thread. Both sides share ownership of the report.
    auto report = std::make_shared<WorkerReport>(Engine::WorkerCompletion(*Engine::Player::Current()));
    // Stopping the routine destroys its frame, and with it this thread: asked to stop, it drops the
    // entry in hand (no temporary stays) and is joined before the frame is gone.
    std::jthread worker([report, unpacker = std::move(unpacker)](std::stop_token stop) mutable {
        std::string error;
        auto count = [&](std::size_t bytes) {
            const auto before = report->processedBytes.fetch_add(bytes, std::memory_order_relaxed);
            // Tells when the running count passes a multiple of 1 MiB: going from 983040 by 65536
            // to 1048576 changes the quotient from 0 to 1, while the pieces before it left it at
            // 0.
            if ((before + bytes) / kProgressBytes != before / kProgressBytes) report->Tell();
            return !stop.stop_requested();
        };
        try {
            // Failed needs no test of its own, since it comes with an error text and that ends the
            // loop. Stopped ends it through the stop token.
            for (std::uint64_t i = 0, n = unpacker.count(); i < n && !stop.stop_requested() && error.empty(); ++i) {
                Unpacker::Refusal refused;
                const auto step = unpacker.Extract(i, 65536, count, error, refused);
                if (step == Unpacker::Step::Refused) {
                    std::lock_guard lock(report->mutex);
                    report->refused.emplace_back(std::move(refused.name), std::move(refused.why));
                }
                report->Tell();
            }
            if (error.empty() && !stop.stop_requested()) Engine::Files::SyncFileSystem(unpacker.root(), &error);
        } catch (const std::exception& e) {
            // Nothing may escape a thread; on the main thread this would have failed the unpacking.
            error = "unpack " + unpacker.zipPath() + ": " + e.what();
        }
        {
            std::lock_guard lock(report->mutex);
            report->error = std::move(error);
            report->written = unpacker.TakeWritten();
        }
        // Set after the error and the written list are in place. The Tell that follows is needed
        // to wake a routine that has already used up the earlier news.
        report->done.store(true, std::memory_order_release);
        report->Tell();
    });
    float reported = -1;
    for (;;) {
        // Woken by the worker's news, not every frame.
        co_await report->NextNews();
        // Read before the refusals are taken. If done is seen, every refusal was stored earlier
        // and is in this last batch; read afterwards, it could end the loop with some still
        // unreported.
        const bool done = report->done.load(std::memory_order_acquire);
        std::vector<std::pair<std::string, std::string>> refused;
        {
            std::lock_guard lock(report->mutex);
            refused.swap(report->refused);
        }
        for (auto& [name, why] : refused) Refused(zipPath, std::move(name), why);
        const float fraction =
            static_cast<float>(static_cast<double>(report->processedBytes.load(std::memory_order_relaxed)) / total);
        if (fraction != reported) {
            reported = fraction;
            OnProgressChanged({fraction});
        }
        if (done) break;
    }
    // After the join the worker touches nothing more, and the results can be moved out.
    worker.join();
    std::string error;
    {
        std::lock_guard lock(report->mutex);
        error = std::move(report->error);
        _written = std::move(report->written);
    }
    if (!error.empty()) {
        Fail(std::move(error));
        co_return;
    }
    OnCompressionCompleted();
}

// Blocks the caller until the archive is unpacked and reports progress after each buffer instead
// of each entry. True means that nothing failed; entries may still have been refused.
bool ZipHelper::DecompressFile(const std::string& zipFilePath, const std::string& destinationFolderPath) {
    _refused.clear();
    _written.clear();
    _error.clear();
    Unpacker unpacker;
    std::string error;
    if (!unpacker.Open(zipFilePath, destinationFolderPath, error)) return Fail(std::move(error));
    unpacker.Allow(listedEntries, skippedEntries);
    const double total = static_cast<double>(std::max<std::uint64_t>(unpacker.totalBytes(), 1));
    std::uint64_t processedBytes = 0;
    auto report = [&](std::size_t bytes) {
        processedBytes += bytes;
        OnProgressChanged({static_cast<float>(processedBytes / total)});
        return true;
    };
    for (std::uint64_t i = 0, n = unpacker.count(); i < n; ++i) {
        Unpacker::Refusal refused;
        const auto step = unpacker.Extract(i, 131072, report, error, refused);
        if (step == Unpacker::Step::Failed) return Fail(std::move(error));
        if (step == Unpacker::Step::Refused) Refused(unpacker.zipPath(), std::move(refused.name), refused.why);
    }
    _written = unpacker.TakeWritten();
    if (!Engine::Files::SyncFileSystem(unpacker.root(), &error)) return Fail(std::move(error));
    OnCompressionCompleted();
    return true;
}

// Works on its own archive handle, leaves the helper's recorded state alone and logs nothing: the
// reason goes to the error string if the caller gave one. The name must equal the stored bytes.
std::optional<std::vector<std::uint8_t>> ZipHelper::ReadEntry(const std::string& zipFilePath, const std::string& name,
                                                              std::uint64_t maxBytes, std::string* error) {
    auto fail = [&](std::string reason) -> std::optional<std::vector<std::uint8_t>> {
        if (error) *error = "read " + Engine::Printable(name) + " of " + zipFilePath + ": " + std::move(reason);
        return std::nullopt;
    };
    int code = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(zipFilePath.c_str(), ZIP_RDONLY, &code),
                                                            &zip_discard);
    if (!archive) {
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, code);
        std::string reason = zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        return fail(std::move(reason));
    }
    const zip_int64_t index = zip_name_locate(archive.get(), name.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) return fail("the archive has no such entry");
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> entry(
        zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0), &zip_fclose);
    if (!entry) return fail(ZipError(archive.get()));
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    // The limit is tested before a piece is appended, so the result never grows beyond maxBytes.
    // With a limit of 100000, pieces of 65536 and 34464 bytes are accepted, and one byte more is
    // refused.
    for (;;) {
        const zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
        if (got < 0) return fail(zip_file_strerror(entry.get()));
        if (got == 0) break;
        // The size in the archive's directory may lie: the bytes themselves are counted.
        if (bytes.size() + static_cast<std::size_t>(got) > maxBytes)
            return fail("longer than " + std::to_string(maxBytes) + " bytes");
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

namespace {

// Files of `dir` by name, then each subdirectory the same way.
void CollectTree(const fs::path& root, const fs::path& dir, std::vector<ZipHelper::Entry>& entries) {
    std::vector<fs::path> files, directories;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // Must come before the type tests, which follow links. Skipping links keeps the walk
        // inside the tree and free of cycles.
        if (it->is_symlink(typeError)) continue;
        if (it->is_regular_file(typeError)) files.push_back(it->path());
        else if (it->is_directory(typeError)) directories.push_back(it->path());
    }
    // A directory iterator gives no fixed order; sorting makes the same tree yield the same
    // sequence of entries.
    std::sort(files.begin(), files.end());
    std::sort(directories.begin(), directories.end());
    // Names are relative to the top folder and use forward slashes, as zip names do: b.txt in
    // folder a becomes a/b.txt. Folders get no entry of their own, so empty ones are left out.
    for (const auto& file : files) entries.push_back({file.lexically_relative(root).generic_string(), file, {}});
    for (const auto& sub : directories) CollectTree(root, sub, entries);
}

}  // namespace

bool ZipHelper::CompressFolder(const std::string& sourceFolderPath, const std::string& destinationFilePath) {
    if (!Engine::Files::IsDirectory(sourceFolderPath)) {
        _error = "compress " + sourceFolderPath + ": not a directory";
        Engine::Debug::LogError(_error);
        return false;
    }
    std::vector<Entry> entries;
    CollectTree(sourceFolderPath, sourceFolderPath, entries);
    return CompressFiles(entries, destinationFilePath);
}

bool ZipHelper::CompressFiles(std::span<const Entry> entries, const std::string& destinationFilePath) {
    _error.clear();
    // Keeps and logs the error like Fail, but does not raise progressFailed.
    auto fail = [&](std::string error) {
        _error = std::move(error);
        Engine::Debug::LogError(_error);
        return false;
    };
    if (entries.empty()) {
        // libzip writes no file for an archive without entries; an empty archive is its end record.
        static constexpr std::uint8_t kEmptyArchive[22] = {'P', 'K', 5, 6};
        std::string error;
        if (!Engine::AtomicFile::Replace(destinationFilePath, kEmptyArchive, Engine::AtomicFile::Durability::Synced,
                                         &error)) {
            return fail(std::move(error));
        }
        OnCompressionCompleted();
        return true;
    }
    int code = 0;
    // libzip writes the archive under a temporary name and renames it into place at close.
    zip_t* archive = zip_open(destinationFilePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, code);
        std::string message = "compress into " + destinationFilePath + ": " + zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        return fail(std::move(message));
    }
    // An empty source path marks an entry held in memory. libzip reads the sources at zip_close,
    // not here, and the buffer is not copied, so the entries' bytes must stay alive and unchanged
    // until then.
    for (const auto& entry : entries) {
        std::error_code ec;
        auto modified = entry.source.empty() ? fs::file_time_type::clock::now() : fs::last_write_time(entry.source, ec);
        zip_source_t* source = ec                   ? nullptr
                               : entry.source.empty() ? zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0)
                                                      : zip_source_file(archive, entry.source.c_str(), 0, -1);
        zip_int64_t index = source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        // A successful add hands the source to the archive; after a failed one it still belongs to
        // this code and must be freed. The message is built first because it reads the archive's
        // error state, which zip_discard destroys.
        if (index < 0) {
            std::string message = "compress " + (entry.source.empty() ? entry.name : entry.source.string()) + ": " + (ec ? ec.message() : ZipError(archive));
            if (source) zip_source_free(source);
            zip_discard(archive);
            return fail(std::move(message));
        }
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::file_clock::to_sys(modified).time_since_epoch());
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), static_cast<time_t>(seconds.count()), 0);
    }
    // The compression happens inside zip_close, so these calls come during that call, at steps of
    // about a thousandth. The raw pointer to this object stays valid because the archive is closed
    // or discarded before the method returns.
    zip_register_progress_callback_with_state(
        archive, 0.001,
        [](zip_t*, double fraction, void* self) {
            static_cast<ZipHelper*>(self)->OnProgressChanged({static_cast<float>(fraction)});
        },
        nullptr, this);
    // A failed zip_close leaves the archive open, so it must still be discarded, after its error
    // text has been read.
    if (zip_close(archive) != 0) {
        std::string message = "compress into " + destinationFilePath + ": " + ZipError(archive);
        zip_discard(archive);
        return fail(std::move(message));
    }
    OnCompressionCompleted();
    return true;
}
