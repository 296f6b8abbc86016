#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace TestSupport {

// What the server does wrong for a path.
enum class Fault {
    None,
    Status,         // answers `status` with a short body
    ResetMidBody,   // sends the headers and half the body, then resets the connection
    SlowFirstByte,  // holds the answer back for `delaySeconds` (or until Release())
    ShortBody,      // announces the full Content-Length, sends half and closes
    CorruptBody,    // flips the bytes of the body (same length)
    IgnoreRange,    // answers a Range request with 200 and the whole body
    NoLength,       // answers without Content-Length and closes the connection after the body
    StallMidBody,   // sends the body up to `splitAt`, holds the rest until Release()
    Endless,        // answers without Content-Length and repeats the body until the client leaves
};

struct FaultRule {
    Fault fault = Fault::None;
    int status = 500;
    std::string statusBody;    // body of a Status answer ("" gives "error <status>")
    double delaySeconds = 30;  // SlowFirstByte
    int times = -1;            // how many requests it applies to; -1: all of them
    std::size_t splitAt = 0;   // where a body is cut (ResetMidBody, ShortBody, StallMidBody); 0: half

    static FaultRule Of(Fault fault, int times = -1) {
        FaultRule rule;
        rule.fault = fault;
        rule.times = times;
        return rule;
    }
    static FaultRule Status(int status, std::string body = "", int times = -1) {
        FaultRule rule = Of(Fault::Status, times);
        rule.status = status;
        rule.statusBody = std::move(body);
        return rule;
    }
};

struct ReceivedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
    int connection = 0;  // serial number of the connection it came on
};

// An HTTP/1.1 server on 127.0.0.1 (port 0: the system picks one) over plain sockets, so that each
// fault is exact at the byte level. Files live in memory; GET, HEAD and POST/PUT (echoing nothing)
// are answered with keep-alive, byte ranges as 206. Every request is recorded.
class FaultServer {
public:
    FaultServer();
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    int port() const { return _port; }
    // "http://127.0.0.1:PORT"
    std::string baseUrl() const;

    void AddFile(const std::string& path, std::string body);
    // Extra header lines ("Name: value") sent with the answers for the path (a Status fault's too).
    void SetHeaders(const std::string& path, std::vector<std::string> headerLines);
    void SetFault(const std::string& path, FaultRule rule);
    void ClearFault(const std::string& path);
    // Lets held SlowFirstByte answers go at once.
    void Release();

    // Requests received for `path` (without query); every request when `path` is empty.
    int RequestCount(const std::string& path = "") const;
    std::vector<ReceivedRequest> requests() const;
    int connectionCount() const;

    void Stop();

private:
    void AcceptLoop();
    void Serve(int socket, int connection);
    bool Answer(int socket, const ReceivedRequest& request);

    int _listen = -1;
    int _port = 0;
    std::thread _acceptor;
    mutable std::mutex _mutex;
    std::condition_variable _released;
    bool _releaseAll = false;
    bool _stopping = false;
    std::map<std::string, std::string> _files;
    std::map<std::string, std::vector<std::string>> _headers;
    std::map<std::string, FaultRule> _faults;
    std::vector<ReceivedRequest> _requests;
    std::vector<int> _sockets;
    std::vector<std::thread> _workers;
    int _connections = 0;
};

}  // namespace TestSupport
