// What the five effects that warp or enlarge a layer share: played in a
// composition, each layer's content stays on its composition pixels; at a
// resolution ratio of 50 each draws the same picture at half size.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "composition/tree/RenderContext.h"
#include "effects/WarpEffectFixture.h"
#include "support/media/ScopedTempDir.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// A 128 x 128 white composition with one solid per effect, each placed by
// its top-left corner.
const char* kTemplate = R"({"type":1,"fps":25,"main":"main","comps":[
  {"name":"main","size":[128,128],"duration":5,"bg":"#FFFFFFFF","layers":[
    {"type":1,"uuid":"tile","source":"green","range":[0,5],"transform":{"a":[0,0],"p":[8,8]},
     "effects":[{"name":"ADBE Tile","data":[16,8,100,100,300,100,0,0,0]}]},
    {"type":1,"uuid":"blur","source":"blue","range":[0,5],"transform":{"a":[0,0],"p":[8,40]},
     "effects":[{"name":"ADBE Motion Blur","data":[0,8]}]},
    {"type":1,"uuid":"reflect","source":"red","range":[0,5],"transform":{"a":[0,0],"p":[60,8]},
     "effects":[{"name":"VIDEOCOPILOT VCReflect","data":[0,16,0,100,0.5,0,1,1,1,1,100,1,0,0,0.5,1]}]},
    {"type":1,"uuid":"pin","source":"yellow","range":[0,5],"transform":{"a":[0,0],"p":[60,60]},
     "effects":[{"name":"CC Power Pin","data":[0,0,32,0,0,32,40,40]}]},
    {"type":1,"uuid":"warp","source":"cyan","range":[0,5],"transform":{"a":[0,0],"p":[8,84]},
     "effects":[{"name":"JW_Bezier_Warp","data":{"corner":
       [0,0, 10.667,0, 21.333,0, 32,0, 34.667,13.333, 37.333,26.667, 40,40,
        26.667,37.333, 13.333,34.667, 0,32, 0,21.333, 0,10.667]}}]}]}],
  "assets":[{"key":"green","type":4,"name":"#FF00FF00","size":[32,16]},
            {"key":"blue","type":4,"name":"#FF0000FF","size":[32,32]},
            {"key":"red","type":4,"name":"#FFFF0000","size":[32,16]},
            {"key":"yellow","type":4,"name":"#FFFFFF00","size":[32,32]},
            {"key":"cyan","type":4,"name":"#FF00FFFF","size":[32,32]}]})";

// Draws one template through the real player on a 128 x 128 surface, the size of the template's
// main composition. A pixel read back at (x, y) is therefore the composition pixel (x, y), and the
// probes below need no conversion.
class WarpEffectsInComposition : public Orvane::Test::GLTestFixture {
protected:
    WarpEffectsInComposition() : GLTestFixture(128, 128) {}
    Orvane::Test::ScopedTempDir dir{"orvane-warps"};
};

} // namespace

// Each probe follows from a layer's position and size in the template. The tile solid sits at (8,
// 8) and is 32 x 16, so its own pixels run to (39, 23); (56, 16) lies past its right edge and can
// only come from a copy, and (24, 25) lies just below its bottom edge. The pin solid starts at
// (60, 60) and its fourth corner is moved to (40, 40) in the layer, which is (100, 100) in the
// composition, so (97, 97) is covered only when the corner has moved.
TEST_F(WarpEffectsInComposition, ContentStaysOnItsPixels) {
    Orvane::Test::writeFileText(dir.file("config.json"), kTemplate);
    Config config(dir.path());
    RenderContext player(&config, context(), false, 0u, -1);
    ASSERT_TRUE(player.isTemplateLoaded());
    player.draw(GLTexture());
    // The frame is copied into the image between the begin and end calls, so the probes can run
    // after reading has ended.
    player.beginReadContent();
    const Image frame(128, 128, Orvane::Test::readFrameBuffer(0, 0, 128, 128));
    player.endReadContent();
    expectNoGLError("composition");

    const Rgba8 white(255, 255, 255, 255);
    const struct {
        int x, y;
        Rgba8 colour;
    } probes[] = {
        // Tile: the content's rows, copies beside it, nothing below.
        {9, 9, Rgba8(0, 255, 0, 255)},
        {39, 23, Rgba8(0, 255, 0, 255)},
        {56, 16, Rgba8(0, 255, 0, 255)},
        {24, 25, white},
        {24, 6, white},
        // Vertical smear: the columns stay exactly where they were.
        {8, 56, Rgba8(0, 0, 255, 255)},
        {39, 56, Rgba8(0, 0, 255, 255)},
        {7, 56, white},
        {40, 56, white},
        // Reflection: the layer on its pixels, the mirror below it.
        {61, 9, Rgba8(255, 0, 0, 255)},
        {91, 23, Rgba8(255, 0, 0, 255)},
        {76, 6, white},
        {92, 16, white},
        // Corner pin pulling one corner out: the others stay.
        {61, 61, Rgba8(255, 255, 0, 255)},
        {59, 62, white},
        {62, 59, white},
        {97, 97, Rgba8(255, 255, 0, 255)},
        // Bezier warp pulling one corner out: the others stay.
        {9, 85, Rgba8(0, 255, 255, 255)},
        {7, 86, white},
        {10, 83, white},
        {45, 121, Rgba8(0, 255, 255, 255)},
    };
    // A difference of up to 3 per channel is allowed for blending and rounding. The failure text
    // names the probe and the colour found there, as all the probes share this one line.
    for (const auto& p : probes) {
        EXPECT_TRUE(frame.at(p.x, p.y).near(p.colour, 3)) << p.x << "," << p.y << " " << frame.at(p.x, p.y);
    }
    // The reflection fades: full red just below the floor, paler lower down.
    EXPECT_GT(frame.at(76, 25).g, 0);
    // The mirror is red over a white background, so green measures how much of the background
    // shows through: it is 0 for opaque red and rises as the mirror fades. The layer ends at row
    // 24, which puts row 25 near the top of the mirror and row 38 near its end.
    EXPECT_LT(frame.at(76, 25).g, frame.at(76, 38).g);
}

