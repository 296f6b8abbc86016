#include "launcher/ui/launcher_component_types.hpp"

#include "engine/bundle/component_types.hpp"
#include "engine/debug_log.hpp"
#include "engine/ui/ui_element_types.hpp"
#include "launcher/ui/animated_button.hpp"
#include "launcher/ui/download_expansion.hpp"
#include "launcher/ui/hyperlink_text.hpp"
#include "launcher/ui/init_update_controller.hpp"
#include "launcher/ui/open_assets_controller.hpp"
#include "launcher/ui/user_private_controller.hpp"
#include "launcher/update/assets_controller.hpp"
#include "launcher/update/extractor.hpp"

namespace {

using Engine::ComponentTypes;
using Engine::FieldValues;
using Engine::ObjectLinks;

}  // namespace

void RegisterLauncherComponentTypes() {
    ComponentTypes::Register<AnimatedButton>(
        "AnimatedButton",
        [](AnimatedButton& button, const FieldValues& f) {
            bool interactable = true;
            if (f.Read("interactable", interactable)) button.SetInteractable(interactable);
            int transition = 0;
            if (f.Read("transition", transition) && transition >= 0 && transition <= 3)
                button.transition = static_cast<Engine::Button::Transition>(transition);
            f.Read("size", button.size);
            f.Read("siblingIndex", button.siblingIndex);
            f.Read("pos", button.pos);
        },
        [](AnimatedButton& button, const FieldValues& f, const ObjectLinks& l) { l.Read(f, "container", button.container); });
    ComponentTypes::Register<HyperlinkText>("HyperlinkText", [](HyperlinkText& text, const FieldValues& f) {
        Engine::ReadGraphicFields(text, f);
        Engine::ReadTextFields(text, f);
        std::string markup;
        if (f.Read("text", markup)) text.SetMarkup(markup);
    });
    ComponentTypes::Register<UserPrivateController>(
        "UserPrivateController", {}, [](UserPrivateController& c, const FieldValues& f, const ObjectLinks& l) {
            l.Read(f, "titleText", c.titleText);
            l.Read(f, "closeAnimatedButton", c.closeAnimatedButton);
            l.Read(f, "usercenterCanvasRenderer", c.usercenterCanvasRenderer);
            l.Read(f, "descHyperlinkText", c.descHyperlinkText);
            l.Read(f, "agreeAnimatedButton", c.agreeAnimatedButton);
            l.Read(f, "refuseAnimatedButton", c.refuseAnimatedButton);
            l.Read(f, "privateContentCanvasRenderer", c.privateContentCanvasRenderer);
            l.Read(f, "contentText", c.contentText);
            l.Read(f, "confirmAnimatedButton", c.confirmAnimatedButton);
        });
    ComponentTypes::Register<InitUpdateController>(
        "InitUpdateController", {}, [](InitUpdateController& c, const FieldValues& f, const ObjectLinks& l) {
            l.Read(f, "titleText", c.titleText);
            l.Read(f, "closeAnimatedButton", c.closeAnimatedButton);
            l.Read(f, "descText", c.descText);
            l.Read(f, "confirmAnimatedButton", c.confirmAnimatedButton);
            l.Read(f, "confirmLabelText", c.confirmLabelText);
            l.Read(f, "cancelAnimatedButton", c.cancelAnimatedButton);
            l.Read(f, "cancelLabelText", c.cancelLabelText);
            l.Read(f, "popupCanvas", c.popupCanvas);
            l.Read(f, "popupRaycaster", c.popupRaycaster);
        });
    ComponentTypes::Register<OpenAssetsController>(
        "OpenAssetsController",
        [](OpenAssetsController& c, const FieldValues& f) {
            f.Read("param1", c.param1);
            f.Read("param2", c.param2);
            if (auto layout = f.JsonOf("contentLayout")) {
                std::string error;
                c.contentLayout = Engine::ObjectTemplate::Parse(*layout, &error);
                if (!c.contentLayout) Engine::Debug::LogWarning(f.context() + ": \"contentLayout\": " + error);
            }
        },
        [](OpenAssetsController& c, const FieldValues& f, const ObjectLinks& l) {
            l.Read(f, "canvas", c.canvas);
            l.Read(f, "canvasScaler", c.canvasScaler);
            l.Read(f, "downloadCamera", c.downloadCamera);
            l.Read(f, "downloadExpansion", c.downloadExpansion);
        });
    ComponentTypes::Register<DownloadExpansion>(
        "DownloadExpansion", {}, [](DownloadExpansion& c, const FieldValues& f, const ObjectLinks& l) {
            l.Read(f, "left", c.left);
            l.Read(f, "right", c.right);
            l.Read(f, "top", c.top);
            l.Read(f, "bottom", c.bottom);
            l.Read(f, "leftImage", c.leftImage);
            l.Read(f, "rightImage", c.rightImage);
            l.Read(f, "topImage", c.topImage);
            l.Read(f, "bottomImage", c.bottomImage);
            l.Read(f, "rootCanvasScaler", c.rootCanvasScaler);
        });
    ComponentTypes::Register<Extractor>("Extractor");
    ComponentTypes::Register<AssetsController>(
        "AssetsController", [](AssetsController& c, const FieldValues& f) { f.Read("interval", c.interval); },
        [](AssetsController& c, const FieldValues& f, const ObjectLinks& l) {
            l.Read(f, "extractor", c.extractor);
            l.Read(f, "bgRawImage", c.bgRawImage);
            l.Read(f, "progressPanelObj", c.progressPanelObj);
            l.Read(f, "progressImage", c.progressImage);
            l.Read(f, "progressLabelText", c.progressLabelText);
            l.Read(f, "percentText", c.percentText);
            l.Read(f, "sizeText", c.sizeText);
            l.Read(f, "fullScreenButton", c.fullScreenButton);
        });
}
