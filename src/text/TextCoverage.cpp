#include "text/TextCoverage.h"

#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstdint>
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
    uint32_t* row = t->pixels + static_cast<size_t>(y) * t->width;
    for (int i = 0; i < count; ++i) {
        const uint32_t c = spans[i].coverage;
        const int from = std::max(0, static_cast<int>(spans[i].x));
        const int to = std::min(t->width, spans[i].x + static_cast<int>(spans[i].len));
        for (int x = from; x < to; ++x) {
            uint32_t& word = row[x];
            if (t->over) {
                const uint32_t v = TextCoverage::over((word >> t->shift) & 0xFFu, c);
                word = (word & ~(0xFFu << t->shift)) | (v << t->shift);
            } else {
                word |= c << t->shift;
            }
        }
    }
}

using Polyline = std::vector<FT_Vector>;

// The outline's contours as closed polylines (the last point not repeating
// the first), curves cut into chords within 1/16 pixel of them, as
// FreeType itself cuts quadratics. The polylines already in `lines` are
// reused, keeping their memory.
bool toPolylines(const FT_Outline& outline, std::vector<Polyline>& lines) {
    struct Sink {
        std::vector<Polyline>* lines;
        size_t used;
        void start() {
            if (used == lines->size()) {
                lines->emplace_back();
            }
            (*lines)[used++].clear();
        }
        Polyline& line() { return (*lines)[used - 1]; }
        void to(double x, double y) {
            const FT_Vector v{static_cast<FT_Pos>(std::lround(x)), static_cast<FT_Pos>(std::lround(y))};
            Polyline& c = line();
            if (c.empty() || c.back().x != v.x || c.back().y != v.y) {
                c.push_back(v);
            }
        }
        // Chords of a curve whose second differences reach `bend`: the
        // chords of n equal steps stray at most bend / (8 n^2): within
        // 4/64 pixel.
        static int pieces(double bend) {
            return std::min(256, std::max(1, static_cast<int>(std::ceil(std::sqrt(bend / 32.0)))));
        }
    } sink{&lines, 0};
    FT_Outline_Funcs funcs = {};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        Sink* s = static_cast<Sink*>(user);
        s->start();
        s->to(to->x, to->y);
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        static_cast<Sink*>(user)->to(to->x, to->y);
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
        Sink* s = static_cast<Sink*>(user);
        const FT_Vector p = s->line().back();
        const int n = Sink::pieces(2.0 * std::hypot(p.x - 2.0 * c->x + to->x, p.y - 2.0 * c->y + to->y));
        for (int i = 1; i <= n; ++i) {
            const double t = static_cast<double>(i) / n;
            const double u = 1.0 - t;
            s->to(u * u * p.x + 2 * u * t * c->x + t * t * to->x,
                  u * u * p.y + 2 * u * t * c->y + t * t * to->y);
        }
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        Sink* s = static_cast<Sink*>(user);
        const FT_Vector p = s->line().back();
        const double bend =
            6.0 * std::max(std::hypot(p.x - 2.0 * c1->x + c2->x, p.y - 2.0 * c1->y + c2->y),
                           std::hypot(c1->x - 2.0 * c2->x + to->x, c1->y - 2.0 * c2->y + to->y));
        const int n = Sink::pieces(bend);
        for (int i = 1; i <= n; ++i) {
            const double t = static_cast<double>(i) / n;
            const double u = 1.0 - t;
            s->to(u * u * u * p.x + 3 * u * u * t * c1->x + 3 * u * t * t * c2->x + t * t * t * to->x,
                  u * u * u * p.y + 3 * u * u * t * c1->y + 3 * u * t * t * c2->y + t * t * t * to->y);
        }
        return 0;
    };
    const bool decomposed = FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, &sink) == 0;
    lines.resize(sink.used);
    if (!decomposed) {
        return false;
    }
    for (Polyline& c : lines) {
        // The decomposition closes each contour on its first point.
        if (c.size() > 1 && c.back().x == c.front().x && c.back().y == c.front().y) {
            c.pop_back();
        }
    }
    return true;
}

int orient(const FT_Vector& p, const FT_Vector& q, const FT_Vector& r) {
    const int64_t v =
        static_cast<int64_t>(q.x - p.x) * (r.y - p.y) - static_cast<int64_t>(q.y - p.y) * (r.x - p.x);
    return (v > 0) - (v < 0);
}

// Whether r, on the line of p q, lies within the segment's box.
bool within(const FT_Vector& p, const FT_Vector& q, const FT_Vector& r) {
    return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
}

struct EdgeBox {
    FT_Pos left;
    FT_Pos right;
    FT_Pos top;
    FT_Pos bottom;
};

