#include "text/TextCoverage.h"

#include FT_OUTLINE_H

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <utility>
#include <vector>

#include "text/TextPath.h"

namespace Orvane {
namespace Core {

namespace {

// Rendering outlines and stroking them only read the library, which may
// then be shared between threads; only making and freeing faces would need
// a lock, and this one never holds a face.
FT_Library rasterLibrary() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return library;
}

// 26.6 fixed point, within the range FreeType's rasteriser takes.
bool toFixed(double v, FT_Pos& out) {
    const double scaled = std::round(v * 64.0);
    if (!(std::fabs(scaled) < 1e9)) {
        return false;
    }
    out = static_cast<FT_Pos>(scaled);
    return true;
}

struct SpanTarget {
    uint32_t* pixels;
    int width;
    int height;
    int shift;
    bool over;
};

void drawSpans(int y, int count, const FT_Span* spans, void* user) {
    const SpanTarget* t = static_cast<const SpanTarget*>(user);
    if (y < 0 || y >= t->height) {
        return;
    }
    // Read once: a store to the pixels could otherwise change them.
    const int shift = t->shift;
    const bool over = t->over;
    const uint32_t mask = 0xFFu << shift;
    uint32_t* row = t->pixels + static_cast<size_t>(y) * t->width;
    for (int i = 0; i < count; ++i) {
        const uint32_t c = spans[i].coverage;
        uint32_t* word = row + std::max(0, static_cast<int>(spans[i].x));
        uint32_t* const end = row + std::min(t->width, spans[i].x + static_cast<int>(spans[i].len));
        if (!over || c == 255u) {
            // Opaque ink over anything leaves 255, as ORing it does.
            const uint32_t bits = c << shift;
            for (; word < end; ++word) {
                *word |= bits;
            }
            continue;
        }
        for (; word < end; ++word) {
            const uint32_t v = TextCoverage::over((*word >> shift) & 0xFFu, c);
            *word = (*word & ~mask) | (v << shift);
        }
    }
}

using Polyline = std::vector<FT_Vector>;

// The length of (x, y), far within a double's range here: no need for
// hypot's care.
double length(double x, double y) {
    return std::sqrt(x * x + y * y);
}

// The stroke is made on a grid 16 times finer than FreeType's: the
// direction of a short chord, and so the length of a miter, stays true.
constexpr int kStrokeGrid = 16;

// Collects an outline's contours as polylines on the stroke's grid.
struct PolylineSink {
    std::vector<Polyline>* lines;
    size_t used = 0;
    // Directions: where the last segment ended, where the contour's first
    // one started.
    double endX = 0.0;
    double endY = 0.0;
    double firstX = 0.0;
    double firstY = 0.0;
    bool first = true;
    // The point 1/16 along the contour's first curve, and 15/16 along the
    // last segment when it is a curve: added where a corner needs them.
    bool firstCurved = false;
    FT_Vector firstNear{0, 0};
    bool lastCurved = false;
    FT_Vector lastNear{0, 0};

