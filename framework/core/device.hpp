#pragma once

#include <string>
#include <string_view>

namespace Framework {

// The system clipboard.
class Device {
public:
    static void CopyToClipboard(std::string_view text);
    static std::string GetFromClipboard();
};

}  // namespace Framework
