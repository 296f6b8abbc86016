#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/routine.hpp"
#include "launcher/update/multicast_event.hpp"

// Unpacks and builds ZIP archives. Unpacking streams one entry at a time (the archive is never held
// in memory) and writes only inside the destination: an entry with an absolute name, a ".."
// segment, a symbolic-link type or a path that leads out of the destination is refused, logged
// (its name escaped) and skipped; so is one that the list of expected entries does not allow. Every file is written under a temporary name and renamed into place, and the file
// system is synced once after the last entry.
class ZipHelper {
public:
    struct ProgressEventArgs {
        // Uncompressed bytes written over the archive's size: may pass 1 for compressible content.
        float Percentage = 0;
    };
    // One file of an archive being built: its entry name and the file that holds its bytes, or
    // the bytes themselves when `source` is empty.
    struct Entry {
        std::string name;
        std::filesystem::path source;
        std::vector<std::uint8_t> bytes;
    };

    virtual ~ZipHelper() = default;

    // What an archive's manifest says of one of its files.
    struct ListedEntry {
        std::uint64_t size = 0;
        std::string md5;  // empty: not verified
    };

    // When set, an unpacking writes only the entries listed here, each only when it holds exactly
    // the listed size (reading stops one buffer past it, so an entry that lies about its size is
    // never inflated further) and, with a digest, exactly those bytes; the file that was there
    // before stays otherwise. Other entries are refused unread, except `skippedEntries`, which are
    // passed over without a word.
    std::optional<std::unordered_map<std::string, ListedEntry>> listedEntries;
    std::unordered_set<std::string> skippedEntries;

    // Seconds of work the unpacking routine may do within one frame before it waits for the next;
    // 0: one entry a frame.
    double frameBudgetSeconds = 0;
    // The unpacking routine hands the work to a worker thread and waits for it frame by frame
    // (the frame budget does not apply): ProgressChanged once a frame while the written bytes grow,
    // refused entries logged on the frame they are seen, the last event on the frame it ends.
    // Stopping the routine stops the worker after its current buffer, leaving no temporary.
    bool onWorkerThread = false;

    MulticastEvent<const ProgressEventArgs&> ProgressChanged;
    MulticastEvent<> progressCompleted;
    // Raised instead of progressCompleted when the archive cannot be read or a file cannot be
    // written; carries the reason.
    MulticastEvent<const std::string&> progressFailed;

    // The unpacking routine: one entry a frame (or as many as the frame budget allows),
    // ProgressChanged after each, then progressCompleted; see onWorkerThread for the other way.
    // The helper must outlive the routine (one helper serves its owner's routines).
    Engine::Routine DecompressFileAsync(std::string zipFilePath, std::string destinationFolderPath);
    // The same at once; ProgressChanged after every buffer written. False on failure (also raised
    // as progressFailed).
    bool DecompressFile(const std::string& zipFilePath, const std::string& destinationFolderPath);
    // An archive of every file under `sourceFolderPath` (files of a directory before its
    // subdirectories, by name), compression level 9. False on failure.
    bool CompressFolder(const std::string& sourceFolderPath, const std::string& destinationFilePath);
    // An archive of the given entries in order, compression level 9. False on failure.
    bool CompressFiles(std::span<const Entry> entries, const std::string& destinationFilePath);

    // The reason of the last failure.
    const std::string& error() const { return _error; }
    // The entry names the last unpacking refused.
    const std::vector<std::string>& refusedEntries() const { return _refused; }
    // The files the last unpacking wrote, in archive order.
    const std::vector<std::string>& writtenEntries() const { return _written; }

    // The bytes of one entry of an archive, at most `maxBytes` of them; nullopt with the reason
    // when the archive cannot be read, lacks the entry or the entry is longer.
    static std::optional<std::vector<std::uint8_t>> ReadEntry(const std::string& zipFilePath, const std::string& name,
                                                              std::uint64_t maxBytes, std::string* error);

    virtual void OnProgressChanged(const ProgressEventArgs& e) { ProgressChanged.Raise(e); }
    virtual void OnCompressionCompleted() { progressCompleted.Raise(); }

private:
    class Unpacker;
    bool Fail(std::string error);
    void Refused(const std::string& zipPath, std::string name, const std::string& why);
    Engine::Routine UnpackOnWorker(Unpacker unpacker, double total);
    std::string _error;
    std::vector<std::string> _refused;
    std::vector<std::string> _written;
};
