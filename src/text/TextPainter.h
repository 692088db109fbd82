#pragma once

#include <cstdint>

struct _cairo;

namespace Orvane {
namespace Core {

class TextImage;
class TextPath;

// Paints glyph outlines into a TextImage. Every operation replaces the
// pixels it covers (copy, not source-over): a transparent fill clears a
// glyph's interior. Fills use the non-zero winding rule; strokes have miter
// joins (limit 4) and butt caps.
class TextPainter {
public:
    explicit TextPainter(TextImage& image);
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    // Colours are packed straight ARGB.
    void setFillColor(uint32_t argb) { mFill = argb; }
    void setStroke(uint32_t argb, double width);

    // Sets every pixel to the colour.
    void fillAll(uint32_t argb);
    void fillPath(const TextPath& path);
    void strokePath(const TextPath& path);

    void translate(double x, double y);
    // Quarter turns clockwise on screen (y down).
    void rotateQuarterClockwise();
    void resetMatrix();
    void save();
    void restore();

private:
    void setColor(uint32_t argb);
    void addPath(const TextPath& path);

    _cairo* mContext = nullptr;
    uint32_t mFill = 0;
    uint32_t mStroke = 0;
    double mStrokeWidth = 0.0;
};

} // namespace Core
} // namespace Orvane
