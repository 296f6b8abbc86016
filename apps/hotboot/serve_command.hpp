#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace Hotboot {

struct ServeOptions {
    std::string root;
    int port = 0;
    std::string bindAddress = "127.0.0.1";
    std::string accessLog;  // a file to append to, "-" for standard output; empty: none
};

// Serves `root` and prints "serving ROOT at URL" until waitForStop returns, with one line per
// request in the combined log format in the access log when one is given; 1 with a line on `err`
// when the root, the address or the access log is unusable.
int RunServe(const ServeOptions& options, std::ostream& out, std::ostream& err, const std::function<void()>& waitForStop);

}  // namespace Hotboot
