/*
 * Checks how a blinds effect reads its settings and which pixels it hides. The settings tests read
 * the parsed values back directly, from an inline array or from a JSON file of curves that
 * prepareForFrame steps through. The drawing tests render a picture through the fixture and
 * compare each pixel with a band pattern worked out separately on the CPU. A further test checks
 * the start corner for an angle without drawing anything.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/StylizeEffectFixture.h"
#include "effects/VenetianBlindsEffect.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

class VenetianBlindsTest : public EffectTest::StylizeEffectFixture {
protected:
    // The caller owns the result: tests either wrap it in a unique_ptr or pass it to addEffect.
    // The cast gives null if another effect type comes back, and callers dereference without
    // checking.
    VenetianBlindsEffect* blinds(RenderLayer* l, const std::string& data, Config* config = nullptr) {
        return dynamic_cast<VenetianBlindsEffect*>(made(l, "ADBE Venetian Blinds", data, config));
    }
    // The data string is captured by value, so the callable can run after the argument is gone,
    // but it must not outlive the fixture.
    MakeEffect with(const std::string& data) {
        return [this, data](RenderLayer* l) { return blinds(l, data); };
    }
};

// Completion 50, width 20 over 64 pixels: which of the 64 places, counted
// from the start side, stay visible.
bool visibleAt(int i) {
    // Bands repeat every 20 places and are anchored to the middle line at 32, not to the edge: 22
    // to 31 show, 32 to 41 are hidden. That leaves a cut band at each end, with 0 and 1 hidden and
    // 62 and 63 visible.
    return (i >= 2 && i <= 11) || (i >= 22 && i <= 31) || (i >= 42 && i <= 51) || i >= 62;
}

} // namespace

TEST_F(VenetianBlindsTest, InlineValuesFileCurvesAndBadInput) {
    RenderLayer* l = layer(64, 64);
    std::unique_ptr<VenetianBlindsEffect> inline_(blinds(l, "[25, -90, 12, 3]"));
    EXPECT_FLOAT_EQ(inline_->completion(), 0.25f);
    EXPECT_FLOAT_EQ(inline_->direction(), -90.0f);
    EXPECT_FLOAT_EQ(inline_->stripeWidth(), 12.0f);
    EXPECT_FLOAT_EQ(inline_->feather(), 3.0f);
    EXPECT_FALSE(inline_->hasAnimation());

    // A one-value curve is applied when read; longer ones per frame.
    writeData("blinds.json", R"({"completion": {"index": 2, "value": [0, 50, 100]},
        "direction": {"index": 0, "value": [45]}, "width": {"index": 0, "value": [10, "x", 30]},
        "feather": 4, "other": {"index": 0, "value": [1, 2]}})");
    // The data is itself JSON, so a quoted string names a file. The plain number given for feather
    // is not a curve and leaves it at 0.
    std::unique_ptr<VenetianBlindsEffect> file(blinds(l, R"("blinds.json")", templateConfig()));
    EXPECT_TRUE(file->hasAnimation());
    EXPECT_FLOAT_EQ(file->direction(), 45.0f);
    EXPECT_FLOAT_EQ(file->stripeWidth(), 10.0f);
    const struct {
        long long frame;
        float completion;
        float width;
    } frames[] = {{-1, 0.0f, 10.0f}, {0, 0.0f, 10.0f}, {1, 0.0f, 30.0f},
                  {3, 0.5f, 30.0f},  {4, 1.0f, 30.0f}, {50, 1.0f, 30.0f}};
    // A curve's index is the frame of its first value, and frames outside it hold the nearest end.
    // Completion at frame 3 reads entry 3 - 2 = 1, which is 50, or 0.5. The "x" in the width list
    // is dropped, so frame 1 already reads 30.
    for (const auto& f : frames) {
        file->prepareForFrame(TimeUnit(f.frame, 30.0));
        EXPECT_FLOAT_EQ(file->completion(), f.completion) << f.frame;
        EXPECT_FLOAT_EQ(file->stripeWidth(), f.width) << f.frame;
        EXPECT_FLOAT_EQ(file->direction(), 45.0f) << f.frame;
        EXPECT_FLOAT_EQ(file->feather(), 0.0f) << f.frame;
    }

    writeData("array.json", "[50, 0, 20, 0]");
    // The four numbers in array.json would be valid inline, but a file has to hold an object of
    // curves.
    for (const char* bad : {"[50, 0, 20]", R"([50, 0, "20", 0])", "{}", "true", R"("array.json")",
                            R"("none.json")", R"("/etc/passwd")"}) {
        std::unique_ptr<VenetianBlindsEffect> effect(blinds(l, bad, templateConfig()));
        effect->prepareForFrame(TimeUnit(2LL, 30.0));
        EXPECT_FALSE(effect->hasAnimation()) << bad;
        EXPECT_EQ(effect->completion(), 0.0f) << bad;
        EXPECT_EQ(effect->stripeWidth(), 0.0f) << bad;
    }
}

// Angles wrap to one turn and each quadrant includes its lower bound, so 90 already belongs to the
// second. -1e-6 must count as 0: adding 360 in float rounds to exactly 360, which would otherwise
// fall outside the four quadrants. The corner value holds the diagonal through the start, so
// opposite quadrants share it.
TEST(VenetianBlinds, StartCornerOfEveryDirection) {
    const Vec2 size(64.0f, 32.0f);
    const struct {
        float angle;
        Vec2 start;
        Vec4 corner;
    } cases[] = {{0.0f, Vec2(0, 32), Vec4(64, 0, 0, 32)},    {89.9f, Vec2(0, 32), Vec4(64, 0, 0, 32)},
                 {90.0f, Vec2(64, 32), Vec4(0, 0, 64, 32)},  {180.0f, Vec2(64, 0), Vec4(64, 0, 0, 32)},
                 {270.0f, Vec2(0, 0), Vec4(0, 0, 64, 32)},   {-90.0f, Vec2(0, 0), Vec4(0, 0, 64, 32)},
                 {450.0f, Vec2(64, 32), Vec4(0, 0, 64, 32)}, {-360.0f, Vec2(0, 32), Vec4(64, 0, 0, 32)},
                 {-1e-6f, Vec2(0, 32), Vec4(64, 0, 0, 32)},  {-450.0f, Vec2(0, 0), Vec4(0, 0, 64, 32)}};
    for (const auto& c : cases) {
        const VenetianBlindsEffect::Corners got = VenetianBlindsEffect::corners(c.angle, size);
        EXPECT_EQ(got.start, c.start) << c.angle;
        EXPECT_EQ(got.corner, c.corner) << c.angle;
    }
}

// The four directions cut the same bands from their own start side; -90 and
// 450 draw as 270 and 90; the feather changes nothing.
TEST_F(VenetianBlindsTest, BandsFromEachStartSide) {
    const std::vector<Rgba8> picture = EffectTest::testPicture(64, 64);
    const struct {
        const char* data;
        std::function<int(int, int)> place;
    } cases[] = {{"[50, 0, 20, 0]", [](int x, int) { return x; }},
                 {"[50, 90, 20, 0]", [](int, int y) { return y; }},
                 {"[50, 180, 20, 0]", [](int x, int) { return 63 - x; }},
                 {"[50, 270, 20, 0]", [](int, int y) { return 63 - y; }},
                 {"[50, -90, 20, 0]", [](int, int y) { return 63 - y; }},
                 {"[50, 450, 20, 0]", [](int, int y) { return y; }},
                 {"[50, 0, 20, 8]", [](int x, int) { return x; }}};
    for (const auto& c : cases) {
        const Image out = draw(with(c.data), 64, 64, picture);
        ASSERT_EQ(out.width(), 64);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const Rgba8& in = picture[static_cast<size_t>(y) * 64 + x];
                // Hidden pixels lose only their alpha; their colour must come through unchanged.
                const Rgba8 expected = visibleAt(c.place(x, y)) ? in : Rgba8(in.r, in.g, in.b, 0);
                ASSERT_EQ(out.at(x, y), expected) << c.data << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(VenetianBlindsTest, CompletionEndsAndNarrowStripes) {
    const std::vector<Rgba8> picture = EffectTest::testPicture(40, 24);
    const Image none = draw(with("[0, 30, 6, 0]"), 40, 24, picture);
    const Image all = draw(with("[100, 30, 6, 0]"), 40, 24, picture);
    // Below one pixel the stripe width is one: a defined picture, the half
    // before the middle line hidden.
    const Image narrow = draw(with("[50, 0, 0, 0]"), 40, 24, picture);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 40; ++x) {
            const Rgba8& in = picture[static_cast<size_t>(y) * 40 + x];
            ASSERT_EQ(none.at(x, y), in);
            ASSERT_EQ(all.at(x, y).a, 0);
            ASSERT_EQ(narrow.at(x, y).a, x < 20 ? 0 : in.a) << x;
        }
    }
}

TEST_F(VenetianBlindsTest, UpsideDownCloneAndNoInput) {
    expectFlipCloneAndEmpty(with("[35, 30, 9, 0]"), 48, 32, EffectTest::testPicture(48, 32));
}

// Widths are given in full-size pixels: at ratio 50 a width of 40 covers 20 output pixels, so the
// 64-place pattern applies unchanged.
TEST_F(VenetianBlindsTest, WidthFollowsTheResolutionRatio) {
    manager(50);
    RenderLayer* l = layer(128, 128);
    l->addEffect(blinds(l, "[50, 0, 40, 0]"));
    TestTexture input(64, 64, Rgba8(255, 255, 255, 255));
    const Image out = run(l, input.glTexture());
    ASSERT_EQ(out.width(), 64);
    for (int x = 0; x < 64; ++x) {
        EXPECT_EQ(out.at(x, 10).a, visibleAt(x) ? 255 : 0) << x;
    }
}
