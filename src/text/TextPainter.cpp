/*
 * Turns outlines into Cairo path calls on a context made for one image. Fill and stroke settings
 * wait in members and become the Cairo source just before each drawing call, because a context has
 * a single source for both. Without a surface there is no context, and the drawing and matrix
 * calls do nothing.
 */
#include "text/TextPainter.h"

#include <cairo.h>

#include <cmath>

#include "text/TextImage.h"
#include "text/TextPath.h"

namespace Orvane {
namespace Core {

TextPainter::TextPainter(TextImage& image) {
    if (image.surface()) {
        mContext = cairo_create(image.surface());
        cairo_set_operator(mContext, CAIRO_OPERATOR_SOURCE);
        cairo_set_fill_rule(mContext, CAIRO_FILL_RULE_WINDING);
        cairo_set_line_join(mContext, CAIRO_LINE_JOIN_MITER);
        // Corners sharper than about 29 degrees exceed this limit and are cut to bevels.
        cairo_set_miter_limit(mContext, 4.0);
        cairo_set_line_cap(mContext, CAIRO_LINE_CAP_BUTT);
    }
}

TextPainter::~TextPainter() {
    if (mContext) {
        cairo_destroy(mContext);
    }
}

void TextPainter::setStroke(uint32_t argb, double width) {
    mStroke = argb;
    mStrokeWidth = width;
}

// Callers check mContext first. Cairo multiplies by alpha itself, so the channels go in straight:
// 0x80FF0000 becomes red 1.0 with alpha 128/255.
void TextPainter::setColor(uint32_t argb) {
    cairo_set_source_rgba(mContext, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

void TextPainter::fillAll(uint32_t argb) {
    if (!mContext) {
        return;
    }
    setColor(argb);
    cairo_paint(mContext);
}

// Replaces the context's current path. i is the index of the next unread point and must advance by
// exactly what each verb uses.
void TextPainter::addPath(const TextPath& path) {
    cairo_new_path(mContext);
    const std::vector<TextPath::Point>& pts = path.points();
    size_t i = 0;
    for (TextPath::Verb verb : path.verbs()) {
        switch (verb) {
        case TextPath::MoveTo:
            cairo_move_to(mContext, pts[i].x, pts[i].y);
            i += 1;
            break;
        case TextPath::LineTo:
            cairo_line_to(mContext, pts[i].x, pts[i].y);
            i += 1;
            break;
        case TextPath::CubicTo:
            cairo_curve_to(mContext, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x, pts[i + 2].y);
            i += 3;
            break;
        case TextPath::Close:
            cairo_close_path(mContext);
            break;
        }
    }
}

void TextPainter::fillPath(const TextPath& path) {
    if (!mContext || path.empty()) {
        return;
    }
    addPath(path);
    setColor(mFill);
    cairo_fill(mContext);
}

void TextPainter::strokePath(const TextPath& path) {
    // The negated comparison also turns away a NaN width.
    if (!mContext || path.empty() || !(mStrokeWidth > 0.0)) {
        return;
    }
    addPath(path);
    setColor(mStroke);
    cairo_set_line_width(mContext, mStrokeWidth);
    cairo_stroke(mContext);
}

void TextPainter::translate(double x, double y) {
    if (mContext) {
        cairo_translate(mContext, x, y);
    }
}

// With y down, a positive angle turns the x axis towards the y axis: (1, 0) lands on (0, 1).
void TextPainter::rotateQuarterClockwise() {
    if (mContext) {
        cairo_rotate(mContext, M_PI / 2.0);
    }
}

void TextPainter::resetMatrix() {
    if (mContext) {
        cairo_identity_matrix(mContext);
    }
}

// Covers Cairo's own state, such as the matrix. The colours and stroke width held in members are
// not put back by restore.
void TextPainter::save() {
    if (mContext) {
        cairo_save(mContext);
    }
}

void TextPainter::restore() {
    if (mContext) {
        cairo_restore(mContext);
    }
}

} // namespace Core
} // namespace Orvane
