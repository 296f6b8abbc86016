/*
 * Hooks the full-screen button's click to ClickFullScreen on start and unhooks it on destroy,
 * doing nothing without a button.
 */
#include "launcher/update/assets_base.hpp"

void AssetsBase::Initialize() {
    if (auto* button = fullScreenButton.Get())
        button->onClick.AddListener(Engine::Action::Bind<&AssetsBase::ClickFullScreen>(this));
}

void AssetsBase::CleanUp() {
    if (auto* button = fullScreenButton.Get())
        button->onClick.RemoveListener(Engine::Action::Bind<&AssetsBase::ClickFullScreen>(this));
}
