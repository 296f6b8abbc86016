#pragma once

#include <cstdint>
#include <memory>

namespace Engine {

// What a connection disconnects from: a list of callbacks (see CallbackList).
class ConnectionTarget {
public:
    virtual void Disconnect(std::uint64_t id) = 0;

protected:
    ~ConnectionTarget() = default;
};

// One callback's registration in a list (frame hooks, timer sources, scene sources, certificate
// checks, screenshot painters). Move-only: it disconnects when it is destroyed or assigned over, and
// one that outlives its list does nothing.
class [[nodiscard]] Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<ConnectionTarget> target, std::uint64_t id) : _target(std::move(target)), _id(id) {}
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { Disconnect(); }

    void Disconnect();
    // True until Disconnect, a move away, or the end of the list.
    bool IsConnected() const { return _id != 0 && !_target.expired(); }

private:
    std::weak_ptr<ConnectionTarget> _target;
    std::uint64_t _id = 0;
};

}  // namespace Engine
