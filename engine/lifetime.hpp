#pragma once

#include <memory>

namespace Engine {

// The life of a plain object (one that is not an engine object) as the routines it starts see it:
// a member of the object, whose token goes with StartCoroutine. A routine started with the token
// stops once the object is gone and never resumes.
class Lifetime {
public:
    using Token = std::weak_ptr<const void>;

    Lifetime() = default;
    // A copy of an object has a life of its own.
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }

    Token token() const { return _alive; }

private:
    std::shared_ptr<const void> _alive = std::make_shared<const char>('\0');
};

}  // namespace Engine
