/*
 * Cuts a text into clusters, measures them, fills lines greedily and paints them through Cairo.
 * The constructor does the shaping and leaves a fixed glyph list; layout() splits that list into
 * index ranges for one width and remembers the width. suggestedHeight() and draw() both go through
 * layout() first, so asking for the height and then drawing at the same width breaks lines once.
 * Glyphs point at outlines in a map keyed by drawn text, so repeated characters share one outline.
 */
#include "text/TextFramesetter.h"

#include <cairo.h>

#include <algorithm>

#include "text/TextClusters.h"

namespace Orvane {
namespace Core {

namespace {

// Verbs take different numbers of points, so `p` advances apart from the verb loop: a move, a
// curve and a line read points 0, 1 to 3, and 4. The path must hold as many points as its verbs
// use.
void appendPath(cairo_t* cr, const TextPath& path, double dx, double dy) {
    const std::vector<TextPath::Point>& pts = path.points();
    size_t p = 0;
    for (TextPath::Verb verb : path.verbs()) {
        switch (verb) {
        case TextPath::MoveTo:
            cairo_move_to(cr, pts[p].x + dx, pts[p].y + dy);
            p += 1;
            break;
        case TextPath::LineTo:
            cairo_line_to(cr, pts[p].x + dx, pts[p].y + dy);
            p += 1;
            break;
        case TextPath::CubicTo:
            cairo_curve_to(cr, pts[p].x + dx, pts[p].y + dy, pts[p + 1].x + dx, pts[p + 1].y + dy,
                           pts[p + 2].x + dx, pts[p + 2].y + dy);
            p += 3;
            break;
        case TextPath::Close:
            cairo_close_path(cr);
            break;
        }
    }
}

} // namespace

TextFramesetter::TextFramesetter(const TextFontFace& face, float size, const std::string& text, int alignment,
                                 int lineBreak)
    : mFace(face), mSize(size), mAlignment(alignment), mLineBreak(lineBreak) {
    const TextFontMetrics metrics = face.metrics(size);
    mAscent = metrics.ascent;
    mDescent = metrics.descent;
    mLineGap = metrics.lineGap;
    // Each character, with the marks after it, is shaped on its own
    // (HarfBuzz on the FreeType face), so that lines can break anywhere
    // between characters.
    for (size_t i = 0; i < text.size();) {
        const TextCluster cluster = textClusterAt(text.data() + i, text.size() - i);
        Glyph glyph;
        // The loop moves on by the full cluster length but keeps drawnLength bytes, so the rest
        // reaches neither shaping nor the map key.
        glyph.text = text.substr(i, cluster.drawnLength);
        i += cluster.length;
        if (glyph.text == "\r") {
            continue;
        }
        glyph.newline = glyph.text == "\n";
        glyph.space = glyph.text == " " || glyph.text == "\t";
        if (!glyph.newline) {
            auto found = mOutlines.find(glyph.text);
            double advance = 0.0;
            if (found == mOutlines.end()) {
                TextPath outline;
                face.shape(glyph.text.data(), glyph.text.size(), size, outline, advance);
                // A std::map does not move its entries on insertion, so outline pointers taken by
                // earlier glyphs stay valid.
                found = mOutlines.emplace(glyph.text, std::move(outline)).first;
                mAdvances[glyph.text] = advance;
            }
            glyph.advance = mAdvances[glyph.text];
            glyph.outline = &found->second;
        }
        mGlyphs.push_back(std::move(glyph));
    }
}

void TextFramesetter::layout(double width) {
    if (width == mLaidOutWidth) {
        return;
    }
    mLaidOutWidth = width;
    mLines.clear();
    const bool wrapWords = mLineBreak == 0;
    const bool wrapChars = mLineBreak == 1;
    // The slack keeps a text laid out in exactly its own summed width from wrapping on a rounding
    // error.
    const double limit = width + 1e-6;

    Line line;
    double pen = 0.0;
    // Ends the line before glyph `end`, trailing spaces left out of its width.
    auto finish = [&](size_t end, bool paragraphEnd) {
        line.end = end;
        line.lastOfParagraph = paragraphEnd;
        double w = 0.0;
        int spaces = 0;
        // `last` ends one past the last visible glyph: for "a b  " it is 3, so three advances and
        // one space count.
        size_t last = line.first;
        for (size_t i = line.first; i < end; ++i) {
            if (!mGlyphs[i].space && !mGlyphs[i].newline) {
                last = i + 1;
            }
        }
        for (size_t i = line.first; i < last; ++i) {
            w += mGlyphs[i].advance;
            spaces += mGlyphs[i].space ? 1 : 0;
        }
        line.width = w;
        line.spaces = spaces;
        mLines.push_back(line);
        // This puts `first` back to 0, so a caller that goes on must set it to the next line's
        // start.
        line = Line();
        pen = 0.0;
    };

    size_t i = 0;
    line.first = 0;
    while (i < mGlyphs.size()) {
        const Glyph& g = mGlyphs[i];
        if (g.newline) {
            finish(i, true);
            line.first = ++i;
            continue;
        }
        if (wrapWords && !g.space) {
            // The whole word goes on this line or the next.
            size_t wordEnd = i;
            double wordWidth = 0.0;
            while (wordEnd < mGlyphs.size() && !mGlyphs[wordEnd].space && !mGlyphs[wordEnd].newline) {
                wordWidth += mGlyphs[wordEnd].advance;
                ++wordEnd;
            }
            // With advances of 10 and a width of 45, "aaa bbb" has the pen at 40 before "bbb"; 40
            // + 30 is too wide, so the line ends at glyph 4 with width 30.
            if (pen + wordWidth > limit && pen > 0.0 && i > line.first) {
                finish(i, false);
                line.first = i;
            }
            if (wordWidth > limit) {
                // A word wider than the frame breaks between characters.
                for (; i < wordEnd; ++i) {
                    // Testing `i` keeps at least one glyph on the line, so a frame narrower than a
                    // character still makes progress.
                    if (pen + mGlyphs[i].advance > limit && i > line.first) {
                        finish(i, false);
                        line.first = i;
                    }
                    pen += mGlyphs[i].advance;
                }
            } else {
                pen += wordWidth;
                i = wordEnd;
            }
            continue;
        }
        if (g.space && wrapWords && pen == 0.0 && i == line.first && !mLines.empty() &&
            !mLines.back().lastOfParagraph) {
            // Spaces at a soft break stay at the end of the previous line.
            line.first = ++i;
            continue;
        }
        // Spaces may run past the limit; finish() leaves them out of the width when they end the
        // line.
        if (wrapChars && !g.space && pen + g.advance > limit && i > line.first) {
            finish(i, false);
            line.first = i;
        }
        pen += g.advance;
        ++i;
    }
    // Runs even without glyphs, so an empty text has one line, and a final newline is followed by
    // an empty one.
    finish(mGlyphs.size(), true);
}

double TextFramesetter::suggestedHeight(double width) {
    layout(width);
    return static_cast<double>(mLines.size()) * lineHeight();
}

void TextFramesetter::draw(cairo_t* cr, double x, double y, double width, double height, double lineWidth) {
    layout(width);
    const double step = lineHeight();
    // All lines gather in one path painted once, so overlapping glyphs do not blend twice under a
    // translucent source.
    cairo_new_path(cr);
    for (size_t n = 0; n < mLines.size(); ++n) {
        const Line& line = mLines[n];
        // The last line's gap need not fit: with ascent 8, descent 2 and gap 1, two lines fit a
        // height of 21, though suggestedHeight() gives 22.
        if (n * step + mAscent + mDescent > height + 1e-6) {
            break;
        }
        double offset = 0.0;
        double extra = 0.0;
        switch (mAlignment) {
        case 1:
            offset = width - line.width;
            break;
        case 2:
            offset = (width - line.width) / 2.0;
            break;
        case 3:
            // A line of 80 in a width of 100 with 2 inner spaces widens each by 10; without spaces
            // the division would be by zero.
            if (!line.lastOfParagraph && line.spaces > 0 && line.width < width) {
                extra = (width - line.width) / line.spaces;
            }
            break;
        default:
            break;
        }
        double pen = x + offset;
        const double baseline = y + mAscent + n * step;
        for (size_t i = line.first; i < line.end; ++i) {
            const Glyph& g = mGlyphs[i];
            if (g.outline && !g.space) {
                appendPath(cr, *g.outline, pen, baseline);
            }
            pen += g.advance + (g.space ? extra : 0.0);
        }
    }
    if (lineWidth > 0.0) {
        cairo_set_line_width(cr, lineWidth);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_stroke(cr);
    } else {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }
}

} // namespace Core
} // namespace Orvane
