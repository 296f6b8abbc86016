/*
 * Carries a web request from its setup to its final result, over HTTP with libcurl or by reading a
 * local address. The factories and setters fill in the request side, which has to be complete
 * before sending, because the send step turns it into a libcurl easy handle. libcurl then calls
 * back with the status line, headers and body pieces, and Finish maps its exit code to a result.
 * Local addresses skip libcurl, but FinishLocal feeds their content through the same OnBody. A
 * refusal inside a callback leaves its reason in _bodyError for the finishing step, and both paths
 * end in FinishWith, which completes the awaiting operation.
 */
#include "engine/web/web_request.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/platform/atomic_file.hpp"
#include "engine/player.hpp"
#include "engine/web/certificate_validation.hpp"
#include "engine/web/local_file_reader.hpp"
#include "engine/web/web_transport.hpp"

namespace Engine {

// Owns what libcurl points into during a transfer. The header list and the error buffer are not
// copied by libcurl, so they live on the heap beside the handle, at addresses that stay put until
// it is cleaned up.
struct WebRequest::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::optional<AtomicFile> file;  // of a download to a file; discarded unless committed

    // The body runs before the members are destroyed, so the handle is gone before the error
    // buffer and the file it could still write to.
    ~Transfer() {
        if (headers) curl_slist_free_all(headers);
        if (easy) curl_easy_cleanup(easy);
    }
};

namespace {

// The size check comes first because this form of std::equal reads as many characters from b as a
// has. The casts matter too: std::tolower is undefined for a negative char.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Header lines arrive from libcurl with their CR LF, which goes here along with the blanks around
// a value. A text of blanks gives an empty string.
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
    // libcurl does not fill the buffer for every failure, so an empty one falls back to the
    // general text of the code. Code 56, for example, gives "Curl error 56: " and then the detail.
    std::string detail = errorBuffer && *errorBuffer ? errorBuffer : curl_easy_strerror(code);
    return "Curl error " + std::to_string(static_cast<int>(code)) + ": " + detail;
}

}  // namespace

// Static functions with the plain signatures libcurl calls. The user pointer is the request
// itself, so it must outlive the transfer.
struct WebRequestCallbacks {
    static size_t Header(char* data, size_t size, size_t count, void* user) {
        auto* request = static_cast<WebRequest*>(user);
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            long code = 0;
            // "HTTP/1.1 404 Not Found" has its first space at index 8, so the three characters
            // from index 9 give 404. A line without a readable number leaves the code at 0.
            auto space = line.find(' ');
            if (space != std::string_view::npos) {
                auto digits = line.substr(space + 1, 3);
                std::from_chars(digits.data(), digits.data() + digits.size(), code);
            }
            request->OnStatusLine(code, Trim(line));
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            // An announced length beyond the limit ends the transfer before any body byte.
            if (!request->OnHeaderLine(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)))) return 0;
        }
        return size * count;
    }
    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* request = static_cast<WebRequest*>(user);
        // Returning the full count tells libcurl the piece was consumed. The pause value makes it
        // keep the piece and deliver it again later, and 0 for a refused piece ends the transfer
        // with CURLE_WRITE_ERROR, which Finish then interprets.
        switch (request->OnBody(data, size * count)) {
            case WebRequest::BodyReceipt::Taken: return size * count;
            case WebRequest::BodyReceipt::Paused: return CURL_WRITEFUNC_PAUSE;
            case WebRequest::BodyReceipt::Refused: break;
        }
        return 0;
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
    // PrepareEasyHandle has already copied the headers into libcurl's list by then, so a later
    // change would have no effect on the wire.
    if (_sent) throw std::logic_error("request headers cannot change once the request has been sent");
    // A line break would start another header line in the request, and a colon in the name would
    // move the border between name and value.
    if (name.empty() || name.find_first_of(":\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("invalid request header \"" + name + "\"");
    // A name already present keeps its place and spelling and takes the new value, so
    // "content-type" after "Content-Type" does not send two lines.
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

// A Content-Type set earlier wins over contentType, while a SetRequestHeader call made afterwards
// replaces it. With an empty contentType and no header set, the upload goes out without a type.
void WebRequest::SetUploadBody(std::string body, std::string contentType) {
    _uploadBody = std::move(body);
    if (!contentType.empty() && !GetRequestHeader("Content-Type")) _requestHeaders.emplace_back("Content-Type", contentType);
}

// Nothing is opened yet: the file is created when the request is sent. The body kind is a single
// choice, so the last of the setters for file, receiver or no body decides.
void WebRequest::SetDownloadFile(std::string path) {
    _bodyKind = Body::File;
    _downloadPath = std::move(path);
}

void WebRequest::SetBodyReceiver(BodyReceiver receiver) {
    _bodyKind = Body::Receiver;
    _receiver = std::move(receiver);
}

void WebRequest::SetNoBody() { _bodyKind = Body::None; }

// Repeated response headers are kept in order of arrival, and this answers the first match.
std::optional<std::string> WebRequest::GetResponseHeader(const std::string& name) const {
    for (auto& [n, v] : _responseHeaders)
        if (EqualsIgnoreCase(n, name)) return v;
    return std::nullopt;
}

float WebRequest::downloadProgress() const {
    if (isDone()) return 1.0f;
    // A length of 0 is caught here as well, since it would divide by zero below. With 512 of 2048
    // bytes taken the answer is 0.25.
    if (!_expectedLength || *_expectedLength == 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(_downloadedBytes) / static_cast<double>(*_expectedLength)));
}

