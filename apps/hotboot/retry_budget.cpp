#include "apps/hotboot/retry_budget.hpp"

#include <algorithm>
#include <cmath>

namespace Hotboot {

RetryBudget::Decision RetryBudget::Failed(const std::string& key) {
    const int tries = ++_failures[key];
    if (tries > _limit) return {false, tries, 0};
    // Past a minute a longer wait helps no one.
    return {true, tries, std::min(64.0, std::ldexp(1.0, tries - 1))};
}

}  // namespace Hotboot
