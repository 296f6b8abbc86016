/*
 * Makes the launcher's components known to the engine by name, each with the table of fields that
 * a description may set. RegisterLauncherComponentTypes has to run before a scene or template that
 * names these types is built. A table pairs a key with a member: Value for plain data, Reference
 * for handles to other objects, Setter for a method and With for a reader of its own. The keys are
 * what the descriptions contain, so a member can be renamed freely, but a changed key no longer
 * matches existing descriptions.
 */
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

// A layout template given as a JSON object; one that does not parse is a warning.
void ReadLayout(const FieldValues& fields, std::string_view key, std::optional<Engine::ObjectTemplate>& out) {
    // An absent key leaves out as it was.
    const auto layout = fields.JsonOf(key);
    if (!layout) return;
    std::string error;
    // Assigned before the check, so a layout that does not parse also clears an earlier value.
    out = Engine::ObjectTemplate::Parse(*layout, &error);
    if (!out) Engine::Debug::LogWarning(fields.context() + ": \"" + std::string(key) + "\": " + error);
}

}  // namespace

void RegisterLauncherComponentTypes() {
    using namespace Engine::Fields;
    // Omitted fields keep their defaults, which Awake understands: no container means the button's
    // own transform, and a zero size means the container's size. pressedImage is not listed
    // because Awake creates it.
    ComponentTypes::Register<AnimatedButton>(
        "AnimatedButton",
        {Engine::ButtonFields(), Value("size", &AnimatedButton::size),
         Value("siblingIndex", &AnimatedButton::siblingIndex), Value("pos", &AnimatedButton::pos),
         Reference("container", &AnimatedButton::container)});
    // The text goes through SetMarkup instead of straight into the member, so that links are found
    // and their tags removed.
    ComponentTypes::Register<HyperlinkText>("HyperlinkText", {Engine::GraphicFields(), Engine::TextFields(),
                                                              Setter("text", &HyperlinkText::SetMarkup)});
    using User = UserPrivateController;
    ComponentTypes::Register<User>(
        "UserPrivateController",
        {Reference("titleText", &User::titleText),
         Reference("closeAnimatedButton", &User::closeAnimatedButton),
         Reference("usercenterCanvasRenderer", &User::usercenterCanvasRenderer),
         Reference("descHyperlinkText", &User::descHyperlinkText),
         Reference("agreeAnimatedButton", &User::agreeAnimatedButton),
         Reference("refuseAnimatedButton", &User::refuseAnimatedButton),
         Reference("privateContentCanvasRenderer", &User::privateContentCanvasRenderer),
         Reference("contentText", &User::contentText),
         Reference("confirmAnimatedButton", &User::confirmAnimatedButton)});
    using Init = InitUpdateController;
    // The title, description, button and label members are inherited from InitUpdateBase; the
    // popup handles are the controller's own. The two actions are left out because they arrive
    // with each question.
    ComponentTypes::Register<Init>(
        "InitUpdateController",
        {Reference("titleText", &Init::titleText),
         Reference("closeAnimatedButton", &Init::closeAnimatedButton), Reference("descText", &Init::descText),
         Reference("confirmAnimatedButton", &Init::confirmAnimatedButton),
         Reference("confirmLabelText", &Init::confirmLabelText),
         Reference("cancelAnimatedButton", &Init::cancelAnimatedButton),
         Reference("cancelLabelText", &Init::cancelLabelText), Reference("popupCanvas", &Init::popupCanvas),
         Reference("popupRaycaster", &Init::popupRaycaster)});
    // contentLayout is a nested JSON object, not a plain value, so it goes through ReadLayout.
    ComponentTypes::Register<OpenAssetsController>(
        "OpenAssetsController",
        {Value("param1", &OpenAssetsController::param1), Value("param2", &OpenAssetsController::param2),
         With("contentLayout", &OpenAssetsController::contentLayout, ReadLayout),
         Reference("canvas", &OpenAssetsController::canvas),
         Reference("canvasScaler", &OpenAssetsController::canvasScaler),
         Reference("downloadCamera", &OpenAssetsController::downloadCamera),
         Reference("downloadExpansion", &OpenAssetsController::downloadExpansion)});
    // The canvas, the raycaster, the measured sizes and the controller handle are missing here
    // because Init fills them. Without topImage the bottom image stays unscaled too, and without
    // leftImage the right one, since the scales are computed from those two.
    ComponentTypes::Register<DownloadExpansion>(
        "DownloadExpansion",
        {Reference("left", &DownloadExpansion::left), Reference("right", &DownloadExpansion::right),
         Reference("top", &DownloadExpansion::top), Reference("bottom", &DownloadExpansion::bottom),
         Reference("leftImage", &DownloadExpansion::leftImage),
         Reference("rightImage", &DownloadExpansion::rightImage),
         Reference("topImage", &DownloadExpansion::topImage),
         Reference("bottomImage", &DownloadExpansion::bottomImage),
         Reference("rootCanvasScaler", &DownloadExpansion::rootCanvasScaler)});
    // Has no fields to set; the name alone lets a description add it, and the extractor field of
    // AssetsController can then refer to it.
    ComponentTypes::Register<Extractor>("Extractor");
    // Apart from interval, the fields are handles to objects described elsewhere in the same data.
    ComponentTypes::Register<AssetsController>(
        "AssetsController",
        {Value("interval", &AssetsController::interval), Reference("extractor", &AssetsController::extractor),
         Reference("bgRawImage", &AssetsController::bgRawImage),
         Reference("progressPanelObj", &AssetsController::progressPanelObj),
         Reference("progressImage", &AssetsController::progressImage),
         Reference("progressLabelText", &AssetsController::progressLabelText),
         Reference("percentText", &AssetsController::percentText),
         Reference("sizeText", &AssetsController::sizeText),
         Reference("fullScreenButton", &AssetsController::fullScreenButton)});
}
