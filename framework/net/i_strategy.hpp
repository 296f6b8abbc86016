#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Framework::Networking {

// Where a downloader takes its addresses from and where its results go.
class IStrategy {
public:
    virtual ~IStrategy() = default;
    // Once when a run starts.
    virtual void PreDownload() = 0;
    // The next address; nothing or an empty one ends the run.
    virtual std::optional<std::string> MoveNext() = 0;
    // Once when MoveNext has ended the run.
    virtual void PostDownload() = 0;
    // The body of a successful request.
    virtual void OnSuccess(const std::vector<std::uint8_t>& data) = 0;
    // For strategies that store files; the downloaders here do not call it.
    virtual void OnSuccess(const std::string& file) = 0;
    virtual void OnError(const std::string& error) = 0;
};

}  // namespace Framework::Networking
