#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace Hotboot {

struct ServeOptions {
    std::string root;
    int port = 0;
    std::string bindAddress = "127.0.0.1";
};

// Serves `root` and prints "serving ROOT at URL" until waitForStop returns; 1 with a line on `err`
// when the root or the address is unusable.
int RunServe(const ServeOptions& options, std::ostream& out, std::ostream& err, const std::function<void()>& waitForStop);

}  // namespace Hotboot