// Cuts the small loops out of a closed polyline: where an edge properly
// crosses one of the next few and every point between lies within `reach`
// of the crossing, the points between give way to the crossing. The inner
// border of a sharp corner goes on past the corner and comes back across
// itself; cut there, it runs through the corner, as the stroke's edge does.
// `boxes` is scratch: the box of every edge, twice over so that the
// edges after the last need no wrapping, made again after each cut.
void cutSmallLoops(Polyline& line, double reach, std::vector<EdgeBox>& boxes) {
    const size_t window = 24;
    auto wrap = [](size_t index, size_t n) { return index < n ? index : index - n; };
    bool boxed = false;
    for (size_t i = 0; line.size() > 3 && i < line.size(); ++i) {
        const size_t n = line.size();
        if (!boxed) {
            boxes.resize(2 * n);
            for (size_t e = 0; e < n; ++e) {
                const FT_Vector& p = line[e];
                const FT_Vector& q = line[wrap(e + 1, n)];
                boxes[e] =
                    EdgeBox{std::min(p.x, q.x), std::max(p.x, q.x), std::min(p.y, q.y), std::max(p.y, q.y)};
                boxes[e + n] = boxes[e];
            }
            boxed = true;
        }
        const FT_Vector& a = line[i];
        const FT_Vector& b = line[wrap(i + 1, n)];
        // The box of edge i, for a quick test against the others.
        const EdgeBox box = boxes[i];
        for (size_t k = 2; k <= window && k + 1 < n; ++k) {
            const EdgeBox& other = boxes[i + k];
            if (box.right < other.left || other.right < box.left || box.bottom < other.top ||
                other.bottom < box.top) {
                continue;
            }
            const size_t j = wrap(i + k, n);
            const FT_Vector& c = line[j];
            const FT_Vector& d = line[wrap(j + 1, n)];
            if (orient(a, b, c) * orient(a, b, d) >= 0 || orient(c, d, a) * orient(c, d, b) >= 0) {
                continue;
            }
            const double den =
                static_cast<double>(b.x - a.x) * (d.y - c.y) - static_cast<double>(b.y - a.y) * (d.x - c.x);
            const double t = (static_cast<double>(c.x - a.x) * (d.y - c.y) -
                              static_cast<double>(c.y - a.y) * (d.x - c.x)) /
                             den;
            const FT_Vector x{static_cast<FT_Pos>(std::lround(a.x + t * (b.x - a.x))),
                              static_cast<FT_Pos>(std::lround(a.y + t * (b.y - a.y)))};
            // Squares of whole 1/64 pixels, exact in a double.
            bool small = true;
            for (size_t m = 1; m <= k && small; ++m) {
                const FT_Vector& p = line[wrap(i + m, n)];
                const double ex = static_cast<double>(p.x - x.x);
                const double ey = static_cast<double>(p.y - x.y);
                small = ex * ex + ey * ey <= reach * reach;
            }
            if (!small) {
                continue;
            }
            // Points i + 1 .. i + k go; the crossing takes their place.
            boxed = false;
            if (i + k < n) {
                line.erase(line.begin() + static_cast<std::ptrdiff_t>(i + 1),
                           line.begin() + static_cast<std::ptrdiff_t>(i + k + 1));
                line.insert(line.begin() + static_cast<std::ptrdiff_t>(i + 1), x);
                // Only edges within a window of the cut can cross anew.
                i = (i > window ? i - window : 0) - 1;
            } else {
                // The loop wraps past the end: the line starts afresh after
                // it, the crossing last.
                Polyline cut;
                cut.reserve(n - k + 1);
                for (size_t m = 0; m + k < n; ++m) {
                    cut.push_back(line[(i + 1 + k + m) % n]);
                }
                cut.push_back(x);
                line.swap(cut);
                i = static_cast<size_t>(-1);
            }
            break;
        }
    }
}

struct CrossEdge {
    FT_Vector a;
    FT_Vector b;
    size_t contour;
    size_t index;
    size_t count;
    FT_Pos top() const { return std::min(a.y, b.y); }
    FT_Pos bottom() const { return std::max(a.y, b.y); }
};

