#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "text/TextBuilder.h"
#include "text/TextCoverage.h"
#include "text/TextPath.h"
#include "text/TextTestFonts.h"

using namespace Orvane::Core;
using Orvane::Test::FontTables;

namespace {

using Records = std::vector<TextBuilder::LayoutData>;

struct Atlas {
    std::unique_ptr<TextBuilder::ImageDataS> image;
    Records records;

    uint32_t word(int x, int y) const {
        uint32_t w;
        std::memcpy(&w, image->mData + (static_cast<size_t>(y) * image->mWidth + x) * 4, 4);
        return w;
    }
};

Atlas makeAtlas(const std::string& content, float size, float strokeWidth) {
    TextBuilder builder(content, TextBuilder::KeepFace);
    builder.setFontSize(size);
    builder.setStrokeWidth(strokeWidth);
    EXPECT_TRUE(builder.setFontFromFile(Orvane::Test::kDejaVuSans, "", ""));
    Atlas atlas;
    atlas.image.reset(builder.cacheTextureAndLayout(atlas.records));
    return atlas;
}

// FreeType's own unhinted rendering of one character into a width x height
// coverage image, its origin at (ox, oy) from the top-left (y down).
std::vector<uint8_t> freeTypeCoverage(const FontTables& font, unsigned long codepoint, double size, double ox,
                                      double oy, int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0);
    FT_Face face = font.face();
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72);
    FT_Load_Glyph(face, font.glyph(codepoint), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    FT_Outline_Translate(&face->glyph->outline, std::lround(ox * 64), std::lround((height - oy) * 64));
    FT_Bitmap bitmap;
    std::memset(&bitmap, 0, sizeof bitmap);
    bitmap.rows = static_cast<unsigned>(height);
    bitmap.width = static_cast<unsigned>(width);
    bitmap.pitch = width;
    bitmap.buffer = pixels.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Get_Bitmap(font.library(), &face->glyph->outline, &bitmap);
    return pixels;
}

// Distance from every pixel to the nearest pixel that passes `in`.
std::vector<double> distanceTo(const std::vector<uint8_t>& pixels, int width, int height,
                               bool (*in)(const std::vector<uint8_t>&, int, int, int, int)) {
    std::vector<std::pair<int, int>> marked;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (in(pixels, width, height, x, y)) {
                marked.push_back({x, y});
            }
        }
    }
    std::vector<double> distance(pixels.size(), 1e9);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (const auto& m : marked) {
                const double d = std::hypot(x - m.first, y - m.second);
                distance[static_cast<size_t>(y) * width + x] =
                    std::min(distance[static_cast<size_t>(y) * width + x], d);
            }
        }
    }
    return distance;
}

bool inked(const std::vector<uint8_t>& p, int w, int, int x, int y) {
    return p[static_cast<size_t>(y) * w + x] > 0;
}

// A pixel on the outline: partly covered, or covered beside an uncovered one.
bool onOutline(const std::vector<uint8_t>& p, int w, int h, int x, int y) {
    const uint8_t v = p[static_cast<size_t>(y) * w + x];
    if (v == 0) {
        return false;
    }
    if (v < 255) {
        return true;
    }
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx;
            const int ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || p[static_cast<size_t>(ny) * w + nx] == 0) {
                return true;
            }
        }
    }
    return false;
}

// Where the glyph origin of a lone character lies in its cell.
void cellOrigin(const FontTables& font, unsigned long codepoint, double size, double& ox, double& oy) {
    const FT_BBox ink = font.inkBox(codepoint);
    ox = std::max(0.0, -ink.xMin * font.scale(size));
    oy = std::max(font.ascent(size), ink.yMax * font.scale(size));
}

struct Point {
    double x;
    double y;
};
using Contour = std::vector<Point>;

