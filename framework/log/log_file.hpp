#pragma once

#include <any>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace Framework::Log {

// A text assembled in memory and written to a file. The file is opened for writing without being
// truncated: writes start at its beginning and follow one another.
class LogFile {
public:
    class Builder {
    public:
        // Opens `filePath`, creating its directory and the file when missing. Throws
        // std::runtime_error naming the path when it cannot be opened.
        static std::unique_ptr<LogFile> Build(const std::string& filePath);
    };

    struct Key {
    private:
        Key() = default;
        friend class Builder;
    };
    LogFile(Key, std::string filePath, int fd);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Writes `log` (UTF-8) at the file's current position. Throws std::runtime_error when the file
    // is closed or the write fails.
    LogFile& Log(std::string_view log);

    // These work on the internal text only; each answers the piece it appended (with the line
    // break, for AppendLine).
    std::string AppendLine(std::string_view text);
    std::string AppendLine(int value);
    std::string Append(std::string_view text);
    std::string Append(int value);
    std::string AppendFormat(std::string_view format, std::span<const std::any> args);
    void Replace(std::string_view oldString, std::string_view newString);

    // Writes the whole internal text with Log and keeps it: a second Flush writes it again.
    void Flush();
    void Close();

    const std::string& filePath() const { return _filePath; }
    const std::string& text() const { return _stringBuilder; }

private:
    std::string _filePath;
    int _fd = -1;
    std::string _stringBuilder;
};

}  // namespace Framework::Log