std::shared_ptr<WebRequestAsyncOperation> WebRequest::SendWebRequest() {
    if (_sent) throw std::logic_error("a web request can be sent only once");
    Player* player = Player::Current();
    // Checked before _sent is set, so a call made without a player leaves the request unsent and
    // it can be tried again later.
    if (!player) throw std::logic_error("SendWebRequest needs a running player");
    _sent = true;
    _operation = std::make_shared<WebRequestAsyncOperation>();
    _operation->_request = shared_from_this();
    // Start can finish the request before it returns, when the handle cannot be added, and
    // completing moves _operation away. This copy still has the operation to return.
    auto operation = _operation;
    WebTransport::For(*player).Start(shared_from_this());
    return operation;
}

// The transport stays null here, so Finish runs straight after the transfer on the same thread and
// there is no operation to complete.
void WebRequest::SendBlocking() {
    if (_sent) throw std::logic_error("a web request can be sent only once");
    _sent = true;
    if (LocalFileReader::IsLocalAddress(_url)) {
        FinishLocal();
        return;
    }
    auto* easy = static_cast<CURL*>(PrepareEasyHandle());
    Finish(curl_easy_perform(easy));
}

// Works for local addresses too: FinishLocal reads the content to count it and fills in the
// Content-Length header.
std::optional<std::int64_t> WebRequest::QueryContentLength(const std::string& url, std::string& error) {
    auto request = Head(url);
    request->connectTimeout = 30;
    request->stallTimeout = 60;
    request->SendBlocking();
    if (request->result() != WebRequestResult::Success) {
        error = url + ": " + request->error();
        return std::nullopt;
    }
    const auto length = request->GetResponseHeader("Content-Length");
    std::int64_t size = 0;
    if (!length) return size;
    auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), size);
    // The whole value has to be a number that fits: "12x" stops before the end, "-5" is negative
    // and too many digits set ec, and these give 0 instead of an error.
    if (ec != std::errc() || end != length->data() + length->size() || size < 0) return 0;
    return size;
}