// A glyph's contours at a size, curves cut into 16 straight pieces each, in
// pixels with y down and the glyph origin at (ox, oy).
std::vector<Contour> flattenedOutline(const FontTables& font, unsigned long codepoint, double size, double ox,
                                      double oy) {
    struct Sink {
        std::vector<Contour> contours;
        double scale;
        double ox;
        double oy;
        Point at(const FT_Vector* v) const { return {ox + v->x * scale, oy - v->y * scale}; }
    } sink{{}, font.scale(size), ox, oy};
    FT_Outline_Funcs funcs = {};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        Sink* s = static_cast<Sink*>(user);
        s->contours.push_back({s->at(to)});
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        Sink* s = static_cast<Sink*>(user);
        s->contours.back().push_back(s->at(to));
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
        Sink* s = static_cast<Sink*>(user);
        const Point p0 = s->contours.back().back();
        const Point p1 = s->at(control);
        const Point p2 = s->at(to);
        for (int i = 1; i <= 16; ++i) {
            const double t = i / 16.0;
            const double u = 1.0 - t;
            s->contours.back().push_back({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                                          u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
        }
        return 0;
    };
    FT_Load_Glyph(font.face(), font.glyph(codepoint), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
    FT_Outline_Decompose(&font.face()->glyph->outline, &funcs, &sink);
    for (Contour& c : sink.contours) {
        // The decomposition closes every contour on its first point.
        if (c.size() > 1 && std::hypot(c.back().x - c.front().x, c.back().y - c.front().y) < 1e-9) {
            c.pop_back();
        }
    }
    return sink.contours;
}

// Exact area of the glyph inside the pixel at (px, py): the signed areas of
// the contours clipped to the pixel, summed (contours that do not overlap).
double fillCoverage(const std::vector<Contour>& contours, int px, int py) {
    double total = 0.0;
    for (const Contour& contour : contours) {
        std::vector<Point> poly = contour;
        // Sutherland-Hodgman against the four sides of the pixel.
        for (int side = 0; side < 4; ++side) {
            auto inside = [&](const Point& p) {
                switch (side) {
                case 0:
                    return p.x >= px;
                case 1:
                    return p.x <= px + 1;
                case 2:
                    return p.y >= py;
                default:
                    return p.y <= py + 1;
                }
            };
            auto cross = [&](const Point& a, const Point& b) {
                const double edge = side == 0 ? px : side == 1 ? px + 1 : side == 2 ? py : py + 1;
                const double t = side < 2 ? (edge - a.x) / (b.x - a.x) : (edge - a.y) / (b.y - a.y);
                return Point{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
            };
            std::vector<Point> out;
            for (size_t i = 0; i < poly.size(); ++i) {
                const Point& a = poly[i];
                const Point& b = poly[(i + 1) % poly.size()];
                if (inside(a)) {
                    out.push_back(a);
                    if (!inside(b)) {
                        out.push_back(cross(a, b));
                    }
                } else if (inside(b)) {
                    out.push_back(cross(a, b));
                }
            }
            poly.swap(out);
        }
        for (size_t i = 0; i < poly.size(); ++i) {
            const Point& a = poly[i];
            const Point& b = poly[(i + 1) % poly.size()];
            total += (a.x * b.y - b.x * a.y) / 2.0;
        }
    }
    return std::fabs(total);
}

// Whether q lies in the triangle (a, b, c) of either orientation.
bool inTriangle(const Point& q, const Point& a, const Point& b, const Point& c) {
    auto side = [&](const Point& u, const Point& v) {
        return (v.x - u.x) * (q.y - u.y) - (v.y - u.y) * (q.x - u.x);
    };
    const double d0 = side(a, b);
    const double d1 = side(b, c);
    const double d2 = side(c, a);
    return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
}

// Whether q lies on the band of half width h along the segment (a, b).
bool inBand(const Point& q, const Point& a, const Point& b, double h) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length < 1e-12) {
        return false;
    }
    const double along = ((q.x - a.x) * dx + (q.y - a.y) * dy) / length;
    const double across = ((q.x - a.x) * dy - (q.y - a.y) * dx) / length;
    return along >= 0 && along <= length && std::fabs(across) <= h;
}

// Whether q lies in the join at b of the segments (a, b) and (b, c): a miter,
// bevelled where the miter would exceed 4 times the half width h.
bool inJoin(const Point& q, const Point& a, const Point& b, const Point& c, double h) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double ex = c.x - b.x;
    const double ey = c.y - b.y;
    const double l1 = std::hypot(dx, dy);
    const double l2 = std::hypot(ex, ey);
    const double turn = dx * ey - dy * ex;
    if (l1 < 1e-12 || l2 < 1e-12 || std::fabs(turn) < 1e-12) {
        return false;
    }
    // The outer normals of both segments point away from the turn.
    const double sign = turn > 0 ? 1.0 : -1.0;
    const Point o1{sign * dy / l1, -sign * dx / l1};
    const Point o2{sign * ey / l2, -sign * ex / l2};
    const Point p1{b.x + h * o1.x, b.y + h * o1.y};
    const Point p2{b.x + h * o2.x, b.y + h * o2.y};
    // cos of half the angle between the normals: the miter reaches h / cos.
    const double half = std::hypot(o1.x + o2.x, o1.y + o2.y) / 2.0;
    if (half < 0.25) {
        return inTriangle(q, b, p1, p2);
    }
    const double k = h / (2.0 * half * half);
    const Point tip{b.x + k * (o1.x + o2.x), b.y + k * (o1.y + o2.y)};
    return inTriangle(q, b, p1, tip) || inTriangle(q, b, tip, p2);
}

