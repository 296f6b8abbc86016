#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "apps/hotboot/account_service_store.hpp"
#include "framework/net/sdk_config.hpp"

namespace Hotboot {

struct AccountServiceOptions {
    Framework::Networking::SdkConfig config;
    std::filesystem::path db;
    std::optional<std::filesystem::path> log;
    // How far a request's `time` may be from the service's own clock, in seconds.
    std::int64_t timeWindow = 300;
    std::int64_t tokenLifetime = 7200;
    std::int64_t codeLifetime = 300;
    // The service's clock: whole seconds of the local wall-clock time since 1970 (the rule the
    // client's `time` follows). Empty: the machine's.
    std::function<std::int64_t()> clock;
};

// The account service's checks and answers, independent of the transport: every request is checked
// as the real service checks it (content type, the body's fields in order, the identifiers, the
// clock, the decrypted payload, the signature or HMAC, the token) and answered with the service's
// JSON; `--log` gets one JSON line per request with each check. Thread-safe.
class AccountService {
public:
    struct Request {
        std::string path;  // "/usercenter/v1/user/login"
        std::string body;
        std::optional<std::string> contentType;
        std::optional<std::string> authorization;
    };
    struct Answer {
        int status = 200;
        std::string body;
    };

    explicit AccountService(AccountServiceOptions options);
    ~AccountService();

    Answer Handle(const Request& request);

private:
    struct Call;
    AccountServiceOptions _options;
    std::mutex _mutex;
    AccountStore _store;
    std::unique_ptr<std::ofstream> _log;
};

// Serves an AccountService over HTTP (POST only) on a background thread.
class AccountServiceServer {
public:
    // Binds at once (port 0: a free one); throws std::runtime_error when it cannot.
    AccountServiceServer(AccountService& service, const std::string& bindAddress, int port);
    ~AccountServiceServer();
    AccountServiceServer(const AccountServiceServer&) = delete;
    AccountServiceServer& operator=(const AccountServiceServer&) = delete;

    // "http://ADDRESS:PORT/"
    std::string url() const;
    void Start();
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace Hotboot
