/*
 * Moves and ends a callback's registration; id 0 means there is none, so a moved-from connection
 * disconnects nothing.
 */
#include "engine/connection.hpp"

#include <utility>

namespace Engine {

Connection::Connection(Connection&& other) noexcept
    : _target(std::move(other._target)), _id(std::exchange(other._id, 0)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        Disconnect();
        _target = std::move(other._target);
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

void Connection::Disconnect() {
    // Zeroed before the target is called, so a repeated or nested call returns at once.
    const std::uint64_t id = std::exchange(_id, 0);
    if (id == 0) return;
    if (auto target = _target.lock()) target->Disconnect(id);
    _target.reset();
}

}  // namespace Engine