// Share of 16 x 16 samples of the pixel at (px, py) inside the stroke of
// half width h along the closed contours.
double strokeCoverage(const std::vector<Contour>& contours, double h, int px, int py) {
    // The segments that reach the pixel, with their neighbours: the band
    // reaches h from the segment, a miter join up to 4 h from its corner.
    auto joinReach = [h](const Point& a, const Point& b, const Point& c) {
        const double cosine =
            ((b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y)) /
            std::max(std::hypot(b.x - a.x, b.y - a.y) * std::hypot(c.x - b.x, c.y - b.y), 1e-300);
        // The miter reaches h / cos(half the turn) = h / sqrt((1 + cos) / 2).
        return std::min(4.0 * h, h / std::sqrt(std::max((1.0 + cosine) / 2.0, 1e-6)));
    };
    std::vector<std::array<Point, 4>> near;
    for (const Contour& c : contours) {
        const size_t n = c.size();
        for (size_t i = 0; i < n; ++i) {
            const std::array<Point, 4> s = {c[(i + n - 1) % n], c[i], c[(i + 1) % n], c[(i + 2) % n]};
            const double reach = std::max(joinReach(s[0], s[1], s[2]), joinReach(s[1], s[2], s[3]));
            if (std::max(s[1].x, s[2].x) + reach >= px && std::min(s[1].x, s[2].x) - reach <= px + 1 &&
                std::max(s[1].y, s[2].y) + reach >= py && std::min(s[1].y, s[2].y) - reach <= py + 1) {
                near.push_back(s);
            }
        }
    }
    int hits = 0;
    for (int sy = 0; sy < 16 && !near.empty(); ++sy) {
        for (int sx = 0; sx < 16; ++sx) {
            const Point q{px + (sx + 0.5) / 16.0, py + (sy + 0.5) / 16.0};
            for (const auto& s : near) {
                if (inBand(q, s[1], s[2], h) || inJoin(q, s[0], s[1], s[2], h) ||
                    inJoin(q, s[1], s[2], s[3], h)) {
                    ++hits;
                    break;
                }
            }
        }
    }
    return hits / 256.0;
}

} // namespace

TEST(TextAtlas, CellsPackInCeilSqrtColumnsWithOnePixelGaps) {
    const float s = 2.0f;
    const float size = 40.0f;
    const Atlas atlas = makeAtlas("abcde", size, s);
    ASSERT_NE(atlas.image, nullptr);
    ASSERT_EQ(atlas.records.size(), 5u);
    FontTables font(Orvane::Test::kDejaVuSans);
    const double rowHeight = font.cellHeight(size) + 2 * s;
    double atlasWidth = 0.0;
    double penX = 0.0;
    for (size_t i = 0; i < 5; ++i) {
        const unsigned long c = "abcde"[i];
        const FT_BBox ink = font.inkBox(c);
        const double cellWidth =
            std::max(font.advance(c, size), (ink.xMax + std::max(0L, -ink.xMin)) * font.scale(size));
        if (i == 3) {
            penX = 0.0;
        }
        const Rect& r = atlas.records[i].mAtlasRect;
        EXPECT_NEAR(r.x, penX, 1e-3) << i;
        EXPECT_NEAR(r.y, i < 3 ? 0.0 : rowHeight + 1.0, 1e-3) << i;
        EXPECT_NEAR(r.z, cellWidth + 2 * s, 1e-3) << i;
        EXPECT_NEAR(r.w, font.cellHeight(size) + 2 * s, 1e-3) << i;
        penX += cellWidth + 2 * s + 1.0;
        if (i == 2 || i == 4) {
            atlasWidth = std::max(atlasWidth, std::ceil(penX));
        }
        // The ink inside the cell, as FreeType measures it.
        const Rect& g = atlas.records[i].mGlyphRect;
        EXPECT_NEAR(g.z, (ink.xMax - ink.xMin) * font.scale(size), 1e-3) << i;
        EXPECT_NEAR(g.w, (ink.yMax - ink.yMin) * font.scale(size), 1e-3) << i;
    }
    EXPECT_EQ(atlas.image->mWidth, static_cast<uint32_t>(atlasWidth));
    EXPECT_EQ(atlas.image->mHeight, static_cast<uint32_t>(2 * std::ceil(rowHeight + 1.0)));
    EXPECT_EQ(atlas.image->mStride, atlas.image->mWidth * 4);
    EXPECT_EQ(atlas.image->mFormat, 2);
}

