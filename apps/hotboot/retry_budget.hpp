#pragma once

#include <map>
#include <string>

namespace Hotboot {

// How often the answers given on the command line (--yes, --answer) may confirm the same retry
// question: retry k waits 2^(k-1) seconds first (1, 2, 4, ...); after `limit` retries the next
// failure ends the run.
class RetryBudget {
public:
    explicit RetryBudget(int limit) : _limit(limit) {}

    struct Decision {
        bool retry;          // false: the limit is reached
        int tries;           // the failed tries so far, this one included
        double waitSeconds;  // before the retry
    };
    // The question `key` (its text and what failed) failed once more.
    Decision Failed(const std::string& key);

    int limit() const { return _limit; }

private:
    int _limit;
    std::map<std::string, int> _failures;
};

}  // namespace Hotboot
