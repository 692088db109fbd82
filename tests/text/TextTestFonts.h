#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H

#include <cstdint>
#include <string>
#include <utility>

namespace Orvane {
namespace Test {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
// Two faces, CJK glyphs.
constexpr const char* kMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// A font's tables read straight with FreeType: the reference the text
// builder's geometry is checked against. Values in design units unless a
// size is given.
class FontTables {
public:
    explicit FontTables(const char* path, long index = 0) {
        FT_Init_FreeType(&mLibrary);
        if (FT_New_Face(mLibrary, path, index, &mFace) != 0) {
            mFace = nullptr;
        }
    }
    ~FontTables() {
        if (mFace) {
            FT_Done_Face(mFace);
        }
        FT_Done_FreeType(mLibrary);
    }
    FontTables(const FontTables&) = delete;
    FontTables& operator=(const FontTables&) = delete;

    FT_Face face() const { return mFace; }
    FT_Library library() const { return mLibrary; }
    double scale(double size) const { return size / mFace->units_per_EM; }
    double ascent(double size) const { return hhea()->Ascender * scale(size); }
    double descent(double size) const { return -hhea()->Descender * scale(size); }
    // How far the lowest glyph reaches below the baseline.
    double bottom(double size) const { return -mFace->bbox.yMin * scale(size); }
    double cellHeight(double size) const { return ascent(size) + bottom(size); }

    FT_UInt glyph(unsigned long codepoint) const { return FT_Get_Char_Index(mFace, codepoint); }
    double advance(unsigned long codepoint, double size) const {
        FT_Load_Glyph(mFace, glyph(codepoint), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
        return mFace->glyph->advance.x * scale(size);
    }
    // Exact ink box of a glyph at a size, y up (FreeType's sense).
    FT_BBox inkBox(unsigned long codepoint) const {
        FT_Load_Glyph(mFace, glyph(codepoint), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
        FT_BBox box;
        FT_Outline_Get_BBox(&mFace->glyph->outline, &box);
        return box;
    }

private:
    const TT_HoriHeader* hhea() const {
        return static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(mFace, FT_SFNT_HHEA));
    }

    FT_Library mLibrary = nullptr;
    FT_Face mFace = nullptr;
};

// A TrueType font's bytes with the 16-bit word at `offset` in table `tag`
// set to `value` (the table checksum is left stale, which FreeType does not
// check); the bytes unchanged when there is no such table.
inline std::string withTableWord(std::string font, const char* tag, size_t offset, uint16_t value) {
    auto read16 = [&font](size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(font[at]) << 8 |
                                     static_cast<unsigned char>(font[at + 1]));
    };
    auto read32 = [&](size_t at) { return read16(at) << 16 | read16(at + 2); };
    if (font.size() < 12) {
        return font;
    }
    const unsigned tables = read16(4);
    for (unsigned i = 0; i < tables && 12 + 16 * (i + 1) <= font.size(); ++i) {
        const size_t record = 12 + 16 * i;
        const size_t at = read32(record + 8) + offset;
        if (font.compare(record, 4, tag) == 0 && at + 2 <= font.size()) {
            font[at] = static_cast<char>(value >> 8);
            font[at + 1] = static_cast<char>(value & 0xFF);
        }
    }
    return font;
}

// A TrueType font's bytes with the hhea table's ascender set to `ascender`.
inline std::string withHheaAscender(std::string font, int16_t ascender) {
    return withTableWord(std::move(font), "hhea", 4, static_cast<uint16_t>(ascender));
}

// A TrueType font's bytes claiming `count` glyphs in its maxp table: a font
// of that many glyphs to FreeType.
inline std::string withGlyphCount(std::string font, uint16_t count) {
    return withTableWord(std::move(font), "maxp", 4, count);
}

} // namespace Test
} // namespace Orvane
