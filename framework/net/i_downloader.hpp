/*
 * Abstract start, stop and speed interface whose implementations can be deleted through it.
 */
#pragma once

#include <cstdint>

namespace Framework::Networking {

class IDownloader {
public:
    virtual ~IDownloader() = default;
    virtual std::uint64_t speed() const = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

}  // namespace Framework::Networking
