/*
 * Helpers shared by the platform tests. The classes work by scope: the constructor changes
 * something outside the test, such as a directory on disk, the log listeners or the application's
 * configuration, and the destructor undoes it. KillAndReap is a plain function for tests that fork
 * a writer.
 */
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"

namespace PlatformTest {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hotboot-platform-XXXXXX").string();
        // mkdtemp writes the unique name over the six X in place, so it needs a writable string
        // and not a literal.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        _path = pattern;
    }
    ~TempDir() {
        // With an error code remove_all reports a failure instead of throwing, which would end the
        // process when it left a destructor.
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return _path; }
    std::filesystem::path operator/(const std::string& name) const { return _path / name; }

private:
    std::filesystem::path _path;
};

// Collects every platform-log message while it lives.
class LogCapture {
public:
    struct Entry {
        std::string message;
        Engine::LogType type;
    };
    LogCapture()
        : _listener([this](const std::string& message, const std::string&, Engine::LogType type) {
              entries.push_back({message, type});
          }) {
        Engine::Debug::AddLogListener(_listener);
    }
    ~LogCapture() { Engine::Debug::RemoveLogListener(_listener); }
    // The listener holds the address of this object, so a copied one would go on filling the
    // entries of the original.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Contains(const std::string& text) const {
        for (const auto& entry : entries)
            if (entry.message.find(text) != std::string::npos) return true;
        return false;
    }

    std::vector<Entry> entries;

private:
    Engine::Debug::LogListener _listener;
};

// Points the application at a temporary data directory for one test.
class TempApplication {
public:
    TempApplication() {
        Engine::ApplicationConfig config;
        config.persistentDataPath = (_dir / "data").string();
        config.temporaryCachePath = (_dir / "cache").string();
        config.streamingAssetsPath = (_dir / "assets").string();
        config.dataPath = (_dir / "app.apk").string();
        Engine::Application::Configure(config);
    }
    // This body runs before _dir is destroyed, so the configuration stops pointing at the
    // directory before it is removed.
    ~TempApplication() { Engine::Application::ResetConfiguration(); }

    const TempDir& dir() const { return _dir; }
    std::filesystem::path data() const { return _dir / "data"; }

private:
    TempDir _dir;
};

// SIGKILL cannot be caught, so the child gets no chance to tidy up. Once waitpid returns, the
// child has ended and its descriptors are closed, so its files and pipes can be inspected.
inline void KillAndReap(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

}  // namespace PlatformTest
