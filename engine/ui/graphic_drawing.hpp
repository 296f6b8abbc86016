#pragma once

namespace Engine {

struct Framebuffer;
class Font;
class Graphic;
class Text;

// Draws a graphic's mesh, as its last rebuild left it: every triangle of its vertex list in the
// colours of its vertices, the list's space (the graphic's local rect) mapped onto its screen rect.
void DrawGraphicMesh(Framebuffer& image, const Graphic& graphic);

// Draws a text with the font's glyphs in the colours of its mesh, within its screen rect: glyphs sit
// on a baseline below the top of their quad and follow each other by the font's advances, at the
// font size scaled as the local rect is onto the screen rect. A line's glyphs take the place its
// alignment gives them between the left end of the line's quads and their right end: a left-aligned
// line starts at its first quad, a centred one has its glyphs' middle at the quads' middle, a
// right-aligned one ends where its last quad does. Control characters draw nothing. Without a
// usable font the mesh's quads are drawn as boxes instead.
void DrawText(Framebuffer& image, const Text& text, Font& font);

}  // namespace Engine
