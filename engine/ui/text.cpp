/*
 * Lays a text out as one box per character and turns the boxes into quads. CharacterBoxes makes
 * two passes: the first splits the bytes into characters and adds up line widths, the second moves
 * the boxes by the alignment, which needs the finished widths and the number of lines.
 */
#include "engine/ui/text.hpp"

#include <cstddef>
#include <string_view>

namespace Engine {

namespace {

// Length in bytes of the character at the start of `rest`: a whole UTF-8 sequence, else one byte.
std::size_t CharacterLength(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest[0]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    if (length > rest.size()) return 1;
    // Following bytes must have the form 10xxxxxx. C3 A9 is one character of two bytes; in C3 41
    // the C3 stands alone and 41 is read next.
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return 1;
    return length;
}

}  // namespace

// The enum counts row * 3 + column, so its values must keep their order: LowerCenter is 7, column
// 1 and row 2, giving shares 0.5 and 1.
float HorizontalShare(TextAnchor anchor) { return static_cast<float>(static_cast<int>(anchor) % 3) / 2; }

float VerticalShare(TextAnchor anchor) { return static_cast<float>(static_cast<int>(anchor) / 3) / 2; }

std::vector<Text::CharacterBox> Text::CharacterBoxes() const {
    std::vector<CharacterBox> boxes;
    if (fontSize <= 0) return boxes;
    const auto size = static_cast<float>(fontSize);
    // Each line laid out from x 0 and y 0 first, then moved to its place in the rect.
    std::vector<std::size_t> lineOf;
    std::vector<float> lineWidths{0};
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t offset = text.size() - rest.size();
        const std::size_t length = CharacterLength(rest);
        const bool ascii = static_cast<unsigned char>(rest[0]) < 0x80;
        const bool lineBreak = rest[0] == '\n';
        rest.remove_prefix(length);
        if (lineBreak) {
            lineWidths.push_back(0);
            continue;
        }
        const float width = ascii ? size / 2 : size;
        boxes.push_back({offset, {lineWidths.back(), 0, width, size}});
        lineOf.push_back(lineWidths.size() - 1);
        lineWidths.back() += width;
    }
    const Rect area = localRect();
    const float blockHeight = size * static_cast<float>(lineWidths.size());
    // The y axis points up, so the block hangs from yMax: two lines of 20 in a height of 100,
    // centred, start 30 below it.
    const float top = area.yMax() - (area.height - blockHeight) * VerticalShare(alignment);
    const float horizontal = HorizontalShare(alignment);
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const std::size_t line = lineOf[k];
        boxes[k].box.x += area.xMin() + (area.width - lineWidths[line]) * horizontal;
        boxes[k].box.y = top - size * static_cast<float>(line + 1);
    }
    return boxes;
}

void Text::PopulateMesh(MeshBuilder& mesh) const {
    for (const CharacterBox& character : CharacterBoxes()) AddQuad(mesh, character.box, {0, 0, 1, 1});
}

}  // namespace Engine
