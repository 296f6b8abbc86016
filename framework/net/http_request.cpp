/*
 * Builds GET and form POST requests and starts them without waiting, leaving the caller a
 * completion handle, while the size query blocks and throws on failure. Setup separately hooks a
 * process-wide certificate check that accepts a certificate just when its policy errors are None.
 */
#include "framework/net/http_request.hpp"

namespace Framework::Networking {

std::shared_ptr<Engine::WebRequestAsyncOperation> HttpRequest::Send(const std::shared_ptr<Engine::WebRequest>& request) {
    return request->SendWebRequest();
}

std::shared_ptr<Engine::WebRequestAsyncOperation> HttpRequest::Get(const std::string& url) {
    return Send(Engine::WebRequest::Get(url));
}

std::shared_ptr<Engine::WebRequestAsyncOperation> HttpRequest::Post(const std::string& url, const std::vector<std::string>& args) {
    // The parity check keeps args[i + 1] in range below: {"a", "1", "b", "2"} becomes a=1 and b=2,
    // while three strings give null, which callers must test before waiting on it.
    if (args.size() % 2 != 0) return nullptr;
    Engine::WWWForm form;
    for (std::size_t i = 0; i < args.size(); i += 2) form.AddField(args[i], args[i + 1]);
    return Send(Engine::WebRequest::Post(url, form));
}

std::int64_t HttpRequest::GetFileSize(const std::string& uriPath) {
    std::string error;
    const auto size = Engine::WebRequest::QueryContentLength(uriPath, error);
    if (!size) throw WebException(error);
    return *size;
}

Engine::Connection HttpRequest::SetupSSLAndTLS() {
    return Engine::CertificateValidation::Add(
        [](const Engine::ServerCertificate& certificate) { return CertificateValidation(certificate, certificate.errors); });
}

bool HttpRequest::CertificateValidation(const Engine::ServerCertificate&, Engine::SslPolicyErrors errors) {
    return errors == Engine::SslPolicyErrors::None;
}

bool FrameworkLib::Setup() {
    // Installed once, for the life of the process.
    static const Engine::Connection check = HttpRequest::SetupSSLAndTLS();
    return true;
}

}  // namespace Framework::Networking
