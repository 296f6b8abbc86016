#pragma once

#include "engine/component.hpp"
#include "engine/object.hpp"

namespace Framework::UI {

class UIBase;

// A part of a window that follows the window's showing and hiding: the owning window sets `ui` when
// it initialises and calls these hooks around its Resume and Hide. Every hook does nothing here.
class UIComponent : public Engine::Component {
public:
    UIBase* ui() const { return _ui.Get(); }
    void SetUi(UIBase* value) { _ui = value; }

    virtual void OnPreResume() {}
    virtual void OnPostResume() {}
    virtual void OnPreHide() {}
    virtual void OnPostHide() {}
    virtual void OnVisible(bool visible) { (void)visible; }

private:
    Engine::Handle<UIBase> _ui;
};

}  // namespace Framework::UI
