#pragma once

#include <string>

#include "engine/debug_log.hpp"

namespace Framework::Log {

// What the report channels share: whether the run is inside the editor (on any desktop system), the
// "【异常】" block they write to the run log, and the current time in long time form.
bool RunsInEditor();
void WriteExceptionBlock(const std::string& condition, const std::string& stackTrace);
std::string LongTimeNow();

}  // namespace Framework::Log
