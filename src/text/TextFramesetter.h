#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "text/TextFontFace.h"
#include "text/TextPath.h"

typedef struct _cairo cairo_t;

namespace Orvane {
namespace Core {

// Lays a UTF-8 text out in lines of one face and size, and draws it with
// Cairo: the platform text services' framesetter. Line height is ascent +
// descent + line gap; the first baseline sits one ascent below the frame's
// top and only whole lines that fit the frame are drawn.
//
// Alignment: 0 left, 1 right, 2 centre, 3 justified (every line but the
// last of a paragraph), 4 natural (left). Line breaking: 0 wraps at words,
// 1 at characters, 2 to 5 do not wrap; "\n" always breaks.
class TextFramesetter {
public:
    TextFramesetter(const TextFontFace& face, float size, const std::string& text, int alignment, int lineBreak);

    // Height of all lines laid out in that width.
    double suggestedHeight(double width);
    double lineHeight() const { return mAscent + mDescent + mLineGap; }
    double ascent() const { return mAscent; }

    // Fills (lineWidth <= 0) or strokes the outlines (line width in pixels)
    // of the lines that fit the frame (x, y, width, height; y down) in the
    // source colour set on the context.
    void draw(cairo_t* cr, double x, double y, double width, double height, double lineWidth);

private:
    struct Glyph {
        std::string text;
        double advance = 0.0;
        bool space = false;
        bool newline = false;
        const TextPath* outline = nullptr;
    };
    struct Line {
        size_t first = 0;
        size_t end = 0;
        double width = 0.0;
        int spaces = 0;
        bool lastOfParagraph = false;
    };

    void layout(double width);

    const TextFontFace& mFace;
    float mSize;
    int mAlignment;
    int mLineBreak;
    double mAscent = 0.0;
    double mDescent = 0.0;
    double mLineGap = 0.0;
    std::map<std::string, TextPath> mOutlines;
    std::map<std::string, double> mAdvances;
    std::vector<Glyph> mGlyphs;
    std::vector<Line> mLines;
    double mLaidOutWidth = -1.0;
};

} // namespace Core
} // namespace Orvane