TEST(TextAtlas, FillCoverageMatchesFreeTypeUnhinted) {
    FontTables font(Orvane::Test::kDejaVuSans);
    for (const char c : {'H', 'g'}) {
        SCOPED_TRACE(c);
        const Atlas atlas = makeAtlas(std::string(1, c), 48.0f, 0.0f);
        ASSERT_NE(atlas.image, nullptr);
        const int w = static_cast<int>(atlas.image->mWidth);
        const int h = static_cast<int>(atlas.image->mHeight);
        double ox = 0.0;
        double oy = 0.0;
        cellOrigin(font, static_cast<unsigned char>(c), 48.0, ox, oy);
        const std::vector<uint8_t> reference =
            freeTypeCoverage(font, static_cast<unsigned char>(c), 48.0, ox, oy, w, h);
        const std::vector<double> fromInk = distanceTo(reference, w, h, inked);
        double atlasSum = 0.0;
        double referenceSum = 0.0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint32_t word = atlas.word(x, y);
                const uint8_t fill = static_cast<uint8_t>(word >> 24);
                const uint8_t expected = reference[static_cast<size_t>(y) * w + x];
                ASSERT_EQ(word & 0x00FFFFFFu, 0u) << x << "," << y;
                if (expected >= 250) {
                    EXPECT_GE(fill, 240) << x << "," << y;
                }
                if (fromInk[static_cast<size_t>(y) * w + x] >= 1.5) {
                    EXPECT_EQ(fill, 0) << x << "," << y;
                }
                atlasSum += fill;
                referenceSum += expected;
            }
        }
        EXPECT_GT(referenceSum, 0.0);
        EXPECT_NEAR(atlasSum, referenceSum, 0.03 * referenceSum);
    }
}

TEST(TextAtlas, StrokeCoverageSitsInItsOwnChannelAlongTheOutline) {
    FontTables font(Orvane::Test::kDejaVuSans);
    const Atlas thin = makeAtlas("H", 48.0f, 0.05f);
    ASSERT_NE(thin.image, nullptr);
    for (uint32_t y = 0; y < thin.image->mHeight; ++y) {
        for (uint32_t x = 0; x < thin.image->mWidth; ++x) {
            ASSERT_EQ(thin.word(x, y) & 0x00FFFFFFu, 0u);
        }
    }

    const double s = 4.0;
    const Atlas stroked = makeAtlas("H", 48.0f, static_cast<float>(s));
    ASSERT_NE(stroked.image, nullptr);
    const int w = static_cast<int>(stroked.image->mWidth);
    const int h = static_cast<int>(stroked.image->mHeight);
    double ox = 0.0;
    double oy = 0.0;
    cellOrigin(font, 'H', 48.0, ox, oy);
    const std::vector<uint8_t> reference = freeTypeCoverage(font, 'H', 48.0, ox + s, oy + s, w, h);
    const std::vector<double> fromOutline = distanceTo(reference, w, h, onOutline);
    int stroke = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t word = stroked.word(x, y);
            ASSERT_EQ(word & 0xFFFFu, 0u) << x << "," << y;
            if ((word >> 16) & 0xFF) {
                ++stroke;
                EXPECT_LE(fromOutline[static_cast<size_t>(y) * w + x], 3.0) << x << "," << y;
            }
        }
    }
    EXPECT_GT(stroke, 100);
}

