#include "text/TextFontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "template/RenderSettings.h"
#include "text/TextGlyphCache.h"

namespace Orvane {
namespace Core {

namespace {

// FreeType libraries are not thread-safe for making and freeing faces, so
// every face of the process comes from this one library under its lock,
// and is freed under it (FT_Done_Face, HarfBuzz's reference included). A
// face itself is used by one thread at a time: text loads its face for one
// call, and fallback faces belong to a thread.
struct FreeTypeLibrary {
    std::mutex mutex;
    FT_Library library = nullptr;
    FT_Error initError = 0;

    FreeTypeLibrary() { initError = FT_Init_FreeType(&library); }
};

// Never destroyed: a thread still tearing text down while the process exits
// (a released render thread, a thread's fallback faces) frees its faces into
// a library that lives on, not into one whose faces were freed already.
FreeTypeLibrary& freeType() {
    static FreeTypeLibrary* instance = new FreeTypeLibrary();
    return *instance;
}

FT_Error openFace(const std::string& path, FT_Long index, FT_Face& face, std::string* identity = nullptr) {
    FreeTypeLibrary& ft = freeType();
    std::lock_guard<std::mutex> lock(ft.mutex);
    if (!ft.library) {
        return ft.initError ? ft.initError : FT_Err_Invalid_Library_Handle;
    }
    return RenderSettings::openFontFace(ft.library, path, index, &face, identity);
}

void closeFace(FT_Face face) {
    FreeTypeLibrary& ft = freeType();
    std::lock_guard<std::mutex> lock(ft.mutex);
    FT_Done_Face(face);
}

struct OutlineSink {
    TextPath* path;
    double scale;
    double x;
    double y;
    bool open;

    double px(const FT_Vector* v) const { return x + v->x * scale; }
    // Font units grow upward; ours downward.
    double py(const FT_Vector* v) const { return y - v->y * scale; }
};

int sinkMove(const FT_Vector* to, void* user) {
    OutlineSink* s = static_cast<OutlineSink*>(user);
    if (s->open) {
        s->path->close();
    }
    s->path->moveTo(s->px(to), s->py(to));
    s->open = true;
    return 0;
}

int sinkLine(const FT_Vector* to, void* user) {
    OutlineSink* s = static_cast<OutlineSink*>(user);
    s->path->lineTo(s->px(to), s->py(to));
    return 0;
}

int sinkConic(const FT_Vector* control, const FT_Vector* to, void* user) {
    OutlineSink* s = static_cast<OutlineSink*>(user);
    s->path->quadTo(s->px(control), s->py(control), s->px(to), s->py(to));
    return 0;
}

int sinkCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    OutlineSink* s = static_cast<OutlineSink*>(user);
    s->path->cubicTo(s->px(c1), s->py(c1), s->px(c2), s->py(c2), s->px(to), s->py(to));
    return 0;
}

} // namespace

TextFontFace::~TextFontFace() {
    FreeTypeLibrary& ft = freeType();
    std::lock_guard<std::mutex> lock(ft.mutex);
    // The HarfBuzz font holds a reference to the face (dropped with
    // FT_Done_Face) and goes first.
    if (mFont) {
        hb_font_destroy(mFont);
    }
    if (mFace) {
        FT_Done_Face(mFace);
    }
}

bool TextFontFace::faceCount(const std::string& path, long& count, int& error) {
    FT_Face face = nullptr;
    // Index -1 only reads how many faces the file holds.
    error = openFace(path, -1, face);
    if (error != 0) {
        count = 0;
        return false;
    }
    count = face->num_faces;
    closeFace(face);
    return true;
}

TextFontFace* TextFontFace::create(const std::string& path, long index, int& error) {
    FT_Face face = nullptr;
    std::string identity;
    error = openFace(path, index, face, &identity);
    if (error != 0) {
        return nullptr;
    }
    TextFontFace* result = new TextFontFace();
    result->mFace = face;
    result->mUnitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 1000;
    result->mFamilyName = face->family_name ? face->family_name : "";
    result->mStyleName = face->style_name ? face->style_name : "";
    const char* postScript = FT_Get_Postscript_Name(face);
    result->mPostScriptName = postScript ? postScript : "";
    result->mCacheKey =
        path + '\0' + std::to_string(index) + '\0' + identity + '\0' + result->mPostScriptName;
    // HarfBuzz reads the tables through the face; at a scale of one unit per
    // design unit its advances and offsets are the unhinted design values.
    {
        FreeTypeLibrary& ft = freeType();
        std::lock_guard<std::mutex> lock(ft.mutex);
        hb_face_t* hbFace = hb_ft_face_create_referenced(face);
        result->mFont = hb_font_create(hbFace);
        hb_face_destroy(hbFace);
    }
    hb_font_set_scale(result->mFont, result->mUnitsPerEm, result->mUnitsPerEm);
    return result;
}

double TextFontFace::inkTop(uint32_t codepoint) const {
    const FT_UInt glyph = FT_Get_Char_Index(mFace, codepoint);
    if (glyph == 0 || FT_Load_Glyph(mFace, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        mFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return 0.0;
    }
    TextPath path;
    glyphOutline(glyph, 1.0, 0.0, 0.0, path);
    return -path.boundingBox().y0;
}

void TextFontFace::verticalExtent(double& ascender, double& descender, double& height) const {
    ascender = mFace->ascender;
    descender = mFace->descender;
    height = mFace->height;
    if (const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(mFace, FT_SFNT_HHEA))) {
        ascender = hhea->Ascender;
        descender = hhea->Descender;
        height = hhea->Ascender - hhea->Descender + hhea->Line_Gap;
    }
}

bool TextFontFace::hasCharacter(uint32_t codepoint) const {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(mFont, codepoint, &glyph) && glyph != 0;
}

long TextFontFace::glyphCount() const {
    return mFace->num_glyphs;
}

std::string TextFontFace::metricsProblem() const {
    double ascender = 0.0;
    double descender = 0.0;
    double height = 0.0;
    verticalExtent(ascender, descender, height);
    // A line's cell reaches from the ascender down to the lowest glyph; one
    // of no height (or less) has no room for a glyph and no place in an
    // atlas.
    if (!(ascender > descender)) {
        return "ascender " + std::to_string(static_cast<long>(ascender)) + " is not above descender " +
               std::to_string(static_cast<long>(descender));
    }
    if (!(ascender > mFace->bbox.yMin)) {
        return "ascender " + std::to_string(static_cast<long>(ascender)) + " is not above the lowest glyph bottom " +
               std::to_string(static_cast<long>(mFace->bbox.yMin));
    }
    return std::string();
}

TextFontMetrics TextFontFace::metrics(float size) const {
    TextFontMetrics m;
    const double scale = static_cast<double>(size) / mUnitsPerEm;
    m.size = size;
    double ascender = 0.0;
    double descender = 0.0;
    double height = 0.0;
    verticalExtent(ascender, descender, height);
    m.ascent = static_cast<float>(ascender * scale);
    m.descent = static_cast<float>(-descender * scale);
    m.lineGap = static_cast<float>((height - ascender + descender) * scale);
    if (const TT_VertHeader* vhea = static_cast<const TT_VertHeader*>(FT_Get_Sfnt_Table(mFace, FT_SFNT_VHEA))) {
        m.vAscent = static_cast<float>(vhea->Ascender * scale);
        m.vDescent = static_cast<float>(vhea->Descender * scale);
    }
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(mFace, FT_SFNT_OS2));
    if (os2 && os2->version >= 2 && os2->version != 0xFFFF) {
        m.xHeight = static_cast<float>(os2->sxHeight * scale);
        m.capHeight = static_cast<float>(os2->sCapHeight * scale);
    } else {
        m.xHeight = static_cast<float>(inkTop('x') * scale);
        m.capHeight = static_cast<float>(inkTop('H') * scale);
    }
    if (os2 && os2->version != 0xFFFF) {
        m.strikethroughPosition = static_cast<float>(-os2->yStrikeoutPosition * scale);
        m.strikethroughThickness = static_cast<float>(os2->yStrikeoutSize * scale);
    }
    m.xMin = static_cast<float>(mFace->bbox.xMin * scale);
    m.yMin = static_cast<float>(-mFace->bbox.yMax * scale);
    m.xMax = static_cast<float>(mFace->bbox.xMax * scale);
    m.yMax = static_cast<float>(-mFace->bbox.yMin * scale);
    m.underlinePosition = static_cast<float>(-mFace->underline_position * scale);
    m.underlineThickness = static_cast<float>(mFace->underline_thickness * scale);
    return m;
}

