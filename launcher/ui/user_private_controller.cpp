/*
 * Drives the consent screen by swapping between its main panel and its document panel. Initialize
 * hooks the buttons and the link callback, and CleanUp passes through the same method to undo it.
 * A link click fills and shows the document panel, and the back button restores the title and the
 * main panel. Agreeing, closing and refusing each store the answer before anything else happens.
 */
#include "launcher/ui/user_private_controller.hpp"

#include "engine/platform/application.hpp"
#include "engine/platform/player_prefs.hpp"
#include "engine/ui/rect_transform.hpp"
#include "framework/core/exec.hpp"
#include "launcher/download_language.hpp"
#include "launcher/ui/launcher_bundle.hpp"
#include "launcher/ui/screen_elements.hpp"

namespace {
using ScreenElements::HookClick;
using ScreenElements::SetText;
}  // namespace

// The first phrase found wins, so a link naming both the user agreement and the privacy policy
// gives "userCenter"; text with none of the three gives nullopt.
std::optional<std::string> UserPrivateController::ResourceFor(std::string_view linkText) {
    if (linkText.find("用户协议") != std::string_view::npos) return "userCenter";
    if (linkText.find("隐私协议") != std::string_view::npos) return "private";
    if (linkText.find("实名认证") != std::string_view::npos) return "immaturity";
    return std::nullopt;
}

// Hooks the buttons and the link callback, or unhooks them.
void UserPrivateController::Hook(bool add) {
    HookClick(closeAnimatedButton, Engine::Action::Bind<&UserPrivateController::ClickClose>(this), add);
    HookClick(agreeAnimatedButton, Engine::Action::Bind<&UserPrivateController::ClickAgree>(this), add);
    HookClick(refuseAnimatedButton, Engine::Action::Bind<&UserPrivateController::ClickRefuse>(this), add);
    HookClick(confirmAnimatedButton, Engine::Action::Bind<&UserPrivateController::ClickConfirm>(this), add);
    HyperlinkText* links = descHyperlinkText.Get();
    if (!links) return;
    // Bound afresh on each call and compared with ==, so unhooking clears the link callback only
    // while it is still this screen's own.
    const auto callback = Engine::Delegate<void(const std::string&)>::Bind<&UserPrivateController::hyperlinkClick>(this);
    if (add)
        links->onHyperlinkClick = callback;
    else if (links->onHyperlinkClick == callback)
        links->onHyperlinkClick = {};
}

void UserPrivateController::Initialize() { Hook(true); }
void UserPrivateController::CleanUp() { Hook(false); }

void UserPrivateController::hyperlinkClick(const std::string& linkText) {
    // An unknown link still opens the panel, with its own words as the title and the text left
    // from before.
    if (auto resource = ResourceFor(linkText)) {
        // A missing bundle or document keeps the text shown before.
        if (auto bundle = LauncherBundle::Open())
            if (auto document = bundle->Text(*resource))
                SetText(contentText, *document);
    }
    SetText(titleText, linkText);
    ShowDocument(true);
}

void UserPrivateController::ShowDocument(bool shown) {
    if (auto* document = privateContentCanvasRenderer.Get()) document->SetActive(shown);
    if (auto* main = usercenterCanvasRenderer.Get()) main->SetActive(!shown);
}

void UserPrivateController::OnClickConfirm() {
    SetText(titleText, std::string(DownloadLanguage::Title));
    if (Engine::Text* content = contentText.Get())
        if (auto* transform = content->GetComponent<Engine::RectTransform>())
            transform->anchoredPosition = Engine::Vector2{0.0f, 108.0f};
    ShowDocument(false);
}

void UserPrivateController::OnClickAgree() {
    Engine::PlayerPrefs::SetInt(AgreeKey, 1);
    // Cleared before it runs, so a nested agree cannot run it twice and an action set during the
    // run is kept.
    if (define) {
        const Engine::Action once = define;
        define = {};
        Framework::Exec::Ex(once);
    }
    gameObject()->SetActive(false);
}

void UserPrivateController::Decline() {
    Engine::PlayerPrefs::SetInt(AgreeKey, 0);
    Engine::Application::Quit();
}

void UserPrivateController::OnClickClose() { Decline(); }
void UserPrivateController::OnClickRefuse() { Decline(); }