// ---- Resolution ratio ----

class WarpEffectsAtHalfRatio : public EffectTest::WarpEffectFixture {
protected:
    // Samples a smooth pattern at pixel centres in full-size coordinates. At step 2, pixel 0 gives
    // u = 1.0, the middle of full-size pixels 0 and 1, so both sizes show one picture. Up to 64 x
    // 32 the values stay within a byte: u ends at 63.5, giving red 222, and v at 31.5, giving
    // green 220.
    static std::vector<Rgba8> picture(int width, int height, int step) {
        return EffectTest::makePixels(width, height, [step](int x, int y) {
            const double u = (x + 0.5) * step;
            const double v = (y + 0.5) * step;
            return Rgba8(int(u * 3.5), int(v * 7.0), int(128 + 100 * std::sin(u / 9.0)), 255);
        });
    }

    // Both ratios are drawn in one test, so the layers and the manager of the previous draw are
    // dropped before a manager with the new ratio is made. The layer keeps its size of 64 x 32 at
    // either ratio and only the input shrinks: ratio 50 gives step 2 and a 32 x 16 texture. The
    // ratio must divide 100 evenly for this to hold.
    Image draw(int ratio, const std::string& json) {
        mLayers.clear();
        mManager.reset();
        manager(ratio);
        const int step = 100 / ratio;
        RenderLayer* l = layer(64, 32);
        l->loadFromJson(EffectTest::parseJson(R"({"effects": [)" + json + "]}"), mConfig.get());
        // Without this check, an effect that did not load could leave two unwarped pictures that
        // agree with each other.
        EXPECT_EQ(l->numEffects(), 1u) << json;
        TestTexture input(64 / step, 32 / step, picture(64 / step, 32 / step, step));
        return run(l, input.glTexture());
    }
};

TEST_F(WarpEffectsAtHalfRatio, SamePictureAtHalfSize) {
    const char* effects[] = {
        R"({"name": "ADBE Motion Blur", "data": [300, 8]})",
        R"({"name": "ADBE Corner Pin", "data": [-8, -4, 70, 0, 0, 36, 60, 30]})",
        R"({"name": "ADBE BEZMESH", "data": {"corner": [0,0, 20,-8, 44,-8, 64,0, 70,10, 70,22, 64,32,
                                                        44,40, 20,40, 0,32, -6,22, -6,10]}})",
        R"({"name": "ADBE Tile", "data": [32, 16, 50, 50, 200, 100, 1, 90, 1]})",
        R"({"name": "VIDEOCOPILOT VCReflect", "data": [0, 32, 0, 100, 0.5, 10, 1, 1, 1, 1, 100, 1, 20, 0, 0.5, 2]})",
    };
    for (const char* json : effects) {
        const Image full = draw(100, json);
        const Image half = draw(50, json);
        // An empty picture would meet the two size checks below, since 0 / 2 is 0, and leave no
        // pixels to average.
        ASSERT_GT(full.width(), 0) << json;
        EXPECT_EQ(half.width(), full.width() / 2) << json;
        EXPECT_EQ(half.height(), full.height() / 2) << json;
        // Each half-size pixel against the 2 x 2 block it covers.
        double total = 0.0;
        int count = 0;
        for (int y = 0; y < half.height(); ++y) {
            for (int x = 0; x < half.width(); ++x) {
                const Rgba8& h = half.at(x, y);
                // Sums colour times alpha over the block. If two of the four pixels are opaque
                // with red 200 and two are clear, the red sum is 102000, and dividing by 4 and by
                // 255 gives 100. A half-size pixel of red 200 and alpha 128 gives 100.4, a
                // difference of 0.4.
                int sums[4] = {0, 0, 0, 0};
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        const Rgba8& f = full.at(2 * x + dx, 2 * y + dy);
                        sums[0] += f.r * f.a;
                        sums[1] += f.g * f.a;
                        sums[2] += f.b * f.a;
                        sums[3] += f.a;
                    }
                }
                // Compared premultiplied, so hidden colours do not count.
                const double ha = h.a / 255.0;
                total += std::fabs(h.r * ha - sums[0] / 4.0 / 255.0) + std::fabs(h.g * ha - sums[1] / 4.0 / 255.0) +
                         std::fabs(h.b * ha - sums[2] / 4.0 / 255.0) + std::fabs(h.a - sums[3] / 4.0);
                count += 4;
            }
        }
        // The bound is on the mean over all channels, so single pixels along a warped edge may
        // differ by more than 4 levels.
        EXPECT_LT(total / count, 4.0) << json;
    }
}