// Both channels against coverage computed from the glyph's outline alone:
// the exact area inside it for the fill, the sampled band of the stroke
// with miter joins (limit 4) for the stroke, on straight corners ('H'),
// curves ('o'), a notch narrower than the stroke ('k'), sharp corners
// between curves and lines ('e'), and a dot and stem narrower than the
// stroke, whose bands on all sides overlap ('i' and '%' with a stroke of
// 5). A pixel may be 24 of 255 off (the samples err by up to 1/32
// of a pixel per edge, a rasteriser may cut curves into chords within
// 0.1 pixel), each channel's sum 1 %; a bevel where a miter belongs, or a
// stroke or glyph half a pixel out of place, is far more.
TEST(TextAtlas, CoverageMatchesTheOutlineGeometry) {
    FontTables font(Orvane::Test::kDejaVuSans);
    const double size = 40.0;
    struct Case {
        char c;
        double stroke;
    };
    for (const Case& k : {Case{'H', 0.0}, Case{'o', 0.0}, Case{'H', 2.0}, Case{'o', 2.0}, Case{'k', 2.0},
                          Case{'e', 2.0}, Case{'b', 2.0}, Case{'a', 2.0}, Case{'i', 5.0}, Case{'%', 5.0}}) {
        SCOPED_TRACE(std::string(1, k.c) + " stroke " + std::to_string(k.stroke));
        // The glyph checked is the fifth: in the second row and column,
        // at a fractional place both ways. The other cells hold 'i's, whose
        // ink stays inside their own cells.
        const Atlas atlas =
            makeAtlas("iiii" + std::string(1, k.c), static_cast<float>(size), static_cast<float>(k.stroke));
        ASSERT_NE(atlas.image, nullptr);
        ASSERT_EQ(atlas.records.size(), 5u);
        const Rect& cell = atlas.records[4].mAtlasRect;
        double ox = 0.0;
        double oy = 0.0;
        cellOrigin(font, static_cast<unsigned char>(k.c), size, ox, oy);
        const std::vector<Contour> contours = flattenedOutline(
            font, static_cast<unsigned char>(k.c), size, cell.x + k.stroke + ox, cell.y + k.stroke + oy);
        const int x0 = static_cast<int>(std::floor(cell.x));
        const int y0 = static_cast<int>(std::floor(cell.y));
        const int x1 =
            std::min(static_cast<int>(std::ceil(cell.x + cell.z)), static_cast<int>(atlas.image->mWidth));
        const int y1 =
            std::min(static_cast<int>(std::ceil(cell.y + cell.w)), static_cast<int>(atlas.image->mHeight));
        double sums[2] = {0.0, 0.0};
        double referenceSums[2] = {0.0, 0.0};
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const uint32_t word = atlas.word(x, y);
                ASSERT_EQ(word & 0xFFFFu, 0u) << x << "," << y;
                const int values[2] = {static_cast<int>(word >> 24), static_cast<int>((word >> 16) & 0xFF)};
                const double expected[2] = {
                    255.0 * fillCoverage(contours, x, y),
                    k.stroke > 0 ? 255.0 * strokeCoverage(contours, k.stroke / 2, x, y) : 0.0};
                for (int channel = 0; channel < 2; ++channel) {
                    sums[channel] += values[channel];
                    referenceSums[channel] += expected[channel];
                    const int diff =
                        static_cast<int>(std::lround(std::fabs(values[channel] - expected[channel])));
                    EXPECT_LE(diff, 24) << "channel " << channel << " at " << x << "," << y;
                }
            }
        }
        for (int channel = 0; channel < (k.stroke > 0 ? 2 : 1); ++channel) {
            EXPECT_GT(referenceSums[channel], 0.0);
            EXPECT_NEAR(sums[channel], referenceSums[channel], 0.01 * referenceSums[channel])
                << "channel " << channel;
        }
    }
}

