#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/web/certificate_validation.hpp"
#include "engine/web/web_request.hpp"

namespace Framework::Networking {

// The platform's error for a failed synchronous request.
class WebException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Static shortcuts of the framework's HTTP services.
class HttpRequest {
public:
    // Sends a GET; answers the completion handle (its webRequest() holds the answer).
    static std::shared_ptr<Engine::WebRequestAsyncOperation> Get(const std::string& url);
    // `args` holds key and value alternately; each pair becomes a form field. An odd count sends
    // nothing and answers null; no strings send a POST without fields.
    static std::shared_ptr<Engine::WebRequestAsyncOperation> Post(const std::string& url, const std::vector<std::string>& args);
    // HEAD request that blocks until the server answers: its "Content-Length", 0 when missing or
    // unparsable. A failed request (transport error or HTTP error status) throws WebException.
    static std::int64_t GetFileSize(const std::string& uriPath);
    // Adds CertificateValidation to the process-wide certificate checks while the connection lasts.
    static Engine::Connection SetupSSLAndTLS();
    // Accepts exactly the certificates without policy errors.
    static bool CertificateValidation(const Engine::ServerCertificate& certificate, Engine::SslPolicyErrors errors);

private:
    static std::shared_ptr<Engine::WebRequestAsyncOperation> Send(const std::shared_ptr<Engine::WebRequest>& request);
};

class FrameworkLib {
public:
    // Installs the certificate check of HttpRequest; always true.
    static bool Setup();
};

}  // namespace Framework::Networking
