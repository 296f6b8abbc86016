#pragma once

#include <string>

#include "engine/lifetime.hpp"
#include "engine/object.hpp"
#include "engine/routine.hpp"
#include "framework/core/empty.hpp"

namespace Framework::Networking {

// The hidden scene object a downloader runs its routines on: made by the first Start, stopped and
// destroyed by Stop. Main thread.
class DownloadHost {
public:
    explicit DownloadHost(std::string name) : _name(std::move(name)) {}
    ~DownloadHost() { Stop(); }
    DownloadHost(const DownloadHost&) = delete;
    DownloadHost& operator=(const DownloadHost&) = delete;

    // Runs `routine` on the host, tied to its owner's `token`: it never resumes once the owner is gone.
    void Start(Engine::Routine routine, Engine::Lifetime::Token token);
    // Stops the routines (they never resume) and destroys the object.
    void Stop();

private:
    std::string _name;
    Engine::Handle<Empty> _host;
};

}  // namespace Framework::Networking
