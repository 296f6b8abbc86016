#include "framework/ui/touch_anywhere_to_close.hpp"

#include "framework/ui/ui_manager.hpp"

namespace Framework::UI {

void TouchAnywhereToClose::Start() {
    onTouch.Add(Engine::Action::Bind<&TouchAnywhereToClose::Close>(this));
}

void TouchAnywhereToClose::OnDestroy() {
    onTouch.Remove(Engine::Action::Bind<&TouchAnywhereToClose::Close>(this));
}

void TouchAnywhereToClose::Close() {
    UIManager::CloseDialog(false);
}

}  // namespace Framework::UI