    void start() {
        close();
        if (used == lines->size()) {
            lines->emplace_back();
        }
        (*lines)[used++].clear();
        first = true;
        lastCurved = false;
    }
    Polyline& line() { return (*lines)[used - 1]; }
    // The last point, on FreeType's grid.
    FT_Vector last() { return FT_Vector{line().back().x / kStrokeGrid, line().back().y / kStrokeGrid}; }
    static FT_Vector onGrid(double x, double y) {
        return FT_Vector{static_cast<FT_Pos>(std::lround(x * kStrokeGrid)),
                         static_cast<FT_Pos>(std::lround(y * kStrokeGrid))};
    }
    void to(double x, double y) { line().push_back(onGrid(x, y)); }
    // Whether directions a and b differ by more than about 2.5 degrees.
    static bool corner(double ax, double ay, double bx, double by) {
        return ax * bx + ay * by < 0.999 * length(ax, ay) * length(bx, by);
    }
    // Before a segment leaving the last point in direction (x, y): the
    // last curve's point near its end goes in before that point where the
    // two meet at a corner. Returns whether they do.
    bool begin(double x, double y, bool curved, const FT_Vector& near) {
        if (first) {
            first = false;
            firstX = x;
            firstY = y;
            firstCurved = curved;
            firstNear = near;
            return false;
        }
        const bool sharp = corner(endX, endY, x, y);
        if (sharp && lastCurved) {
            Polyline& c = line();
            c.insert(c.end() - 1, lastNear);
        }
        return sharp;
    }
    // Ends the contour, closed on its first point by the decomposition.
    void close() {
        if (used == 0 || first || !corner(endX, endY, firstX, firstY)) {
            return;
        }
        Polyline& c = line();
        if (lastCurved) {
            c.insert(c.end() - 1, lastNear);
        }
        if (firstCurved) {
            c.insert(c.begin() + 1, firstNear);
        }
    }
    void lineTo(const FT_Vector& q) {
        const FT_Vector p = last();
        begin(static_cast<double>(q.x - p.x), static_cast<double>(q.y - p.y), false, q);
        to(q.x, q.y);
        endX = static_cast<double>(q.x - p.x);
        endY = static_cast<double>(q.y - p.y);
        lastCurved = false;
    }
    // Chords of a curve whose second differences reach `bend`: the
    // chords of n equal steps stray at most bend / (8 n^2): within
    // 4/64 pixel.
    static int pieces(double bend) {
        return std::min(256, std::max(1, static_cast<int>(std::ceil(std::sqrt(bend / 32.0)))));
    }
    // A curve from the last point, its points at `at(t)`, leaving in
    // direction s and arriving in direction e. One cut into fewer than 16
    // chords gets a point 1/16 of the way from an end that meets its
    // neighbour at a corner: the join then turns by about the angle between
    // their tangents, as a miter needs, not by the chord's.
    template <typename At>
    void curve(int n, double sx, double sy, double ex, double ey, At at) {
        double x = 0.0;
        double y = 0.0;
        const bool refine = n < 16;
        at(1.0 / 16.0, x, y);
        if (begin(sx, sy, refine, onGrid(x, y)) && refine) {
            to(x, y);
        }
        for (int i = 1; i < n; ++i) {
            at(static_cast<double>(i) / n, x, y);
            to(x, y);
        }
        at(15.0 / 16.0, x, y);
        lastNear = onGrid(x, y);
        lastCurved = refine;
        at(1.0, x, y);
        to(x, y);
        endX = ex;
        endY = ey;
    }
};

// The first of the directions that has a length.
void direction(double& x, double& y, std::initializer_list<std::pair<double, double>> candidates) {
    for (const auto& c : candidates) {
        x = c.first;
        y = c.second;
        if (x != 0.0 || y != 0.0) {
            return;
        }
    }
}

// The outline's contours as closed polylines on the stroke's grid (the
// last point not repeating the first, no point repeating the one before),
// curves cut into chords within 1/16 pixel of them, as FreeType itself
// cuts quadratics. The polylines already in `lines` are reused, keeping
// their memory.
bool toPolylines(const FT_Outline& outline, std::vector<Polyline>& lines) {
    using Sink = PolylineSink;
    Sink sink;
    sink.lines = &lines;
    FT_Outline_Funcs funcs = {};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        Sink* s = static_cast<Sink*>(user);
        s->start();
        s->to(to->x, to->y);
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        static_cast<Sink*>(user)->lineTo(*to);
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
        Sink* s = static_cast<Sink*>(user);
        const FT_Vector p = s->last();
        const int n = Sink::pieces(2.0 * std::hypot(p.x - 2.0 * c->x + to->x, p.y - 2.0 * c->y + to->y));
        const double chordX = static_cast<double>(to->x - p.x);
        const double chordY = static_cast<double>(to->y - p.y);
        double sx, sy, ex, ey;
        direction(sx, sy, {{c->x - p.x, c->y - p.y}, {chordX, chordY}});
        direction(ex, ey, {{to->x - c->x, to->y - c->y}, {chordX, chordY}});
        s->curve(n, sx, sy, ex, ey, [&](double t, double& x, double& y) {
            const double u = 1.0 - t;
            x = u * u * p.x + 2 * u * t * c->x + t * t * to->x;
            y = u * u * p.y + 2 * u * t * c->y + t * t * to->y;
        });
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        Sink* s = static_cast<Sink*>(user);
        const FT_Vector p = s->last();
        const double bend =
            6.0 * std::max(std::hypot(p.x - 2.0 * c1->x + c2->x, p.y - 2.0 * c1->y + c2->y),
                           std::hypot(c1->x - 2.0 * c2->x + to->x, c1->y - 2.0 * c2->y + to->y));
        const double chordX = static_cast<double>(to->x - p.x);
        const double chordY = static_cast<double>(to->y - p.y);
        double sx, sy, ex, ey;
        direction(sx, sy, {{c1->x - p.x, c1->y - p.y}, {c2->x - p.x, c2->y - p.y}, {chordX, chordY}});
        direction(ex, ey, {{to->x - c2->x, to->y - c2->y}, {to->x - c1->x, to->y - c1->y}, {chordX, chordY}});
        s->curve(Sink::pieces(bend), sx, sy, ex, ey, [&](double t, double& x, double& y) {
            const double u = 1.0 - t;
            x = u * u * u * p.x + 3 * u * u * t * c1->x + 3 * u * t * t * c2->x + t * t * t * to->x;
            y = u * u * u * p.y + 3 * u * u * t * c1->y + 3 * u * t * t * c2->y + t * t * t * to->y;
        });
        return 0;
    };
    const bool decomposed = FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, &sink) == 0;
    sink.close();
    lines.resize(sink.used);
    if (!decomposed) {
        return false;
    }
    for (Polyline& c : lines) {
        // Points that repeat the one before go, the closing point among
        // them.
        size_t kept = 0;
        for (size_t i = 0; i < c.size(); ++i) {
            if (kept == 0 || c[i].x != c[kept - 1].x || c[i].y != c[kept - 1].y) {
                c[kept++] = c[i];
            }
        }
        while (kept > 1 && c[kept - 1].x == c[0].x && c[kept - 1].y == c[0].y) {
            --kept;
        }
        c.resize(kept);
    }
    return true;
}

