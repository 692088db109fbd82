/*
 * Draws shapes through DrawableShape on a real GL context and compares the pixels read back with
 * expected coverage and colours. Most tests build a drawable from a shape and a brush, draw it
 * into the fixture's destination and read that back. The destination is shared by the rounds of a
 * test, so it is cleared between them wherever old pixels would disturb the next comparison. The
 * tests own shapes and brushes and hand plain pointers to the drawable, so these have to live
 * until its last draw. The last tests look at GL state and recorded GL calls instead of pixels.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "PaintTestUtil.h"
#include "support/gl/RecordingGLSuite.h"
#include "shape/Brush.h"
#include "shape/DrawableShape.h"
#include "shape/Shape.h"
#include "shape/ShapePainter.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::rgba;

namespace {

const Color kPainterRed(1, 0, 0, 1);
const Color kPainterBlue(0, 0, 1, 1);
// Read-back is 8 bits per channel; llvmpipe interpolates in float.
const int kTolerance = 3;

// Adds the steps shared by the pixel tests: building a fill drawable, drawing it with an error
// check, and comparing the alpha of a whole image.
class ShapePainterTest : public Orvane::Test::StencilGLTest {
protected:
    // A drawable shape of the fixture's size drawing into the bound destination.
    std::unique_ptr<DrawableShape> makeDrawable(Shape* shape, Brush* fill, bool antiAlias) {
        // The false makes the drawable paint into whatever destination is bound; with true it
        // makes one of its own, as FillIntoItsOwnDestination does.
        std::unique_ptr<DrawableShape> drawable(DrawableShape::create(parent(), false));
        drawable->setContentShape(shape);
        drawable->setFillBrush(fill);
        drawable->setAntiAlias(antiAlias);
        return drawable;
    }
    // Binds first, because the drawable paints into the current binding, and checks for GL errors
    // at once so that a failure points to this draw.
    void draw(DrawableShape* drawable) {
        destination()->bindDestination();
        drawable->draw(GLTexture(), TimeUnit());
        expectNoGLError("draw");
    }
    // Alpha of every pixel against a predicate of composition coordinates.
    void expectAlpha(const Image& image, const std::function<bool(int, int)>& inside, int alphaInside = 255) {
        // All wrong pixels are counted, but only the first five are printed, which keeps a
        // completely wrong image from flooding the log.
        int failures = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int expected = inside(x, y) ? alphaInside : 0;
                // One level of rounding is allowed. The difference is tested before the increment,
                // so matching pixels do not count as failures.
                if (std::abs(image.at(x, y).a - expected) > 1 && ++failures <= 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << image.at(x, y) << " expected alpha "
                                  << expected;
                }
            }
        }
        EXPECT_EQ(failures, 0);
    }
};

// Right and bottom are exclusive: a rectangle at 16 with size 32 holds the pixels 16 to 47 and is
// passed as 16, 48.
bool inRect(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

TEST_F(ShapePainterTest, FilledSquare) {
    std::unique_ptr<Shape> square(Shape::createRect(16, 16, 32, 32));
    std::unique_ptr<Brush> red(Brush::solidColor(kPainterRed));
    auto drawable = makeDrawable(square.get(), red.get(), false);
    draw(drawable.get());
    const Image image = readBack();
    // The edges lie on whole pixels, so each pixel is either fully inside or fully outside and the
    // predicate can be exact.
    expectAlpha(image, [](int x, int y) { return inRect(x, y, 16, 16, 48, 48); });
    EXPECT_EQ(image.at(30, 30), Rgba8(255, 0, 0, 255));
    // Far from the cover the destination is untouched.
    EXPECT_EQ(image.at(2, 2), Rgba8(0, 0, 0, 0));
}

TEST_F(ShapePainterTest, HoleByEvenOddRule) {
    // The inner square is a hole whatever its direction says.
    for (Path2Direction direction : {Path2DirectionHole, Path2DirectionSolid}) {
        clear();
        Shape shape;
        shape.rect(8, 8, 48, 48);
        shape.rect(24, 20, 16, 24);
        // Index 1 is the inner rectangle, the second contour added to the shape.
        shape.setPathDirection(direction, 1);
        std::unique_ptr<Brush> red(Brush::solidColor(kPainterRed));
        auto drawable = makeDrawable(&shape, red.get(), false);
        draw(drawable.get());
        // The hole is 16 wide and 24 high from (24, 20), so it ends before (40, 44).
        expectAlpha(readBack(), [](int x, int y) {
            return inRect(x, y, 8, 8, 56, 56) && !inRect(x, y, 24, 20, 40, 44);
        });
    }
}

TEST_F(ShapePainterTest, InvertedShapes) {
    for (bool antiAlias : {false, true}) {
        clear();
        std::unique_ptr<Shape> square(Shape::createRect(16, 16, 32, 32));
        std::unique_ptr<Brush> red(Brush::solidColor(kPainterRed));
        auto drawable = makeDrawable(square.get(), red.get(), antiAlias);
        // Inversion paints the area around the square, so the expected alpha is the opposite of
        // FilledSquare.
        drawable->setShapeInverse(true);
        draw(drawable.get());
        const Image image = readBack();
        // Outside gets the full paint; the inside keeps its (zero) alpha. The
        // anti-aliased edge lies on the inside pixels next to the border.
        const int margin = antiAlias ? 1 : 0;
        int failures = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Skips the border pixels whose coverage is fractional. With a margin of 1 that is
                // the ring between 15 to 48 and 17 to 46; with a margin of 0 both rectangles are
                // the same and nothing is skipped.
                if (inRect(x, y, 16 - margin, 16 - margin, 48 + margin, 48 + margin) &&
                    !inRect(x, y, 16 + margin, 16 + margin, 48 - margin, 48 - margin)) {
                    continue;
                }
                // Red is 255 inside the square as well, so only the alpha tells the two areas
                // apart.
                const Rgba8 expected = inRect(x, y, 16, 16, 48, 48) ? Rgba8(255, 0, 0, 0) : Rgba8(255, 0, 0, 255);
                if (!image.at(x, y).near(expected, 1) && ++failures <= 5) {
                    ADD_FAILURE() << antiAlias << " (" << x << ", " << y << ") " << image.at(x, y);
                }
            }
        }
        EXPECT_EQ(failures, 0);
    }
}

TEST_F(ShapePainterTest, AntiAliasedEdgesHaveFractionalAlpha) {
    // Vertical edges at x = 10.25 and x = 50.25: the pixel centred 0.25 inside
    // the edge is covered 3/4, the one 0.25 outside 1/4.
    for (bool extraContour : {false, true}) {
        clear();
        Shape shape;
        shape.rect(10.25f, 16, 40, 32);
        // The small contour only serves to switch the draw mode. It ends above row 6 and so stays
        // clear of the sampled row 32.
        if (extraContour) {
            shape.rect(58, 2, 4, 4);
        }
        std::unique_ptr<Brush> red(Brush::solidColor(kPainterRed));
        auto drawable = makeDrawable(&shape, red.get(), true);
        draw(drawable.get());
        EXPECT_EQ(drawable->getFillPainter()->getDrawMode(),
                  extraContour ? ShapePainter::kConcaveFill : ShapePainter::kConvexFill);
        const Image image = readBack();
        // The edge at 10.25 lies 0.25 before the centre of pixel 10, giving 0.5 + 0.25 = 0.75. The
        // edge at 50.25 lies 0.25 before the centre of pixel 50, which is outside, giving 0.5 -
        // 0.25 = 0.25.
        const struct {
            int x;
            float alpha;
        } samples[] = {{8, 0.0f}, {9, 0.0f}, {10, 0.75f}, {11, 1.0f}, {30, 1.0f}, {49, 1.0f}, {50, 0.25f}, {51, 0.0f}};
        for (const auto& s : samples) {
            const Rgba8 p = image.at(s.x, 32);
            EXPECT_NEAR(p.a, s.alpha * 255.0f, kTolerance) << "x " << s.x << " extra " << extraContour;
            // Colour is not multiplied by coverage: a pixel covered by a quarter still reads red
            // 255, and only its alpha drops.
            if (s.alpha > 0.0f) {
                EXPECT_EQ(p.r, 255);
            }
        }
    }
}

TEST_F(ShapePainterTest, ConvexAndConcaveModesGiveIdenticalPixels) {
    std::unique_ptr<Brush> red(Brush::solidColor(kPainterRed));
    // One convex contour (mode 1) against the same contour plus an empty one
    // (mode 0): the very same pixels.
    Shape single;
    // The fractional position and size put every edge between pixel borders, so the fringe takes
    // part in the comparison.
    single.rect(10.3f, 12.6f, 30.5f, 20.2f);
    Shape withEmpty;
    withEmpty.rect(10.3f, 12.6f, 30.5f, 20.2f);
    // This contour has no extent and adds no visible area, but its presence is enough to leave the
    // convex mode.
    withEmpty.moveTo(3, 3);
    withEmpty.lineTo(3, 3);
    auto convex = makeDrawable(&single, red.get(), true);
    draw(convex.get());
    ASSERT_EQ(convex->getFillPainter()->getDrawMode(), ShapePainter::kConvexFill);
    const Image a = readBack();
    // Without this the second draw would land on the first one's pixels and could hide a
    // difference.
    clear();
    auto concave = makeDrawable(&withEmpty, red.get(), true);
    draw(concave.get());
    ASSERT_EQ(concave->getFillPainter()->getDrawMode(), ShapePainter::kConcaveFill);
    const Image b = readBack();
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            ASSERT_TRUE(a.at(x, y).near(b.at(x, y), 1)) << x << ", " << y << ": " << a.at(x, y) << " vs " << b.at(x, y);
        }
    }

    // Two separate squares: drawn one by one (mode 1 each) or together
    // (mode 0), the coverage is the same.
    clear();
    // The squares span 4.5 to 24.5 and 36 to 56 horizontally, so their fringes cannot touch and
    // drawing them one after the other does not blend them.
    std::unique_ptr<Shape> left(Shape::createRect(4.5f, 8, 20, 20));
    std::unique_ptr<Shape> right(Shape::createRect(36, 30.5f, 20, 24));
    auto first = makeDrawable(left.get(), red.get(), true);
    auto second = makeDrawable(right.get(), red.get(), true);
    draw(first.get());
    draw(second.get());
    const Image separate = readBack();
    clear();
    Shape both;
    both.rect(4.5f, 8, 20, 20);
    both.rect(36, 30.5f, 20, 24);
    auto together = makeDrawable(&both, red.get(), true);
    draw(together.get());
    ASSERT_EQ(together->getFillPainter()->getDrawMode(), ShapePainter::kConcaveFill);
    const Image joined = readBack();
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Only alpha is compared between the two images; the red channel is checked where
            // something was painted.
            ASSERT_NEAR(separate.at(x, y).a, joined.at(x, y).a, 1) << x << ", " << y;
            if (joined.at(x, y).a > 0) {
                ASSERT_EQ(joined.at(x, y).r, 255);
            }
        }
    }
}

TEST_F(ShapePainterTest, FillIntoItsOwnDestination) {
    // An L, concave: only a stencil in the pass's own destination keeps the
    // cover from painting its whole bounding box.
    Shape l;
    // The first point is repeated at the end to close the outline.
    l.appendPath(Path::lineStrip(
        {Vec2(8, 8), Vec2(24, 8), Vec2(24, 40), Vec2(56, 40), Vec2(56, 56), Vec2(8, 56), Vec2(8, 8)}));
    std::unique_ptr<Brush> red(Brush::solidColor(kPainterRed));
    // Passing true gives the drawable its own destination, which has to bring a stencil along for
    // the concave fill.
    std::unique_ptr<DrawableShape> drawable(DrawableShape::create(parent(), true));
    drawable->setContentShape(&l);
    drawable->setFillBrush(red.get());
    // The second round draws after unprepare, so it proves that everything freed is made again.
    for (int round = 0; round < 2; ++round) {
        destination()->bindDestination();
        drawable->draw(GLTexture(), TimeUnit());
        expectNoGLError("own destination");
        ASSERT_NE(drawable->getDestination(), nullptr);
        // The caller's destination is bound again, with its viewport.
        GLint bound = 0;
        Driver::GL()->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(bound, destination()->frameBuffer());
        // Read before unprepare, which drops the drawable's destination.
        const Image own = readBack(drawable->getDestination());
        // The L is the union of an upright bar from 8 to 24 and a foot from row 40 to 56.
        expectAlpha(own, [](int x, int y) { return inRect(x, y, 8, 8, 24, 56) || inRect(x, y, 8, 40, 56, 56); });
        EXPECT_EQ(own.at(12, 50), Rgba8(255, 0, 0, 255));
        // Nothing reached the caller's destination.
        EXPECT_EQ(pixelAt(12, 50), Rgba8(0, 0, 0, 0));
        // unprepare frees the destination and its stencil; the next draw makes both again.
        drawable->unprepare();
        EXPECT_EQ(drawable->getDestination(), nullptr);
    }
}

TEST_F(ShapePainterTest, ImagePatternOnFlippedAndUnflippedTextures) {
    // Quadrants in composition order: red, green / blue, white.
    const std::vector<Rgba8> pixels = {Rgba8(255, 0, 0, 255), Rgba8(0, 255, 0, 255), Rgba8(0, 0, 255, 255),
                                       Rgba8(255, 255, 255, 255)};
    // The expected pixels are the same for both rounds: the orientation of the texture's storage
    // must not show in the result.
    for (bool flipped : {false, true}) {
        clear();
        Orvane::Test::TestTexture texture(2, 2, pixels, flipped);
        ASSERT_EQ(texture.glTexture().flipped, flipped);
        // The pattern is as large as the shape, so each of the four texels fills a quadrant of 32
        // by 32 pixels.
        std::unique_ptr<Brush> brush(Brush::imagePattern(texture.glTexture(), Vec2(64, 64), Rect(), 0, 1));
        std::unique_ptr<Shape> full(Shape::createRect(0, 0, 64, 64));
        auto drawable = makeDrawable(full.get(), brush.get(), false);
        draw(drawable.get());
        EXPECT_EQ(pixelAt(4, 4), pixels[0]) << flipped;
        EXPECT_EQ(pixelAt(59, 4), pixels[1]) << flipped;
        EXPECT_EQ(pixelAt(4, 59), pixels[2]) << flipped;
        EXPECT_EQ(pixelAt(59, 59), pixels[3]) << flipped;
    }
    // A pattern of half the size repeats.
    clear();
    Orvane::Test::TestTexture texture(2, 2, pixels, false);
    // At a pattern size of 32 each texel covers 16 pixels, and the pattern starts again at 32.
    std::unique_ptr<Brush> brush(Brush::imagePattern(texture.glTexture(), Vec2(32, 32), Rect(), 0, 1));
    std::unique_ptr<Shape> full(Shape::createRect(0, 0, 64, 64));
    auto drawable = makeDrawable(full.get(), brush.get(), false);
    draw(drawable.get());
    // Taking off one repeat, (34, 2) becomes (2, 2) in the red texel, (62, 34) becomes (30, 2) in
    // the green one, and (62, 60) becomes (30, 28) in the white one.
    EXPECT_EQ(pixelAt(34, 2), pixels[0]);
    EXPECT_EQ(pixelAt(62, 34), pixels[1]);
    EXPECT_EQ(pixelAt(62, 60), pixels[3]);
}

TEST_F(ShapePainterTest, StrokeOfWidthTenCoversTenRows) {
    for (bool antiAlias : {false, true}) {
        clear();
        Shape line;
        line.appendPath(Path::lineStrip({Vec2(8, 32), Vec2(56, 32)}));
        std::unique_ptr<Brush> blue(Brush::solidColor(kPainterBlue));
        // Built by hand because makeDrawable sets a fill brush, and this shape is only to be
        // stroked.
        std::unique_ptr<DrawableShape> drawable(DrawableShape::create(parent(), false));
        drawable->setContentShape(&line);
        drawable->setStrokeBrush(blue.get());
        drawable->setStrokeWidth(10.0f);
        drawable->setAntiAlias(antiAlias);
        draw(drawable.get());
        const Image image = readBack();
        // The columns keep away from the line's ends at 8 and 56, so the caps have no influence.
        for (int x : {12, 32, 50}) {
            for (int y = 20; y < 44; ++y) {
                // Half the width on each side of y = 32 gives 27 to 37, which is ten rows of
                // pixels from 27 to 36.
                const bool inBand = y >= 27 && y < 37;
                const Rgba8 p = image.at(x, y);
                if (inBand) {
                    EXPECT_EQ(p, Rgba8(0, 0, 255, 255)) << "aa " << antiAlias << " (" << x << ", " << y << ")";
                } else {
                    // Anti-aliasing may leave a trace of alpha next to the band, but the rows
                    // inside must be exact in both modes.
                    EXPECT_LE(p.a, antiAlias ? kTolerance : 0) << "aa " << antiAlias << " (" << x << ", " << y << ")";
                }
            }
        }
    }
}

TEST_F(ShapePainterTest, StrokeCapsAndJoins) {
    // Half width 6. A cap at (48, 32) going +x; a right-angle corner at
    // (40, 16) whose outer corner is (46, 10).
    struct Probe {
        int x;
        int y;
        bool painted;
    };
    // Caps and joins are separate enums, so the style is kept as an int, and the cap flag decides
    // which enum it is cast back to and which line is drawn.
    struct Case {
        const char* name;
        bool cap;
        int style;
        std::vector<Probe> probes;
    };
    // Probes are judged at pixel centres. For the round cap (53, 27) lies 5.5 and 4.5 from the
    // line's end, about 7.1 and so beyond the radius of 6, while (51, 28) lies about 4.9 away. The
    // bevel cuts from (40, 10) to (46, 16), where x - y is 30: (44, 12) gives 32 and stays empty,
    // (42, 13) gives 29 and is painted. The round join leaves out (45, 10), about 7.8 from the
    // corner, but reaches (43, 13) at about 4.3.
    const Case cases[] = {
        // Butt: the end moves by the one-pixel fringe only.
        {"butt", true, DrawableShapeCapButt, {{48, 32, true}, {49, 32, false}, {52, 28, false}}},
        // Square: extends by the half width, corners included.
        {"square", true, DrawableShapeCapSquare, {{53, 32, true}, {53, 27, true}, {54, 32, false}}},
        // Round: a half disc of radius 6.
        {"round cap", true, DrawableShapeCapRound, {{53, 32, true}, {53, 27, false}, {51, 28, true}}},
        {"miter", false, DrawableShapeJoinMiter, {{45, 10, true}, {44, 12, true}}},
        {"bevel", false, DrawableShapeJoinBevel, {{45, 10, false}, {44, 12, false}, {42, 13, true}}},
        {"round join", false, DrawableShapeJoinRound, {{45, 10, false}, {43, 13, true}}},
    };
    for (const Case& c : cases) {
        clear();
        Shape line;
        if (c.cap) {
            line.appendPath(Path::lineStrip({Vec2(16, 32), Vec2(48, 32)}));
        } else {
            // The path runs right and then down, so the outer side of the corner is at the upper
            // right, where the join probes lie.
            line.appendPath(Path::lineStrip({Vec2(16, 16), Vec2(40, 16), Vec2(40, 48)}));
        }
        std::unique_ptr<Brush> blue(Brush::solidColor(kPainterBlue));
        std::unique_ptr<DrawableShape> drawable(DrawableShape::create(parent(), false));
        drawable->setContentShape(&line);
        drawable->setStrokeBrush(blue.get());
        drawable->setStrokeWidth(12.0f);
        if (c.cap) {
            drawable->setLineCap(static_cast<DrawableShapeCapStyle>(c.style));
        } else {
            drawable->setLineJoin(static_cast<DrawableShapeJoinStyle>(c.style));
        }
        draw(drawable.get());
        const Image image = readBack();
        for (const Probe& p : c.probes) {
            // Each probe is expected to be wholly painted or wholly empty, so no tolerance is
            // needed.
            EXPECT_EQ(image.at(p.x, p.y).a, p.painted ? 255 : 0) << c.name << " at (" << p.x << ", " << p.y << ")";
        }
    }
}

TEST_F(ShapePainterTest, BrushAlphaReachesTheShader) {
    for (bool antiAlias : {false, true}) {
        clear();
        std::unique_ptr<Shape> square(Shape::createRect(16, 16, 32, 32));
        std::unique_ptr<Brush> red(Brush::solidColor(kPainterRed));
        // Half alpha falls between two 8-bit levels (127.5), hence the tolerance of one in the
        // check below.
        red->setAlpha(0.5f);
        auto drawable = makeDrawable(square.get(), red.get(), antiAlias);
        draw(drawable.get());
        EXPECT_TRUE(pixelAt(30, 30).near(rgba(1, 0, 0, 0.5f), 1)) << pixelAt(30, 30);
    }
}

TEST_F(ShapePainterTest, ReplacedBrushIsUsedAtTheNextDraw) {
    std::unique_ptr<Shape> square(Shape::createRect(16, 16, 32, 32));
    std::unique_ptr<Brush> red(Brush::solidColor(kPainterRed));
    auto drawable = makeDrawable(square.get(), red.get(), true);
    draw(drawable.get());
    EXPECT_EQ(pixelAt(30, 30), Rgba8(255, 0, 0, 255));
    // The replacement has another kind: the painter re-derives its shader.
    std::unique_ptr<Brush> gradient(Brush::linearGradient(0, 0, 64, 0, kPainterBlue, Color(0, 1, 0, 1)));
    // The new brush is set before the old one is destroyed, so the drawable is not left with a
    // pointer to a dead brush. The next draw must then work without anything from the old one.
    drawable->setFillBrush(gradient.get());
    red.reset();
    draw(drawable.get());
    for (int x : {20, 40}) {
        const float t = (static_cast<float>(x) + 0.5f) / 64.0f;
        // The gradient eases between its ends instead of running straight. At x = 20, t is 20.5 /
        // 64 = 0.32 and s about 0.24, so the pixel is roughly a quarter green and three quarters
        // blue.
        const float s = t * t * (3.0f - 2.0f * t);
        EXPECT_TRUE(pixelAt(x, 30).near(rgba(0, s, 1 - s, 1), kTolerance)) << x << ": " << pixelAt(x, 30);
    }
}

// GLSL reference of the gradient paints, evaluated at a pixel centre
// (window position, y down).
float smoothstep(float e0, float e1, float x) {
    // The two edges must differ, as equal ones would divide by zero. Values outside them are
    // clamped: between 0 and 1, an x of 0.25 gives 0.0625 * 2.5 = 0.156, and an x of 3 gives 1.
    const float t = std::min(std::max((x - e0) / (e1 - e0), 0.0f), 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Mixes the four channels separately, alpha included; t = 0 gives a and t = 1 gives b.
Color mixColor(const Color& a, const Color& b, float t) {
    return Color(a.r() + (b.r() - a.r()) * t, a.g() + (b.g() - a.g()) * t, a.b() + (b.b() - a.b()) * t,
                 a.a() + (b.a() - a.a()) * t);
}

// Starts from the first colour and mixes in each next one by the eased progress through its
// segment. With stops 0, 0.5 and 1, a value of 0.75 first passes fully to the second colour and
// then goes halfway to the third. Needs at least one colour, one stop for each, and the stops in
// ascending order.
Color stopLoop(const std::vector<Color>& colors, const std::vector<float>& stops, float value) {
    Color c = colors[0];
    for (size_t i = 1; i < colors.size(); ++i) {
        c = mixColor(c, colors[i], smoothstep(stops[i - 1], stops[i], value));
    }
    return c;
}

// Turns the angle around the centre into a fraction of a full turn, starting at the +x axis and
// growing clockwise since y points down. Taking off the floor wraps negative angles: a point
// straight above the centre gives -0.25 and so 0.75.
float sweepValue(float px, float py, float cx, float cy) {
    const float a = std::atan2(py - cy, px - cx) * 0.15915494309f;
    return std::min(std::max(a - std::floor(a), 0.0f), 1.0f);
}

TEST_F(ShapePainterTest, GradientsMatchTheirFormulas) {
    const Color green(0, 1, 0, 1);
    // Pairs a brush factory with a formula for the colour at a position. The factory returns a new
    // brush that the loop below takes over.
    struct Case {
        const char* name;
        std::function<Brush*()> make;
        std::function<Color(float, float)> expected;
    };
    const Case cases[] = {
        {"linear", [] { return Brush::linearGradient(8, 0, 56, 0, kPainterRed, kPainterBlue); },
         [](float x, float) {
             // The distance is absolute, so the ramp is mirrored to the left of its start: a pixel
             // centre at 4.5 gives 3.5 / 48 = 0.07. Past x = 56 the clamp keeps it blue.
             return mixColor(kPainterRed, kPainterBlue, smoothstep(0, 1, std::fabs(x - 8) / 48.0f));
         }},
        {"radial", [] { return Brush::radialGradient(32, 32, 28, kPainterRed, kPainterBlue); },
         [](float x, float y) {
             // The ramp runs over the radius of 28, and points farther out are clamped to the
             // outer colour.
             return mixColor(kPainterRed, kPainterBlue, smoothstep(0, 1, std::hypot(x - 32, y - 32) / 28.0f));
         }},
        {"sweep", [] { return Brush::sweepGradient(32, 32, kPainterRed, kPainterBlue); },
         [](float x, float y) { return mixColor(kPainterRed, kPainterBlue, sweepValue(x, y, 32, 32)); }},
        {"stops added out of order",
         [&green] {
             // The stops go in as 1, 0, 0.5, while the formula lists them in order, so the brush
             // has to sort them by itself.
             Brush* b = Brush::complexLinearGradient(0, 0, 64, 0);
             b->complexGradientAddColorStop(kPainterBlue, 1.0f);
             b->complexGradientAddColorStop(kPainterRed, 0.0f);
             b->complexGradientAddColorStop(green, 0.5f);
             return b;
         },
         [&green](float x, float) {
             return stopLoop({kPainterRed, green, kPainterBlue}, {0.0f, 0.5f, 1.0f}, x / 64.0f);
         }},
        {"two-point radial",
         [&green] {
             Brush* b = Brush::complexRadialGradient(32, 32, 40, 30, 30);
             b->complexGradientAddColorStop(kPainterRed, 0.0f);
             b->complexGradientAddColorStop(green, 0.4f);
             b->complexGradientAddColorStop(kPainterBlue, 1.0f);
             return b;
         },
         [&green](float x, float y) {
             // Here (40, 30) is the focal point and (32, 32) the centre of a circle of radius 30.
             // On the ray from the focal point through the pixel, h is the centre's distance from
             // that ray and l the length from the focal point to the circle, so dl / l runs from 0
             // at the focal point to 1 on the circle. No sample may lie exactly on the focal
             // point, where dl is zero.
             const float fdx = 40 - 32, fdy = 30 - 32;
             const float dx = 40 - x, dy = 30 - y;
             const float dl = std::hypot(dx, dy);
             const float h = (fdx * -dy + fdy * dx) / dl;
             const float q = (fdx * dx + fdy * dy) / dl;
             const float l = std::sqrt(30.0f * 30.0f - h * h) + q;
             return stopLoop({kPainterRed, green, kPainterBlue}, {0.0f, 0.4f, 1.0f}, std::min(1.0f, dl / l));
         }},
        {"multi-stop sweep",
         [&green] {
             Brush* b = Brush::complexSweepGradient(32, 32);
             // Out of order again, so that sorting is checked for the sweep as well as for the
             // linear kind.
             b->complexGradientAddColorStop(green, 0.5f);
             b->complexGradientAddColorStop(kPainterRed, 0.0f);
             b->complexGradientAddColorStop(kPainterBlue, 1.0f);
             return b;
         },
         [&green](float x, float y) {
             return stopLoop({kPainterRed, green, kPainterBlue}, {0.0f, 0.5f, 1.0f},
                             sweepValue(x, y, 32, 32));
         }},
    };
    // Sample points off the sweep's seam (the +x axis from the centre).
    const int samples[][2] = {{4, 4}, {20, 10}, {45, 8}, {10, 40}, {30, 50}, {60, 60}, {33, 20}, {16, 33}};
    for (const Case& c : cases) {
        clear();
        std::unique_ptr<Brush> brush(c.make());
        std::unique_ptr<Shape> full(Shape::createRect(0, 0, 64, 64));
        auto drawable = makeDrawable(full.get(), brush.get(), false);
        draw(drawable.get());
        const Image image = readBack();
        for (const auto& s : samples) {
            // The formulas expect window positions, so half a pixel is added to reach the centre:
            // pixel 4 is evaluated at 4.5.
            const Color e = c.expected(static_cast<float>(s[0]) + 0.5f, static_cast<float>(s[1]) + 0.5f);
            const Rgba8 expected = rgba(e.r(), e.g(), e.b(), 1.0f);
            EXPECT_TRUE(image.at(s[0], s[1]).near(expected, kTolerance))
                << c.name << " at (" << s[0] << ", " << s[1] << "): " << image.at(s[0], s[1]) << " expected "
                << expected;
        }
    }
}

TEST_F(ShapePainterTest, StateAfterDrawing) {
    std::unique_ptr<Shape> square(Shape::createRect(16, 16, 32, 32));
    std::unique_ptr<Brush> red(Brush::solidColor(kPainterRed));
    struct Case {
        bool fill;
        bool inverse;
        bool antiAlias;
    };
    // A plain fill, an inverted fill with fringe, and a stroke: different ways through the painter
    // that must leave the same state behind.
    const Case cases[] = {{true, false, false}, {true, true, true}, {false, false, true}};
    OpenGLSuite* gl = Driver::GL();
    for (const Case& c : cases) {
        std::unique_ptr<DrawableShape> drawable(DrawableShape::create(parent(), false));
        drawable->setContentShape(square.get());
        if (c.fill) {
            drawable->setFillBrush(red.get());
        } else {
            drawable->setStrokeBrush(red.get());
        }
        drawable->setShapeInverse(c.inverse);
        drawable->setAntiAlias(c.antiAlias);
        // The state is changed after binding and right before the draw, so the values checked
        // below can only come from the draw itself. The draw helper is not used because it would
        // bind again in between.
        destination()->bindDestination();
        gl->glEnable(GL_BLEND);
        gl->glEnable(GL_DEPTH_TEST);
        gl->glEnable(GL_STENCIL_TEST);
        // A mask with mixed channels shows that the draw restores all four of them, not just alpha
        // or just colour.
        gl->glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
        drawable->draw(GLTexture(), TimeUnit());
        EXPECT_FALSE(gl->glIsEnabled(GL_BLEND));
        EXPECT_FALSE(gl->glIsEnabled(GL_DEPTH_TEST));
        EXPECT_FALSE(gl->glIsEnabled(GL_STENCIL_TEST));
        // Starts as false throughout, so a query that writes nothing fails the check instead of
        // passing it.
        GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
        gl->glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        for (GLboolean channel : mask) {
            EXPECT_EQ(channel, GL_TRUE);
        }
        expectNoGLError("state");
    }
}

TEST_F(ShapePainterTest, GeometryIsUploadedOncePerChange) {
    std::unique_ptr<Shape> square(Shape::createRect(16, 16, 32, 32));
    std::unique_ptr<Brush> red(Brush::solidColor(kPainterRed));
    auto drawable = makeDrawable(square.get(), red.get(), true);
    // Recording starts once the drawable is set up, and the counts add up over the draws that
    // follow.
    Orvane::Test::ScopedGLRecording rec;
    draw(drawable.get());
    EXPECT_EQ(rec->count("glBufferData"), 1u);
    draw(drawable.get());
    // The count stays at one because nothing changed between the two draws and the vertices
    // already uploaded are used again.
    EXPECT_EQ(rec->count("glBufferData"), 1u);
    // No stroke brush is set, yet the new width still counts as a change of geometry.
    drawable->setStrokeWidth(5.0f); // marks dirty: rebuild and one more upload
    draw(drawable.get());
    EXPECT_EQ(rec->count("glBufferData"), 2u);
    // The fill marks the stencil with the even-odd inversion.
    bool inverted = false;
    for (const auto& call : rec->callsTo("glStencilOp")) {
        // Argument 2 is the operation for fragments that pass both stencil and depth test.
        // Inverting there flips the mark with each layer, so an area covered twice ends up
        // unmarked, which is what makes the hole in HoleByEvenOddRule.
        inverted = inverted || call.i(2) == GL_INVERT;
    }
    EXPECT_TRUE(inverted);
}

} // namespace