bool TextFontFace::glyphOutline(uint32_t glyph, double scale, double x, double y, TextPath& out) const {
    if (FT_Load_Glyph(mFace, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        mFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return false;
    }
    FT_Outline_Funcs funcs = {};
    funcs.move_to = sinkMove;
    funcs.line_to = sinkLine;
    funcs.conic_to = sinkConic;
    funcs.cubic_to = sinkCubic;
    OutlineSink sink{&out, scale, x, y, false};
    if (FT_Outline_Decompose(&mFace->glyph->outline, &funcs, &sink) != 0) {
        return false;
    }
    if (sink.open) {
        out.close();
    }
    return true;
}

TextGlyphCache& TextFontFace::glyphCache() const {
    // A few fonts a thread; a new one past them starts the thread afresh.
    constexpr size_t kMaxFonts = 4;
    thread_local std::unordered_map<std::string, std::unique_ptr<TextGlyphCache>> caches;
    auto found = caches.find(mCacheKey);
    if (found == caches.end()) {
        if (caches.size() >= kMaxFonts) {
            caches.clear();
        }
        found = caches.emplace(mCacheKey, std::unique_ptr<TextGlyphCache>(new TextGlyphCache())).first;
    }
    return *found->second;
}

void TextFontFace::shape(const char* text, size_t length, float size, TextPath& outline, double& advance) const {
    const std::string key = TextGlyphCache::shapedKey(text, length, size);
    if (const TextGlyphCache::Shaped* known = glyphCache().findShaped(key)) {
        outline = known->outline;
        advance = known->advance;
        return;
    }
    outline.clear();
    advance = 0.0;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text, static_cast<int>(length), 0, static_cast<int>(length));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(mFont, buffer, nullptr, 0);
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    const double scale = static_cast<double>(size) / mUnitsPerEm;
    double penX = 0.0;
    double penY = 0.0;
    for (unsigned int i = 0; i < count; ++i) {
        glyphOutline(infos[i].codepoint, scale, (penX + positions[i].x_offset) * scale,
                     -(penY + positions[i].y_offset) * scale, outline);
        penX += positions[i].x_advance;
        penY += positions[i].y_advance;
    }
    advance = penX * scale;
    hb_buffer_destroy(buffer);
    glyphCache().keepShaped(key, TextGlyphCache::Shaped{outline, advance});
}

} // namespace Core
} // namespace Orvane
