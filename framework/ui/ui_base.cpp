/*
 * Runs the life of a window. Initialize collects its parts as handles, Hide records which of them
 * are enabled and switches them off, Resume applies the record again, and CloseInternal cleans up
 * before destroying the object. States are matched to parts by index, so a part list and its state
 * list must be refilled together. Parts destroyed in the meantime are skipped when their handle
 * yields null.
 */
#include "framework/ui/ui_base.hpp"

#include <algorithm>

#include "engine/fx/renderer.hpp"
#include "engine/game_object.hpp"
#include "engine/ui/camera.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic_raycaster.hpp"
#include "engine/ui/rect_transform.hpp"
#include "framework/asset/asset_loader_wrapper.hpp"
#include "framework/ui/ui_component.hpp"
#include "framework/ui/ui_manager.hpp"

namespace Framework::UI {

namespace {

template <class T>
std::vector<Engine::Handle<T>> HandlesOf(const std::vector<T*>& items) {
    return {items.begin(), items.end()};
}

template <class T>
void RecordEnabled(const std::vector<Engine::Handle<T>>& items, std::vector<bool>& states) {
    // Resizing keeps old values, so a destroyed item leaves its last state in place and the
    // indexes after it still line up.
    states.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        if (auto* item = items[i].Get()) states[i] = item->enabled();
}

template <class T>
void ApplyEnabled(const std::vector<Engine::Handle<T>>& items, const std::vector<bool>& states) {
    // Stops at the shorter list: an item without a recorded state is left as it is.
    for (std::size_t i = 0; i < items.size() && i < states.size(); ++i)
        if (auto* item = items[i].Get()) item->SetEnabled(states[i]);
}

template <class T>
void SetAllEnabled(const std::vector<Engine::Handle<T>>& items, bool value) {
    for (const auto& handle : items)
        if (auto* item = handle.Get()) item->SetEnabled(value);
}

}  // namespace

template <class F>
void UIBase::ForEachUIComponent(F&& call) {
    // A copy: a hook may change the window.
    const auto components = uIComponents;
    for (const auto& handle : components)
        if (auto* component = handle.Get()) call(*component);
}

void UIBase::Initialize() {
    auto* object = gameObject();
    name = object->name;
    uIComponents = HandlesOf(object->GetComponentsInChildren<UIComponent>(true));
    for (const auto& component : uIComponents) component->SetUi(this);
    if (_controllBehaviour) CacheAllComponents();
    // Starting as hidden makes a Hide before the first Resume return at once, so no hooks run for
    // a window that was not shown.
    hided = true;
    canvas = HandlesOf(object->GetComponentsInChildren<Engine::Canvas>(true));
    graphicRaycaster = HandlesOf(object->GetComponentsInChildren<Engine::GraphicRaycaster>(true));
    originSortingOrder.clear();
    for (const auto& c : canvas) originSortingOrder.push_back(c->sortingOrder);
    _initialized = true;
    if (_saveAndRestore) {
        canvasStatus.assign(canvas.size(), false);
        graphicRaycasterStatus.assign(graphicRaycaster.size(), false);
        SaveStatus();
    }
}

void UIBase::CacheAllComponents() {
    const auto* object = gameObject();
    if (!object) return;
    std::vector<Engine::Handle<Engine::Component>> found;
    for (auto* component : object->GetComponentsInChildren<Engine::Component>(true))
        if (!dynamic_cast<Engine::Renderer*>(component) && !dynamic_cast<Engine::RectTransform*>(component))
            found.emplace_back(component);
    // The flags are recorded together with the list, so a Resume with no Hide before it applies
    // the states found here. If nothing is found, the previous list stays.
    if (!found.empty()) {
        behaviours.clear();
        behaviours.reserve(Capacity);
        behaviours.insert(behaviours.end(), found.begin(), found.end());
        behaviourStatus.clear();
        RecordEnabled(behaviours, behaviourStatus);
    }
    auto foundRenderers = HandlesOf(object->GetComponentsInChildren<Engine::Renderer>(true));
    if (!foundRenderers.empty()) {
        renderers.clear();
        renderers.reserve(Capacity);
        renderers.insert(renderers.end(), foundRenderers.begin(), foundRenderers.end());
        rendererStatus.clear();
        RecordEnabled(renderers, rendererStatus);
    }
}

void UIBase::SetControllBehaviour(bool value) {
    _controllBehaviour = value;
    if (value) {
        CacheAllComponents();
    } else {
        behaviours.clear();
        behaviourStatus.clear();
        renderers.clear();
        rendererStatus.clear();
    }
}

void UIBase::RecordComponentStates() {
    RecordEnabled(behaviours, behaviourStatus);
    RecordEnabled(renderers, rendererStatus);
}

void UIBase::SetCamera(Engine::Camera* camera) {
    if (canvas.empty()) return;
    if (auto* first = canvas.front().Get()) first->worldCamera = camera;
}

void UIBase::SetSortingOrder(int value) {
    _sortingOrder = value;
    // Adding to the authored order, not the current one, keeps repeated calls from piling up:
    // canvases authored at 0 and 5 get 10 and 15 for value 10, then 20 and 25 for value 20.
    for (std::size_t i = 0; i < canvas.size() && i < originSortingOrder.size(); ++i)
        if (auto* c = canvas[i].Get()) c->sortingOrder = value + originSortingOrder[i];
}

int UIBase::minSortingOrder() const {
    auto* first = canvas.empty() ? nullptr : canvas.front().Get();
    return first ? first->sortingOrder : 0;
}

int UIBase::maxSortingOrder() const {
    // The search starts at 0, so the result is never negative: canvases at -5 and -2 give 0.
    int highest = 0;
    for (const auto& handle : canvas)
        if (auto* c = handle.Get()) highest = std::max(highest, c->sortingOrder);
    return highest;
}

void UIBase::SetVisible(bool value) {
    _visible = value;
    // Before Initialize only the flag changes; no canvas is touched and no hook runs.
    if (!_initialized) return;
    SetAllEnabled(canvas, value);
    OnVisible(value);
}

void UIBase::SetInteractable(bool value) {
    _interactable = value;
    if (!_initialized) return;
    SetAllEnabled(graphicRaycaster, value);
    OnInteractable(value);
}

void UIBase::OnVisible(bool value) {
    ForEachUIComponent([value](UIComponent& component) { component.OnVisible(value); });
}

void UIBase::SaveStatus() {
    if (!_saveAndRestore) return;
    RecordEnabled(canvas, canvasStatus);
    RecordEnabled(graphicRaycaster, graphicRaycasterStatus);
}

void UIBase::RestoreStatus() {
    if (!_saveAndRestore) return;
    ApplyEnabled(canvas, canvasStatus);
    ApplyEnabled(graphicRaycaster, graphicRaycasterStatus);
    // The first canvas stands for the whole window here. If it is gone, the flag keeps its value.
    if (auto* first = canvas.empty() ? nullptr : canvas.front().Get()) _visible = first->enabled();
    // Calls the hook directly, because SetVisible would give all canvases one value and undo the
    // states just applied.
    OnVisible(_visible);
}

void UIBase::Hide() {
    if (hided) return;
    ForEachUIComponent([](UIComponent& component) { component.OnPreHide(); });
    // OnHide and RecordComponentStates must both run before anything is switched off; afterwards
    // the flags would read false and Resume would bring back a dark window.
    OnHide();
    RecordComponentStates();
    SetVisible(false);
    SetInteractable(false);
    SetAllEnabled(behaviours, false);
    SetAllEnabled(renderers, false);
    ForEachUIComponent([](UIComponent& component) { component.OnPostHide(); });
    hided = true;
}

void UIBase::OnHide() {
    SaveStatus();
}

void UIBase::Resume() {
    hided = false;
    ForEachUIComponent([](UIComponent& component) { component.OnPreResume(); });
    // Applied before OnResume, because the behaviours can include the canvases and raycasters:
    // what OnResume sets for those has to come last.
    ApplyEnabled(behaviours, behaviourStatus);
    ApplyEnabled(renderers, rendererStatus);
    OnResume();
    ForEachUIComponent([](UIComponent& component) { component.OnPostResume(); });
}

void UIBase::OnResume() {
    if (_saveAndRestore) {
        RestoreStatus();
        return;
    }
    // With no saved states, just the first canvas and the first raycaster are forced on; further
    // ones keep what the behaviours' record gave them.
    if (auto* first = canvas.empty() ? nullptr : canvas.front().Get()) first->SetEnabled(true);
    if (auto* first = graphicRaycaster.empty() ? nullptr : graphicRaycaster.front().Get()) first->SetEnabled(true);
}

void UIBase::ForceClose() {
    Hide();
    CloseInternal();
}

void UIBase::CloseInternal() {
    if (_closing) return;
    // Set before CleanUp, as the manager's domain walk reads closing() and must pass over this
    // window.
    _closing = true;
    CleanUp();
    if (auto* object = gameObject(); object && !object->IsDestroyed()) Engine::Object::Destroy(object);
}

void UIBase::CleanUp() {
    // The window's own name serves as the domain key: windows that name it as their domain are
    // closed now.
    UIManager::RemoveDomain(name);
    // A window that was not loaded by the manager holds no reference.
    if (!_bundle.empty()) Asset::AssetLoaderWrapper::UnloadN(_bundle, {}, 1, true);
}

void UIBase::AnimateComplete() {
    if (animateComplete && !animateComplete.IsDead()) animateComplete.InvokeUnchecked();
}

}  // namespace Framework::UI