// The stroke of outlines no TrueType font gives, drawn by TextCoverage
// alone, against the same sampled band: a leaf of two true cubics meeting
// at sharp corners (the miter follows the cubics' tangents there), and a
// dot narrower than the stroke (the bands of all four sides overlap over
// its middle). Each is drawn at a place within a pixel; the reference
// follows each cubic along 64 chords. Tolerances as above.
TEST(TextCoverage, StrokesOfCubicsAndNarrowDotsMatchTheirGeometry) {
    struct Case {
        const char* name;
        double stroke;
        void (*draw)(TextPath&);
    };
    auto leaf = [](TextPath& p) {
        p.moveTo(6, 20);
        p.cubicTo(10, 4, 30, 2, 38, 14);
        p.cubicTo(28, 26, 14, 32, 6, 20);
        p.close();
    };
    auto dot = [](TextPath& p) {
        p.moveTo(10, 8);
        p.lineTo(14, 8);
        p.lineTo(14, 12);
        p.lineTo(10, 12);
        p.close();
    };
    const Case cases[] = {{"leaf", 2.0, leaf}, {"leaf", 5.0, leaf}, {"dot", 5.0, dot}};
    const double dx = 5.3;
    const double dy = 6.6;
    const int w = 64;
    const int h = 56;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " stroke " + std::to_string(k.stroke));
        TextPath path;
        k.draw(path);
        TextCoverage::Shape shape;
        TextCoverage::Shape stroke;
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0u);
        TextCoverage coverage(pixels.data(), w, h);
        ASSERT_TRUE(TextCoverage::makeShape(path, shape));
        ASSERT_TRUE(coverage.makeStroke(shape, k.stroke, stroke));
        ASSERT_TRUE(coverage.stroke(stroke, dx, dy));
        // The same contours in chords, moved as drawn.
        std::vector<Contour> contours;
        const std::vector<TextPath::Point>& pts = path.points();
        size_t i = 0;
        for (const TextPath::Verb verb : path.verbs()) {
            if (verb == TextPath::MoveTo) {
                contours.push_back({{pts[i].x + dx, pts[i].y + dy}});
                ++i;
            } else if (verb == TextPath::LineTo) {
                contours.back().push_back({pts[i].x + dx, pts[i].y + dy});
                ++i;
            } else if (verb == TextPath::CubicTo) {
                const Point p0 = contours.back().back();
                for (int step = 1; step <= 64; ++step) {
                    const double t = step / 64.0;
                    const double u = 1.0 - t;
                    auto mix = [&](double a, double b, double c, double d) {
                        return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
                    };
                    contours.back().push_back({mix(p0.x, pts[i].x + dx, pts[i + 1].x + dx, pts[i + 2].x + dx),
                                               mix(p0.y, pts[i].y + dy, pts[i + 1].y + dy, pts[i + 2].y + dy)});
                }
                i += 3;
            }
        }
        for (Contour& c : contours) {
            if (c.size() > 1 && std::hypot(c.back().x - c.front().x, c.back().y - c.front().y) < 1e-9) {
                c.pop_back();
            }
        }
        double sum = 0.0;
        double referenceSum = 0.0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint32_t word = pixels[static_cast<size_t>(y) * w + x];
                ASSERT_EQ(word & 0xFF00FFFFu, 0u) << x << "," << y;
                const double expected = 255.0 * strokeCoverage(contours, k.stroke / 2, x, y);
                const int value = static_cast<int>((word >> 16) & 0xFF);
                EXPECT_LE(std::lround(std::fabs(value - expected)), 24) << x << "," << y;
                sum += value;
                referenceSum += expected;
            }
        }
        EXPECT_GT(referenceSum, 0.0);
        EXPECT_NEAR(sum, referenceSum, 0.01 * referenceSum);
    }
}

// Outlines FreeType cannot take fail cleanly; one without contours makes an
// empty stroke.
TEST(TextCoverage, OutOfRangeOutlinesAndStrokesFailAndEmptyOnesStayEmpty) {
    TextPath huge;
    huge.moveTo(0, 0);
    huge.lineTo(1e9, 0);
    huge.lineTo(0, 10);
    huge.close();
    TextCoverage::Shape shape;
    EXPECT_FALSE(TextCoverage::makeShape(huge, shape));

    TextPath square;
    square.moveTo(0, 0);
    square.lineTo(10, 0);
    square.lineTo(10, 10);
    square.lineTo(0, 10);
    square.close();
    ASSERT_TRUE(TextCoverage::makeShape(square, shape));
    TextCoverage coverage(nullptr, 0, 0);
    TextCoverage::Shape stroke;
    EXPECT_FALSE(coverage.makeStroke(shape, 1e12, stroke));
    EXPECT_TRUE(stroke.contours.empty());
    ASSERT_TRUE(coverage.makeStroke(shape, 2.0, stroke));
    EXPECT_FALSE(stroke.contours.empty());

    TextCoverage::Shape empty;
    ASSERT_TRUE(TextCoverage::makeShape(TextPath(), empty));
    ASSERT_TRUE(coverage.makeStroke(empty, 2.0, stroke));
    EXPECT_TRUE(stroke.contours.empty());
    EXPECT_TRUE(stroke.points.empty());
}

