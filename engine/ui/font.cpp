/*
 * Finds a font file through fontconfig, opens it with FreeType and hands out 8-bit coverage
 * bitmaps of glyphs. The shared default font is built lazily: Select stores a request and drops
 * the current font, and the next Default runs Find and constructs a Font from the result. A Font
 * that could not open its file still exists but holds no face, so Glyph answers with an empty
 * bitmap and BaselineBelowTop with a fixed share. Rendered glyphs stay in the face's cache, keyed
 * by code point and size.
 */
#include "engine/ui/font.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <unordered_map>

#include "engine/debug_log.hpp"
#include "engine/reset_registry.hpp"

namespace Engine {

namespace {

// Glyphs kept per face before the cache starts over.
constexpr std::size_t kMaxCachedGlyphs = 8192;
constexpr int kMaxPixelSize = 1024;

struct DefaultFont {
    FontRequest request;
    std::unique_ptr<Font> font;
};

// Being local to the function, the state is constructed on the first call, whatever the order in
// which static objects are initialised.
DefaultFont& TheDefault() {
    static DefaultFont state;
    return state;
}

// The callback restores the default request and destroys the font, so references taken from
// Default() before it runs must not be used afterwards.
const ResetRegistration kReset{"Font", [] { TheDefault() = DefaultFont{}; }};

// Fontconfig objects released when they go out of scope.
struct ConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// FcFontMatch returns the closest font even when it lacks the wanted value, so callers must check
// the result with HasFamily or CoversLanguage.
PatternPtr BestMatch(FcConfig* config, const char* object, const std::string& value) {
    PatternPtr pattern(FcPatternCreate());
    if (!pattern) return nullptr;
    FcPatternAddString(pattern.get(), object, reinterpret_cast<const FcChar8*>(value.c_str()));
    // FcFontMatch expects a pattern that has been through both substitutions.
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    return PatternPtr(FcFontMatch(config, pattern.get(), &result));
}

// A font can list several family names, so the index runs until fontconfig has no further one.
bool HasFamily(FcPattern* font, const std::string& family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return true;
    return false;
}

// Only an exact match counts: a font that lists zh-tw but not zh-cn is refused for zh-cn, since
// fontconfig reports that as a different territory.
bool CoversLanguage(FcPattern* font, const std::string& language) {
    FcLangSet* languages = nullptr;
    return FcPatternGetLangSet(font, FC_LANG, 0, &languages) == FcResultMatch &&
           FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(language.c_str())) == FcLangEqual;
}

// The path belongs to the pattern; copying it into the FontFile lets the result outlive the
// pattern.
std::optional<FontFile> FileOf(FcPattern* font) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch || !path) return std::nullopt;
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    return FontFile{reinterpret_cast<const char*>(path), index};
}

// Size 16 and U+4E2D give 0x1000004E2D: the size sits above the low 32 bits, so it cannot collide
// with the code point.
std::uint64_t GlyphKey(char32_t codePoint, int pixelSize) {
    return (static_cast<std::uint64_t>(pixelSize) << 32) | codePoint;
}

}  // namespace

struct Font::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // 0 means no size has been set yet; Glyph passes sizes from 1 up, so the first SetSize reaches
    // FreeType.
    int pixelSize = 0;
    std::unordered_map<std::uint64_t, GlyphBitmap> glyphs;

    // The face goes before the library that owns it. Either may be null when the Font constructor
    // gave up halfway.
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    bool SetSize(int size) {
        if (size == pixelSize) return true;
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) return false;
        pixelSize = size;
        return true;
    }

    GlyphBitmap Render(char32_t codePoint, int size) {
        GlyphBitmap glyph;
        // Outlines only: a face's embedded bitmaps would come out unsmoothed.
        if (!SetSize(size) || FT_Load_Char(face, codePoint, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) != 0) return glyph;
        // The slot is overwritten by the next load, which is why the pixels are copied out below.
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // FreeType gives the advance in 64ths of a pixel: 640 becomes 10.0.
        glyph.advance = static_cast<float>(slot->advance.x) / 64.0f;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        // Other pixel formats keep their advance and offsets but get no coverage, so the pen still
        // moves past them.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return glyph;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.height = static_cast<int>(bitmap.rows);
        glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * glyph.height);
        for (int row = 0; row < glyph.height; ++row) {
            // Source rows are `pitch` bytes apart, which can differ from the width; the copy is
            // packed tightly.
            const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
            std::uint8_t* target = glyph.coverage.data() + static_cast<std::size_t>(row) * glyph.width;
            // Mono bitmaps hold eight pixels a byte, leftmost in the highest bit: column 10 is bit
            // 5 of byte 1.
            for (int col = 0; col < glyph.width; ++col)
                target[col] = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY
                                  ? source[col]
                                  : ((source[col / 8] >> (7 - col % 8)) & 1 ? 255 : 0);
        }
        return glyph;
    }
};

