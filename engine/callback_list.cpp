#include "engine/callback_list.hpp"

#include "engine/debug_log.hpp"

namespace Engine {

void ReportListenerFailure(std::exception_ptr failure) {
    Debug::LogException(failure);
}

}  // namespace Engine