void WebRequest::Abort() {
    // An unsent request is left untouched and can still be sent, and a finished one keeps its
    // result.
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
    // Stores the request in the handle, as the header and write callbacks get it through their own
    // data options.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    // Keeps libcurl from using signals for its timeouts, which is needed when transfers run in a
    // program with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, _transfer->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WebRequestCallbacks::Header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebRequestCallbacks::Write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // With a limit of 0 a redirect is not followed, and the 3xx answer itself becomes the
    // response.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, redirectLimit > 0 ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(redirectLimit));
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // A body that is written out as it arrives takes fewer, larger pieces: one write per 64 KiB.
    if (_bodyKind == Body::File || _bodyKind == Body::Receiver) curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 64L * 1024);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (timeout > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(timeout));
    if (connectTimeout > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout));
    if (stallTimeout > 0) {
        // Fewer than 1 byte per second for stallTimeout seconds ends the transfer as
        // CURLE_OPERATION_TIMEDOUT, reported as "Request timeout" like the other time limits.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stallTimeout));
    }
    CertificateValidation::ApplyTo(easy);

    // Tested first, so a HEAD request sends no upload body even when one was set.
    if (_method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (_uploadBody) {
        // The explicit size lets a body contain zero bytes, where libcurl would otherwise measure
        // it as a C string. The data is not copied, so _uploadBody must stay unchanged until the
        // transfer ends.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(_uploadBody->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, _uploadBody->data());
        // The post fields alone already make it a POST. A custom verb is set just for the others,
        // because libcurl repeats such a verb on redirects instead of choosing the method itself.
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
        // libcurl reads "Name:" as an order to leave the header out, and "Name;" as a header with
        // an empty value. The list copies the string, so the local line may go.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        _transfer->headers = curl_slist_append(_transfer->headers, line.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, _transfer->headers);

    if (_bodyKind == Body::File) OpenDownloadFile();
    return easy;
}

void WebRequest::OnStatusLine(long code, std::string line) {
    // A new status line starts a new response (redirects, 100 Continue): forget the last headers.
    _responseCode = code;
    _statusLine = std::move(line);
    _responseHeaders.clear();
    _expectedLength.reset();
}

// Called with the announced length and again with the running total, as a body may come without an
// announcement. With a limit of 100 and 90 bytes taken, a piece of 16 makes 106 and is refused
// whole. HEAD is exempt because its length describes a body that is not sent.
bool WebRequest::AcceptsLength(std::uint64_t length) {
    if (!maxBodyBytes || length <= *maxBodyBytes || _method == "HEAD") return true;
    _bodyError = "body longer than " + std::to_string(*maxBodyBytes) + " bytes";
    return false;
}

bool WebRequest::OnHeaderLine(std::string name, std::string value) {
    if (EqualsIgnoreCase(name, "Content-Length")) {
        std::uint64_t length = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
        // A value that is not entirely a number is kept as a header but gives no expected length.
        if (ec == std::errc() && end == value.data() + value.size()) {
            // Only a successful answer's length counts: a redirect's body is never taken, and an
            // error answer is judged by its status.
            if (_responseCode < 300 && !AcceptsLength(length)) return false;
            _expectedLength = length;
            // Reserving saves regrowth. Above 64 MiB the announced number alone does not claim
            // memory, and the buffer grows as bytes arrive.
            if (_bodyKind == Body::Buffer && length <= (64u << 20)) _body.reserve(static_cast<std::size_t>(length));
        }
    }
    _responseHeaders.emplace_back(std::move(name), std::move(value));
    return true;
}

WebRequest::BodyReceipt WebRequest::OnBody(const char* data, std::size_t size) {
    // The body of an error answer is no content to write out: the transfer ends at its status.
    if (_responseCode >= 400 && (_bodyKind == Body::File || _bodyKind == Body::Receiver)) return BodyReceipt::Refused;
    if (!AcceptsLength(_downloadedBytes + size)) return BodyReceipt::Refused;
    if (_bodyKind == Body::File) {
        if (!_transfer || !_transfer->file || !_transfer->file->Write(std::string_view(data, size), &_bodyError))
            return BodyReceipt::Refused;
    } else if (_bodyKind == Body::Receiver) {
        const BodyReceipt receipt = _receiver ? _receiver(std::string_view(data, size), _bodyError) : BodyReceipt::Refused;
        // The piece is not counted here, because libcurl hands it over again after ResumeBody.
        if (receipt == BodyReceipt::Paused) _bodyPaused = true;
        if (receipt != BodyReceipt::Taken) return receipt;
    } else if (_bodyKind == Body::Buffer) {
        _body.append(data, size);
    }
    // Counted after the piece was taken, and also for a request without a body target, whose
    // pieces are dropped.
    _downloadedBytes += size;
    return BodyReceipt::Taken;
}

void WebRequest::ResumeBody() {
    if (!_bodyPaused) return;
    // Cleared before the handle goes on, since curl_easy_pause may call the receiver right away
    // and a new pause must stay recorded.
    _bodyPaused = false;
    auto* easy = static_cast<CURL*>(easyHandle());
    if (!easy || !_transport) return;
    auto self = weak_from_this().lock();  // the pieces handed over now may end the request's owner
    // Hands the piece held back to the receiver at once, which may pause the transfer again.
    curl_easy_pause(easy, CURLPAUSE_CONT);
    // Read again because the receiver may have aborted the request during the call above, which
    // clears _transport.
    if (_transport) _transport->Advanced();
}

void WebRequest::OpenDownloadFile() {
    std::filesystem::path target(_downloadPath);
    std::error_code ignored;
    if (target.has_parent_path()) {
        // A failure here is not reported on its own: it is left to show when the file is begun
        // below.
        std::filesystem::create_directories(target.parent_path(), ignored);
        AtomicFile::RemoveLeftovers(target.parent_path());
    } else {
        AtomicFile::RemoveLeftovers(".");
    }
    // A local read gets here without PrepareEasyHandle, so it needs a Transfer of its own, with a
    // null easy handle, to hold the file.
    if (!_transfer) _transfer = std::make_unique<Transfer>();
    _transfer->file = AtomicFile::Begin(target, &_bodyError);
}

// Answers true when there is nothing to store. Without keep, the reset drops the uncommitted
// temporary file and the target is left as it was.
bool WebRequest::CloseDownloadFile(bool keep) {
    if (!_transfer || _bodyKind != Body::File) return true;
    if (!keep) {
        _transfer->file.reset();
        return true;
    }
    // A file that could not be begun fails here even if the body was empty and OnBody was not
    // called.
    if (!_transfer->file || !_transfer->file->Commit(AtomicFile::Durability::Unsynced, &_bodyError)) return false;
    _transfer->file.reset();
    return true;
}

void* WebRequest::easyHandle() const { return _transfer ? _transfer->easy : nullptr; }

// A handle added to the transport's multi handle must be removed from it before this call, which
// cleans the handle up.
void WebRequest::ReleaseTransfer() { _transfer.reset(); }

// Sets the result directly instead of through FinishWith, which would complete the operation and
// run its callbacks. Dropping _operation also ends the mutual ownership between the two.
void WebRequest::Abandon() {
    _transport = nullptr;
    _transfer.reset();
    if (isDone()) return;
    _result = WebRequestResult::ConnectionError;
    _error = "Request aborted";
    _operation.reset();
}

// Expects a handle that is no longer in the multi handle, since the transfer is destroyed here
// before callbacks run.
void WebRequest::Finish(int curlCode) {
    auto code = static_cast<CURLcode>(curlCode);
    // Points into _transfer, so the error text has to be built before the reset below.
    const char* errorBuffer = _transfer ? _transfer->errorBuffer : "";
    _transport = nullptr;
    WebRequestResult result = WebRequestResult::Success;
    std::string error;
    // The order of these cases decides the result. A refusal with a reason is a processing error.
    // A download answered with 404 is refused without one, so its CURLE_WRITE_ERROR passes the
    // second test and ends as a ProtocolError with the status line as its text.
    if (code == CURLE_WRITE_ERROR && !_bodyError.empty()) {
        result = WebRequestResult::DataProcessingError;
        error = _bodyError;
    } else if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && _responseCode >= 400)) {
        result = WebRequestResult::ConnectionError;
        error = ConnectionErrorText(code, errorBuffer);
    } else if (_responseCode >= 400) {
        result = WebRequestResult::ProtocolError;
        error = _statusLine.empty() ? "HTTP/1.1 " + std::to_string(_responseCode) : _statusLine;
    }
    // Committing before the request is finished lets callbacks find the file in place, and lets a
    // failed commit still turn success into an error.
    if (!CloseDownloadFile(result == WebRequestResult::Success)) {
        result = WebRequestResult::DataProcessingError;
        error = _bodyError.empty() ? "write " + _downloadPath + ": failed" : _bodyError;
    }
    _transfer.reset();
    FinishWith(result, std::move(error));
}

