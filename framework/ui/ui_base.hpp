#pragma once

#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/delegate.hpp"
#include "engine/object.hpp"

namespace Engine {
class Camera;
class Canvas;
class GraphicRaycaster;
class Renderer;
}  // namespace Engine

namespace Framework::UI {

class UIComponent;
void RegisterUIComponentTypes();

// The root component of a window template. It finds the window's canvases, input receivers and
// UIComponents when it wakes, shows and hides them without destroying anything, remembers what was
// enabled so that a hidden window comes back exactly as it was, and cleans up when it is closed:
// the windows of its domain close with it and its bundle reference is released. `name` (the
// object's name at first, then the asset name the manager gives it) is the manager's cache key.
//
// A window without a canvas or an input receiver is valid: visibility and input then only keep
// their flags, the sorting orders read 0 and the camera goes nowhere.
class UIBase : public Engine::Component {
public:
    static constexpr int Capacity = 32;

    Engine::Action animateComplete;

    void SetBundle(std::string value) { _bundle = std::move(value); }
    const std::string& parentBundle() const { return _parentBundle; }
    void SetParentBundle(std::string value) { _parentBundle = std::move(value); }
    const std::string& parentAsset() const { return _parentAsset; }
    void SetParentAsset(std::string value) { _parentAsset = std::move(value); }
    const std::string& domain() const { return _domain; }
    void SetDomain(std::string value) { _domain = std::move(value); }
    bool dontDestroy() const { return _dontDestroy; }
    void SetDontDestroy(bool value) { _dontDestroy = value; }
    bool interruptible() const { return _interruptible; }
    void SetInterruptible(bool value) { _interruptible = value; }
    bool saveAndRestore() const { return _saveAndRestore; }
    void SetSaveAndRestore(bool value) { _saveAndRestore = value; }
    bool controllBehaviour() const { return _controllBehaviour; }
    // True caches the window's components and renderers again; false forgets them.
    void SetControllBehaviour(bool value);
    bool autoFadeOutTransition() const { return _autoFadeOutTransition; }
    void SetAutoFadeOutTransition(bool value) { _autoFadeOutTransition = value; }
    // Null once the parent is destroyed.
    UIBase* parent() const { return _parent.Get(); }
    void SetParent(UIBase* value) { _parent = value; }
    const std::vector<Engine::Handle<UIBase>>& children() const { return _children; }
    // The world camera of the first canvas.
    void SetCamera(Engine::Camera* camera);

    int sortingOrder() const { return _sortingOrder; }
    // Every canvas is drawn at `value` plus its own order in the template.
    void SetSortingOrder(int value);
    int minSortingOrder() const;
    int maxSortingOrder() const;
    int maxPlusOneSortingOrder() const { return maxSortingOrder() + 1; }

    bool visible() const { return _visible; }
    void SetVisible(bool value);
    bool interactable() const { return _interactable; }
    void SetInteractable(bool value);

    void SaveStatus();
    void RestoreStatus();
    // Shows the window again with the states it had when it was hidden; runs hidden or not.
    void Resume();
    void Reopen() { OnReopened(); }
    // Turns the window's canvases, input and components off; a hidden window stays as it is.
    void Hide();
    void ForceClose();
    // Cleans up and destroys the window's object. Only the first call does anything, so a window
    // closed again from inside its own clean-up (a domain cycle) closes once.
    void CloseInternal();
    // Closing has begun (or is over).
    bool closing() const { return _closing; }

    virtual void OnVisible(bool visible);
    virtual void OnInteractable(bool interactable) { (void)interactable; }
    virtual void OnReopened() {}
    virtual void Initialize();
    virtual void OnResume();
    virtual bool AnimateOnResume() { return false; }
    virtual void OnHide();
    virtual bool AnimateOnHide() { return false; }
    virtual void CleanUp();

    // The window's parts, found by Initialize (inactive objects included).
    std::vector<Engine::Handle<Engine::Canvas>> canvas;
    std::vector<Engine::Handle<Engine::GraphicRaycaster>> graphicRaycaster;
    std::vector<bool> canvasStatus;
    std::vector<bool> graphicRaycasterStatus;
    std::vector<int> originSortingOrder;
    bool hided = false;
    std::vector<Engine::Handle<UIComponent>> uIComponents;
    // Every component that can be switched off (layout boxes and renderers aside) and every
    // renderer, with the enabled states last recorded.
    std::vector<Engine::Handle<Engine::Component>> behaviours;
    std::vector<bool> behaviourStatus;
    std::vector<Engine::Handle<Engine::Renderer>> renderers;
    std::vector<bool> rendererStatus;

protected:
    void Awake() override { Initialize(); }
    void AnimateComplete();

private:
    friend void RegisterUIComponentTypes();
    void CacheAllComponents();
    void RecordComponentStates();
    template <class F>
    void ForEachUIComponent(F&& call);

    std::string _bundle;
    std::string _parentBundle;
    std::string _parentAsset;
    std::string _domain;
    bool _dontDestroy = false;
    bool _interruptible = true;
    bool _saveAndRestore = true;
    bool _controllBehaviour = true;
    bool _autoFadeOutTransition = true;
    Engine::Handle<UIBase> _parent;
    std::vector<Engine::Handle<UIBase>> _children;
    int _sortingOrder = 0;
    bool _visible = true;
    bool _interactable = false;
    bool _initialized = false;
    bool _closing = false;
};

// A pop-up window of the manager's dialog stack.
class UIDialog : public UIBase {};

}  // namespace Framework::UI
