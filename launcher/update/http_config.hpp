#pragma once

#include <string>
#include <vector>

// Where an HttpDownloader fetches from and stores to.
struct HttpConfig {
    // Base addresses in order of preference.
    std::vector<std::string> remoteUris;
    // Directory the files are stored in.
    std::string localPath;
};
