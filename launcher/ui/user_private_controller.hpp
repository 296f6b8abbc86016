#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/delegate.hpp"
#include "launcher/ui/user_private_base.hpp"

// The consent screen: links of the consent text open the user agreement, the privacy policy or the
// real-name rules from the built-in texts; agreeing stores 1 under "PelcarAgree", runs `define`
// once and hides the screen; closing or refusing stores 0 and quits.
class UserPrivateController : public UserPrivateBase {
public:
    static constexpr std::string_view AgreeKey = "PelcarAgree";

    // Run once when the player agrees, then cleared.
    Engine::Action define;

    // The built-in text a link selects: "userCenter", "private" or "immaturity", by the words its
    // text holds, tested in that order.
    static std::optional<std::string> ResourceFor(std::string_view linkText);

    // What a click on a link does.
    void hyperlinkClick(const std::string& linkText);

protected:
    void Initialize() override;
    void CleanUp() override;
    void OnClickClose() override;
    void OnClickAgree() override;
    void OnClickRefuse() override;
    void OnClickConfirm() override;

private:
    void ClickClose() { OnClickClose(); }
    void ClickAgree() { OnClickAgree(); }
    void ClickRefuse() { OnClickRefuse(); }
    void ClickConfirm() { OnClickConfirm(); }
    void Hook(bool add);
    void ShowDocument(bool shown);
    static void Decline();
};
