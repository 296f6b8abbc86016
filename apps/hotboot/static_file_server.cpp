#include "apps/hotboot/static_file_server.hpp"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace Hotboot {
namespace {

// Small files are answered from memory (httplib cuts their ranges); larger ones are streamed.
constexpr std::uintmax_t kInMemoryLimit = 1 << 20;

std::string ContentType(const std::filesystem::path& path) {
    auto extension = path.extension().string();
    if (extension == ".json") return "application/json";
    if (extension == ".txt") return "text/plain; charset=utf-8";
    if (extension == ".html") return "text/html; charset=utf-8";
    return "application/octet-stream";
}

bool AnyRangeSatisfiable(const httplib::Ranges& ranges, std::uintmax_t size) {
    for (const auto& [first, last] : ranges) {
        if (first < 0) {  // suffix range "-N"
            if (last > 0 && size > 0) return true;
        } else if (static_cast<std::uintmax_t>(first) < size && (last < 0 || last >= first)) {
            return true;
        }
    }
    return false;
}

bool IsInside(const std::filesystem::path& root, const std::filesystem::path& candidate) {
    auto r = root.begin(), c = candidate.begin();
    for (; r != root.end(); ++r, ++c) {
        if (r->empty()) continue;  // trailing separator of the root
        if (c == candidate.end() || *r != *c) return false;
    }
    return true;
}

}  // namespace

struct StaticFileServer::Impl {
    httplib::Server server;
    std::filesystem::path canonicalRoot;
};

std::optional<std::filesystem::path> StaticFileServer::Resolve(const std::filesystem::path& canonicalRoot,
                                                               const std::string& requestPath) {
    if (requestPath.empty() || requestPath.front() != '/') return std::nullopt;
    std::string relative = requestPath.substr(1);
    if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string::npos ||
        relative.find('\\') != std::string::npos)
        return std::nullopt;
    std::filesystem::path path(relative);
    if (path.is_absolute() || path.has_root_name()) return std::nullopt;
    for (const auto& part : path)
        if (part == "..") return std::nullopt;
    std::error_code error;
    auto resolved = std::filesystem::canonical(canonicalRoot / path, error);  // follows symbolic links
    if (error || !IsInside(canonicalRoot, resolved)) return std::nullopt;
    if (!std::filesystem::is_regular_file(resolved, error)) return std::nullopt;
    return resolved;
}

StaticFileServer::StaticFileServer(std::filesystem::path root, const std::string& bindAddress, int port)
    : _impl(std::make_unique<Impl>()), _root(std::move(root)), _bindAddress(bindAddress) {
    std::error_code error;
    _impl->canonicalRoot = std::filesystem::canonical(_root, error);
    if (error || !std::filesystem::is_directory(_impl->canonicalRoot))
        throw std::runtime_error("not a directory: " + _root.string());

    auto& server = _impl->server;
    server.set_keep_alive_max_count(100000);
    // An idle client connection holds a worker (and so Stop) for at most this long.
    server.set_keep_alive_timeout(5);
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        ++_requests;
        auto file = Resolve(_impl->canonicalRoot, request.path);
        if (!file) {
            response.status = 404;
            response.set_content("not found\n", "text/plain");
            return;
        }
        std::error_code sizeError;
        std::uintmax_t size = std::filesystem::file_size(*file, sizeError);
        if (sizeError) {
            response.status = 404;
            response.set_content("not found\n", "text/plain");
            return;
        }
        if (!request.ranges.empty() && !AnyRangeSatisfiable(request.ranges, size)) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        response.set_header("Accept-Ranges", "bytes");
        const std::string type = ContentType(*file);
        if (size <= kInMemoryLimit) {
            std::ifstream in(*file, std::ios::binary);
            std::string body(static_cast<std::size_t>(size), '\0');
            if (!in.read(body.data(), static_cast<std::streamsize>(size))) {
                response.status = 500;
                response.set_content("cannot read file\n", "text/plain");
                return;
            }
            response.set_content(std::move(body), type.c_str());
            return;
        }
        auto stream = std::make_shared<std::ifstream>(*file, std::ios::binary);
        response.set_content_provider(
            static_cast<std::size_t>(size), type,
            [stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                std::vector<char> buffer(std::min<std::size_t>(length, 256 * 1024));
                stream->seekg(static_cast<std::streamoff>(offset));
                std::size_t n = std::min(length, buffer.size());
                if (!stream->read(buffer.data(), static_cast<std::streamsize>(n))) return false;
                return sink.write(buffer.data(), n);
            });
    };
    server.Get(R"(/.*)", handler);
    _port = port == 0 ? server.bind_to_any_port(bindAddress) : (server.bind_to_port(bindAddress, port) ? port : -1);
    if (_port <= 0) throw std::runtime_error("cannot listen on " + bindAddress + ":" + std::to_string(port));
}

StaticFileServer::~StaticFileServer() { Stop(); }

std::string StaticFileServer::url() const {
    std::string host = _bindAddress.find(':') != std::string::npos ? "[" + _bindAddress + "]" : _bindAddress;
    return "http://" + host + ":" + std::to_string(_port) + "/";
}

void StaticFileServer::Start() {
    if (_thread.joinable()) return;
    _thread = std::thread([this] { _impl->server.listen_after_bind(); });
    // Stop() only reaches a server that has begun listening.
    for (int i = 0; i < 5000 && !_impl->server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void StaticFileServer::Stop() {
    _impl->server.stop();
    if (_thread.joinable()) _thread.join();
}

}  // namespace Hotboot
