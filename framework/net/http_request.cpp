#include "framework/net/http_request.hpp"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <optional>

namespace Framework::Networking {
namespace {

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

size_t CollectContentLength(char* data, size_t size, size_t count, void* user) {
    auto* length = static_cast<std::optional<std::string>*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        length->reset();  // a new response after a redirect
    } else if (line.size() > 15) {
        std::string name(line.substr(0, 15));
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "content-length:") {
            auto value = line.substr(15);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
            *length = std::string(value);
        }
    }
    return size * count;
}

}  // namespace

std::shared_ptr<Engine::WebRequestAsyncOperation> HttpRequest::Send(const std::shared_ptr<Engine::WebRequest>& request) {
    return request->SendWebRequest();
}

std::shared_ptr<Engine::WebRequestAsyncOperation> HttpRequest::Get(const std::string& url) {
    return Send(Engine::WebRequest::Get(url));
}

std::shared_ptr<Engine::WebRequestAsyncOperation> HttpRequest::Post(const std::string& url, const std::vector<std::string>& args) {
    if (args.size() % 2 != 0) return nullptr;
    Engine::WWWForm form;
    for (std::size_t i = 0; i < args.size(); i += 2) form.AddField(args[i], args[i + 1]);
    return Send(Engine::WebRequest::Post(url, form));
}

std::int64_t HttpRequest::GetFileSize(const std::string& uriPath) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) throw WebException("cannot create a request");
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::optional<std::string> contentLength;
    curl_easy_setopt(easy.get(), CURLOPT_URL, uriPath.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_MAXREDIRS, 32L);
    curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, errorBuffer);
    // It blocks the caller: a server that stops answering must not block it for ever.
    curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(easy.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &DiscardBody);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, &CollectContentLength);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &contentLength);
    Engine::CertificateValidation::ApplyTo(easy.get());
    CURLcode code = curl_easy_perform(easy.get());
    if (code != CURLE_OK)
        throw WebException(uriPath + ": " + (errorBuffer[0] ? errorBuffer : curl_easy_strerror(code)));
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) throw WebException(uriPath + ": the remote server returned an error: (" + std::to_string(status) + ")");
    if (!contentLength) return 0;
    std::int64_t size = 0;
    auto [end, ec] = std::from_chars(contentLength->data(), contentLength->data() + contentLength->size(), size);
    if (ec != std::errc() || end != contentLength->data() + contentLength->size()) return 0;
    return size;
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
