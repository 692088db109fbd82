/*
 * Checks the channel shift, which moves, scales and lightens red, green and blue separately.
 * Settings come as an inline array of nine numbers or from a data file with curves, and the
 * getters are read after prepareForFrame. The drawing tests use a single white column or row, so
 * that the place where each channel lights up gives its shift directly. Inline settings reach the
 * drawing helpers through with(), which wraps them in a function that makes the effect for a given
 * layer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/ChannelShift.h"
#include "effects/StylizeEffectFixture.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

class ChannelShiftTest : public EffectTest::StylizeEffectFixture {
protected:
    // The cast gives null if the fixture makes some other kind of effect. The pointer is bare:
    // tests put it in a unique_ptr or pass it to addEffect.
    ChannelShift* shift(RenderLayer* l, const std::string& data, Config* config = nullptr) {
        return dynamic_cast<ChannelShift*>(made(l, "JW_Channel_Shift", data, config));
    }
    MakeEffect with(const std::string& data) {
        // The data is captured by value, because the function is called after the string passed in
        // may be gone.
        return [this, data](RenderLayer* l) { return shift(l, data); };
    }
};

// Black, with a white column at `column`.
std::vector<Rgba8> column(int width, int height, int x0) {
    return EffectTest::makePixels(width, height, [x0](int x, int) {
        return x == x0 ? Rgba8(255, 255, 255, 255) : Rgba8(0, 0, 0, 255);
    });
}

// The columns of row 0 where a channel is lit.
std::vector<int> litColumns(const Image& image, uint8_t Rgba8::*channel) {
    std::vector<int> lit;
    for (int x = 0; x < image.width(); ++x) {
        // The test pictures hold just 0 and 255, so half way separates lit from dark even if
        // sampling is slightly off.
        if (image.at(x, 0).*channel > 127) {
            lit.push_back(x);
        }
    }
    return lit;
}

} // namespace

TEST_F(ChannelShiftTest, InlineValuesFileCurvesAndBadInput) {
    RenderLayer* l = layer(64, 16);
    // The nine values are order, angle, distance, three scales and three lightnesses. Scales and
    // lightnesses are percentages, so 50 reads back as 0.5 and -20 as -0.2.
    std::unique_ptr<ChannelShift> inline_(shift(l, "[3, 45, 12.5, 50, 100, 200, 10, -20, 0]"));
    EXPECT_EQ(inline_->order(), 3);
    EXPECT_FLOAT_EQ(inline_->angle(), 45.0f);
    EXPECT_FLOAT_EQ(inline_->distance(), 12.5f);
    EXPECT_EQ(inline_->scale(), Vec3(0.5f, 1.0f, 2.0f));
    EXPECT_EQ(inline_->lightness(), Vec3(0.1f, -0.2f, 0.0f));
    EXPECT_FALSE(inline_->hasAnimation());

    // Each curve starts at its own index, so a frame reads the value at frame minus index, held at
    // both ends: the angle at frame 3 is value 1, which is 90. Entries of the wrong type are
    // dropped and the rest close up, so distance is 5 and then 7. The short scale [200] fills its
    // missing parts with 0.
    writeData("shift.json", R"({"order": 4, "angle": {"index": 2, "value": [0, 90, 180]},
        "distance": {"index": 0, "value": [5, "x", 7]},
        "scale": {"index": 1, "value": [[50, 60, 70], 3, [200]]},
        "lightness": {"index": 0, "value": [[100, -100, 50]]}, "extra": 1})");
    std::unique_ptr<ChannelShift> file(shift(l, R"("shift.json")", templateConfig()));
    EXPECT_TRUE(file->hasAnimation());
    EXPECT_EQ(file->order(), 4);
    const struct {
        long long frame;
        float angle;
        float distance;
        Vec3 scale;
    } frames[] = {{-3, 0.0f, 5.0f, Vec3(0.5f, 0.6f, 0.7f)},  {0, 0.0f, 5.0f, Vec3(0.5f, 0.6f, 0.7f)},
                  {1, 0.0f, 7.0f, Vec3(0.5f, 0.6f, 0.7f)},   {2, 0.0f, 7.0f, Vec3(2.0f, 0.0f, 0.0f)},
                  {3, 90.0f, 7.0f, Vec3(2.0f, 0.0f, 0.0f)},  {4, 180.0f, 7.0f, Vec3(2.0f, 0.0f, 0.0f)},
                  {40, 180.0f, 7.0f, Vec3(2.0f, 0.0f, 0.0f)}};
    // Frames -3 and 40 lie outside the curves and must give the first and the last values.
    for (const auto& f : frames) {
        file->prepareForFrame(TimeUnit(f.frame, 30.0));
        EXPECT_FLOAT_EQ(file->angle(), f.angle) << f.frame;
        EXPECT_FLOAT_EQ(file->distance(), f.distance) << f.frame;
        EXPECT_EQ(file->scale(), f.scale) << f.frame;
        EXPECT_EQ(file->lightness(), Vec3(1.0f, -1.0f, 0.5f)) << f.frame;
    }

    // Without "scale" every frame keeps (1, 1, 1).
    writeData("angle.json", R"({"angle": {"index": 0, "value": [10, 20]}})");
    std::unique_ptr<ChannelShift> noScale(shift(l, R"("angle.json")", templateConfig()));
    noScale->prepareForFrame(TimeUnit(1LL, 30.0));
    EXPECT_FLOAT_EQ(noScale->angle(), 20.0f);
    EXPECT_EQ(noScale->scale(), Vec3(1.0f, 1.0f, 1.0f));

    writeData("array.json", "[1, 2, 3]");
    writeData("broken.json", R"({"angle": )");
    // Short arrays, wrong types and files that are missing, broken or not
    // objects leave the defaults, and the effect static.
    for (const char* bad :
         {"[1, 0, 10, 100, 100, 100, 0, 0]", R"([1, 0, 10, 100, "a", 100, 0, 0, 0])", "{}", "7",
          R"("array.json")", R"("broken.json")", R"("none.json")", R"("../shift.json")"}) {
        std::unique_ptr<ChannelShift> effect(shift(l, bad, templateConfig()));
        effect->prepareForFrame(TimeUnit(3LL, 30.0));
        EXPECT_FALSE(effect->hasAnimation()) << bad;
        EXPECT_EQ(effect->order(), 1) << bad;
        EXPECT_EQ(effect->distance(), 0.0f) << bad;
        EXPECT_EQ(effect->scale(), Vec3(1.0f, 1.0f, 1.0f)) << bad;
    }
    std::unique_ptr<ChannelShift> noData(shift(l, "0"));
    // A second load without any "data" member must leave the distance at 0.
    noData->loadFromJson(EffectTest::parseJson(R"({"name": "JW_Channel_Shift"})"), nullptr);
    EXPECT_EQ(noData->distance(), 0.0f);
}

TEST(ChannelShift, PackingMatchesTheAffine) {
    const Affine affine(1.5f, -2.0f, 3.0f, 0.5f, 7.0f, -4.0f); // b != c
    float u[6];
    ChannelShift::packTransform(affine, u);
    // At the origin the products vanish, so that point checks the offsets u[4] and u[5] alone; the
    // other two check the factors.
    for (const Vec2 p : {Vec2(0.0f, 0.0f), Vec2(3.0f, -5.0f), Vec2(-2.5f, 11.0f)}) {
        const Vec2 expected = affine.getTransform(p);
        // The values are packed by column: u[0] and u[1] multiply x, u[2] and u[3] multiply y.
        EXPECT_FLOAT_EQ(u[0] * p.x + u[2] * p.y + u[4], expected.x);
        EXPECT_FLOAT_EQ(u[1] * p.x + u[3] * p.y + u[5], expected.y);
    }
}

TEST_F(ChannelShiftTest, NeutralValuesCopyExactly) {
    const std::vector<Rgba8> picture = EffectTest::testPicture(40, 24);
    // Distance 0, scales of 100 and lightness 0 must give each texel back unchanged, without any
    // tolerance.
    const Image out = draw(with("[1, 0, 0, 100, 100, 100, 0, 0, 0]"), 40, 24, picture);
    ASSERT_EQ(out.width(), 40);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(out.at(x, y), picture[static_cast<size_t>(y) * 40 + x]) << x << "," << y;
        }
    }
}

// Order 1 moves red one way and blue the other along the angle; a shift past
// the edge wraps round.
TEST_F(ChannelShiftTest, ChannelsMoveApartAndWrap) {
    // Red goes from 20 to 30 and blue from 20 to 10, while green stays.
    const Image apart = draw(with("[1, 0, 10, 100, 100, 100, 0, 0, 0]"), 64, 16, column(64, 16, 20));
    EXPECT_EQ(litColumns(apart, &Rgba8::r), std::vector<int>{30});
    EXPECT_EQ(litColumns(apart, &Rgba8::g), std::vector<int>{20});
    EXPECT_EQ(litColumns(apart, &Rgba8::b), std::vector<int>{10});
    // The last row is lit as well, so the shift holds for the full height and not just for the row
    // that litColumns reads.
    EXPECT_EQ(apart.at(10, 15), Rgba8(0, 0, 255, 255));

    // Blue would land at 5 - 10 = -5, which wraps to 64 - 5 = 59.
    const Image wrapped = draw(with("[1, 0, 10, 100, 100, 100, 0, 0, 0]"), 64, 16, column(64, 16, 5));
    EXPECT_EQ(litColumns(wrapped, &Rgba8::b), std::vector<int>{59});
    EXPECT_EQ(litColumns(wrapped, &Rgba8::r), std::vector<int>{15});

    // The angle turns the shift towards y down: at 90 degrees red moves down.
    const std::vector<Rgba8> row = EffectTest::makePixels(
        16, 64, [](int, int y) { return y == 20 ? Rgba8(255, 255, 255, 255) : Rgba8(0, 0, 0, 255); });
    // The picture is tall here, so that a shift of 10 up or down stays inside it and does not
    // wrap.
    const Image turned = draw(with("[1, 90, 10, 100, 100, 100, 0, 0, 0]"), 16, 64, row);
    for (int y = 0; y < 64; ++y) {
        EXPECT_EQ(turned.at(3, y), Rgba8(y == 30 ? 255 : 0, y == 20 ? 255 : 0, y == 10 ? 255 : 0, 255)) << y;
    }

    // Orders 4 and 6 move red to the left; an unknown order moves all alike.
    const Image order4 = draw(with("[4, 0, 10, 100, 100, 100, 0, 0, 0]"), 64, 16, column(64, 16, 20));
    EXPECT_EQ(litColumns(order4, &Rgba8::r), std::vector<int>{10});
    EXPECT_EQ(litColumns(order4, &Rgba8::g), std::vector<int>{30});
    EXPECT_EQ(litColumns(order4, &Rgba8::b), std::vector<int>{20});
    // With order 9 all three channels land on column 10, so the white column moves without coming
    // apart.
    const Image alike = draw(with("[9, 0, 10, 100, 100, 100, 0, 0, 0]"), 64, 16, column(64, 16, 20));
    for (auto channel : {&Rgba8::r, &Rgba8::g, &Rgba8::b}) {
        EXPECT_EQ(litColumns(alike, channel), std::vector<int>{10});
    }
}

TEST_F(ChannelShiftTest, LightnessAndZeroScale) {
    const std::vector<Rgba8> picture = EffectTest::testPicture(64, 16);
    // Lightness 100 turns a channel to 255 and -100 to 0. At 50 it goes half way to white, so a
    // blue of 100 becomes 177.5. Alpha is left alone.
    const Image light = draw(with("[1, 0, 0, 100, 100, 100, 100, -100, 50]"), 64, 16, picture);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Rgba8& in = picture[static_cast<size_t>(y) * 64 + x];
            const Rgba8& p = light.at(x, y);
            ASSERT_EQ(p.r, 255);
            ASSERT_EQ(p.g, 0);
            ASSERT_NEAR(p.b, in.b + (255 - in.b) * 0.5, 1.0);
            ASSERT_EQ(p.a, in.a);
        }
    }

    // Red everywhere is the bilinear sample at the centre: the mean of the
    // four texels round it.
    const Image zoomed = draw(with("[1, 0, 0, 0, 100, 100, 0, 0, 0]"), 64, 16, picture);
    // The centre of a 64 by 16 picture is (32, 8), the corner shared by columns 31 and 32 and rows
    // 7 and 8.
    const double centre =
        (picture[7 * 64 + 31].r + picture[7 * 64 + 32].r + picture[8 * 64 + 31].r + picture[8 * 64 + 32].r) /
        4.0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 64; ++x) {
            ASSERT_NEAR(zoomed.at(x, y).r, centre, 1.0) << x << "," << y;
            // Green keeps its scale of 100 and must stay exact, which shows that the scales act on
            // each channel by itself.
            ASSERT_EQ(zoomed.at(x, y).g, picture[static_cast<size_t>(y) * 64 + x].g);
        }
    }
}

TEST_F(ChannelShiftTest, UpsideDownCloneAndNoInput) {
    // The settings combine a slanted shift, scales on both sides of 100 and lightness of both
    // signs, so a mistake in handling a flipped input has an uneven picture to show up in.
    expectFlipCloneAndEmpty(with("[2, 30, 7, 80, 100, 125, 20, 0, -30]"), 48, 32,
                            EffectTest::testPicture(48, 32), 1);
}

TEST_F(ChannelShiftTest, DistanceFollowsTheResolutionRatio) {
    manager(50);
    RenderLayer* l = layer(128, 32);
    // A distance of 20 at ratio 50 is 10 pixels of the half-size picture, so red and blue land on
    // 30 and 10, as they do for distance 10 at full size.
    l->addEffect(shift(l, "[1, 0, 20, 100, 100, 100, 0, 0, 0]"));
    TestTexture input(64, 16, column(64, 16, 20));
    const Image out = run(l, input.glTexture());
    ASSERT_EQ(out.width(), 64);
    EXPECT_EQ(litColumns(out, &Rgba8::r), std::vector<int>{30});
    EXPECT_EQ(litColumns(out, &Rgba8::b), std::vector<int>{10});
}
