#pragma once

#include <functional>
#include <string>

namespace Engine {

// The system clipboard. The terminal host may connect it to a real clipboard with a handler that
// sees every text put on it; otherwise it lives in this process.
class GUIUtility {
public:
    static std::string systemCopyBuffer();
    static void SetSystemCopyBuffer(std::string text);
    static void SetCopyHandler(std::function<void(const std::string& text)> handler);
};

}  // namespace Engine
