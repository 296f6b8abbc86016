#pragma once

// The update scene's controller.
class AssetsController {
public:
    // True once the first-package archive download has been started in this run; the update
    // driver then skips its question. Cleared when the controller starts.
    static inline bool StartZipFile = false;
};
