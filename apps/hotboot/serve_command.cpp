/*
 * Serves a directory over HTTP until it is told to stop, and wires this up as the "serve"
 * subcommand. RunServe holds the server's whole life and takes the wait as a function, so it knows
 * nothing of signals; the subcommand's callback supplies a wait for SIGINT or SIGTERM. Failures
 * come back as a status, which the callback hands to SetExitCode.
 */
#include <CLI/CLI.hpp>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "apps/hotboot/commands.hpp"
#include "apps/hotboot/serve_command.hpp"
#include "apps/hotboot/static_file_server.hpp"

namespace Hotboot {

int RunServe(const ServeOptions& options, std::ostream& out, std::ostream& err, const std::function<void()>& waitForStop) {
    try {
        StaticFileServer::Options serverOptions;
        // Declared before the server and outside the branch below: the log function keeps a
        // pointer to it, so it must outlive the server, which is destroyed first.
        std::ofstream logFile;
        if (!options.accessLog.empty()) {
            std::ostream* log = &out;
            if (options.accessLog != "-") {
                // Append mode keeps the lines of earlier runs.
                logFile.open(options.accessLog, std::ios::binary | std::ios::app);
                if (!logFile) {
                    err << "hotboot serve: cannot write the access log " << options.accessLog << ": "
                        << std::strerror(errno) << std::endl;
                    return 1;
                }
                log = &logFile;
            }
            // Flushed line by line, so that the log can be followed as it grows.
            serverOptions.accessLog = [log](const std::string& line) { *log << line << '\n' << std::flush; };
        }
        StaticFileServer server(options.root, options.bindAddress, options.port, serverOptions);
        server.Start();
        // Printed only once Start has returned without an exception, and flushed, so that a
        // program reading the output can wait for this line.
        out << "serving " << options.root << " at " << server.url() << std::endl;
        waitForStop();
        server.Stop();
        return 0;
    } catch (const std::exception& e) {
        err << "hotboot serve: " << e.what() << std::endl;
        return 1;
    }
}

void AddServeCommand(CLI::App& app) {
    // Shared, because the callback runs during parsing, after this function has returned.
    auto options = std::make_shared<ServeOptions>();
    auto* command = app.add_subcommand("serve", "Serve a directory over HTTP (GET, HEAD, byte ranges) until interrupted");
    command->add_option("ROOT", options->root, "Directory to serve")->required();
    command->add_option("--port", options->port, "Port to listen on (0: any free port)")->check(CLI::Range(0, 65535));
    command->add_option("--bind", options->bindAddress, "Address to bind")->capture_default_str();
    command->add_option("--access-log", options->accessLog,
                        "Append one line per request in the combined log format to FILE (-: standard output)");
    command->callback([options] {
        // Blocked before the server's threads start, so that they inherit the mask and only the
        // sigwait below sees the signals.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
        SetExitCode(RunServe(*options, std::cout, std::cerr, [&stopSignals] {
            int signal = 0;
            // A signal that arrives before this call stays pending and is picked up here. Taking
            // it this way does not kill the process, so RunServe goes on to stop the server and
            // return 0.
            sigwait(&stopSignals, &signal);
        }));
    });
}

}  // namespace Hotboot
