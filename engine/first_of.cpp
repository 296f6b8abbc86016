#include "engine/first_of.hpp"

#include <algorithm>
#include <stdexcept>

namespace Engine {

void FirstOfOperation::Settle(std::size_t index) {
    if (isDone()) return;
    _first = index;
    Complete();  // may release this operation: the last thing here
}

std::shared_ptr<FirstOfOperation> FirstOf(std::vector<std::shared_ptr<AsyncOperation>> operations) {
    if (std::none_of(operations.begin(), operations.end(),
                     [](const auto& operation) { return operation != nullptr; }))
        throw std::invalid_argument("FirstOf needs an operation to wait for");
    auto first = std::make_shared<FirstOfOperation>();
    first->_operations = std::move(operations);
    const std::weak_ptr<FirstOfOperation> weak = first;
    for (std::size_t i = 0; i < first->_operations.size() && !first->isDone(); ++i) {
        const auto& operation = first->_operations[i];
        if (!operation) continue;
        // Bound to the first-of operation: once nobody waits for it, the others drop the callback.
        FirstOfOperation* self = first.get();
        operation->OnCompleted(
            AsyncOperation::CompletedCallback(weak, [self, i](AsyncOperation&) { self->Settle(i); }));
    }
    return first;
}

}  // namespace Engine
