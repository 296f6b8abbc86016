#pragma once

// True once the first-package archive download has been started in this run; the update driver
// then skips its question. Cleared when the update scene's controller starts. A header of its own
// so that the driver reads it without the controller (AssetsController::StartZipFile is this flag).
namespace ZipFileStart {
inline bool started = false;
}