int64_t floorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Appends the border of the stroke of half width h (in the polyline's
// units) on the left of a closed polyline, walked forwards or backwards.
// On the outer side of a turn the border goes to the miter tip, where the
// offset lines of the two edges meet (a bevel where it would reach past
// 4 h); on the inner side through the point itself, so that both borders
// together wind the same way once round every point of each edge's band
// and each join: their non-zero area is the stroke. Where the inner
// meeting point and the edges' offset ends lie within the first half of
// both edges, the border goes to the meeting point instead: that leaves out
// a quadrangle both bands cover, and no other point left out shares an edge
// with it, so every winding there stays non-zero, and the union is spared
// the crossing.
void strokeBorder(const Polyline& line, bool backward, double h, ClipperLib::Path& out) {
    const size_t n = line.size();
    auto at = [&](size_t i) -> const FT_Vector& { return line[backward ? n - 1 - i : i]; };
    auto add = [&](double x, double y) {
        const ClipperLib::IntPoint p(static_cast<ClipperLib::cInt>(std::llround(x)),
                                     static_cast<ClipperLib::cInt>(std::llround(y)));
        if (out.empty() || out.back() != p) {
            out.push_back(p);
        }
    };
    for (size_t i = 0; i < n; ++i) {
        const FT_Vector& p = at((i + n - 1) % n);
        const FT_Vector& v = at(i);
        const FT_Vector& q = at((i + 1) % n);
        const double l1 = length(static_cast<double>(v.x - p.x), static_cast<double>(v.y - p.y));
        const double l2 = length(static_cast<double>(q.x - v.x), static_cast<double>(q.y - v.y));
        const double u1x = (v.x - p.x) / l1;
        const double u1y = (v.y - p.y) / l1;
        const double u2x = (q.x - v.x) / l2;
        const double u2y = (q.y - v.y) / l2;
        // Left normals, and the sine and cosine of the turn.
        const double n1x = -u1y;
        const double n1y = u1x;
        const double n2x = -u2y;
        const double n2y = u2x;
        const double sine = u1x * u2y - u1y * u2x;
        const double cosine = u1x * u2x + u1y * u2y;
        if (sine < 0.0 || (sine == 0.0 && cosine > 0.0)) {
            // The outer side: a miter while cos(half the turn) = sqrt((1 +
            // cos) / 2) >= 1/4.
            if (1.0 + cosine >= 2.0 / 16.0) {
                const double k = h / (1.0 + cosine);
                add(v.x + k * (n1x + n2x), v.y + k * (n1y + n2y));
            } else {
                add(v.x + h * n1x, v.y + h * n1y);
                add(v.x + h * n2x, v.y + h * n2y);
            }
            continue;
        }
        // The inner side: how far along either edge the quadrangle (the
        // meeting point, both offset ends, the point) reaches.
        const double reach = 1.0 + cosine > 1e-9 ? h * std::max(sine / (1.0 + cosine), sine) : HUGE_VAL;
        if (reach <= 0.5 * std::min(l1, l2)) {
            const double k = h / (1.0 + cosine);
            add(v.x + k * (n1x + n2x), v.y + k * (n1y + n2y));
        } else {
            add(v.x + h * n1x, v.y + h * n1y);
            add(static_cast<double>(v.x), static_cast<double>(v.y));
            add(v.x + h * n2x, v.y + h * n2y);
        }
    }
    if (out.size() > 1 && out.back() == out.front()) {
        out.pop_back();
    }
}

} // namespace

