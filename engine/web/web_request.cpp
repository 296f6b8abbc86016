#include "engine/web/web_request.hpp"

#include <curl/curl.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/player.hpp"
#include "engine/web/certificate_validation.hpp"
#include "engine/web/local_file_reader.hpp"
#include "engine/web/web_transport.hpp"

namespace Engine {

struct WebRequest::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::FILE* file = nullptr;
    std::string tempPath;

    ~Transfer() {
        if (file) std::fclose(file);
        if (!tempPath.empty()) {
            std::error_code ignored;
            std::filesystem::remove(tempPath, ignored);
        }
        if (headers) curl_slist_free_all(headers);
        if (easy) curl_easy_cleanup(easy);
    }
};

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

// The engine's texts for the common transport failures; the rest carry libcurl's own words.
std::string ConnectionErrorText(CURLcode code, const char* errorBuffer) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return "Cannot resolve destination host";
        case CURLE_COULDNT_CONNECT: return "Cannot connect to destination host";
        case CURLE_OPERATION_TIMEDOUT: return "Request timeout";
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL: return "Malformed URL";
        case CURLE_GOT_NOTHING: return "Received no data in response";
        case CURLE_TOO_MANY_REDIRECTS: return "Redirect limit exceeded";
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE: return std::string("Unable to complete SSL connection: ") + errorBuffer;
        default: break;
    }
    std::string detail = errorBuffer && *errorBuffer ? errorBuffer : curl_easy_strerror(code);
    return "Curl error " + std::to_string(static_cast<int>(code)) + ": " + detail;
}

// Each download writes its own temporary file, so two requests for one target never share one.
std::string TemporaryPathFor(const std::string& path) {
    static std::atomic<unsigned long long> counter{0};
    return path + ".download-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

struct WebRequestCallbacks {
    static size_t Header(char* data, size_t size, size_t count, void* user) {
        auto* request = static_cast<WebRequest*>(user);
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            long code = 0;
            auto space = line.find(' ');
            if (space != std::string_view::npos) {
                auto digits = line.substr(space + 1, 3);
                std::from_chars(digits.data(), digits.data() + digits.size(), code);
            }
            request->OnStatusLine(code, Trim(line));
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            request->OnHeaderLine(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        }
        return size * count;
    }
    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* request = static_cast<WebRequest*>(user);
        return request->OnBody(data, size * count) ? size * count : 0;
    }
};

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) { return std::make_shared<WebRequest>("GET", std::move(url)); }

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, const WWWForm& form) {
    auto request = std::make_shared<WebRequest>("POST", std::move(url));
    request->SetUploadBody(form.Encode(), "application/x-www-form-urlencoded");
    return request;
}

std::shared_ptr<WebRequest> WebRequest::PostRaw(std::string url, std::string body, std::string contentType) {
    auto request = std::make_shared<WebRequest>("POST", std::move(url));
    request->SetUploadBody(std::move(body), std::move(contentType));
    return request;
}

std::shared_ptr<WebRequest> WebRequest::Put(std::string url, std::string body) {
    auto request = std::make_shared<WebRequest>("PUT", std::move(url));
    request->SetUploadBody(std::move(body), "application/octet-stream");
    return request;
}

std::shared_ptr<WebRequest> WebRequest::Head(std::string url) {
    auto request = std::make_shared<WebRequest>("HEAD", std::move(url));
    request->SetNoBody();
    return request;
}

std::shared_ptr<WebRequest> WebRequest::Download(std::string url, std::string path) {
    auto request = Get(std::move(url));
    request->SetDownloadFile(std::move(path));
    return request;
}

WebRequest::WebRequest(std::string method, std::string url) : _method(std::move(method)), _url(std::move(url)) {}

