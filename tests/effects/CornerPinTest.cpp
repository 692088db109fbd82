/*
 * Checks the corner pin effect, first as plain data and then as drawn pixels. The data tests load
 * corners from JSON, call willExtendLayerSize for a frame, and read back both the size record and
 * the corners that the call picked. The drawing tests put the effect on a layer, run an input
 * texture through the fixture and compare pixels with positions that Homography and insetQuad work
 * out independently. Corners in JSON run tl, tr, bl, br, while the helpers here take tl, tr, br,
 * bl, so the last two pairs swap places between them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/CornerPinEffect.h"
#include "effects/WarpEffectFixture.h"
#include "effects/WarpEffectSupport.h"
#include "support/media/ScopedTempDir.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// The data text is spliced into the JSON as it stands, so it must itself be a valid JSON value.
// The tests hand the returned pointer straight to addEffect and do not delete it.
CornerPinEffect* pinWith(RenderLayer* layer, const std::string& data, Config* config = nullptr) {
    auto* pin = new CornerPinEffect(layer);
    pin->loadFromJson(EffectTest::parseJson(R"({"name": "CC Power Pin", "data": )" + data + "}"), config);
    return pin;
}

// The unit square onto a quad (tl, tr, br, bl): the classic square-to-quad
// homography, inverted by solving its 2 x 2 system for (s, t) by Newton
// steps. An independent check of the projective weights.
struct Homography {
    // The coefficients of x = (a*s + b*t + c) / w and y = (d*s + e*t + f) / w, where w = g*s + h*t
    // + 1.
    double a, b, c, d, e, f, g, h;

    Homography(const Vec2& tl, const Vec2& tr, const Vec2& br, const Vec2& bl) {
        const double x0 = tl.x, y0 = tl.y, x1 = tr.x, y1 = tr.y, x2 = br.x, y2 = br.y, x3 = bl.x, y3 = bl.y;
        // dx3 and dy3 tell how far the quad is from a parallelogram, for which both are zero and
        // the map becomes affine. For the trapezoid (0,0), (100,20), (100,80), (0,100) they are 0
        // and -40, det is -6000, and so g = 2/3 and h = 0.
        const double dx1 = x1 - x2, dx2 = x3 - x2, dx3 = x0 - x1 + x2 - x3;
        const double dy1 = y1 - y2, dy2 = y3 - y2, dy3 = y0 - y1 + y2 - y3;
        // This is zero when the two edges meeting at br are parallel or one has no length, so the
        // quad needs a real corner there.
        const double det = dx1 * dy2 - dx2 * dy1;
        g = (dx3 * dy2 - dx2 * dy3) / det;
        h = (dx1 * dy3 - dx3 * dy1) / det;
        a = x1 - x0 + g * x1;
        b = x3 - x0 + h * x3;
        c = x0;
        d = y1 - y0 + g * y1;
        e = y3 - y0 + h * y3;
        f = y0;
    }
    void map(double s, double t, double& x, double& y) const {
        // The divisor carries the perspective. In that trapezoid (0.5, 0.5) has w = 4/3, so x =
        // 83.33 / 1.333 = 62.5 and y = 66.67 / 1.333 = 50.
        const double w = g * s + h * t + 1.0;
        x = (a * s + b * t + c) / w;
        y = (d * s + e * t + f) / w;
    }
    // Starts at the centre of the square and takes a fixed 50 steps without testing for
    // convergence; the caller passes points inside the quad.
    void invert(double x, double y, double& s, double& t) const {
        s = 0.5;
        t = 0.5;
        for (int i = 0; i < 50; ++i) {
            double px, py;
            map(s, t, px, py);
            const double eps = 1e-6;
            double sx, sy, tx, ty;
            map(s + eps, t, sx, sy);
            map(s, t + eps, tx, ty);
            // The slopes of x and y by s and t, taken as one-sided differences over eps.
            const double j00 = (sx - px) / eps, j10 = (sy - py) / eps, j01 = (tx - px) / eps, j11 = (ty - py) / eps;
            const double det = j00 * j11 - j01 * j10;
            const double rx = x - px, ry = y - py;
            // The remaining error times the inverse of the slope matrix is the step in s and t.
            s += (j11 * rx - j01 * ry) / det;
            t += (-j10 * rx + j00 * ry) / det;
        }
    }
};

// The quad whose edges lie `inset` inside those of (tl, tr, br, bl): the body
// that the soft border leaves, which carries the whole texture.
std::vector<Vec2> insetQuad(const std::vector<Vec2>& quad, double inset) {
    struct Line {
        double px, py, dx, dy;
    };
    std::vector<Line> lines;
    for (size_t i = 0; i < 4; ++i) {
        const Vec2& a = quad[i];
        const Vec2& b = quad[(i + 1) % 4];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        const double dx = (b.x - a.x) / len, dy = (b.y - a.y) / len;
        // (-dy, dx) is the inward normal only for corners in the order tl, tr, br, bl with y
        // pointing down: the top edge runs along (1, 0), so its line moves down by inset. Another
        // winding would grow the quad.
        lines.push_back({a.x - dy * inset, a.y + dx * inset, dx, dy});
    }
    std::vector<Vec2> out;
    for (size_t i = 0; i < 4; ++i) {
        // Edge i starts at corner i and the edge before it ends there, so their crossing is the
        // moved corner i and the output keeps the input's order.
        const Line& l0 = lines[(i + 3) % 4];
        const Line& l1 = lines[i];
        // Cramer's rule for the two lines; neighbouring edges must not be parallel, or det is
        // zero.
        const double det = l0.dx * (-l1.dy) - l0.dy * (-l1.dx);
        const double k = ((l1.px - l0.px) * (-l1.dy) - (l1.py - l0.py) * (-l1.dx)) / det;
        out.emplace_back(float(l0.px + k * l0.dx), float(l0.py + k * l0.dy));
    }
    return out;
}

} // namespace

// Each expected weight is one over the share of the diagonal beyond the crossing point. The
// trapezoid's diagonals cross 0.625 of the way from tl to br, giving tl 1 / 0.375 = 8/3 and br 1 /
// 0.625 = 1.6. A parallelogram halves its diagonals, hence 2. Where the diagonals do not cross
// inside the quad, the weights stay 1.
TEST(CornerPin, QuadWeights) {
    struct Case {
        const char* name;
        Vec2 tl, tr, br, bl;
        float q[4]; // tl, tr, br, bl
    };
    const Case cases[] = {
        {"trapezoid", Vec2(0, 0), Vec2(100, 20), Vec2(100, 80), Vec2(0, 100), {8.0f / 3.0f, 1.6f, 1.6f, 8.0f / 3.0f}},
        {"parallelogram", Vec2(10, 0), Vec2(110, 0), Vec2(100, 50), Vec2(0, 50), {2, 2, 2, 2}},
        {"concave", Vec2(0, 0), Vec2(100, 0), Vec2(30, 30), Vec2(0, 100), {1, 1, 1, 1}},
        {"degenerate", Vec2(0, 0), Vec2(0, 0), Vec2(0, 0), Vec2(0, 0), {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        Vec3 t[4] = {Vec3(0, 1, 1), Vec3(1, 1, 1), Vec3(1, 0, 1), Vec3(0, 0, 1)};
        // The same four vectors are passed twice, so the results must be right even when they
        // overwrite their own sources.
        CornerPinEffect::UpdateQuadPack(c.tl, c.tr, c.br, c.bl, t[0], t[1], t[2], t[3], t[0], t[1], t[2], t[3]);
        const Vec3 plain[4] = {Vec3(0, 1, 1), Vec3(1, 1, 1), Vec3(1, 0, 1), Vec3(0, 0, 1)};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(t[i].z, c.q[i], 1e-4) << c.name << " " << i;
            // x and y are scaled by the weight too, so dividing by z gives the plain coordinate
            // back.
            EXPECT_NEAR(t[i].x, plain[i].x * c.q[i], 1e-4) << c.name << " " << i;
            EXPECT_NEAR(t[i].y, plain[i].y * c.q[i], 1e-4) << c.name << " " << i;
        }
    }
    // The record built from corners runs the weights itself.
    const CornerPinEffect::CornerPinData data(Vec2(0, 100), Vec2(100, 80), Vec2(100, 20), Vec2(0, 0));
    // This trapezoid is symmetric top to bottom: its left corners weigh 8/3 and its right ones
    // 1.6, whichever way up it is read.
    EXPECT_NEAR(data.ttl().z, 8.0f / 3.0f, 1e-4);
    EXPECT_NEAR(data.tbr().x, 1.6f, 1e-4);
}

TEST(CornerPin, AreaIsTheCornersBoundingBox) {
    CornerPinEffect pin(static_cast<RenderLayer*>(nullptr));
    pin.loadFromJson(EffectTest::parseJson(R"({"data": [-20, -10, 120, -10, -20, 110, 120, 110]})"), nullptr);
    ASSERT_EQ(pin.frames().size(), 1u);
    LayerSizeExtendData record = EffectTest::recordOf(100, 100);
    EXPECT_TRUE(pin.willExtendLayerSize(record, 0));
    // The box spans -20 to 120 and -10 to 110, so 140 x 120; the offset is how far the old origin
    // now lies from the box's corner.
    EXPECT_EQ(record.mSize, Vec2i(140, 120));
    EXPECT_EQ(record.mOffset, Vec2(20, 10));
    EXPECT_EQ(record.mStepOffset, Vec2(20, 10));

    CornerPinEffect onRectangle(static_cast<RenderLayer*>(nullptr));
    onRectangle.loadFromJson(EffectTest::parseJson(R"({"data": [0, 0, 100, 0, 0, 100, 100, 100]})"), nullptr);
    LayerSizeExtendData unchanged = EffectTest::recordOf(100, 100);
    EXPECT_FALSE(onRectangle.willExtendLayerSize(unchanged, 0));
    EXPECT_EQ(unchanged.mSize, Vec2i(100, 100));
    EXPECT_EQ(unchanged.mOffset, Vec2(0, 0));
    // The corners are picked even when the call returns false.
    ASSERT_NE(onRectangle.pinData(), nullptr);
    EXPECT_EQ(onRectangle.pinData()->tl(), Vec2(0, 0));
    EXPECT_EQ(onRectangle.pinData()->br(), Vec2(100, 100));
}

TEST(CornerPin, FramesFromJson) {
    Orvane::Test::ScopedTempDir folder("orvane-pin");
    std::filesystem::create_directories(folder.file("datas"));
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/pin.json"),
                                            "[[0,0, 10,0, 0,10, 10,10], 5, [1,2,3], [0,0, 20,0, 0,20, 20,20],"
                                            " [0,0, 30,0, 0,30, 30,30]]"));
    // The first entry decides: a bad one empties the whole list, although a valid entry follows.
    // In pin.json the first is valid, so later bad entries are merely skipped.
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/short.json"), "[[1,2,3], [0,0, 20,0, 0,20, 20,20]]"));
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/broken.json"), "[[0,0"));
    EffectTest::LogCapture quiet;
    Config config("{}", folder.path());

    CornerPinEffect pin(static_cast<RenderLayer*>(nullptr));
    pin.loadFromJson(EffectTest::parseJson(R"({"data": "pin.json"})"), &config);
    ASSERT_EQ(pin.frames().size(), 3u);
    EXPECT_TRUE(pin.hasAnimation());
    // Frames before the first or past the last are held to the nearest end.
    const struct {
        long long frame;
        float size;
    } frames[] = {{-1, 10}, {0, 10}, {1, 20}, {2, 30}, {10, 30}};
    for (const auto& f : frames) {
        LayerSizeExtendData record = EffectTest::recordOf(100, 100);
        // True means the record changed, not that it grew: here 100 x 100 shrinks to the pin's own
        // box.
        EXPECT_TRUE(pin.willExtendLayerSize(record, f.frame));
        EXPECT_EQ(pin.pinData()->br(), Vec2(f.size, f.size)) << f.frame;
        EXPECT_EQ(record.mSize, Vec2i(int(f.size), int(f.size))) << f.frame;
    }

    for (const char* bad :
         {R"({"data": [0, 0, 100, 0, 0, 100, 100]})", R"({"data": [0, 0, 100, 0, 0, 100, 100, 100, 5]})",
          R"({"data": [0, 0, 100, 0, 0, 100, 100, "x"]})", R"({"data": "short.json"})", R"({"data": "broken.json"})",
          R"({"data": "missing.json"})", R"({"data": 8})", R"({})"}) {
        CornerPinEffect empty(static_cast<RenderLayer*>(nullptr));
        empty.loadFromJson(EffectTest::parseJson(bad), &config);
        EXPECT_TRUE(empty.frames().empty()) << bad;
        LayerSizeExtendData record = EffectTest::recordOf(100, 100);
        EXPECT_FALSE(empty.willExtendLayerSize(record, 0)) << bad;
        EXPECT_EQ(record.mSize, Vec2i(100, 100));
    }

    CornerPinEffect copy(pin);
    EXPECT_EQ(copy.frames().size(), 3u);
    // A copy takes the frames but not the picked corners, which wait for its own
    // willExtendLayerSize call.
    EXPECT_EQ(copy.pinData(), nullptr);
    EXPECT_EQ(copy.matchName(), "JW_Corner_Pin");
}

// ---- On llvmpipe ----

class CornerPinDraw : public EffectTest::WarpEffectFixture {
protected:
    // r = u and g = v of the pixel centre.
    static std::vector<Rgba8> gradient(int size) {
        return EffectTest::makePixels(size, size, [size](int x, int y) {
            // Colour encodes position, so a drawn pixel's red and green tell which point of the
            // input it shows.
            return Rgba8(int((x + 0.5) / size * 255.0 + 0.5), int((y + 0.5) / size * 255.0 + 0.5), 0, 255);
        });
    }
};

TEST_F(CornerPinDraw, TrapezoidMatchesTheInverseHomography) {
    const std::vector<Rgba8> pixels = gradient(100);
    Image outputs[2];
    for (bool flipped : {false, true}) {
        RenderLayer* l = layer(100, 100);
        l->addEffect(pinWith(l, "[0, 0, 100, 20, 0, 100, 100, 80]"));
        TestTexture input(100, 100, pixels, flipped);
        outputs[flipped] = run(l, input.glTexture());
        EXPECT_EQ(l->layerSizeExtendData().mSize, Vec2i(100, 100)); // the box is the rectangle
    }
    const Image& out = outputs[0];
    ASSERT_EQ(out.width(), 100);
    EXPECT_LE(EffectTest::maxDifference(outputs[0], outputs[1]), 1);

    const Homography quad(Vec2(0, 0), Vec2(100, 20), Vec2(100, 80), Vec2(0, 100));
    // Half of the border (1 px x 1.01) lies inside the outline.
    const std::vector<Vec2> body = insetQuad({Vec2(0, 0), Vec2(100, 20), Vec2(100, 80), Vec2(0, 100)}, 0.505);
    const Homography texturing(body[0], body[1], body[2], body[3]);
    int checked = 0;
    for (int i = 0; i < 50; ++i) {
        // Interior points spread over the quad, away from its soft border.
        const double s = 0.06 + 0.88 * ((i * 7) % 50) / 49.0;
        const double t = 0.06 + 0.88 * ((i * 13) % 50) / 49.0;
        double x, y;
        quad.map(s, t, x, y);
        const int px = int(x);
        const int py = int(y);
        double es, et;
        // The point was cut down to a whole pixel, so the expected colour is worked out again at
        // that pixel's centre, through the inset quad that carries the texture.
        texturing.invert(px + 0.5, py + 0.5, es, et);
        const Rgba8 p = out.at(px, py);
        EXPECT_LE(std::fabs(p.r - es * 255.0), 2.0) << px << "," << py;
        EXPECT_LE(std::fabs(p.g - et * 255.0), 2.0) << px << "," << py;
        EXPECT_EQ(p.a, 255);
        ++checked;
    }
    EXPECT_EQ(checked, 50);
    // The image centre lands where the diagonals cross, (62.5, 50).
    for (int py : {49, 50}) {
        for (int px : {62, 63}) {
            // Without perspective weights u would be 0.625 here, a red of about 159 instead of
            // 127.
            EXPECT_LE(std::abs(out.at(px, py).r - 127), 3) << px << "," << py;
            EXPECT_LE(std::abs(out.at(px, py).g - 127), 3) << px << "," << py;
        }
    }
    // Outside the quad nothing is drawn; its border is soft.
    EXPECT_EQ(out.at(90, 5).a, 0);
    EXPECT_EQ(out.at(90, 95).a, 0);
}

TEST_F(CornerPinDraw, PinOutsideTheLayerGrowsItAndKeepsEverything) {
    RenderLayer* l = layer(100, 100);
    l->addEffect(pinWith(l, "[-20, -10, 120, -10, -20, 110, 120, 110]"));
    TestTexture input(100, 100, Rgba8(0, 0, 255, 255));
    const Image out = run(l, input.glTexture());
    ASSERT_EQ(out.width(), 140);
    ASSERT_EQ(out.height(), 120);
    // Two pixels in from the corner the colour is already full, past the soft border.
    EXPECT_EQ(out.at(2, 2), Rgba8(0, 0, 255, 255));
    EXPECT_EQ(out.at(137, 117), Rgba8(0, 0, 255, 255));
    EXPECT_EQ(out.at(70, 60), Rgba8(0, 0, 255, 255));
    Mat4 transform;
    const LayerSizeExtendData finalSize = l->calculateFinalSize(TimeUnit(), transform);
    EXPECT_EQ(finalSize.mSize, Vec2i(140, 120));
    EXPECT_EQ(finalSize.mOffset, Vec2(20, 10));
}

// Mend: a layer scaled to nothing has no edge width to draw; the pin draws
// its body without a ring instead of a ring of infinite width.
TEST_F(CornerPinDraw, LayerScaledToNothingDrawsNoRing) {
    RenderLayer* plain = layer(100, 100);
    EXPECT_FLOAT_EQ(WarpEffectSupport::edgeWidth(plain, true), 1.0f);
    EXPECT_FLOAT_EQ(WarpEffectSupport::edgeWidth(nullptr, false), 1.0f);

    RenderLayer* l = layer(100, 100);
    l->setScaleAtTime(Vec3(0.0f, 0.0f, 0.0f), 0);
    l->addEffect(pinWith(l, "[10, 10, 90, 10, 10, 90, 90, 90]"));
    TestTexture input(100, 100, Rgba8(255, 0, 0, 255));
    const Image out = run(l, input.glTexture());
    EXPECT_EQ(WarpEffectSupport::edgeWidth(l, false), 0.0f);
    // The box from 10 to 90 is 80 wide, whatever the layer's scale.
    ASSERT_EQ(out.width(), 80);
    EXPECT_EQ(out.at(40, 40), Rgba8(255, 0, 0, 255));
    EXPECT_EQ(out.at(0, 40), Rgba8(255, 0, 0, 255)); // hard edge
}

TEST_F(CornerPinDraw, EmptyPinDrawsNothing) {
    RenderLayer* l = layer(32, 32);
    l->addEffect(pinWith(l, "[1, 2, 3]"));
    TestTexture input(32, 32, Rgba8(255, 0, 0, 255));
    const Image out = run(l, input.glTexture());
    ASSERT_EQ(out.width(), 32);
    // Without valid corners the layer keeps its size but comes out transparent; the input is not
    // passed through.
    EXPECT_EQ(out.at(16, 16), Rgba8(0, 0, 0, 0));
}