// What makeStroke builds for one character and the next one reuses.
struct TextCoverage::StrokeScratch {
    std::vector<Polyline> lines;
    ClipperLib::Paths borders;
    ClipperLib::Paths area;
};

TextCoverage::TextCoverage(uint32_t* pixels, int width, int height)
    : mPixels(pixels), mWidth(width), mHeight(height) {}

TextCoverage::~TextCoverage() = default;

bool TextCoverage::makeShape(const TextPath& path, Shape& shape) {
    std::vector<FT_Vector>& points = shape.points;
    std::vector<char>& tags = shape.tags;
    std::vector<short>& contours = shape.contours;
    points.clear();
    tags.clear();
    contours.clear();
    const std::vector<TextPath::Point>& pts = path.points();
    size_t start = 0;
    bool open = false;
    // The last point on the curve, unrounded.
    TextPath::Point last{0.0, 0.0};
    auto endContour = [&]() {
        if (!open) {
            return;
        }
        open = false;
        // Contours close on their first point by themselves: a last point
        // on it would be a segment of no length.
        if (points.size() - start > 1 && tags.back() == FT_CURVE_TAG_ON &&
            points.back().x == points[start].x && points.back().y == points[start].y) {
            points.pop_back();
            tags.pop_back();
        }
        if (points.size() - start < 2) {
            points.resize(start);
            tags.resize(start);
            return;
        }
        contours.push_back(static_cast<short>(points.size() - 1));
    };
    auto add = [&](const TextPath::Point& p, char tag) {
        FT_Vector v;
        if (!toFixed(p.x, v.x) || !toFixed(p.y, v.y)) {
            return false;
        }
        points.push_back(v);
        tags.push_back(tag);
        if (tag == FT_CURVE_TAG_ON) {
            last = p;
        }
        return true;
    };
    // FreeType cuts cubics into chords up to about 1/8 pixel off the curve,
    // quadratics within 1/16: each cubic goes as quadratics that stay within
    // 1/50 pixel of it. The quadratic of a cubic from p0 to p3 has its
    // control point at (3 (c1 + c2) - p0 - p3) / 4 and strays at most
    // sqrt(3) / 36 |p3 - 3 c2 + 3 c1 - p0|; cutting the cubic into k equal
    // pieces divides that by k^3. A quadratic raised to a cubic (every
    // TrueType curve) comes back exactly, as one piece.
    auto addCubic = [&](TextPath::Point p0, TextPath::Point c1, TextPath::Point c2,
                        const TextPath::Point& p3) {
        const double dx = p3.x - 3.0 * c2.x + 3.0 * c1.x - p0.x;
        const double dy = p3.y - 3.0 * c2.y + 3.0 * c1.y - p0.y;
        const double error = std::sqrt(3.0) / 36.0 * std::hypot(dx, dy);
        const int pieces = std::min(64, std::max(1, static_cast<int>(std::ceil(std::cbrt(error / 0.02)))));
        for (int k = pieces; k > 0; --k) {
            // Split off the first 1/k of what is left (de Casteljau).
            const double t = 1.0 / k;
            auto mix = [t](const TextPath::Point& a, const TextPath::Point& b) {
                return TextPath::Point{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
            };
            const TextPath::Point a = mix(p0, c1);
            const TextPath::Point b = mix(c1, c2);
            const TextPath::Point c = mix(c2, p3);
            const TextPath::Point ab = mix(a, b);
            const TextPath::Point bc = mix(b, c);
            const TextPath::Point end = k == 1 ? p3 : mix(ab, bc);
            const TextPath::Point control{(3.0 * (a.x + ab.x) - p0.x - end.x) / 4.0,
                                          (3.0 * (a.y + ab.y) - p0.y - end.y) / 4.0};
            if (!add(control, FT_CURVE_TAG_CONIC) || !add(end, FT_CURVE_TAG_ON)) {
                return false;
            }
            p0 = end;
            c1 = bc;
            c2 = c;
        }
        return true;
    };
    size_t i = 0;
    for (TextPath::Verb verb : path.verbs()) {
        bool ok = true;
        switch (verb) {
        case TextPath::MoveTo:
            endContour();
            start = points.size();
            open = true;
            ok = add(pts[i++], FT_CURVE_TAG_ON);
            break;
        case TextPath::LineTo:
            ok = open && add(pts[i++], FT_CURVE_TAG_ON);
            break;
        case TextPath::CubicTo:
            ok = open && addCubic(last, pts[i], pts[i + 1], pts[i + 2]);
            i += 3;
            break;
        case TextPath::Close:
            endContour();
            break;
        }
        if (!ok || points.size() > 32767) {
            return false;
        }
    }
    endContour();
    return true;
}

bool TextCoverage::render(Shape& shape, double dx, double dy, int shift, bool over) {
    FT_Library library = rasterLibrary();
    FT_Pos x = 0;
    FT_Pos y = 0;
    if (!library || !toFixed(dx, x) || !toFixed(dy, y)) {
        return false;
    }
    if (shape.contours.empty()) {
        return true;
    }
    FT_Outline outline = {};
    outline.n_points = static_cast<short>(shape.points.size());
    outline.n_contours = static_cast<short>(shape.contours.size());
    outline.points = shape.points.data();
    outline.tags = shape.tags.data();
    outline.contours = shape.contours.data();
    outline.flags = FT_OUTLINE_NONE;
    SpanTarget target{mPixels, mWidth, mHeight, shift, over};
    FT_Raster_Params params = {};
    params.source = &outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = drawSpans;
    params.user = &target;
    // Moving by whole 1/64 pixels there and back leaves the shape as it was.
    // Our y grows downward; the rasteriser's rows are simply taken as ours.
    FT_Outline_Translate(&outline, x, y);
    // Clipped to the image and to the pixels the outline can touch: the
    // rasteriser sweeps every row of its clip box.
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    params.clip_box.xMin = std::max<FT_Pos>(0, box.xMin >> 6);
    params.clip_box.yMin = std::max<FT_Pos>(0, box.yMin >> 6);
    params.clip_box.xMax = std::min<FT_Pos>(mWidth, (box.xMax + 63) >> 6);
    params.clip_box.yMax = std::min<FT_Pos>(mHeight, (box.yMax + 63) >> 6);
    if (params.clip_box.xMin >= params.clip_box.xMax || params.clip_box.yMin >= params.clip_box.yMax) {
        FT_Outline_Translate(&outline, -x, -y);
        return true;
    }
    if (mTouched[0] >= mTouched[2]) {
        mTouched[0] = static_cast<int>(params.clip_box.xMin);
        mTouched[1] = static_cast<int>(params.clip_box.yMin);
        mTouched[2] = static_cast<int>(params.clip_box.xMax);
        mTouched[3] = static_cast<int>(params.clip_box.yMax);
    } else {
        mTouched[0] = std::min(mTouched[0], static_cast<int>(params.clip_box.xMin));
        mTouched[1] = std::min(mTouched[1], static_cast<int>(params.clip_box.yMin));
        mTouched[2] = std::max(mTouched[2], static_cast<int>(params.clip_box.xMax));
        mTouched[3] = std::max(mTouched[3], static_cast<int>(params.clip_box.yMax));
    }
    const FT_Error error = FT_Outline_Render(library, &outline, &params);
    FT_Outline_Translate(&outline, -x, -y);
    return error == 0;
}

bool TextCoverage::fill(Shape& shape, double dx, double dy) {
    return render(shape, dx, dy, 24, true);
}

bool TextCoverage::stroke(Shape& stroke, double dx, double dy) {
    return render(stroke, dx, dy, 16, false);
}

bool TextCoverage::makeStroke(const Shape& shape, double width, Shape& stroke) {
    stroke.points.clear();
    stroke.tags.clear();
    stroke.contours.clear();
    FT_Pos radius = 0;
    if (!toFixed(width / 2.0, radius)) {
        return false;
    }
    if (shape.contours.empty() || radius <= 0) {
        return true;
    }
    if (!mScratch) {
        mScratch.reset(new StrokeScratch());
    }
    StrokeScratch& scratch = *mScratch;
    FT_Outline outline = {};
    outline.n_points = static_cast<short>(shape.points.size());
    outline.n_contours = static_cast<short>(shape.contours.size());
    outline.points = const_cast<FT_Vector*>(shape.points.data());
    outline.tags = const_cast<char*>(shape.tags.data());
    outline.contours = const_cast<short*>(shape.contours.data());
    if (!toPolylines(outline, scratch.lines)) {
        return false;
    }
    // Both borders of every contour, then their union: where the band of one
    // edge overlaps another's, each pixel's coverage is still the area of
    // the stroke inside it.
    const double h = width * 32.0 * kStrokeGrid;
    scratch.borders.resize(2 * scratch.lines.size());
    size_t used = 0;
    for (const Polyline& line : scratch.lines) {
        if (line.size() < 2) {
            continue;
        }
        for (const bool backward : {false, true}) {
            ClipperLib::Path& border = scratch.borders[used++];
            border.clear();
            strokeBorder(line, backward, h, border);
        }
    }
    scratch.borders.resize(used);
    try {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(scratch.borders, ClipperLib::ptSubject, true);
        if (!clipper.Execute(ClipperLib::ctUnion, scratch.area, ClipperLib::pftNonZero, ClipperLib::pftNonZero)) {
            return false;
        }
    } catch (const std::exception&) {
        // A coordinate beyond the clipper's range, or no memory.
        return false;
    }
    size_t total = 0;
    for (const ClipperLib::Path& path : scratch.area) {
        total += path.size();
    }
    if (total > 32767) {
        return false;
    }
    stroke.points.reserve(total);
    for (const ClipperLib::Path& path : scratch.area) {
        if (path.size() < 3) {
            continue;
        }
        for (const ClipperLib::IntPoint& p : path) {
            // Back to FreeType's grid, rounded.
            stroke.points.push_back(FT_Vector{static_cast<FT_Pos>(floorDiv(p.X + kStrokeGrid / 2, kStrokeGrid)),
                                              static_cast<FT_Pos>(floorDiv(p.Y + kStrokeGrid / 2, kStrokeGrid))});
        }
        stroke.contours.push_back(static_cast<short>(stroke.points.size() - 1));
    }
    stroke.tags.assign(stroke.points.size(), FT_CURVE_TAG_ON);
    return true;
}

} // namespace Core
} // namespace Orvane
