/*
 * Collects exceptions in memory, has CrashHandler write fatal signals to files, and posts the
 * files left in the persistent data directory to a server as JSON. Init must come before
 * EnableExceptionHandler, which refuses to work without it. SendPendingReports turns each waiting
 * file into a document, adding symbols where they can be found, and deletes the file only once the
 * server has accepted it. One static state is shared by the log listener, the frame hook and the
 * completion callbacks, which all reach it through Crash().
 */
#include "sdk/stand_ins/crash_report.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/connection.hpp"
#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/crash_handler.hpp"
#include "sdk/stand_ins/crash_symbols.hpp"
#include "engine/platform/files.hpp"
#include "engine/player.hpp"
#include "engine/reset_registry.hpp"
#include "engine/web/web_request.hpp"

namespace Sdk {

using namespace Engine;

namespace {

namespace fs = std::filesystem;

struct CrashState;
// Declared ahead of the struct because the listener's initializer inside it already calls this
// function.
CrashState& Crash();

struct CrashState {
    bool initialized = false;
    std::string appId;
    std::string channelId;
    bool debug = false;
    bool handlerEnabled = false;
    std::vector<CrashReport::Report> reports;
    // Kept as a member because Reset has to pass the same listener to RemoveExceptionListener. Log
    // messages of other types are ignored.
    Debug::LogListener listener{[](const std::string& message, const std::string& stackTrace, LogType type) {
        if (type == LogType::Exception) Crash().reports.push_back({message, stackTrace});
    }};
    std::function<std::optional<std::string>()> readResourceVersion;
    std::string resourceVersion;
    Connection resourceVersionWatch;
    std::set<std::string> sending;  // files posted and not yet answered
    int delivered = 0;
    int failed = 0;
    int generation = 0;  // answers to posts of an earlier set-up are not counted after Reset
};

CrashState& Crash() {
    static CrashState state;
    return state;
}

std::string ReportDirectory() {
    return Application::persistentDataPath();
}

bool IsReportName(const std::string& name) {
    return name.starts_with(CrashHandler::kReportPrefix) && name.ends_with(CrashHandler::kReportSuffix);
}

// The line must start with the key; callers check that first, as only the key's length is used
// here.
std::string After(const std::string& line, std::string_view key) {
    return line.substr(key.size());
}

// The symbols of each module file, read once for all the reports of a start.
class Symboliser {
public:
    std::optional<std::string> At(const std::string& module, std::uint64_t fileOffset) {
        auto found = _modules.find(module);
        // A failed load is stored too, as an empty entry, so a module without readable symbols is
        // tried once and not again for every frame.
        if (found == _modules.end()) found = _modules.emplace(module, ElfSymbols::Load(module)).first;
        return found->second ? found->second->At(fileOffset) : std::nullopt;
    }

private:
    std::map<std::string, std::optional<ElfSymbols>> _modules;
};

// "0x<address> <module> +0x<offset>", the module possibly holding spaces ("... (deleted)").
nlohmann::ordered_json Frame(const std::string& text, bool returnAddress, Symboliser& symbols) {
    // Stops at the first part that does not fit and returns what was read so far; text without a
    // space yields the address alone.
    nlohmann::ordered_json frame;
    const auto space = text.find(' ');
    frame["address"] = text.substr(0, space);
    if (space == std::string::npos) return frame;
    const std::string rest = text.substr(space + 1);
    // Searching from the end lets the module name hold spaces. "0x7f10 /tmp/a b.so +0x1234" gives
    // the module "/tmp/a b.so" and the offset "0x1234".
    const auto plus = rest.rfind(" +0x");
    if (plus == std::string::npos) return frame;
    const std::string module = rest.substr(0, plus);
    // Skips the space and the plus sign but keeps "0x", which stoull accepts in base 16.
    const std::string offset = rest.substr(plus + 2);
    frame["module"] = module;
    frame["offset"] = offset;
    std::uint64_t value = 0;
    try {
        value = std::stoull(offset, nullptr, 16);
    } catch (const std::exception&) {
        // An offset that cannot be read as a number costs only the symbol; address, module and
        // offset text stay in the frame.
        return frame;
    }
    // A return address is the instruction after the call: look up the call itself.
    if (returnAddress && value > 0) --value;
    if (auto symbol = symbols.At(module, value)) frame["symbol"] = *symbol;
    return frame;
}

std::optional<std::string> DocumentOf(const std::string& reportText, Symboliser& symbols);

}  // namespace

void CrashReport::Init(std::string appId, bool debug, std::string channelId) {
    auto& state = Crash();
    state.initialized = true;
    state.appId = std::move(appId);
    state.debug = debug;
    state.channelId = std::move(channelId);
}

bool CrashReport::initialized() {
    return Crash().initialized;
}
const std::string& CrashReport::appId() {
    return Crash().appId;
}
const std::string& CrashReport::channelId() {
    return Crash().channelId;
}
bool CrashReport::debug() {
    return Crash().debug;
}

void CrashReport::EnableExceptionHandler() {
    auto& state = Crash();
    if (!state.initialized) {
        Debug::LogWarning("CrashReport: the exception handler needs Init first");
        return;
    }
    // A second call would register the listener twice and record each exception double.
    if (state.handlerEnabled) return;
    // Set before the signal handler is tried, so a missing directory or a failed install still
    // leaves exception recording on. Later calls return above and do not try the install again.
    state.handlerEnabled = true;
    Debug::AddExceptionListener(state.listener);
    const std::string directory = ReportDirectory();
    std::error_code error;
    if (directory.empty() || !fs::is_directory(directory, error)) return;
    std::string problem;
    if (!CrashHandler::Install(directory, &problem)) {
        Debug::LogWarning("CrashReport: fatal signals are not reported: " + problem);
        return;
    }
    // The frame hook passes on versions only when they change, so one it found earlier has to be
    // handed over here.
    CrashHandler::SetVersions(Application::version(), state.resourceVersion);
}

bool CrashReport::exceptionHandlerEnabled() {
    return Crash().handlerEnabled;
}
const std::vector<CrashReport::Report>& CrashReport::reports() {
    return Crash().reports;
}

void CrashReport::WatchResourceVersion(std::function<std::optional<std::string>()> read) {
    auto& state = Crash();
    state.readResourceVersion = std::move(read);
    auto* player = Player::Current();
    if (!player || !state.readResourceVersion) {
        // Without a player or a read function there is nothing to poll, and an earlier watch is
        // dropped.
        state.resourceVersionWatch = {};
        return;
    }
    state.resourceVersionWatch = player->AddFrameHook([] {
        auto& s = Crash();
        // "Not known yet" counts as the empty string, which is also the starting value, so nothing
        // is passed on until a version appears.
        const std::string now = s.readResourceVersion().value_or("");
        if (now == s.resourceVersion) return;
        s.resourceVersion = now;
        CrashHandler::SetVersions(Application::version(), now);
    });
}

// Lists the complete reports, but also tidies the directory: it deletes abandoned temporary files
// and reports above the limit. Calling it is therefore not a pure query.
std::vector<std::string> CrashReport::PendingReportFiles() {
    std::vector<std::string> names;
    const std::string directory = ReportDirectory();
    std::error_code error;
    if (directory.empty()) return names;
    // With the error_code overload a directory that cannot be opened gives an empty loop and not
    // an exception.
    for (const auto& entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(error)) continue;
        // This process's own temporary name is spared, since the crash handler may still need it.
        if (name.starts_with(CrashHandler::kReportPrefix) &&
            name.ends_with(std::string(CrashHandler::kReportSuffix) + ".tmp") &&
            name != CrashHandler::reportFileName() + ".tmp") {
            // A report whose process died while writing it; it was never complete.
            fs::remove(entry.path(), error);
        } else if (IsReportName(name)) {
            names.push_back(entry.path().string());
        }
    }
    // The loop below treats the front as the oldest, which holds only while report names sort by
    // age.
    std::sort(names.begin(), names.end());
    while (names.size() > static_cast<std::size_t>(kMaxPendingReports)) {
        Debug::LogWarning("CrashReport: more than " + std::to_string(kMaxPendingReports) +
                          " crash reports wait; the oldest is dropped: " + names.front());
        fs::remove(names.front(), error);
        names.erase(names.begin());
    }
    return names;
}

