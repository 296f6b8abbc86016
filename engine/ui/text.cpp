#include "engine/ui/text.hpp"

#include "engine/platform/utf8.hpp"

namespace Engine {

std::vector<Text::Character> Text::LayOutCharacters() const {
    std::vector<Character> characters;
    if (fontSize <= 0) return characters;
    const Rect box = localRect();
    const auto size = static_cast<float>(fontSize);
    float x = box.xMin();
    float top = box.yMax();
    int line = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = NextUtf8Char(text, at);
        at += c.bytes;
        if (c.codePoint == U'\n') {
            x = box.xMin();
            top -= size;
            ++line;
            continue;
        }
        const float width = c.codePoint < 0x80 ? size / 2 : size;
        characters.push_back({c.codePoint, line, {x, top - size, width, size}});
        x += width;
    }
    return characters;
}

void Text::PopulateMesh(MeshBuilder& mesh) const {
    for (const Character& c : LayOutCharacters()) AddQuad(mesh, c.box, {0, 0, 1, 1});
}

}  // namespace Engine
