/*
 * Passes clipboard text to and from the engine, copying the view into a string it can take.
 */
#include "framework/core/device.hpp"

#include "engine/platform/clipboard.hpp"

namespace Framework {

void Device::CopyToClipboard(std::string_view text) { Engine::GUIUtility::SetSystemCopyBuffer(std::string(text)); }

std::string Device::GetFromClipboard() { return Engine::GUIUtility::systemCopyBuffer(); }

}  // namespace Framework
