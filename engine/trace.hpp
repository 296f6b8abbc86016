#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace Engine {

// One named value of a trace event. Texts are views, copied into the event only while a trace is
// written, so a call site costs a few words on the stack when tracing is off.
struct TraceArg {
    using Value = std::variant<std::int64_t, double, bool, std::string_view>;

    TraceArg(std::string_view key, std::string_view value) : key(key), value(value) {}
    // Without it a literal would take the bool overload.
    TraceArg(std::string_view key, const char* value) : key(key), value(std::string_view(value)) {}
    TraceArg(std::string_view key, const std::string& value) : key(key), value(std::string_view(value)) {}
    TraceArg(std::string_view key, bool value) : key(key), value(value) {}
    TraceArg(std::string_view key, double value) : key(key), value(value) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    TraceArg(std::string_view key, T value) : key(key), value(static_cast<std::int64_t>(value)) {}

    std::string_view key;
    Value value;
};
using TraceArgs = std::initializer_list<TraceArg>;

// Which row of the viewer an event goes to: the run with its scenes, the launch stages (which
// cross scene changes, so they cannot nest in the scenes), or the files fetched (requests of two
// downloads may overlap).
enum class TraceTrack : int { Scenes = 1, Launch = 2, Downloads = 3 };

// The run's trace in the Chrome Trace Event format (a JSON object with "traceEvents", which
// Perfetto and chrome://tracing open). Each event is appended to the file with one write as it
// happens, so a process killed part-way leaves a valid prefix: the array stays open, as the format
// allows, and only Stop closes it. Timestamps are microseconds on the current player's real-time
// clock (the manual clock makes them frame numbers times the frame length). Off until Start; then
// main-thread use is the rule, though each event is written under a lock.
class Trace {
public:
    // Creates or truncates `path` and writes the head; false, with the reason in `problem`, when it
    // cannot be written.
    static bool Start(const std::string& path, std::string* problem = nullptr);
    // Ends the spans that Begin opened and that are still open, closes the array and the object.
    static void Stop();
    static bool enabled() { return _enabled.load(std::memory_order_relaxed); }

    // Seconds on the run's clock.
    static double Now();

    // An instant event ("ph": "i") now.
    static void Instant(std::string_view name, std::string_view category, TraceArgs args = {},
                        TraceTrack track = TraceTrack::Launch);
    // A counter event ("ph": "C") now: each argument a number that the viewer plots.
    static void Counter(std::string_view name, TraceArgs values);
    static void Counter(std::string_view name, double at, TraceArgs values);

    // A span that begins in one call and ends in another (a callback, a later frame), by name: one
    // span of a name is open at a time, and a Begin while it is open is part of it (the stage is
    // under way). End adds its arguments to those of Begin; an End without a Begin does nothing.
    static void Begin(std::string_view name, TraceArgs args = {}, std::string_view category = "launch");
    static void End(std::string_view name, TraceArgs args = {});

    // The members of an "args" object ("k":v,...) for `args`, appended to `members`.
    static void AppendMembers(std::string& members, TraceArgs args);
    // A complete event ("ph": "X") from `start` to `end` seconds with the members of its "args".
    static void Complete(std::string_view name, std::string_view category, double start, double end,
                         std::string_view members, TraceTrack track);

private:
    static inline std::atomic<bool> _enabled{false};
};

// A span from its making to End or its destruction, written as one complete event then. Empty
// (and free) when tracing was off as it was made. Movable, so an owner can keep one as a member
// or a routine across its waits.
class TraceSpan {
public:
    TraceSpan() = default;
    explicit TraceSpan(std::string_view name, TraceArgs args = {}, std::string_view category = "launch",
                       TraceTrack track = TraceTrack::Launch);
    ~TraceSpan() { End(); }
    TraceSpan(TraceSpan&& other) noexcept;
    TraceSpan& operator=(TraceSpan&& other) noexcept;
    TraceSpan(const TraceSpan&) = delete;
    TraceSpan& operator=(const TraceSpan&) = delete;

    // Writes the span with `args` added; later calls do nothing.
    void End(TraceArgs args = {});
    bool open() const { return _open; }

private:
    bool _open = false;
    std::string _name;
    std::string _category;
    TraceTrack _track = TraceTrack::Launch;
    double _start = 0;
    std::string _members;  // of its "args" object
};

}  // namespace Engine
