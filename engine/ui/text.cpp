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
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return 1;
    return length;
}

}  // namespace

std::vector<Text::CharacterBox> Text::CharacterBoxes() const {
    std::vector<CharacterBox> boxes;
    if (fontSize <= 0) return boxes;
    const Rect box = localRect();
    const auto size = static_cast<float>(fontSize);
    float x = box.xMin();
    float top = box.yMax();
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t offset = text.size() - rest.size();
        const std::size_t length = CharacterLength(rest);
        const bool ascii = static_cast<unsigned char>(rest[0]) < 0x80;
        const bool lineBreak = rest[0] == '\n';
        rest.remove_prefix(length);
        if (lineBreak) {
            x = box.xMin();
            top -= size;
            continue;
        }
        const float width = ascii ? size / 2 : size;
        boxes.push_back({offset, {x, top - size, width, size}});
        x += width;
    }
    return boxes;
}

void Text::PopulateMesh(MeshBuilder& mesh) const {
    for (const CharacterBox& character : CharacterBoxes()) AddQuad(mesh, character.box, {0, 0, 1, 1});
}

}  // namespace Engine
