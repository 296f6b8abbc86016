/*
 * Builds trace events as JSON text and appends them to one open file. The calls in Trace gather
 * arguments into a member list, Event wraps them in an object, and Append writes it with the
 * separator it needs, holding the lock on the shared descriptor. Spans write nothing when they
 * open: they keep their start time and arguments and go out as one complete event when they end.
 * Start must come first, since events and spans are dropped while the enabled flag is off.
 */
#include "engine/trace.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "engine/reset_registry.hpp"
#include "engine/time.hpp"

namespace Engine {
namespace {

// A negative fd means that no file is open, either because none was started or because a write
// failed; Append then drops its event.
struct Writer {
    std::mutex mutex;
    int fd = -1;
    bool first = true;  // no event written yet: the next one has no comma before it
};

Writer& State() {
    static Writer writer;
    return writer;
}

// The spans opened by Begin, by name. Main thread only.
std::map<std::string, TraceSpan, std::less<>>& OpenSpans() {
    // The transparent comparator lets Begin and End look up a string_view without building a
    // string.
    static std::map<std::string, TraceSpan, std::less<>> spans;
    return spans;
}

// Names come from outside (file names of a manifest): invalid UTF-8 is replaced, not refused.
std::string Quoted(std::string_view text) {
    // Dumping a JSON string adds the quotes and the escapes, so a quote or newline inside a name
    // cannot break the event. The default error handler would throw on invalid UTF-8.
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Rounds to the nearest microsecond: 1.5 seconds gives 1500000.
long long Micros(double seconds) { return std::llround(seconds * 1e6); }

// A write may take only part of the text, so the loop drops what was taken and goes on with the
// rest. An interrupted call is retried; a result of 0 counts as failure, which keeps the loop from
// spinning.
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void AppendValue(std::string& out, const TraceArg::Value& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        out += std::to_string(*number);
    } else if (const auto* real = std::get_if<double>(&value)) {
        // JSON has no infinities or NaN.
        out += std::isfinite(*real) ? nlohmann::json(*real).dump() : "null";
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        out += *flag ? "true" : "false";
    } else {
        out += Quoted(std::get<std::string_view>(value));
    }
}

// The event's object; `rest` holds its members after "ph".
std::string Event(std::string_view name, std::string_view category, std::string_view phase, long long ts,
                  std::string_view rest) {
    std::string event = "{\"name\":" + Quoted(name);
    if (!category.empty()) event += ",\"cat\":" + Quoted(category);
    event += ",\"ph\":\"";
    event += phase;
    event += "\",\"ts\":" + std::to_string(ts) + ",\"pid\":1";
    event += rest;
    event += '}';
    return event;
}

// The separator is chosen under the same lock as the write, so two threads cannot both take
// themselves for the first event.
void Append(const std::string& event) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    if (state.fd < 0) return;
    // One write per event: a kill leaves whole events only.
    const std::string text = (state.first ? "\n" : ",\n") + event;
    state.first = false;
    if (!WriteAll(state.fd, text)) {
        // A full disk ends the trace where it is; the run goes on.
        ::close(state.fd);
        // The enabled flag stays on, so later events are still built but stop at the check above,
        // and Stop skips the closing text.
        state.fd = -1;
    }
}

std::string Track(TraceTrack track) { return ",\"tid\":" + std::to_string(static_cast<int>(track)); }

// Without members the "args" key is left out altogether, comma included.
std::string ArgsObject(std::string_view members) {
    return members.empty() ? std::string() : ",\"args\":{" + std::string(members) + "}";
}

// Names a process or a track for the viewer. `tid` is the ready-made text from Track, or empty
// when the name is for the whole process.
std::string Metadata(std::string_view what, std::string_view name, std::string_view tid) {
    return Event(what, "", "M", 0, std::string(tid) + ",\"args\":{\"name\":" + Quoted(name) + "}");
}

const ResetRegistration kReset{"Trace", [] { Trace::Stop(); }};

}  // namespace

bool Trace::Start(const std::string& path, std::string* problem) {
    // A trace still running is closed properly before its descriptor is replaced, even when both
    // use the same path.
    Stop();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (problem) *problem = std::strerror(errno);
        return false;
    }
    if (!WriteAll(fd, "{\"traceEvents\":[")) {
        if (problem) *problem = std::strerror(errno);
        ::close(fd);
        return false;
    }
    {
        auto& state = State();
        std::lock_guard lock(state.mutex);
        // Published only after the head is written, so no event can land in front of it.
        state.fd = fd;
        state.first = true;
    }
    _enabled.store(true, std::memory_order_relaxed);
    Append(Metadata("process_name", "hotboot", ""));
    Append(Metadata("thread_name", "scenes", Track(TraceTrack::Scenes)));
    Append(Metadata("thread_name", "launch", Track(TraceTrack::Launch)));
    Append(Metadata("thread_name", "downloads", Track(TraceTrack::Downloads)));
    return true;
}

