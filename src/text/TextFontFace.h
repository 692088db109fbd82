#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/TextPath.h"

struct FT_FaceRec_;
struct hb_font_t;

namespace Orvane {
namespace Core {

class TextGlyphCache;

// Metrics of a face at one size, in pixels with y growing downward.
struct TextFontMetrics {
    float size = 0.0f;
    float ascent = 0.0f;
    float vAscent = 0.0f;
    float descent = 0.0f;
    float vDescent = 0.0f;
    float lineGap = 0.0f;
    float xHeight = 0.0f;
    float capHeight = 0.0f;
    // The face's glyph bounding box; yMax is how far the lowest glyph
    // reaches below the baseline.
    float xMin = 0.0f;
    float yMin = 0.0f;
    float xMax = 0.0f;
    float yMax = 0.0f;
    float underlinePosition = 0.0f;
    float underlineThickness = 0.0f;
    float strikethroughPosition = 0.0f;
    float strikethroughThickness = 0.0f;
};

// One face of a font file: a FreeType face and the HarfBuzz font shaping on
// it. Unhinted throughout, so that layout and outlines scale linearly.
class TextFontFace {
public:
    ~TextFontFace();
    TextFontFace(const TextFontFace&) = delete;
    TextFontFace& operator=(const TextFontFace&) = delete;

    // Number of faces in a font file; false with FreeType's error code when
    // the file cannot be read or is no font.
    static bool faceCount(const std::string& path, long& count, int& error);
    // Face `index` of a file, or null with FreeType's error code.
    static TextFontFace* create(const std::string& path, long index, int& error);

    const std::string& familyName() const { return mFamilyName; }
    const std::string& styleName() const { return mStyleName; }
    const std::string& postScriptName() const { return mPostScriptName; }
    int unitsPerEm() const { return mUnitsPerEm; }

    TextFontMetrics metrics(float size) const;

    // Whether the face maps the character to a glyph, as shaping maps it.
    bool hasCharacter(uint32_t codepoint) const;

    // Glyphs in the face, the missing-glyph one (glyph 0) included.
    long glyphCount() const;

    // Why the face's vertical metrics cannot lay out a line (its ascender
    // not above its descender, or not above its lowest glyph), in design
    // units; empty when they can.
    std::string metricsProblem() const;

    // Shapes `length` UTF-8 bytes (a grapheme cluster: the font places its
    // marks) and returns the outline of all resulting glyphs at `size` (pen
    // from the origin, y down) and their advance in pixels. Each text and
    // size is shaped once and kept.
    void shape(const char* text, size_t length, float size, TextPath& outline, double& advance) const;

    // What this thread has shaped and rasterised with this face of this
    // font file, for layouts to come: kept across faces loaded from the file
    // again (a text layer loads its face for each layout). Per thread, so
    // that no lock is needed.
    TextGlyphCache& glyphCache() const;

private:
    TextFontFace() = default;
    // The ascender, descender and line height layout uses: the hhea
    // table's, else FreeType's.
    void verticalExtent(double& ascender, double& descender, double& height) const;
    bool glyphOutline(uint32_t glyph, double scale, double x, double y, TextPath& out) const;
    // Top of the ink of a character's glyph, in design units above the
    // baseline; 0 when the face has no such glyph.
    double inkTop(uint32_t codepoint) const;

    FT_FaceRec_* mFace = nullptr;
    hb_font_t* mFont = nullptr;
    int mUnitsPerEm = 1000;
    std::string mFamilyName;
    std::string mStyleName;
    std::string mPostScriptName;
    // The font file, face and the file's identity (device, inode, size,
    // modification time): what the glyph cache is kept by, so that a file
    // replaced at the same path never gives the former one's glyphs.
    std::string mCacheKey;
};

} // namespace Core
} // namespace Orvane
