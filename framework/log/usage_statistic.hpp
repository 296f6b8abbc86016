#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Framework::Log {

// A statistics text: every traced value on its own line.
class UsageStatistic {
public:
    static constexpr std::size_t Capacity = 3072;

    class Builder {
    public:
        static std::unique_ptr<UsageStatistic> Build();
    };

    struct Key {
    private:
        Key() = default;
        friend class Builder;
    };
    explicit UsageStatistic(Key);

    UsageStatistic& Trace(std::string_view value);
    UsageStatistic& Trace(const char* value) { return Trace(std::string_view(value ? value : "")); }
    UsageStatistic& Trace(std::int32_t value);
    UsageStatistic& Trace(std::uint32_t value);
    UsageStatistic& Trace(float value);
    UsageStatistic& Trace(double value);
    UsageStatistic& Trace(std::int64_t value);
    UsageStatistic& Trace(const std::any& value);
    UsageStatistic& Clear();
    const std::string& String() const { return _stringBuilder; }
    // Replaces the file at `path` with the text; false (with a platform-log warning) on failure.
    bool SaveToFile(const std::string& path) const;

private:
    UsageStatistic& Line(std::string text);
    std::string _stringBuilder;
};

}  // namespace Framework::Log