// A thread keeps what it shaped and rasterised with a font for the layouts
// after, with this face or another loaded from the same file: every later
// atlas, whatever changed in between (size, stroke, direction, the
// characters' places within a pixel), is byte for byte the atlas a thread
// that never drew with the font gives.
TEST(TextAtlas, KeptGlyphsGiveTheSameAtlasAsAFreshThread) {
    struct Step {
        const char* content;
        float size;
        float stroke;
        bool vertical;
        bool reloadFace;
    };
    const Step steps[] = {
        {"Hekxo", 40.0f, 2.0f, false, false}, {"Hekxo", 40.0f, 2.0f, false, false},
        {"Hekxo", 40.0f, 0.0f, false, false}, {"aHekxo", 40.0f, 2.0f, false, false},
        {"Hekxo", 40.5f, 2.0f, false, true},  {"Hekxo", 40.0f, 3.0f, false, false},
        {"Hekxo", 40.0f, 2.0f, true, false},  {"Hek\nxo", 40.0f, 2.0f, true, true},
    };
    auto build = [](const Step& step, TextBuilder& builder, Records& records) {
        builder.setContent(step.content);
        builder.setFontSize(step.size);
        builder.setStrokeWidth(step.stroke);
        builder.setTextDirection(step.vertical ? TextBuilder::DirectionVertical
                                               : TextBuilder::DirectionHorizontal);
        return std::unique_ptr<TextBuilder::ImageDataS>(builder.cacheTextureAndLayout(records));
    };
    TextBuilder kept("", TextBuilder::KeepFace);
    ASSERT_TRUE(kept.setFontFromFile(Orvane::Test::kDejaVuSans, "", ""));
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.content) + " size " + std::to_string(step.size) + " stroke " +
                     std::to_string(step.stroke) + (step.vertical ? " vertical" : ""));
        if (step.reloadFace) {
            ASSERT_TRUE(kept.setFontFromFile(Orvane::Test::kDejaVuSans, "", ""));
        }
        Records keptRecords;
        const std::unique_ptr<TextBuilder::ImageDataS> a = build(step, kept, keptRecords);
        Records freshRecords;
        std::unique_ptr<TextBuilder::ImageDataS> b;
        std::thread([&] {
            TextBuilder fresh("", TextBuilder::KeepFace);
            if (fresh.setFontFromFile(Orvane::Test::kDejaVuSans, "", "")) {
                b = build(step, fresh, freshRecords);
            }
        }).join();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(a->mWidth, b->mWidth);
        ASSERT_EQ(a->mHeight, b->mHeight);
        EXPECT_EQ(std::memcmp(a->mData, b->mData, static_cast<size_t>(a->mWidth) * a->mHeight * 4), 0);
        ASSERT_EQ(keptRecords.size(), freshRecords.size());
        for (size_t i = 0; i < keptRecords.size(); ++i) {
            EXPECT_EQ(std::memcmp(&keptRecords[i].mAtlasRect, &freshRecords[i].mAtlasRect, sizeof(Rect)), 0)
                << i;
            EXPECT_EQ(std::memcmp(&keptRecords[i].mGlyphRect, &freshRecords[i].mGlyphRect, sizeof(Rect)), 0)
                << i;
        }
    }
}

namespace {

// The font file with its em made half as many units: every glyph twice as
// large, the file as long and its PostScript name the same. Empty when the
// table directory has no head table.
std::string withHalfTheUnitsPerEm(std::string font) {
    const auto read16 = [&](size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(font[at])) << 8 |
               static_cast<unsigned char>(font[at + 1]);
    };
    const size_t tables = font.size() >= 12 ? read16(4) : 0;
    for (size_t i = 0; i < tables && 12 + 16 * (i + 1) <= font.size(); ++i) {
        const size_t record = 12 + 16 * i;
        if (font.compare(record, 4, "head") != 0) {
            continue;
        }
        const size_t head = static_cast<size_t>(read16(record + 8)) << 16 | read16(record + 10);
        if (head + 20 > font.size()) {
            return std::string();
        }
        const unsigned units = read16(head + 18) / 2;
        font[head + 18] = static_cast<char>(units >> 8);
        font[head + 19] = static_cast<char>(units & 0xFF);
        return font;
    }
    return std::string();
}

std::unique_ptr<TextBuilder::ImageDataS> atlasOfFile(const std::string& path) {
    TextBuilder builder("Hekxo", TextBuilder::KeepFace);
    builder.setFontSize(20.0f);
    builder.setStrokeWidth(1.0f);
    if (!builder.setFontFromFile(path, "", "")) {
        return nullptr;
    }
    Records records;
    return std::unique_ptr<TextBuilder::ImageDataS>(builder.cacheTextureAndLayout(records));
}

