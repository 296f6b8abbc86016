// `hotboot account-service`: a loopback account service for tests and development that checks
// every request as the real one does (docs/account-service.md).
#include <CLI/CLI.hpp>
#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "apps/hotboot/account_service.hpp"
#include "apps/hotboot/commands.hpp"
#include "apps/hotboot/printable.hpp"

namespace Hotboot {
namespace {

struct AccountServiceCommandOptions {
    std::string config;
    std::string db;
    std::string port = "0";
    std::string bindAddress = "127.0.0.1";
    std::string log;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

int ParsePort(const std::string& text) {
    int port = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
        throw UsageError("--port: expected a number from 0 to 65535, not \"" + text + "\"");
    return port;
}

int Run(const AccountServiceCommandOptions& options, const std::vector<std::string>& extras, const sigset_t& stopSignals) {
    try {
        if (!extras.empty()) throw UsageError("unexpected argument \"" + extras.front() + "\"");
        if (options.config.empty()) throw UsageError("--config FILE is required");
        if (options.db.empty()) throw UsageError("--db FILE is required");
        const int port = ParsePort(options.port);
        AccountServiceOptions service;
        service.config = Framework::Networking::SdkConfig::Load(options.config);
        const auto& c = service.config;
        for (const auto& [name, value] : {std::pair{"game_id", &c.game_id}, {"merchant_id", &c.merchant_id},
                                          {"server_id", &c.server_id}, {"app_id", &c.app_id}, {"app_key", &c.app_key},
                                          {"secretKey", &c.secretKey}})
            if (value->empty())
                throw std::runtime_error("sdk configuration " + options.config + ": field \"" + name + "\" is missing");
        service.db = options.db;
        if (!options.log.empty()) service.log = options.log;
        AccountService accounts(std::move(service));
        AccountServiceServer server(accounts, options.bindAddress, port);
        server.Start();
        std::cout << "account service at " << server.url() << std::endl;
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.Stop();
        return 0;
    } catch (const UsageError& e) {
        std::cerr << "hotboot account-service: " << Printable(e.what()) << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "hotboot account-service: " << Printable(e.what()) << "\n";
        return 1;
    }
}

}  // namespace

void AddAccountServiceCommand(CLI::App& app) {
    auto options = std::make_shared<AccountServiceCommandOptions>();
    auto* command = app.add_subcommand(
        "account-service", "Run a loopback account service that checks every request (tests and development)");
    command->add_option("--config", options->config, "The account-service configuration (the build file's sdkConfig)");
    command->add_option("--db", options->db, "SQLite file with accounts, codes, tokens and orders (created when missing)");
    command->add_option("--port", options->port, "Port to listen on (0: any free port)");
    command->add_option("--bind", options->bindAddress, "Address to bind")->capture_default_str();
    command->add_option("--log", options->log, "Write one JSON line per request with its checks");
    // Usage errors are this command's own one line and status 2.
    command->allow_extras();
    command->callback([options, command] {
        // Blocked before the server's threads start, so that only the sigwait sees the signals.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
        SetExitCode(Run(*options, command->remaining(), stopSignals));
    });
}

}  // namespace Hotboot
