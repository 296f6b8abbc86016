#include "framework/core/process.hpp"

#include <algorithm>
#include <limits>

#include "engine/debug_log.hpp"
#include "engine/reset_registry.hpp"
#include "framework/text/strings.hpp"
#include "framework/event/event_center.hpp"
#include "framework/log/d.hpp"

namespace Framework {
namespace {

constexpr std::size_t kDebugListCapacity = 64;

std::string StackEntry(int processID) {
    return Strings::Format("\u3010{0}\u3011\n{1}\n", processID, Engine::Debug::CaptureStackTrace(2));
}

std::string Concatenated(const std::vector<std::string>& entries) {
    std::string out;
    for (const auto& e : entries) out += e;
    return out;
}

}  // namespace

void Process::Awake() {
    if (Process* existing = _instance.Get(); existing && existing != this)
        Engine::Debug::LogAssertion("Process: an instance exists already on " + existing->gameObject()->name);
    // The newest instance takes over even when another one is still registered.
    _instance = this;
    canvas = GetComponent<Engine::Canvas>();
    graphicRaycaster = GetComponent<Engine::GraphicRaycaster>();
    if (auto* panel = visualPanel.Get()) panel->SetActive(_visible);
    // The three lists are created together or not at all, so testing processIDs elsewhere vouches
    // for the trace lists too. Setting debug after Awake creates none of them.
    if (debug) {
        processIDs.emplace().reserve(kDebugListCapacity);
        processStackTraces.emplace().reserve(kDebugListCapacity);
        doneStackTraces.emplace().reserve(kDebugListCapacity);
    }
    ApplyBlocking();
}

void Process::OnDestroy() {
    // Comparing ids keeps an older instance, destroyed late, from unregistering the one that
    // replaced it.
    if (_instance.Id() == GetObjectId()) _instance = nullptr;
}

void Process::ApplyBlocking() {
    const bool busy = _value != 0;
    if (auto* c = canvas.Get()) c->SetEnabled(busy);
    if (auto* r = graphicRaycaster.Get()) r->SetEnabled(busy);
    if (auto* g = emptyRaycast.Get()) g->SetEnabled(busy);
}

void Process::SetValue(int v) {
    _value = std::max(0, v);
    // Components are switched before the dispatch, so listeners find blocking already matching the
    // total. The event goes out even without an instance or when the total is unchanged.
    if (Process* self = instance()) {
        self->ApplyBlocking();
        if (_value == 0 && self->debug) {
            if (self->processStackTraces) self->processStackTraces->clear();
            if (self->doneStackTraces) self->doneStackTraces->clear();
        }
    }
    Event::EventCenter::Dispatch(_eventID, Event::IntArray{_value});
}

std::optional<std::string> Process::PendingIds() const {
    if (!debug || !processIDs) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < processIDs->size(); ++i) {
        if (i) out += '/';
        out += std::to_string((*processIDs)[i]);
    }
    return out;
}

void Process::RefreshIdText() {
    if (auto* text = idText.Get()) text->text = PendingIds().value_or("");
}

void Process::Processing(int processID) {
    if (Process* self = instance(); self && self->debug && self->processIDs) {
        // The lists are filled before SetValue, so listeners of its event already see this id as
        // pending.
        self->processStackTraces->push_back(StackEntry(processID));
        self->processIDs->push_back(processID);
        self->RefreshIdText();
    }
    // Summed wide and held at the largest total: ids that add up past it must not overflow.
    const long long total = static_cast<long long>(_value) + processID;
    SetValue(static_cast<int>(std::min<long long>(total, std::numeric_limits<int>::max())));
}

void Process::Done(int processID) {
    std::optional<std::string> complaint;
    if (Process* self = instance(); self && self->debug && self->processIDs) {
        auto& ids = *self->processIDs;
        auto found = std::find(ids.begin(), ids.end(), processID);
        if (Log::D::enable && found == ids.end())
            Log::D::LogError(std::to_string(processID) + ":" + self->PendingIds().value_or(""));
        self->doneStackTraces->push_back(StackEntry(processID));
        // Erases a single occurrence: with 3/5/3 pending, ending 3 leaves 5/3. The search result
        // is still valid here because nothing since has changed the list.
        if (found != ids.end()) ids.erase(found);
        self->RefreshIdText();
    }
    // Ending 5 at a total of 3 gives -2, which is logged if logging is enabled and stored as 0.
    // When the total reaches 0, SetValue also clears the trace just added above.
    const long long left = static_cast<long long>(_value) - processID;
    if (Log::D::enable && left < 0) Log::D::LogError(std::to_string(processID) + ":" + GetString().value_or(""));
    SetValue(static_cast<int>(std::max<long long>(left, 0)));
}

void Process::DoneAll() {
    // Here the event precedes the clearing of the ids, so its listeners can still read the old
    // pending list.
    SetValue(0);
    if (Process* self = instance()) {
        if (self->processIDs) self->processIDs->clear();
        self->RefreshIdText();
    }
}

int Process::sortingOrder() {
    Process* self = instance();
    return self ? self->_sortingOrder : 0;
}

void Process::SetSortingOrder(int order) {
    Process* self = instance();
    // Without an instance the order is dropped, whereas SetVisible stores its flag for the next
    // Awake.
    if (!self) return;
    self->_sortingOrder = order;
    if (auto* c = self->canvas.Get()) c->sortingOrder = order;
}

void Process::SetVisible(bool visible) {
    _visible = visible;
    if (Process* self = instance())
        if (auto* panel = self->visualPanel.Get()) panel->SetActive(visible);
}

std::optional<std::string> Process::GetString() {
    Process* self = instance();
    return self ? self->PendingIds() : std::nullopt;
}

std::optional<std::string> Process::GetProcessStackTraces() {
    Process* self = instance();
    if (!self || !self->debug || !self->processStackTraces) return std::nullopt;
    return Concatenated(*self->processStackTraces);
}

std::optional<std::string> Process::GetDoneStackTraces() {
    Process* self = instance();
    if (!self || !self->debug || !self->doneStackTraces) return std::nullopt;
    return Concatenated(*self->doneStackTraces);
}

void Process::Reset() {
    // Written directly instead of through SetValue, so no event is raised and the components stay
    // as they are.
    _value = 0;
    _eventID = 0;
    _visible = false;
}

namespace {
const Engine::ResetRegistration kReset{"Process", [] { Process::Reset(); }};
}  // namespace

}  // namespace Framework