void WebRequest::FinishLocal() {
    _transport = nullptr;
    _responseCode = 200;
    // A HEAD must not create or replace the target file.
    if (_bodyKind == Body::File && _method != "HEAD") OpenDownloadFile();
    // The content streams into the body like a network answer's, so the same limits hold.
    const auto read = LocalFileReader::Stream(_url, [this](std::string_view piece) {
        return _method == "HEAD" || OnBody(piece.data(), piece.size()) == BodyReceipt::Taken;
    });
    // An error text means the source could not be read. A stop requested by the piece function
    // leaves it empty and is handled below as a refused body.
    if (!read.ok && !read.error.empty()) {
        _responseCode = 0;
        _transfer.reset();
        _body.clear();
        FinishWith(WebRequestResult::ConnectionError, read.error);
        return;
    }
    // The file is committed after a complete read; otherwise the reset below discards it.
    const bool stored = read.ok && CloseDownloadFile(true);
    _transfer.reset();
    if (!stored) {
        _body.clear();
        FinishWith(WebRequestResult::DataProcessingError, _bodyError.empty() ? "the body was refused" : _bodyError);
        return;
    }
    // The length is known once the reading is over. A HEAD of a 5000-byte file reports
    // Content-Length 5000 with an empty body.
    _expectedLength = read.size;
    _responseHeaders = {{"Content-Length", std::to_string(read.size)}};
    FinishWith(WebRequestResult::Success, {});
}

void WebRequest::FinishWith(WebRequestResult result, std::string error) {
    // The first result stands: a later finish neither changes it nor completes the operation
    // twice.
    if (isDone()) return;
    _result = result;
    _error = std::move(error);
    CompleteOperation();
}

void WebRequest::CompleteOperation() {
    // The operation may be the last owner of callbacks that drop this request: keep both alive.
    auto self = weak_from_this().lock();
    // Moving the pointer out first breaks the cycle of request and operation, and leaves nothing
    // to complete again if a callback comes back here. After SendBlocking it is null and nothing
    // runs.
    if (auto operation = std::move(_operation)) operation->Complete();
}

}  // namespace Engine