void Trace::Stop() {
    if (!enabled()) return;
    // Ended outside the map, since ending one writes an event.
    auto open = std::move(OpenSpans());
    // A moved-from map is valid but its content is unspecified, so it is emptied explicitly for
    // the next trace.
    OpenSpans().clear();
    // The flag must still be on here, because Complete writes nothing once it is off.
    for (auto& [name, span] : open) span.End();
    _enabled.store(false, std::memory_order_relaxed);
    auto& state = State();
    std::lock_guard lock(state.mutex);
    if (state.fd < 0) return;
    WriteAll(state.fd, "\n]}\n");
    ::close(state.fd);
    state.fd = -1;
}

double Trace::Now() { return Time::realtimeSinceStartup(); }

void Trace::AppendMembers(std::string& members, TraceArgs args) {
    for (const auto& arg : args) {
        // Looks at the text so far, not at the loop position, so arguments given at the end join
        // those from the beginning: "n":1 followed by ok = true becomes "n":1,"ok":true.
        if (!members.empty()) members += ',';
        members += Quoted(arg.key) + ':';
        AppendValue(members, arg.value);
    }
}

void Trace::Complete(std::string_view name, std::string_view category, double start, double end,
                     std::string_view members, TraceTrack track) {
    if (!enabled()) return;
    const long long ts = Micros(start);
    // Subtracts rounded times instead of rounding the difference, so a span's end falls on the
    // same microsecond as the start of one that begins at that moment. From 1.4 to 2.6
    // microseconds gives ts 1 and dur 2. An end before the start gives 0.
    const long long dur = std::max(0LL, Micros(end) - ts);
    Append(Event(name, category, "X", ts, ",\"dur\":" + std::to_string(dur) + Track(track) + ArgsObject(members)));
}

void Trace::Instant(std::string_view name, std::string_view category, TraceArgs args, TraceTrack track) {
    if (!enabled()) return;
    std::string members;
    AppendMembers(members, args);
    Append(Event(name, category, "i", Micros(Now()), ",\"s\":\"t\"" + Track(track) + ArgsObject(members)));
}

void Trace::Counter(std::string_view name, TraceArgs values) {
    if (!enabled()) return;
    Counter(name, Now(), values);
}

void Trace::Counter(std::string_view name, double at, TraceArgs values) {
    if (!enabled()) return;
    std::string members;
    AppendMembers(members, values);
    Append(Event(name, "", "C", Micros(at), ArgsObject(members)));
}

void Trace::Begin(std::string_view name, TraceArgs args, std::string_view category) {
    if (!enabled()) return;
    auto& spans = OpenSpans();
    // The first Begin wins: its start time and arguments stay, and those of the repeated call are
    // dropped.
    if (spans.contains(name)) return;
    // The temporary is moved into the map, which leaves it closed, so its destruction writes no
    // event.
    spans.emplace(std::string(name), TraceSpan(name, args, category));
}

void Trace::End(std::string_view name, TraceArgs args) {
    auto& spans = OpenSpans();
    auto it = spans.find(name);
    if (it == spans.end()) return;
    // Taken out before it is ended: erasing it in place would run its destructor, which would
    // write the span without `args`.
    TraceSpan span = std::move(it->second);
    spans.erase(it);
    span.End(args);
}

TraceSpan::TraceSpan(std::string_view name, TraceArgs args, std::string_view category, TraceTrack track) {
    // A span made while tracing is off stays closed for good, even if a trace starts before it
    // ends.
    if (!Trace::enabled()) return;
    _open = true;
    _name = name;
    _category = category;
    _track = track;
    _start = Trace::Now();
    Trace::AppendMembers(_members, args);
}

// The source is left closed, so only the new owner writes the event.
TraceSpan::TraceSpan(TraceSpan&& other) noexcept
    : _open(std::exchange(other._open, false)), _name(std::move(other._name)), _category(std::move(other._category)),
      _track(other._track), _start(other._start), _members(std::move(other._members)) {}

TraceSpan& TraceSpan::operator=(TraceSpan&& other) noexcept {
    if (this == &other) return *this;
    // The span held so far is written before its fields are overwritten; otherwise it would be
    // lost.
    End();
    _open = std::exchange(other._open, false);
    _name = std::move(other._name);
    _category = std::move(other._category);
    _track = other._track;
    _start = other._start;
    _members = std::move(other._members);
    return *this;
}

void TraceSpan::End(TraceArgs args) {
    if (!_open) return;
    // Cleared first, so the destructor after an explicit End does not write the span a second
    // time.
    _open = false;
    Trace::AppendMembers(_members, args);
    Trace::Complete(_name, _category, _start, Trace::Now(), _members, _track);
}

}  // namespace Engine