WebRequest::~WebRequest() {
    if (_transport && _transfer) _transport->Cancel(*this);
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    if (_sent) throw std::logic_error("request headers cannot change once the request has been sent");
    if (name.empty() || name.find_first_of(":\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("invalid request header \"" + name + "\"");
    for (auto& [n, v] : _requestHeaders)
        if (EqualsIgnoreCase(n, name)) {
            v = value;
            return;
        }
    _requestHeaders.emplace_back(name, value);
}

std::optional<std::string> WebRequest::GetRequestHeader(const std::string& name) const {
    for (auto& [n, v] : _requestHeaders)
        if (EqualsIgnoreCase(n, name)) return v;
    return std::nullopt;
}

void WebRequest::SetUploadBody(std::string body, std::string contentType) {
    _uploadBody = std::move(body);
    if (!contentType.empty() && !GetRequestHeader("Content-Type")) _requestHeaders.emplace_back("Content-Type", contentType);
}

void WebRequest::SetDownloadFile(std::string path) {
    _bodyKind = Body::File;
    _downloadPath = std::move(path);
}

void WebRequest::SetNoBody() { _bodyKind = Body::None; }

std::optional<std::string> WebRequest::GetResponseHeader(const std::string& name) const {
    for (auto& [n, v] : _responseHeaders)
        if (EqualsIgnoreCase(n, name)) return v;
    return std::nullopt;
}

float WebRequest::downloadProgress() const {
    if (isDone()) return 1.0f;
    if (!_expectedLength || *_expectedLength == 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(_downloadedBytes) / static_cast<double>(*_expectedLength)));
}

std::shared_ptr<WebRequestAsyncOperation> WebRequest::SendWebRequest() {
    if (_sent) throw std::logic_error("a web request can be sent only once");
    Player* player = Player::Current();
    if (!player) throw std::logic_error("SendWebRequest needs a running player");
    _sent = true;
    _operation = std::make_shared<WebRequestAsyncOperation>();
    _operation->_request = shared_from_this();
    auto operation = _operation;
    WebTransport::For(*player).Start(shared_from_this());
    return operation;
}

void WebRequest::Abort() {
    if (!_sent || isDone()) return;
    auto self = weak_from_this().lock();  // the transport may hold the last reference
    if (_transport) _transport->Cancel(*this);
    FinishWith(WebRequestResult::ConnectionError, "Request aborted");
}

void* WebRequest::PrepareEasyHandle() {
    _transfer = std::make_unique<Transfer>();
    CURL* easy = curl_easy_init();
    if (!easy) throw std::runtime_error("curl_easy_init failed");
    _transfer->easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, _url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, _transfer->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WebRequestCallbacks::Header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebRequestCallbacks::Write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, redirectLimit > 0 ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(redirectLimit));
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (timeout > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(timeout));
    if (stallTimeout > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stallTimeout));
    }
    CertificateValidation::ApplyTo(easy);

    if (_method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (_uploadBody) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(_uploadBody->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, _uploadBody->data());
        if (_method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, _method.c_str());
    } else if (_method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, _method.c_str());
    }

    // No "Expect: 100-continue" round trip for uploads.
    _transfer->headers = curl_slist_append(_transfer->headers, "Expect:");
    // An upload without a type says nothing rather than libcurl's default form type.
    if (_uploadBody && !GetRequestHeader("Content-Type"))
        _transfer->headers = curl_slist_append(_transfer->headers, "Content-Type:");
    for (auto& [name, value] : _requestHeaders) {
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        _transfer->headers = curl_slist_append(_transfer->headers, line.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, _transfer->headers);

    if (_bodyKind == Body::File) {
        std::filesystem::path target(_downloadPath);
        std::error_code ignored;
        if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ignored);
        _transfer->tempPath = TemporaryPathFor(_downloadPath);
        _transfer->file = std::fopen(_transfer->tempPath.c_str(), "wb");
    }
    return easy;
}

void WebRequest::OnStatusLine(long code, std::string line) {
    // A new status line starts a new response (redirects, 100 Continue): forget the last headers.
    _responseCode = code;
    _statusLine = std::move(line);
    _responseHeaders.clear();
    _expectedLength.reset();
}

void WebRequest::OnHeaderLine(std::string name, std::string value) {
    if (EqualsIgnoreCase(name, "Content-Length")) {
        std::uint64_t length = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
        if (ec == std::errc() && end == value.data() + value.size()) {
            _expectedLength = length;
            if (_bodyKind == Body::Buffer && length <= (64u << 20)) _body.reserve(static_cast<std::size_t>(length));
        }
    }
    _responseHeaders.emplace_back(std::move(name), std::move(value));
}

