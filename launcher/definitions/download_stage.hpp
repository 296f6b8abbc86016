#pragma once

#include <cstdint>

// Stage reported with the analytics event "newPlayer_download".
enum class DownloadStage : std::int32_t {
    StartDownload = 1,
    RestartDownload = 2,
    CompressZipFile = 3,
    DownloadAssets = 4,
    AllFinish = 10,
};
