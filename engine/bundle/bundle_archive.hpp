#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/bundle/bundle_index.hpp"

struct zip;

namespace Engine {

// The file side of a bundle: `offset` bytes of any prefix, then a ZIP archive whose "bundle.json"
// indexes it. The archive part is read into memory when it opens, so the file may be replaced or
// removed while the bundle is open and no descriptor stays open.
class BundleArchive {
public:
    // Nullptr with a one-line reason in `error` when the file cannot be read or is no regular file,
    // the offset lies past its end, the rest is larger than kMaxArchiveBytes or no ZIP archive, or
    // bundle.json is missing, larger than BundleIndex::kMaxBytes, malformed or names entries the
    // archive lacks.
    static std::unique_ptr<BundleArchive> Open(const std::filesystem::path& path, std::uint64_t offset,
                                               std::string* error = nullptr);
    static std::unique_ptr<BundleArchive> FromBytes(std::vector<std::uint8_t> archive,
                                                    std::string* error = nullptr);
    ~BundleArchive();
    BundleArchive(const BundleArchive&) = delete;
    BundleArchive& operator=(const BundleArchive&) = delete;

    const BundleIndex& index() const { return _index; }
    // The bytes of an entry; nullopt with the reason when it is missing or damaged.
    std::optional<std::vector<std::uint8_t>> Read(const std::string& entry,
                                                  std::string* error = nullptr) const;

    // Entries larger than this are refused as damaged.
    static constexpr std::uint64_t kMaxEntryBytes = std::uint64_t(1) << 30;
    // The archive part is held in memory while the bundle is open: larger ones are refused unread.
    static constexpr std::uint64_t kMaxArchiveBytes = std::uint64_t(2) << 30;

private:
    BundleArchive() = default;
    std::optional<std::vector<std::uint8_t>> Read(const std::string& entry, std::string* error,
                                                  std::uint64_t maxBytes) const;
    std::vector<std::uint8_t> _data;
    struct zip* _zip = nullptr;
    BundleIndex _index;
};

}  // namespace Engine
