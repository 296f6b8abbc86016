#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/delegate.hpp"
#include "engine/ui/pointer_click_handler.hpp"
#include "engine/ui/text.hpp"

// A text with links: its markup holds links of the form <a href=TARGET>LABEL</a> and it shows the
// markup with each link replaced by its label. A click on a character of a label calls the link
// callback with that label.
class HyperlinkText : public Engine::Text, public Engine::PointerClickHandler {
public:
    static constexpr const char* kLinkPattern = "<a href=([^>\\n\\s]+)>(.*?)(</a>)";

    struct Link {
        std::string target;
        std::string label;
        std::size_t begin = 0;  // the label's bytes in the shown text
        std::size_t end = 0;
    };

    // The link callback, called with the label of the link clicked.
    Engine::Delegate<void(const std::string&)> onHyperlinkClick;

    // Sets the markup: the shown text and the links follow from it.
    void SetMarkup(const std::string& markup);
    const std::string& markup() const { return _markup; }
    const std::vector<Link>& links() const { return _links; }

    // The link whose label has a character at `screenPoint`, or null.
    const Link* LinkAt(Engine::Vector2 screenPoint) const;
    void OnPointerClick(Engine::Vector2 screenPoint) override;

private:
    std::string _markup;
    std::vector<Link> _links;
};