Font& Font::Default() {
    DefaultFont& state = TheDefault();
    if (!state.font) {
        std::string why;
        const auto file = Find(state.request, &why);
        // A failed lookup also stores a Font, one without a face, so the search and the warning
        // are not repeated on each call.
        state.font = std::make_unique<Font>(file.value_or(FontFile{}));
        if (file && !state.font->available()) why = state.font->problem();
        if (!state.font->available()) Debug::LogWarning("no font for UI texts: " + why + "; texts are drawn as boxes");
    }
    return *state.font;
}

void Font::Select(FontRequest request) {
    TheDefault().request = std::move(request);
    TheDefault().font.reset();
}

std::optional<FontFile> Font::Find(const FontRequest& request, std::string* why) {
    const auto fail = [&](std::string reason) -> std::optional<FontFile> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    // Declared before the patterns matched against it, so it is destroyed after them.
    std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
    if (!config) return fail("fontconfig has no configuration");
    if (!request.family.empty()) {
        if (auto font = BestMatch(config.get(), FC_FAMILY, request.family); font && HasFamily(font.get(), request.family))
            if (auto file = FileOf(font.get())) return file;
    }
    if (!request.language.empty()) {
        if (auto font = BestMatch(config.get(), FC_LANG, request.language);
            font && CoversLanguage(font.get(), request.language))
            if (auto file = FileOf(font.get())) return file;
    }
    return fail("fontconfig knows no font of the family \"" + request.family + "\" and none that covers the language \"" +
                request.language + "\"");
}

Font::Font(const FontFile& file) : _file(file) {
    if (file.path.empty()) {
        _problem = "no font file";
        return;
    }
    auto face = std::make_unique<Face>();
    if (FT_Init_FreeType(&face->library) != 0) {
        _problem = "FreeType did not start";
        return;
    }
    if (FT_New_Face(face->library, file.path.c_str(), file.index, &face->face) != 0) {
        // Keeps ~Face from releasing a face that was never opened.
        face->face = nullptr;
        _problem = "FreeType cannot read the font file " + file.path;
        return;
    }
    // Render ignores embedded bitmaps, so a face without outlines would have nothing to draw.
    if (!FT_IS_SCALABLE(face->face)) {
        _problem = "the font file " + file.path + " has no outlines";
        return;
    }
    // Set only once every check has passed; the early returns destroy the half-built Face and
    // leave `_face` null.
    _face = std::move(face);
}

// Defined here because unique_ptr needs the complete Face to delete it.
Font::~Font() = default;

bool Font::available() const { return _face != nullptr; }

const GlyphBitmap& Font::Glyph(char32_t codePoint, int pixelSize) {
    static const GlyphBitmap kNone;
    if (!_face || pixelSize < 1 || pixelSize > kMaxPixelSize) return kNone;
    auto& glyphs = _face->glyphs;
    const auto key = GlyphKey(codePoint, pixelSize);
    if (auto it = glyphs.find(key); it != glyphs.end()) return it->second;
    // Invalidates every reference returned earlier, so callers should not hold one across another
    // Glyph call. Clearing before the insertion keeps the new entry alive.
    if (glyphs.size() >= kMaxCachedGlyphs) glyphs.clear();
    return glyphs.emplace(key, _face->Render(codePoint, pixelSize)).first->second;
}

// The descender is normally negative, hence the sign change. Ascender 1900 and descender -500 at
// 24 pixels give 24 * 1900 / 2400 = 19.
float Font::BaselineBelowTop(int pixelSize) {
    const float size = static_cast<float>(pixelSize);
    if (!_face) return size * 0.8f;
    const float ascent = _face->face->ascender;
    const float descent = -static_cast<float>(_face->face->descender);
    if (ascent <= 0 || ascent + descent <= 0) return size * 0.8f;
    return size * ascent / (ascent + descent);
}

}  // namespace Engine
