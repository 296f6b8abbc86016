#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/game_object.hpp"
#include "engine/object.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/graphic_raycaster.hpp"
#include "engine/ui/text.hpp"

namespace Framework {

// Tracks the steps in progress: the busy total is the sum of the ids of the pending steps. While
// it is not 0, pointer input stops at the component's input-catching graphic. Every change of the
// total is raised as event `eventID` (unsigned key space) with the new total in an int array. In
// debug mode the pending ids and the call stacks of every start and end are kept for reports.
// Main thread only.
class Process : public Engine::Component {
public:
    static Process* instance() { return _instance.Get(); }

    static void Processing(int processID);
    static void Done(int processID);
    static void DoneAll();

    static bool isWorking() { return _value != 0; }
    static int value() { return _value; }
    static int sortingOrder();
    static void SetSortingOrder(int order);
    static void SetVisible(bool visible);
    static std::uint32_t eventID() { return _eventID; }
    static void SetEventID(std::uint32_t id) { _eventID = id; }

    // Debug mode: the pending ids joined by "/"; otherwise nullopt.
    static std::optional<std::string> GetString();
    static std::optional<std::string> GetProcessStackTraces();
    static std::optional<std::string> GetDoneStackTraces();

    // Back to the start: no steps, event 0, panel hidden (the reset registry calls it).
    static void Reset();

    // Scene references.
    bool debug = false;
    Engine::Handle<Engine::GameObject> visualPanel;
    Engine::Handle<Engine::Text> idText;
    Engine::Handle<Engine::EmptyRaycast> emptyRaycast;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    static void SetValue(int v);
    void ApplyBlocking();
    void RefreshIdText();
    std::optional<std::string> PendingIds() const;

    // The total lives with the class, so that steps started before the component wakes (or after
    // it is gone) are still counted.
    static inline Engine::Handle<Process> _instance;
    static inline std::uint32_t _eventID = 0;
    static inline bool _visible = false;
    static inline int _value = 0;

    int _sortingOrder = 0;
    std::optional<std::vector<int>> processIDs;
    Engine::Handle<Engine::Canvas> canvas;
    Engine::Handle<Engine::GraphicRaycaster> graphicRaycaster;
    std::optional<std::vector<std::string>> processStackTraces;
    std::optional<std::vector<std::string>> doneStackTraces;
};

}  // namespace Framework
