#include "framework/log/log_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "framework/text/strings.hpp"

namespace Framework::Log {

std::unique_ptr<LogFile> LogFile::Builder::Build(const std::string& filePath) {
    const std::filesystem::path path(filePath);
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    // There is no O_TRUNC: writing abc over a file that holds 12345 leaves abc45.
    const int fd = ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot open log file " + filePath + ": " + std::strerror(errno));
    return std::make_unique<LogFile>(Key{}, filePath, fd);
}

LogFile::LogFile(Key, std::string filePath, int fd) : _filePath(std::move(filePath)), _fd(fd) {}

LogFile::~LogFile() { Close(); }

LogFile& LogFile::Log(std::string_view log) {
    if (_fd < 0) throw std::runtime_error("log file " + _filePath + " is closed");
    std::size_t written = 0;
    // write may take only part of the bytes, so the loop goes on from where it stopped and repeats
    // an interrupted call.
    while (written < log.size()) {
        const ssize_t n = ::write(_fd, log.data() + written, log.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("cannot write log file " + _filePath + ": " + std::strerror(errno));
        }
        written += static_cast<std::size_t>(n);
    }
    return *this;
}

std::string LogFile::AppendLine(std::string_view text) {
    return Append(std::string(text) + "\n");
}

std::string LogFile::AppendLine(int value) { return AppendLine(std::to_string(value)); }

std::string LogFile::Append(std::string_view text) {
    _stringBuilder.append(text);
    return std::string(text);
}

std::string LogFile::Append(int value) { return Append(std::to_string(value)); }

std::string LogFile::AppendFormat(std::string_view format, std::span<const std::any> args) {
    return Append(Strings::Format(format, args));
}

void LogFile::Replace(std::string_view oldString, std::string_view newString) {
    // An empty pattern matches without moving the search forward, so the loop below would never
    // end.
    if (oldString.empty()) throw std::invalid_argument("the text to replace must not be empty");
    std::string result;
    std::size_t from = 0;
    // The search resumes behind each match in the old text, so inserted text is not searched
    // again: replacing a with aa turns aba into aabaa.
    for (std::size_t at; (at = _stringBuilder.find(oldString, from)) != std::string::npos; from = at + oldString.size()) {
        result.append(_stringBuilder, from, at - from);
        result.append(newString);
    }
    result.append(_stringBuilder, from, std::string::npos);
    _stringBuilder = std::move(result);
}

void LogFile::Flush() { Log(_stringBuilder); }

void LogFile::Close() {
    if (_fd >= 0) ::close(_fd);
    // Makes a second Close, such as the destructor's, do nothing.
    _fd = -1;
}

}  // namespace Framework::Log
