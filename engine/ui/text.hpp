#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/ui/graphic.hpp"

namespace Engine {

// Where a text's lines sit in its rect: the block of lines at the top, middle or bottom, each line
// at the left, centre or right.
enum class TextAnchor {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};

// The share of the room left beside a line that goes to its left: 0, 0.5 or 1.
float HorizontalShare(TextAnchor anchor);
// The share of the room left around the block of lines that goes above it: 0, 0.5 or 1.
float VerticalShare(TextAnchor anchor);

// A text element's state.
//
// Its mesh is one quad per character (UTF-8; a byte that starts no valid sequence counts as one
// character), laid out simply: lines break only at '\n', which gets no quad; each line is
// `fontSize` high and runs left to right, `fontSize` / 2 wide for ASCII and `fontSize` wide for any
// other character; spaces get quads too. `alignment` places the block of lines (one below the
// other, an empty one included) at the top, middle or bottom of the local rect and each line at
// its left, centre or right: the room left over goes to the other side, or half to each. Nothing
// wraps or is clipped, so text may run past the rect (past both sides when centred). Each quad has
// uv0 0 to 1 and the text's colour; no quads while `fontSize` is not positive.
class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;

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
