/*
 * Turns markup with link tags into plain shown text plus a list of byte ranges, and maps clicks
 * back to those ranges. SetMarkup rebuilds text and _links together, so text must not be changed
 * on its own, or the ranges no longer fit. OnPointerClick asks LinkAt for the link under the point
 * and passes its label on.
 */
#include "launcher/ui/hyperlink_text.hpp"

// Must stand before the include: pcre2.h picks its 8-bit function names by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

namespace {

using Code = std::unique_ptr<pcre2_code, void (*)(pcre2_code*)>;

const pcre2_code* LinkPattern() {
    // Compiled once, on first use, and shared by all instances.
    static const Code code = [] {
        int error = 0;
        PCRE2_SIZE offset = 0;
        return Code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(HyperlinkText::kLinkPattern), PCRE2_ZERO_TERMINATED,
                                  PCRE2_UTF, &error, &offset, nullptr),
                    pcre2_code_free);
    }();
    return code.get();
}

}  // namespace

void HyperlinkText::SetMarkup(const std::string& markup) {
    _markup = markup;
    _links.clear();
    std::string shown;
    const pcre2_code* pattern = LinkPattern();
    std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> match(
        pcre2_match_data_create_from_pattern(pattern, nullptr), pcre2_match_data_free);
    PCRE2_SIZE at = 0;
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(markup.data());
    // Zero or less means no match or an error. Text that is not valid UTF-8 is such an error, so
    // it is shown as it stands, without links.
    while (at <= markup.size() &&
           pcre2_match(pattern, subject, markup.size(), at, 0, match.get(), nullptr) > 0) {
        // Offsets come in pairs: 0 and 1 the whole match, 2 and 3 the target, 4 and 5 the label.
        // In "See <a href=t1>Terms</a>." the match spans 4 to 24, and the label gets the range 4
        // to 9 in "See Terms.".
        const PCRE2_SIZE* groups = pcre2_get_ovector_pointer(match.get());
        shown.append(markup, at, groups[0] - at);
        Link link;
        link.target = markup.substr(groups[2], groups[3] - groups[2]);
        link.label = markup.substr(groups[4], groups[5] - groups[4]);
        link.begin = shown.size();
        shown += link.label;
        link.end = shown.size();
        _links.push_back(std::move(link));
        at = groups[1];  // a match always spans the tags, so this moves on
    }
    if (at < markup.size()) shown.append(markup, at);
    text = std::move(shown);
    SetVerticesDirty();
}

// The pointer returned points into _links and is valid only until the next SetMarkup.
const HyperlinkText::Link* HyperlinkText::LinkAt(Engine::Vector2 screenPoint) const {
    const Engine::Rect screen = screenRect();
    const Engine::Rect local = localRect();
    if (screen.width <= 0 || screen.height <= 0) return nullptr;
    // The point in the local rect, which the screen rect shows scaled.
    const Engine::Vector2 point{local.x + (screenPoint.x - screen.x) / screen.width * local.width,
                                local.y + (screenPoint.y - screen.y) / screen.height * local.height};
    // The first box that holds the point decides, even when its character belongs to no link.
    for (const CharacterBox& character : CharacterBoxes()) {
        if (!character.box.Contains(point)) continue;
        for (const Link& link : _links)
            if (character.offset >= link.begin && character.offset < link.end) return &link;
        return nullptr;
    }
    return nullptr;
}

void HyperlinkText::OnPointerClick(Engine::Vector2 screenPoint) {
    const Link* link = LinkAt(screenPoint);
    if (!link || !onHyperlinkClick || onHyperlinkClick.IsDead()) return;
    const std::string label = link->label;  // the callback may change the markup
    onHyperlinkClick.InvokeUnchecked(label);
}
