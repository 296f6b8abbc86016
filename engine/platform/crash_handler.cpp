/*
 * Writes a crash report from inside a fatal signal handler, then lets the signal end the process.
 * Ordinary code fills the fixed buffers of one static HandlerState ahead of time: Install sets the
 * paths and the signal actions, SetVersions and RememberLogLine the text. On a signal,
 * OnFatalSignal calls WriteReport, which collects the return addresses, has FindModules match them
 * to module files through /proc/self/maps, and puts the report out line by line through Line. Code
 * reached from the handler must not allocate or take locks, so whatever it prints has to be in the
 * state, or be cheap to compute, before the crash.
 */
#include "engine/platform/crash_handler.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace Engine {

namespace {

// A signal's index here is also the index of its saved action in HandlerState::previous.
constexpr std::array<int, 5> kSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kPathBytes = 4096;
constexpr std::size_t kLineBytes = 256;
constexpr std::size_t kVersionBytes = 64;
constexpr std::size_t kModuleBytes = 256;

// Everything the handler touches, prepared while the process is well.
struct HandlerState {
    bool installed = false;
    std::array<char, kPathBytes> reportPath{};
    std::array<char, kPathBytes> temporaryPath{};
    std::array<char, kVersionBytes> applicationVersion{};
    std::array<char, kVersionBytes> resourceVersion{};
    std::array<std::array<char, kLineBytes>, CrashHandler::kLogLines> logLines{};
    // The slot the next log line goes into, from 0 to kLogLines - 1. Once the ring is full, it is
    // also the slot of the oldest line.
    int nextLogLine = 0;
    int logLineCount = 0;
    // The actions found when the handlers were installed, for Uninstall to put back.
    std::array<struct sigaction, kSignals.size()> previous{};
    std::array<void*, CrashHandler::kMaxFrames> frames{};
    // An empty name means that no mapping was found to hold the frame's address.
    std::array<std::array<char, kModuleBytes>, CrashHandler::kMaxFrames> frameModules{};
    std::array<std::uintptr_t, CrashHandler::kMaxFrames> frameOffsets{};
    std::array<char, 4096> readBuffer{};
    std::array<char, 1024> mapsLine{};
    std::array<char, 1024> outLine{};
    // The handler's own stack, large enough for the sanitizers' handlers, which run on it too.
    alignas(16) std::array<char, 256 * 1024> alternateStack{};
};

// Install calls this before it registers the handler, so the state already exists when a signal
// arrives.
HandlerState& State() {
    static HandlerState state;
    return state;
}

template <std::size_t N>
void CopyCut(std::array<char, N>& into, std::string_view text) {
    // Cuts by bytes and leaves room for the terminator: a 100-byte version in a 64-byte field
    // keeps its first 63 bytes.
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(into.data(), text.data(), n);
    into[n] = '\0';
    // No line breaks inside a field: a report is one field per line.
    for (std::size_t i = 0; i < n; ++i)
        if (into[i] == '\n' || into[i] == '\r') into[i] = ' ';
}

// Async-signal-safe text building into a fixed line.
class Line {
public:
    explicit Line(std::array<char, 1024>& buffer) : _buffer(buffer) {}
    // Text that does not fit is dropped. The + 1 keeps one byte free for the newline that WriteTo
    // adds, so a line holds at most 1023 characters before it.
    Line& Text(const char* text) {
        while (*text && _size + 1 < _buffer.size()) _buffer[_size++] = *text++;
        return *this;
    }
    Line& Hex(std::uintptr_t value) {
        char digits[2 * sizeof value];
        int n = 0;
        // The digits come out lowest first and are copied in reverse. The do-while gives zero its
        // one digit, so a null address prints as 0x0.
        do {
            digits[n++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value);
        Text("0x");
        while (n > 0 && _size + 1 < _buffer.size()) _buffer[_size++] = digits[--n];
        return *this;
    }
    Line& Decimal(long long value) {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic also covers the smallest long long, whose magnitude does
        // not fit the signed type.
        unsigned long long magnitude =
            negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (negative) Text("-");
        while (n > 0 && _size + 1 < _buffer.size()) _buffer[_size++] = digits[--n];
        return *this;
    }
    // Ends the line, writes it and empties the buffer, so one Line serves the whole report. write
    // may take only part of the bytes or be interrupted, so the loop goes on from where it
    // stopped; on any other error the rest of the line is given up.
    void WriteTo(int fd) {
        _buffer[_size++] = '\n';
        std::size_t done = 0;
        while (done < _size) {
            const ssize_t n = ::write(fd, _buffer.data() + done, _size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        _size = 0;
    }

private:
    std::array<char, 1024>& _buffer;
    std::size_t _size = 0;
};

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "SIG?";
    }
}

// Reads lowercase hex digits and leaves `text` at the first other character, which lets
// MatchMapping check the '-' and step from field to field. Without any digit the value is 0.
std::uintptr_t ParseHex(const char*& text) {
    std::uintptr_t value = 0;
    for (;; ++text) {
        const char c = *text;
        if (c >= '0' && c <= '9')
            value = value * 16 + static_cast<std::uintptr_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + static_cast<std::uintptr_t>(c - 'a' + 10);
        else
            return value;
    }
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path". Notes the module and the
// file offset of every frame inside the mapping.
void MatchMapping(HandlerState& state, const char* line, int frameCount) {
    const char* p = line;
    const std::uintptr_t start = ParseHex(p);
    if (*p++ != '-') return;
    const std::uintptr_t end = ParseHex(p);
    for (int field = 0; field < 2; ++field) {  // to the offset
        while (*p && *p != ' ') ++p;
        while (*p == ' ') ++p;
    }
    const std::uintptr_t fileOffset = ParseHex(p);
    for (int field = 0; field < 2; ++field) {  // past dev and inode
        while (*p == ' ') ++p;
        while (*p && *p != ' ') ++p;
    }
    while (*p == ' ') ++p;
    // An anonymous mapping has no path. Its frames are reported as "?" with an offset, while a
    // frame in no mapping keeps an empty name and gets no offset.
    const char* path = *p ? p : "?";
    for (int i = 0; i < frameCount; ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(state.frames[static_cast<std::size_t>(i)]);
        if (address < start || address >= end) continue;
        auto& module = state.frameModules[static_cast<std::size_t>(i)];
        std::size_t n = 0;
        while (path[n] && n + 1 < module.size()) {
            module[n] = path[n];
            ++n;
        }
        module[n] = '\0';
        // Turns the address into a position in the file on disk, which does not depend on where
        // the module was loaded. With a mapping that starts at 0x1000 and shows file offset
        // 0x2000, address 0x1a10 gives 0xa10 + 0x2000 = 0x2a10.
        state.frameOffsets[static_cast<std::size_t>(i)] = address - start + fileOffset;
    }
}

void FindModules(HandlerState& state, int frameCount) {
    // Cleared first, so that if the maps cannot be opened, the report still lists the bare
    // addresses, each with "?".
    for (int i = 0; i < frameCount; ++i) {
        state.frameModules[static_cast<std::size_t>(i)][0] = '\0';
        state.frameOffsets[static_cast<std::size_t>(i)] = 0;
    }
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // Kept across reads, since a line may begin in one piece of the file and end in the next.
    std::size_t lineSize = 0;
    for (;;) {
        const ssize_t n = ::read(fd, state.readBuffer.data(), state.readBuffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = state.readBuffer[static_cast<std::size_t>(i)];
            if (c != '\n') {
                // What goes past 1023 characters is skipped up to the newline. The addresses come
                // first in a line, so an overlong one loses only the end of its path.
                if (lineSize + 1 < state.mapsLine.size()) state.mapsLine[lineSize++] = c;
                continue;
            }
            state.mapsLine[lineSize] = '\0';
            MatchMapping(state, state.mapsLine.data(), frameCount);
            lineSize = 0;
        }
    }
    ::close(fd);
}

// Answers 0 where the register cannot be read on this architecture; WriteReport then leaves out
// the separate first frame.
std::uintptr_t ProgramCounter(void* context) {
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
    (void)context;
    return 0;
#endif
}

void WriteReport(int signal, siginfo_t* info, void* context) {
    auto& state = State();
    // When the temporary file cannot be opened there is no report, but OnFatalSignal still goes on
    // to end the process.
    const int fd = ::open(state.temporaryPath.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;

    // The faulting instruction first, then the return addresses below the signal frame.
    const std::uintptr_t pc = ProgramCounter(context);
    std::array<void*, CrashHandler::kMaxFrames> walked{};
    const int walkedCount = ::backtrace(walked.data(), static_cast<int>(walked.size()));
    // Skips the handler's own frames by looking for the faulting instruction in the walk. If
    // walked is {WriteReport, OnFatalSignal, trampoline, pc, caller}, `from` becomes 4 and the
    // frames are pc, caller. If pc is not in the walk, `from` stays 0 and the handler's frames
    // remain in the report after pc.
    int from = 0;
    for (int i = 0; i < walkedCount; ++i)
        if (reinterpret_cast<std::uintptr_t>(walked[static_cast<std::size_t>(i)]) == pc) from = i + 1;
    int frameCount = 0;
    if (pc) state.frames[static_cast<std::size_t>(frameCount++)] = reinterpret_cast<void*>(pc);
    for (int i = from; i < walkedCount && frameCount < CrashHandler::kMaxFrames; ++i)
        state.frames[static_cast<std::size_t>(frameCount++)] = walked[static_cast<std::size_t>(i)];
    FindModules(state, frameCount);

    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    Line line(state.outLine);
    line.Text(CrashHandler::kHeader.data()).WriteTo(fd);
    line.Text("signal: ").Decimal(signal).Text(" ").Text(SignalName(signal)).WriteTo(fd);
    // A signal sent by a process (abort's own, a kill) has no faulting address.
    line.Text("address: ");
    // The kernel gives its own faults a positive si_code, while kill gives 0 and raise a negative
    // one. A SIGSEGV sent with raise therefore prints "none".
    if (info && info->si_code > 0 && signal != SIGABRT)
        line.Hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    else
        line.Text("none");
    line.WriteTo(fd);
    line.Text("time: ").Decimal(static_cast<long long>(now.tv_sec)).WriteTo(fd);
    line.Text("application version: ").Text(state.applicationVersion.data()).WriteTo(fd);
    line.Text("resource version: ").Text(state.resourceVersion.data()).WriteTo(fd);
    for (int i = 0; i < frameCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        line.Text("frame: ").Hex(reinterpret_cast<std::uintptr_t>(state.frames[index])).Text(" ");
        if (state.frameModules[index][0]) {
            line.Text(state.frameModules[index].data()).Text(" +").Hex(state.frameOffsets[index]);
        } else {
            line.Text("?");
        }
        line.WriteTo(fd);
    }
    // Until the ring is full the oldest line is in slot 0. After 18 lines the count is 16 and
    // nextLogLine is 2, so the lines are written from slots 2 to 15, then 0 and 1.
    const int first = state.logLineCount < CrashHandler::kLogLines ? 0 : state.nextLogLine;
    for (int i = 0; i < state.logLineCount; ++i)
        line.Text("log: ")
            .Text(state.logLines[static_cast<std::size_t>((first + i) % CrashHandler::kLogLines)].data())
            .WriteTo(fd);
    // The order after this line matters: the data is synced before the rename, so the final name
    // does not reach the disk ahead of the content.
    line.Text("end").WriteTo(fd);
    ::fsync(fd);
    ::close(fd);
    ::rename(state.temporaryPath.data(), state.reportPath.data());
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    // One report per process: a second fault while writing goes straight to the default action.
    static volatile sig_atomic_t writing = 0;
    if (!writing) {
        // Set before WriteReport, because sa_mask is empty and a different fatal signal can
        // interrupt the writing. That nested call then finds the flag set and skips the report.
        writing = 1;
        const int savedErrno = errno;
        WriteReport(signal, info, context);
        errno = savedErrno;
    }
    // Die of the signal itself, as without the handler: the signal is blocked while this runs, so
    // it is delivered with the default action once the handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

}  // namespace

bool CrashHandler::Install(const std::string& directory, std::string* problem) {
    auto& state = State();
    const std::string path = directory + "/" + reportFileName();
    const std::string temporary = path + ".tmp";
    // The temporary path is the longer of the two, so this one check keeps CopyCut from cutting
    // either.
    if (temporary.size() >= kPathBytes) {
        if (problem) *problem = "the data directory's path is too long for crash reports";
        return false;
    }
    CopyCut(state.reportPath, path);
    CopyCut(state.temporaryPath, temporary);
    // Registering twice would store OnFatalSignal itself in `previous`, and Uninstall would then
    // restore it instead of the host's handlers.
    if (state.installed) return true;

    // The first backtrace loads the unwinder, which allocates: done here, never in the handler.
    std::array<void*, 4> warmUp{};
    ::backtrace(warmUp.data(), static_cast<int>(warmUp.size()));

    stack_t stack{};
    // After a stack overflow the normal stack has no room for a handler, so it needs this one.
    // sigaltstack registers it for the calling thread.
    stack.ss_sp = state.alternateStack.data();
    stack.ss_size = state.alternateStack.size();
    if (::sigaltstack(&stack, nullptr) != 0) {
        if (problem) *problem = std::string("no alternate signal stack: ") + std::strerror(errno);
        return false;
    }
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    // SA_SIGINFO passes the fault address and the registers that WriteReport reads; SA_ONSTACK
    // makes the handler use the alternate stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &state.previous[i]);
    state.installed = true;
    return true;
}

bool CrashHandler::installed() {
    return State().installed;
}

void CrashHandler::Uninstall() {
    auto& state = State();
    if (!state.installed) return;
    for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &state.previous[i], nullptr);
    state.installed = false;
}

void CrashHandler::SetVersions(std::string_view application, std::string_view resource) {
    CopyCut(State().applicationVersion, application);
    CopyCut(State().resourceVersion, resource);
}

void CrashHandler::RememberLogLine(std::string_view line) {
    auto& state = State();
    CopyCut(state.logLines[static_cast<std::size_t>(state.nextLogLine)], line);
    // The slot keeps turning while the count stops at kLogLines, so a new line overwrites the
    // oldest once the ring is full.
    state.nextLogLine = (state.nextLogLine + 1) % kLogLines;
    state.logLineCount = std::min(state.logLineCount + 1, kLogLines);
}

// The old text stays in the slots, but a count of 0 keeps it out of the report.
void CrashHandler::ForgetLogLines() {
    State().nextLogLine = 0;
    State().logLineCount = 0;
}

std::string CrashHandler::reportFileName() {
    // Names sort by the start of the process that writes them, oldest first.
    static const std::string name = [] {
        // Taken at the first call and then fixed, so installing again for another directory keeps
        // the same file name.
        const auto started = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
        std::string millis = std::to_string(started);
        // Zeros up to 16 digits make the order of the names match the order of the times:
        // 1700000000000 becomes 0001700000000000. The min keeps the subtraction from wrapping
        // around for a longer number.
        millis.insert(0, 16 - std::min<std::size_t>(16, millis.size()), '0');
        return std::string(kReportPrefix) + millis + "-" + std::to_string(::getpid()) +
               std::string(kReportSuffix);
    }();
    return name;
}

}  // namespace Engine
