#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/ui/graphic.hpp"

namespace Engine {

// A text element's state.
//
// Its mesh is one quad per character (UTF-8; a byte that starts no valid sequence counts as one
// character), laid out simply: lines break only at '\n', which gets no quad; line j spans
// `fontSize` in height from `fontSize` * j below the top of the local rect; characters run left to
// right from its left edge, `fontSize` / 2 wide for ASCII and `fontSize` wide for any other
// character; spaces get quads too. Nothing wraps or is clipped, so text may run past the rect.
// Each quad has uv0 0 to 1 and the text's colour; no quads while `fontSize` is not positive.
class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;

    // Where each drawn character lies in the local rect, with the byte offset at which it starts
    // in `text`, in text order (line breaks have none).
    struct CharacterBox {
        std::size_t offset = 0;
        Rect box;
    };
    std::vector<CharacterBox> CharacterBoxes() const;

protected:
    void PopulateMesh(MeshBuilder& mesh) const override;
};

}  // namespace Engine
