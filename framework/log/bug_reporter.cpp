#include "framework/log/bug_reporter.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/platform/application.hpp"
#include "engine/platform/files.hpp"
#include "engine/reset_registry.hpp"
#include "engine/ui/screen_capture.hpp"
#include "engine/web/web_request.hpp"
#include "framework/core/exec.hpp"
#include "framework/core/invocation.hpp"
#include "framework/text/strings.hpp"
#include "framework/log/rd.hpp"
#include "framework/log/report_common.hpp"

namespace Framework::BugReport {
namespace {
// Adding and removing use this one object, so Release names the same listener that Initialize
// added.
const Engine::Debug::LogListener& Listener() {
    static const Engine::Debug::LogListener listener(&BugReporter::OnLogMessage);
    return listener;
}

std::string Trim(std::string text) {
    // Takes unsigned char because std::isspace is undefined for negative values, which UTF-8 bytes
    // can be where char is signed.
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    // base() points just past the last character that is not a space, so only the tail is erased.
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    return text;
}

// A title pattern. PCRE2 rather than std::regex: std::regex backtracks on its own stack, so a long
// run of word characters in a stack trace took minutes or overflowed it; PCRE2 keeps its backtracking
// on the heap and stops at its match limit, which here counts as no match.
class TitlePattern {
public:
    explicit TitlePattern(std::string_view pattern) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // Unicode word characters, as source and method names may have them; a stack trace that is
        // not valid UTF-8 is still searched where it is.
        _code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                  PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr));
        if (!_code) throw std::logic_error("bug report title pattern does not compile: " + std::string(pattern));
        pcre2_jit_compile(_code.get(), PCRE2_JIT_COMPLETE);  // without JIT support the interpreter runs
    }

    std::optional<std::string> FirstMatch(std::string_view text) const {
        std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> match(
            pcre2_match_data_create_from_pattern(_code.get(), nullptr), pcre2_match_data_free);
        if (pcre2_match(_code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, match.get(),
                        nullptr) < 0)
            return std::nullopt;
        // The first pair is the whole match as start and end byte offsets: 3 and 9 give the 6
        // bytes from offset 3.
        const PCRE2_SIZE* span = pcre2_get_ovector_pointer(match.get());
        return std::string(text.substr(span[0], span[1] - span[0]));
    }

private:
    struct CodeFree {
        void operator()(pcre2_code* code) const { pcre2_code_free(code); }
    };
    std::unique_ptr<pcre2_code, CodeFree> _code;
};

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so a replacement is not searched again. `from`
    // must not be empty: it would match at each position and the loop would not end.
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

// Also clears the once-only flag, so a later exception can be reported, but only after Initialize
// has run again.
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
    // Set before the steps below, so an exception logged while they run does not start a second
    // report.
    _hasCatchedException = true;
    Exec::Ex(catchedException);
    Log::WriteExceptionBlock(condition, stackTrace);
    _title = "!【异常】 " + GenTitle(stackTrace);
    ReportInternal("", Log::RD::GetLog().value_or(""));
    Capture();
    // Later than the 0.1 delay after which Capture has the file read, so the bytes can be there;
    // without them Upload does nothing.
    Invocation::Invoke(Engine::Action(&BugReporter::Upload), 0.2f);
}

void BugReporter::Report(const std::string& title, const std::string& desc, const std::string& log) {
    _title = title;
    // The heading keeps this text from being empty even for an empty `log`, so only a missing
    // server address stops ReportInternal here.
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

// Lays out a 4-byte length, the title and then the picture up to the end. The length counts the
// title's bytes, not its characters, and goes lowest byte first: 300 becomes 2C 01 00 00.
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
    // Emptied once copied into the body, so the next Upload does not send the same picture again.
    bytes.clear();
    Engine::WebRequest::Put(_uploadUrl, std::move(body))->SendWebRequest();
}

void BugReporter::Capture() {
    if (_tmpFilePath.empty()) return;
    // A picture left by an earlier capture must not pass for this one when this one fails.
    Engine::Files::Delete(_tmpFilePath);
    Engine::ScreenCapture::CaptureScreenshot(_tmpFilePath);
    Invocation::Invoke(Engine::Action(&BugReporter::ReadScreenshot), 0.1f);
}

void BugReporter::ReadScreenshot() {
    // A screenshot that is not there yet is simply not uploaded.
    if (auto data = Engine::Files::ReadAllBytes(_tmpFilePath)) bytes = std::move(*data);
}

// Shortens a stack trace to a title: a source position if there is one, else a method call after a
// known marker, else the current time. From "(at Foo.cs:42)" the first pattern takes "Foo.cs:42)",
// which becomes "Foo.cs第42行".
std::string BugReporter::GenTitle(const std::string& log) {
    std::string text = log;
    // The order of the list decides: the first marker found cuts the text, even if a later one
    // stands further forward in the trace.
    for (const auto& marker : customScriptDirIdentifier) {
        if (auto at = log.find(marker); at != std::string::npos) {
            text = log.substr(at);
            break;
        }
    }
    static const TitlePattern sourceLine(R"(\w+.cs:[0-9]+\))");
    static const TitlePattern methodCall(R"([\w+\.]+\w+(\s+)?\()");
    std::string found;
    if (auto line = sourceLine.FirstMatch(text)) {
        found = std::move(*line);
    } else {
        for (const auto& marker : stackTraceIdentifier) {
            if (auto at = text.find(marker); at != std::string::npos) {
                if (auto method = methodCall.FirstMatch(std::string_view(text).substr(at))) found = std::move(*method);
                // Stops at the first marker present even when no method call follows it; the title
                // is then the time.
                break;
            }
        }
    }
    if (found.empty()) return Log::LongTimeNow();
    ReplaceAll(found, ":", "第");
    ReplaceAll(found, ")", "行");
    ReplaceAll(found, "(", "");
    // The method pattern takes in the bracket and the spaces before it: "Game.Run (" has lost the
    // bracket above and loses the space here.
    return Trim(found);
}

namespace {
const Engine::ResetRegistration kReset{"BugReporter", [] { BugReporter::Reset(); }};
}  // namespace

}  // namespace Framework::BugReport

namespace Framework::Log {

// Sends the recorded log through the reporter; an absent or empty log sends nothing and leaves the
// reporter's title unchanged.
void RD::Commit(const std::string& title, const std::string& desc) {
    auto log = GetLog();
    if (log && !log->empty()) BugReport::BugReporter::Report(title, desc, *log);
}

}  // namespace Framework::Log