bool WebRequest::OnBody(const char* data, std::size_t size) {
    if (_bodyKind == Body::File) {
        if (!_transfer || !_transfer->file) return false;
        if (std::fwrite(data, 1, size, _transfer->file) != size) return false;
    } else if (_bodyKind == Body::Buffer) {
        _body.append(data, size);
    }
    _downloadedBytes += size;
    return true;
}

bool WebRequest::CloseDownloadFile(bool keep) {
    if (!_transfer || _bodyKind != Body::File) return true;
    bool written = _transfer->file != nullptr;
    if (_transfer->file) {
        written = std::fflush(_transfer->file) == 0;
        written = std::fclose(_transfer->file) == 0 && written;
        _transfer->file = nullptr;
    }
    if (!keep) return true;
    std::error_code error;
    if (written) std::filesystem::rename(_transfer->tempPath, _downloadPath, error);
    if (!written || error) return false;
    _transfer->tempPath.clear();
    return true;
}

void* WebRequest::easyHandle() const { return _transfer ? _transfer->easy : nullptr; }

void WebRequest::ReleaseTransfer() { _transfer.reset(); }

void WebRequest::Abandon() {
    _transport = nullptr;
    _transfer.reset();
    if (isDone()) return;
    _result = WebRequestResult::ConnectionError;
    _error = "Request aborted";
    _operation.reset();
}

void WebRequest::Finish(int curlCode) {
    auto code = static_cast<CURLcode>(curlCode);
    const char* errorBuffer = _transfer ? _transfer->errorBuffer : "";
    _transport = nullptr;
    WebRequestResult result = WebRequestResult::Success;
    std::string error;
    if (code == CURLE_WRITE_ERROR && _bodyKind == Body::File) {
        result = WebRequestResult::DataProcessingError;
        error = "Cannot write " + _downloadPath;
    } else if (code != CURLE_OK) {
        result = WebRequestResult::ConnectionError;
        error = ConnectionErrorText(code, errorBuffer);
    } else if (_responseCode >= 400) {
        result = WebRequestResult::ProtocolError;
        error = _statusLine.empty() ? "HTTP/1.1 " + std::to_string(_responseCode) : _statusLine;
    }
    if (!CloseDownloadFile(result == WebRequestResult::Success)) {
        result = WebRequestResult::DataProcessingError;
        error = "Cannot write " + _downloadPath;
    }
    _transfer.reset();
    FinishWith(result, std::move(error));
}

void WebRequest::FinishLocal() {
    _transport = nullptr;
    auto read = LocalFileReader::Read(_url);
    if (!read.ok) {
        FinishWith(WebRequestResult::ConnectionError, read.error);
        return;
    }
    _responseCode = 200;
    _expectedLength = read.body.size();
    _responseHeaders = {{"Content-Length", std::to_string(read.body.size())}};
    if (_method != "HEAD") {
        _downloadedBytes = read.body.size();
        if (_bodyKind == Body::File) {
            _transfer = std::make_unique<Transfer>();
            _transfer->tempPath = TemporaryPathFor(_downloadPath);
            _transfer->file = std::fopen(_transfer->tempPath.c_str(), "wb");
            if (_transfer->file && std::fwrite(read.body.data(), 1, read.body.size(), _transfer->file) != read.body.size()) {
                std::fclose(_transfer->file);
                _transfer->file = nullptr;
            }
            bool stored = CloseDownloadFile(true);
            _transfer.reset();
            if (!stored) {
                FinishWith(WebRequestResult::DataProcessingError, "Cannot write " + _downloadPath);
                return;
            }
        } else if (_bodyKind == Body::Buffer) {
            _body = std::move(read.body);
        }
    }
    FinishWith(WebRequestResult::Success, {});
}

void WebRequest::FinishWith(WebRequestResult result, std::string error) {
    if (isDone()) return;
    _result = result;
    _error = std::move(error);
    CompleteOperation();
}

void WebRequest::CompleteOperation() {
    // The operation may be the last owner of callbacks that drop this request: keep both alive.
    auto self = weak_from_this().lock();
    if (auto operation = std::move(_operation)) operation->Complete();
}

}  // namespace Engine