// Uses a symbol cache of its own, so modules are read again on each call; SendPendingReports
// shares one cache among its files.
std::optional<std::string> CrashReport::ReportDocument(const std::string& reportText) {
    Symboliser symbols;
    return DocumentOf(reportText, symbols);
}

namespace {

// Turns the report's "key: value" lines into JSON. It gives nullopt if the first line is not the
// expected header, the time is not a number, or the signal or "end" line is missing. Lines with an
// unknown key are skipped.
std::optional<std::string> DocumentOf(const std::string& reportText, Symboliser& symbols) {
    std::istringstream lines(reportText);
    std::string line;
    if (!std::getline(lines, line) || line != CrashHandler::kHeader) return std::nullopt;
    const auto& state = Crash();
    // Both values come from the current state and not from the report, so Init should have run
    // before reports are converted.
    nlohmann::ordered_json document{{"appid", state.appId}, {"channelId", state.channelId}};
    auto frames = nlohmann::ordered_json::array();
    auto log = nlohmann::ordered_json::array();
    bool complete = false;
    while (std::getline(lines, line)) {
        if (line.starts_with("signal: ")) {
            std::istringstream signal(After(line, "signal: "));
            int number = 0;
            std::string name;
            // "signal: 11 SIGSEGV" gives the number 11 and the name "SIGSEGV".
            signal >> number >> name;
            document["signal"] = number;
            document["signalName"] = name;
        } else if (line.starts_with("address: ")) {
            document["address"] = After(line, "address: ");
        } else if (line.starts_with("time: ")) {
            try {
                document["time"] = std::stoll(After(line, "time: "));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        } else if (line.starts_with("application version: ")) {
            document["applicationVersion"] = After(line, "application version: ");
        } else if (line.starts_with("resource version: ")) {
            document["resourceVersion"] = After(line, "resource version: ");
        } else if (line.starts_with("frame: ")) {
            // The first frame is looked up at its exact offset; those after it are treated as
            // return addresses, hence the test on the frames gathered so far.
            frames.push_back(Frame(After(line, "frame: "), !frames.empty(), symbols));
        } else if (line.starts_with("log: ")) {
            log.push_back(After(line, "log: "));
        } else if (line == "end") {
            // Only this line shows that the report was written to its end; anything after it is
            // ignored.
            complete = true;
            break;
        }
    }
    if (!complete || !document.contains("signal")) return std::nullopt;
    document["frames"] = std::move(frames);
    document["log"] = std::move(log);
    // Text cut inside a UTF-8 sequence must not make the document unsendable.
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void CrashReport::SendPendingReports(const std::string& serverUrl) {
    // Called before the URL is checked, so the tidying takes place even when there is no server.
    const auto files = PendingReportFiles();
    if (serverUrl.empty() || files.empty()) return;
    if (!Player::Current()) {
        Debug::LogWarning("CrashReport: no player to send the crash reports with; they wait");
        return;
    }
    Symboliser symbols;
    for (const auto& file : files) {
        if (Crash().sending.contains(file)) continue;  // posted by an earlier call, not yet answered
        // A report is a few KiB; anything far larger is no report of ours.
        const auto bytes = Files::ReadAtMost(file, 1024 * 1024);
        const auto document =
            bytes ? DocumentOf(std::string(bytes->begin(), bytes->end()), symbols) : std::nullopt;
        // Such a file stays in the directory and keeps counting towards the limit on pending
        // reports.
        if (!document) {
            Debug::LogWarning("CrashReport: " + file + " is no crash report; it is kept, not sent");
            continue;
        }
        // Marked before the post goes out, so that another call made while the answer is pending
        // does not send the file twice.
        Crash().sending.insert(file);
        auto request = WebRequest::PostRaw(serverUrl, *document, "application/json");
        const int generation = Crash().generation;
        request->SendWebRequest()->OnCompleted([generation, file](AsyncOperation& operation) {
            auto& s = Crash();
            // After a Reset the answer is dropped entirely: the file is not deleted, even if the
            // server took it, and can be sent again.
            if (s.generation != generation) return;
            // Released on success and failure alike, otherwise a failed report could not be posted
            // again in this process.
            s.sending.erase(file);
            const auto& request = static_cast<WebRequestAsyncOperation&>(operation).webRequest();
            const long code = request ? request->responseCode() : 0;
            // A completed transfer is not enough, the status must be 2xx as well: 204 deletes the
            // file, while 302 or 500 keeps it.
            if (request && request->result() == WebRequestResult::Success && code >= 200 && code < 300) {
                ++s.delivered;
                std::error_code error;
                fs::remove(file, error);
                return;
            }
            ++s.failed;
            Debug::LogWarning(
                "CrashReport: the crash report " + file + " was not taken (" +
                (request ? (request->error().empty() ? "status " + std::to_string(code) : request->error())
                         : std::string("no request")) +
                "); it is sent again at the next start");
        });
    }
}

int CrashReport::deliveredCount() {
    return Crash().delivered;
}
int CrashReport::failedCount() {
    return Crash().failed;
}

// Clears the fields one by one instead of assigning a fresh state, because the generation has to
// go up and not back to zero.
void CrashReport::Reset() {
    auto& state = Crash();
    // Must come before handlerEnabled is cleared, as that flag tells whether the listener was
    // added.
    if (state.handlerEnabled) Debug::RemoveExceptionListener(state.listener);
    CrashHandler::Uninstall();
    CrashHandler::ForgetLogLines();
    CrashHandler::SetVersions("", "");
    state.initialized = false;
    state.appId.clear();
    state.channelId.clear();
    state.debug = false;
    state.handlerEnabled = false;
    state.reports.clear();
    // The frame hook calls this function without testing it, so the watch has to be dropped in the
    // same Reset; calling an empty std::function throws.
    state.readResourceVersion = nullptr;
    state.resourceVersion.clear();
    state.resourceVersionWatch = {};
    state.sending.clear();
    state.delivered = 0;
    state.failed = 0;
    ++state.generation;
}

namespace {
const ResetRegistration kCrashReportReset{"CrashReport", [] { CrashReport::Reset(); }};
}  // namespace

}  // namespace Sdk