bool sameAtlas(const TextBuilder::ImageDataS& a, const TextBuilder::ImageDataS& b) {
    return a.mWidth == b.mWidth && a.mHeight == b.mHeight &&
           std::memcmp(a.mData, b.mData, static_cast<size_t>(a.mWidth) * a.mHeight * 4) == 0;
}

} // namespace

// A font file replaced at the same path, by another file moved there or by
// rewriting it in place, is drawn from its own glyphs, never from those the
// thread kept for the former file: same path, size and PostScript name.
TEST(TextAtlas, AFontFileReplacedAtItsPathIsDrawnAfresh) {
    const std::string original = Orvane::Test::readFileBytes(Orvane::Test::kDejaVuSans);
    const std::string replacement = withHalfTheUnitsPerEm(original);
    ASSERT_FALSE(replacement.empty());
    ASSERT_EQ(replacement.size(), original.size());
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "rewritten in place" : "moved over");
        Orvane::Test::ScopedTempDir dir;
        const std::string path = dir.file("font.ttf");
        ASSERT_TRUE(Orvane::Test::writeFileBytes(path, original.data(), original.size()));
        const std::unique_ptr<TextBuilder::ImageDataS> before = atlasOfFile(path);
        ASSERT_NE(before, nullptr);
        struct stat first;
        ASSERT_EQ(::stat(path.c_str(), &first), 0);
        if (inPlace) {
            ASSERT_TRUE(Orvane::Test::writeFileBytes(path, replacement.data(), replacement.size()));
            // Later than the first file whatever the clock's granularity.
            const struct timespec times[2] = {first.st_atim,
                                              {first.st_mtim.tv_sec + 1, first.st_mtim.tv_nsec}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        } else {
            const std::string moved = dir.file("next.ttf");
            ASSERT_TRUE(Orvane::Test::writeFileBytes(moved, replacement.data(), replacement.size()));
            ASSERT_EQ(std::rename(moved.c_str(), path.c_str()), 0);
        }
        const std::unique_ptr<TextBuilder::ImageDataS> after = atlasOfFile(path);
        std::unique_ptr<TextBuilder::ImageDataS> fresh;
        std::thread([&] { fresh = atlasOfFile(path); }).join();
        ASSERT_NE(after, nullptr);
        ASSERT_NE(fresh, nullptr);
        EXPECT_FALSE(sameAtlas(*before, *fresh));
        EXPECT_TRUE(sameAtlas(*after, *fresh));
    }
}

TEST(TextAtlas, AFontWhoseAscenderLiesBelowItsDescenderIsRefusedByName) {
    // DejaVu Sans with its hhea ascender at -32768: the line's cell would be
    // some 640 px less than nothing tall, which wrapped into an atlas of
    // 806 GB.
    Orvane::Test::ScopedTempDir dir;
    const std::string path = dir.file("upside-down.ttf");
    const std::string font =
        Orvane::Test::withHheaAscender(Orvane::Test::readFileBytes(Orvane::Test::kDejaVuSans), -32768);
    ASSERT_TRUE(Orvane::Test::writeFileBytes(path, font.data(), font.size()));
    Orvane::Test::LogCapture log;
    for (const TextBuilder::FontCacheMode mode : {TextBuilder::KeepFace, TextBuilder::LoadPerUse}) {
        for (const TextBuilder::TextDirectionType direction :
             {TextBuilder::DirectionHorizontal, TextBuilder::DirectionVertical}) {
            TextBuilder builder("Hello", mode);
            builder.setFontSize(40.0f);
            builder.setTextDirection(direction);
            builder.setFontFromFile(path, "", "");
            Records records;
            EXPECT_EQ(std::unique_ptr<TextBuilder::ImageDataS>(builder.cacheTextureAndLayout(records)),
                      nullptr);
            EXPECT_EQ(std::unique_ptr<TextBuilder::ImageDataS>(builder.drawToData(nullptr, false)), nullptr);
        }
    }
    const std::string text = log.stop();
    const std::string line =
        "TextBuilder: font " + path + " (face 0) refused: its ascender -32768 is not above descender";
    const size_t first = text.find(line);
    EXPECT_NE(first, std::string::npos) << text;
    // Once, though every layout loads the face again.
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
}
