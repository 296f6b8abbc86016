#pragma once

#include <string>
#include <vector>

#include "launcher/update/body_store.hpp"

// Where an HttpDownloader fetches from and stores to, and how.
struct HttpConfig {
    // Base addresses in order of preference.
    std::vector<std::string> remoteUris = {};
    // Directory the files are stored in.
    std::string localPath = {};
    // A server that sends nothing for this long fails the request like a lost connection, so a
    // stalled server cannot hold the queue forever.
    int stallTimeoutSeconds = 60;
    // Requests in flight at once on the player's transfer engine (1 to 32).
    int concurrency = 1;
    // Writes, hashes and stores the bodies off the main thread.
    BodyStore::Settings store = {};
};
