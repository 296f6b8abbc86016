#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Engine {

// One character drawn at one pixel size: its coverage (0..255, rows from the top) and where it sits
// against the pen on the baseline: `left` pixels to the right, its top row `top` pixels above.
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    float advance = 0.0f;  // how far the pen moves, in pixels
    std::vector<std::uint8_t> coverage;
};

// What the UI font is looked up by: a family, and a language that a font must cover where no font
// of that family is installed.
struct FontRequest {
    std::string family = "WenQuanYi Micro Hei";
    std::string language = "zh-cn";
};

// A font file as fontconfig names it: the path and the face's index within it (collections hold
// several faces).
struct FontFile {
    std::string path;
    int index = 0;
};

// A font face of FreeType that draws glyphs at any pixel size, keeping the glyphs it drew.
class Font {
public:
    // The UI's font, looked up through fontconfig at its first use (see Select). Without a font
    // that fits the request (or when FreeType cannot open it) the warning "no font for UI texts:
    // ..." goes to the platform log once and `available()` is false: texts are then drawn as boxes.
    static Font& Default();
    // Replaces the request of the UI's font; the next Default() looks again.
    static void Select(FontRequest request);
    // The file of the request's family, else of any font that covers its language; nullopt with the
    // reason in `why`.
    static std::optional<FontFile> Find(const FontRequest& request, std::string* why = nullptr);

    // A face of the file; unavailable (with the reason in `problem()`) when FreeType cannot read it.
    explicit Font(const FontFile& file);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool available() const;
    const std::string& problem() const { return _problem; }
    const FontFile& file() const { return _file; }

    // The glyph of a code point at a pixel size (1 to 1024); a code point the face lacks gets the
    // face's missing-glyph box. Empty when the font is unavailable.
    const GlyphBitmap& Glyph(char32_t codePoint, int pixelSize);
    // The baseline's depth below the top of a line `pixelSize` high: the face's ascent share of its
    // ascent plus descent. Without a face, four fifths of the line.
    float BaselineBelowTop(int pixelSize);

private:
    struct Face;
    FontFile _file;
    std::string _problem;
    std::unique_ptr<Face> _face;
};

}  // namespace Engine
