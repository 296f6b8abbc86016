/*
 * Builds each of the hub's two dispatchers on its accessor's first call and returns that same
 * object afterwards.
 */
#include "framework/event/event_center.hpp"

namespace Framework::Event {

EventDispatcher<std::string>& EventCenter::neded() {
    static EventDispatcher<std::string> dispatcher;
    return dispatcher;
}

EventDispatcher<std::uint32_t>& EventCenter::geded() {
    static EventDispatcher<std::uint32_t> dispatcher;
    return dispatcher;
}

}  // namespace Framework::Event
