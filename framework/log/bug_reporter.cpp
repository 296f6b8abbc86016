#include "framework/log/bug_reporter.hpp"

#include <algorithm>
#include <filesystem>
#include <regex>

#include "engine/platform/application.hpp"
#include "engine/platform/files.hpp"
#include "engine/screen_capture.hpp"
#include "engine/web/web_request.hpp"
#include "framework/core/invocation.hpp"
#include "framework/core/strings.hpp"
#include "framework/log/rd.hpp"
#include "framework/log/report_common.hpp"

namespace Framework::BugReport {
namespace {
const Engine::Debug::LogListener& Listener() {
    static const Engine::Debug::LogListener listener(&BugReporter::OnLogMessage);
    return listener;
}

std::string Trim(std::string text) {
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    return text;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}
}  // namespace

void BugReporter::Initialize(const std::string& serverUrl, const std::string& uploadUrl) {
    if (serverUrl.empty()) return;
    Engine::Debug::AddLogListener(Listener());
    _serverUrl = serverUrl;
    _uploadUrl = uploadUrl;
    _tmpFilePath = (std::filesystem::path(Engine::Application::persistentDataPath()) / "tmp.png").string();
}

void BugReporter::Release() { Engine::Debug::RemoveLogListener(Listener()); }

void BugReporter::Reset() {
    Release();
    _serverUrl.clear();
    _uploadUrl.clear();
    _title.clear();
    _tmpFilePath.clear();
    _hasCatchedException = false;
    bytes.clear();
    catchedException = {};
}

void BugReporter::OnLogMessage(const std::string& condition, const std::string& stackTrace, Engine::LogType type) {
    if (Log::RunsInEditor() || type != Engine::LogType::Exception || _hasCatchedException) return;
    _hasCatchedException = true;
    if (catchedException && !catchedException.IsDead()) catchedException();
    Log::WriteExceptionBlock(condition, stackTrace);
    _title = "!【异常】 " + GenTitle(stackTrace);
    ReportInternal("", Log::RD::GetLog().value_or(""));
    Capture();
    Invocation::Invoke(Engine::Action(&BugReporter::Upload), 0.2f);
}

void BugReporter::Report(const std::string& title, const std::string& desc, const std::string& log) {
    _title = title;
    ReportInternal(desc, Strings::Format("【操作日志】\n{0}\n{1}", std::string(Log::RD::Sep), log));
}

void BugReporter::ReportInternal(const std::string& desc, const std::string& log) {
    if (_serverUrl.empty() || log.empty()) return;
    Engine::WWWForm form;
    form.AddField("title", _title);
    form.AddField("desc", desc);
    form.AddField("log", log);
    Engine::WebRequest::Post(_serverUrl, form)->SendWebRequest();
    Upload();
}

std::string BugReporter::UploadBody(std::string_view title, const std::vector<std::uint8_t>& screenshot) {
    const auto length = static_cast<std::int32_t>(title.size());
    std::string body;
    body.reserve(4 + title.size() + screenshot.size());
    for (int shift = 0; shift < 32; shift += 8) body.push_back(static_cast<char>((static_cast<std::uint32_t>(length) >> shift) & 0xFF));
    body.append(title);
    body.append(screenshot.begin(), screenshot.end());
    return body;
}

void BugReporter::Upload() {
    if (_title.empty() || _uploadUrl.empty() || bytes.empty()) return;
    std::string body = UploadBody(_title, bytes);
    bytes.clear();
    Engine::WebRequest::Put(_uploadUrl, std::move(body))->SendWebRequest();
}

void BugReporter::Capture() {
    if (_tmpFilePath.empty()) return;
    Engine::ScreenCapture::CaptureScreenshot(_tmpFilePath);
    Invocation::Invoke(Engine::Action(&BugReporter::ReadScreenshot), 0.1f);
}

void BugReporter::ReadScreenshot() {
    // A screenshot that is not there yet is simply not uploaded.
    if (auto data = Engine::Files::ReadAllBytes(_tmpFilePath)) bytes = std::move(*data);
}

std::string BugReporter::GenTitle(const std::string& log) {
    std::string text = log;
    for (const auto& marker : customScriptDirIdentifier) {
        if (auto at = log.find(marker); at != std::string::npos) {
            text = log.substr(at);
            break;
        }
    }
    static const std::regex sourceLine(R"(\w+.cs:[0-9]+\))");
    static const std::regex methodCall(R"([\w+\.]+\w+(\s+)?\()");
    std::smatch match;
    std::string found;
    if (std::regex_search(text, match, sourceLine)) {
        found = match.str();
    } else {
        for (const auto& marker : stackTraceIdentifier) {
            if (auto at = text.find(marker); at != std::string::npos) {
                const std::string tail = text.substr(at);
                if (std::regex_search(tail, match, methodCall)) found = match.str();
                break;
            }
        }
    }
    if (found.empty()) return Log::LongTimeNow();
    ReplaceAll(found, ":", "第");
    ReplaceAll(found, ")", "行");
    ReplaceAll(found, "(", "");
    return Trim(found);
}

}  // namespace Framework::BugReport

namespace Framework::Log {

void RD::Commit(const std::string& title, const std::string& desc) {
    auto log = GetLog();
    if (log && !log->empty()) BugReport::BugReporter::Report(title, desc, *log);
}

}  // namespace Framework::Log
