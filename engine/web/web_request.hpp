#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/async_operation.hpp"
#include "engine/web/web_form.hpp"

namespace Engine {

class WebRequest;
class WebTransport;

enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

// What SendWebRequest answers: completes on the main thread when the request has finished (with any
// result). A routine can co_await it. It keeps its request alive; the request holds the operation
// only until it completes, so the two never keep each other.
class WebRequestAsyncOperation final : public AsyncOperation {
public:
    const std::shared_ptr<WebRequest>& webRequest() const { return _request; }

private:
    friend class WebRequest;
    std::shared_ptr<WebRequest> _request;
};

// One HTTP request on the current player's transfer engine (a libcurl multi handle driven by the
// frame loop), or a read of a "file://" or "jar:file://PACKAGE!/PATH" address. Create it with one of
// the factories, set headers, send it, await the operation, read the response. Redirects are
// followed; status codes of 400 and above are protocol errors.
class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    enum class Body { Buffer, File, Receiver, None };
    // What a receiver did with a piece. Paused: not taken; the transfer waits (without reading from
    // the network) until ResumeBody, and then hands the same piece again. Refused (with `error`
    // set) ends the request as a DataProcessingError with that text.
    enum class BodyReceipt { Taken, Paused, Refused };
    // Takes each piece of the body as it arrives.
    using BodyReceiver = std::function<BodyReceipt(std::string_view piece, std::string& error)>;

    static std::shared_ptr<WebRequest> Get(std::string url);
    // A form POST (urlencoded; an empty form sends an empty body).
    static std::shared_ptr<WebRequest> Post(std::string url, const WWWForm& form);
    // A POST of a raw body.
    static std::shared_ptr<WebRequest> PostRaw(std::string url, std::string body,
                                               std::string contentType = "application/octet-stream");
    static std::shared_ptr<WebRequest> Put(std::string url, std::string body);
    static std::shared_ptr<WebRequest> Head(std::string url);
    // A GET whose body goes straight to a file: written to an AtomicFile beside `path` and
    // renamed into place when the request succeeds, so a failed download never leaves a torn file.
    // Leftover temporaries of ended processes in that directory are removed first.
    static std::shared_ptr<WebRequest> Download(std::string url, std::string path);

    // Blocking: a HEAD of `url` on the calling thread (no player needed), answering its
    // "Content-Length" (0 when missing or unparsable). A failed request (transport error or HTTP
    // error status) answers nullopt with `error` set to "URL: reason". Gives up after 30 s without
    // a connection or 60 s without a byte.
    static std::optional<std::int64_t> QueryContentLength(const std::string& url, std::string& error);

    WebRequest(std::string method, std::string url);
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // Request side; change before sending.
    void SetRequestHeader(const std::string& name, const std::string& value);
    std::optional<std::string> GetRequestHeader(const std::string& name) const;
    void SetUploadBody(std::string body, std::string contentType);
    void SetDownloadFile(std::string path);
    // The body goes to `receiver` instead of a buffer or a file.
    void SetBodyReceiver(BodyReceiver receiver);
    void SetNoBody();
    // Seconds until the transfer is given up (0: no limit).
    int timeout = 0;
    // Seconds without a single byte received after which the transfer is given up as a timeout
    // (0: wait as long as the connection stays open).
    int stallTimeout = 0;
    // Seconds to wait for the connection (0: the transport's default).
    int connectTimeout = 0;
    int redirectLimit = 32;
    // A body longer than this (announced or received) ends the request as a DataProcessingError
    // "body longer than N bytes", before the excess is taken.
    std::optional<std::uint64_t> maxBodyBytes;

    // Starts the request on the current player. Sending twice is an error.
    std::shared_ptr<WebRequestAsyncOperation> SendWebRequest();
    // Performs the request on the calling thread and answers when it has finished; no player and
    // no operation are involved. Sending twice is an error.
    void SendBlocking();
    // Ends a request in flight at once: ConnectionError "Request aborted"; the operation completes.
    void Abort();
    // Main thread: lets a transfer that its receiver paused go on (nothing when it is not paused).
    void ResumeBody();
    bool bodyPaused() const { return _bodyPaused; }
    // Releases the request's resources (aborting it when in flight).
    void Dispose() { Abort(); }

    const std::string& url() const { return _url; }
    const std::string& method() const { return _method; }
    bool isDone() const { return _result != WebRequestResult::InProgress; }
    bool isSent() const { return _sent; }
    WebRequestResult result() const { return _result; }
    bool isNetworkError() const { return _result == WebRequestResult::ConnectionError; }
    bool isHttpError() const { return _result == WebRequestResult::ProtocolError; }
    // Empty on success.
    const std::string& error() const { return _error; }
    long responseCode() const { return _responseCode; }
    std::optional<std::string> GetResponseHeader(const std::string& name) const;  // case-insensitive
    const std::vector<std::pair<std::string, std::string>>& GetResponseHeaders() const { return _responseHeaders; }
    // Body bytes received so far (also for file downloads).
    std::uint64_t downloadedBytes() const { return _downloadedBytes; }
    // 0..1 from Content-Length while running (0 when unknown); 1 when done.
    float downloadProgress() const;

    Body bodyKind() const { return _bodyKind; }
    // Whether the body is buffered in memory (false for HEAD and file downloads).
    bool hasBodyBuffer() const { return _bodyKind == Body::Buffer; }
    const std::string& text() const { return _body; }
    std::span<const std::uint8_t> data() const {
        return {reinterpret_cast<const std::uint8_t*>(_body.data()), _body.size()};
    }
    const std::string& downloadPath() const { return _downloadPath; }

private:
    friend class WebTransport;
    friend struct WebRequestCallbacks;
    void* PrepareEasyHandle();  // CURL*
    void* easyHandle() const;   // CURL* of the transfer in flight, or null
    void ReleaseTransfer();
    // The player went while the request was in flight: it ends aborted without callbacks.
    void Abandon();
    void OnStatusLine(long code, std::string line);
    bool OnHeaderLine(std::string name, std::string value);  // false: the answer is refused
    BodyReceipt OnBody(const char* data, std::size_t size);
    void Finish(int curlCode);
    void FinishLocal();
    void FinishWith(WebRequestResult result, std::string error);
    void CompleteOperation();
    void OpenDownloadFile();
    bool CloseDownloadFile(bool keep);  // false (with _bodyError set) when the file could not be stored
    bool AcceptsLength(std::uint64_t length);

    std::string _method;
    std::string _url;
    std::vector<std::pair<std::string, std::string>> _requestHeaders;
    std::optional<std::string> _uploadBody;
    Body _bodyKind = Body::Buffer;
    std::string _downloadPath;
    BodyReceiver _receiver;
    std::string _bodyError;  // why the body was refused
    bool _bodyPaused = false;

    bool _sent = false;
    WebRequestResult _result = WebRequestResult::InProgress;
    std::string _error;
    long _responseCode = 0;
    std::string _statusLine;
    std::vector<std::pair<std::string, std::string>> _responseHeaders;
    std::string _body;
    std::uint64_t _downloadedBytes = 0;
    std::optional<std::uint64_t> _expectedLength;

    struct Transfer;
    std::unique_ptr<Transfer> _transfer;
    WebTransport* _transport = nullptr;
    std::shared_ptr<WebRequestAsyncOperation> _operation;
};

}  // namespace Engine
