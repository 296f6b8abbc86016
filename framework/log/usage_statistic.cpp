#include "framework/log/usage_statistic.hpp"

#include "engine/debug_log.hpp"
#include "engine/platform/files.hpp"
#include "framework/text/composite_format.hpp"

namespace Framework::Log {

std::unique_ptr<UsageStatistic> UsageStatistic::Builder::Build() {
    return std::make_unique<UsageStatistic>(Key{});
}

// Only a starting reservation; the text can grow past it.
UsageStatistic::UsageStatistic(Key) { _stringBuilder.reserve(Capacity); }

UsageStatistic& UsageStatistic::Line(std::string text) {
    _stringBuilder.append(text);
    _stringBuilder.push_back('\n');
    return *this;
}

UsageStatistic& UsageStatistic::Trace(std::string_view value) { return Line(std::string(value)); }
UsageStatistic& UsageStatistic::Trace(std::int32_t value) { return Line(ToText(std::any(value))); }
UsageStatistic& UsageStatistic::Trace(std::uint32_t value) { return Line(ToText(std::any(value))); }
UsageStatistic& UsageStatistic::Trace(float value) { return Line(ToText(std::any(value))); }
UsageStatistic& UsageStatistic::Trace(double value) { return Line(ToText(std::any(value))); }
UsageStatistic& UsageStatistic::Trace(std::int64_t value) { return Line(ToText(std::any(value))); }
UsageStatistic& UsageStatistic::Trace(const std::any& value) {
    // An empty any still adds a line, a blank one, without asking ToText.
    return Line(value.has_value() ? ToText(value) : std::string());
}

UsageStatistic& UsageStatistic::Clear() {
    _stringBuilder.clear();
    return *this;
}

bool UsageStatistic::SaveToFile(const std::string& path) const {
    std::string error;
    if (Engine::Files::WriteAllText(path, _stringBuilder, &error)) return true;
    Engine::Debug::LogWarning("usage statistics not saved: " + error);
    return false;
}

}  // namespace Framework::Log
