#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "engine/async_operation.hpp"

namespace Engine {

// An operation that completes with the first of several others, at once when one has completed
// already. A routine waits for the first of several operations with
//   auto first = FirstOf({received, stored});
//   co_await first;
//   if (first->firstIndex() == 1) ...
// It keeps the operations it watches; they keep nothing of it.
class FirstOfOperation final : public AsyncOperation {
public:
    // Which of the operations completed first (its place in the list); empty until one has.
    std::optional<std::size_t> firstIndex() const { return _first; }
    const std::vector<std::shared_ptr<AsyncOperation>>& operations() const { return _operations; }

private:
    friend std::shared_ptr<FirstOfOperation> FirstOf(std::vector<std::shared_ptr<AsyncOperation>> operations);
    void Settle(std::size_t index);

    std::vector<std::shared_ptr<AsyncOperation>> _operations;
    std::optional<std::size_t> _first;
};

// Null entries are passed over; throws std::invalid_argument when no operation is given.
std::shared_ptr<FirstOfOperation> FirstOf(std::vector<std::shared_ptr<AsyncOperation>> operations);

}  // namespace Engine
