#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace Orvane {
namespace Core {

class TextPath;

// Draws the coverage of glyph outlines with FreeType's anti-aliasing
// rasteriser straight into one byte of every pixel of a 32-bit image: the
// fill into bits 24 to 31, the stroke into bits 16 to 23, as the glyph atlas
// holds them. Coverage is the area of each pixel inside the outline, its
// points on a 1/64-pixel grid and its curves cut into chords within 1/16
// pixel: the same as a TextPainter gives within a few levels.
class TextCoverage {
public:
    // An outline in FreeType's form, in 1/64 pixels, made once and drawn at
    // any number of places.
    struct Shape {
        std::vector<FT_Vector> points;
        std::vector<char> tags;
        std::vector<short> contours;
    };

    // pixels: width x height words, rows packed, outliving this object.
    TextCoverage(uint32_t* pixels, int width, int height);
    ~TextCoverage();
    TextCoverage(const TextCoverage&) = delete;
    TextCoverage& operator=(const TextCoverage&) = delete;

    // The path as a shape; false when FreeType cannot take it (a coordinate
    // out of its range, more than 32767 points).
    static bool makeShape(const TextPath& path, Shape& shape);
    // The outline of the area the stroke of a closed shape covers, `width`
    // wide with miter joins (bevelled beyond a miter limit of 4), its curves
    // cut into chords within 1/16 pixel: contours that neither cross nor
    // overlap, so that filling them gives each pixel the stroke's area
    // within it. False for a width out of range or more than 32767 points.
    bool makeStroke(const Shape& shape, double width, Shape& stroke);

    // Fills the shape moved by (dx, dy) pixels with the non-zero rule,
    // painting opaque ink of each pixel's coverage over the fill already
    // there.
    bool fill(Shape& shape, double dx, double dy);
    // Fills a stroke outline moved by (dx, dy) and ORs each pixel's
    // coverage into the stroke byte.
    bool stroke(Shape& stroke, double dx, double dy);

    // The pixels the fills and strokes so far may have touched: [left,
    // right) x [top, bottom); empty (left >= right) before any.
    int touchedLeft() const { return mTouched[0]; }
    int touchedTop() const { return mTouched[1]; }
    int touchedRight() const { return mTouched[2]; }
    int touchedBottom() const { return mTouched[3]; }

    // Opaque ink of coverage `ink` laid over coverage `below` (both 0 to
    // 255): below + ink (1 - below), rounded.
    static uint32_t over(uint32_t below, uint32_t ink) {
        const uint32_t v = below * (255u - ink) + 128u;
        return ink + ((v + (v >> 8)) >> 8);
    }

private:
    bool render(Shape& shape, double dx, double dy, int shift, bool over);

    uint32_t* mPixels;
    int mWidth;
    int mHeight;
    struct StrokeScratch;
    std::unique_ptr<StrokeScratch> mScratch;
    int mTouched[4] = {0, 0, 0, 0};
};

} // namespace Core
} // namespace Orvane