// Whether two edges of the polylines cross, touch or overlap, other than
// neighbours meeting at their shared point. Exact integer arithmetic on
// the 1/64-pixel grid. `edges` is scratch.
bool linesCross(const std::vector<Polyline>& lines, std::vector<CrossEdge>& edges) {
    using Edge = CrossEdge;
    edges.clear();
    for (size_t c = 0; c < lines.size(); ++c) {
        const Polyline& points = lines[c];
        for (size_t i = 0; i < points.size() && points.size() > 1; ++i) {
            edges.push_back({points[i], points[(i + 1) % points.size()], c, i, points.size()});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.top() < r.top(); });
    for (size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        for (size_t j = i + 1; j < edges.size() && edges[j].top() <= e.bottom(); ++j) {
            const Edge& f = edges[j];
            if (std::max(e.a.x, e.b.x) < std::min(f.a.x, f.b.x) ||
                std::max(f.a.x, f.b.x) < std::min(e.a.x, e.b.x)) {
                continue;
            }
            const int o1 = orient(e.a, e.b, f.a);
            const int o2 = orient(e.a, e.b, f.b);
            const int o3 = orient(f.a, f.b, e.a);
            const int o4 = orient(f.a, f.b, e.b);
            const bool after = e.contour == f.contour && f.index == (e.index + 1) % e.count;
            const bool before = e.contour == f.contour && e.index == (f.index + 1) % e.count;
            if (after || before) {
                // Neighbours share a point; they fold over each other only
                // when the second turns straight back along the first.
                if (o1 == 0 && o2 == 0) {
                    const FT_Vector& shared = after ? e.b : e.a;
                    const FT_Vector& mine = after ? e.a : e.b;
                    const FT_Vector& theirs = after ? f.b : f.a;
                    const int64_t dot = static_cast<int64_t>(mine.x - shared.x) * (theirs.x - shared.x) +
                                        static_cast<int64_t>(mine.y - shared.y) * (theirs.y - shared.y);
                    if (dot > 0) {
                        return true;
                    }
                }
                continue;
            }
            if (o1 * o2 < 0 && o3 * o4 < 0) {
                return true;
            }
            if ((o1 == 0 && within(e.a, e.b, f.a)) || (o2 == 0 && within(e.a, e.b, f.b)) ||
                (o3 == 0 && within(f.a, f.b, e.a)) || (o4 == 0 && within(f.a, f.b, e.b))) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// What makeStroke builds for one character and the next one reuses.
struct TextCoverage::StrokeScratch {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    std::vector<Polyline> lines;
    std::vector<CrossEdge> edges;
    std::vector<EdgeBox> boxes;
};

TextCoverage::TextCoverage(uint32_t* pixels, int width, int height)
    : mPixels(pixels), mWidth(width), mHeight(height) {}

TextCoverage::~TextCoverage() {
    if (mStroker) {
        FT_Stroker_Done(mStroker);
    }
}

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
    FT_Library library = rasterLibrary();
    FT_Fixed radius = 0;
    if (!library || !toFixed(width / 2.0, radius)) {
        return false;
    }
    if (shape.contours.empty() || radius <= 0) {
        return true;
    }
    if (!mStroker && FT_Stroker_New(library, &mStroker) != 0) {
        mStroker = nullptr;
        return false;
    }
    FT_Stroker_Set(mStroker, radius, FT_STROKER_LINECAP_BUTT, FT_STROKER_LINEJOIN_MITER_FIXED, 4 << 16);
    FT_Outline outline = {};
    outline.n_points = static_cast<short>(shape.points.size());
    outline.n_contours = static_cast<short>(shape.contours.size());
    outline.points = const_cast<FT_Vector*>(shape.points.data());
    outline.tags = const_cast<char*>(shape.tags.data());
    outline.contours = const_cast<short*>(shape.contours.data());
    if (FT_Stroker_ParseOutline(mStroker, &outline, false) != 0) {
        return false;
    }
    FT_UInt pointCount = 0;
    FT_UInt contourCount = 0;
    if (FT_Stroker_GetCounts(mStroker, &pointCount, &contourCount) != 0 || pointCount > 32767 ||
        contourCount > 32767) {
        return false;
    }
    if (!mScratch) {
        mScratch.reset(new StrokeScratch());
    }
    StrokeScratch& scratch = *mScratch;
    scratch.points.resize(pointCount);
    scratch.tags.resize(pointCount);
    scratch.ends.resize(contourCount);
    FT_Outline stroked = {};
    stroked.points = scratch.points.data();
    stroked.tags = scratch.tags.data();
    stroked.contours = scratch.ends.data();
    FT_Stroker_Export(mStroker, &stroked);
    // The borders as chords, their small loops cut off; borders that still
    // cross leave the stroke to Cairo.
    std::vector<Polyline>& lines = scratch.lines;
    if (!toPolylines(stroked, lines)) {
        return false;
    }
    size_t total = 0;
    for (Polyline& line : lines) {
        cutSmallLoops(line, 4.0 * static_cast<double>(radius) + 64.0, scratch.boxes);
        total += line.size();
    }
    if (total > 32767 || linesCross(lines, scratch.edges)) {
        return false;
    }
    for (const Polyline& line : lines) {
        if (line.size() < 3) {
            continue;
        }
        stroke.points.insert(stroke.points.end(), line.begin(), line.end());
        stroke.contours.push_back(static_cast<short>(stroke.points.size() - 1));
    }
    stroke.tags.assign(stroke.points.size(), FT_CURVE_TAG_ON);
    return true;
}

} // namespace Core
} // namespace Orvane
