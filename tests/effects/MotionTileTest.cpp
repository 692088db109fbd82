/*
 * Checks the motion tile effect on two levels: plain tests of the phase arithmetic, the output
 * size and the parsing of frames, then drawing tests that read pixels back. Parameters travel as a
 * JSON array of nine numbers through tileWith() into the effect. In the plain tests
 * willExtendLayerSize() picks the current frame and writes the enlarged size into a record. The
 * drawing tests put the effect on a layer, run it over a picture without symmetry and compare
 * pixels that lie a tile or a mirror image apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/MotionTileEffect.h"
#include "effects/WarpEffectFixture.h"
#include "support/media/ScopedTempDir.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// The data text is spliced into the JSON as it stands, so an array needs nothing more but a file
// name must bring its own quotes. The result is a raw pointer from new that the caller has to pass
// on: the tests wrap it in a unique_ptr or give it to addEffect().
MotionTileEffect* tileWith(RenderLayer* layer, const std::string& data, Config* config = nullptr) {
    auto* tile = new MotionTileEffect(layer);
    tile->loadFromJson(EffectTest::parseJson(R"({"name": "ADBE Tile", "data": )" + data + "}"), config);
    return tile;
}

} // namespace

// The phase counts turns and wraps at two, not one: 360 gives 1.0, while 900 / 360 = 2.5 wraps to
// 0.5. Negative angles wrap upwards, so -90 becomes -0.25 + 2 = 1.75.
TEST(MotionTile, OffsetPhase) {
    const struct {
        float degrees;
        float phase;
    } cases[] = {{0, 0}, {180, 0.5f}, {-90, 1.75f}, {360, 1.0f}, {720, 0.0f}, {900, 0.5f}, {-720, 0.0f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(MotionTileEffect::offsetPhase(c.degrees), c.phase) << c.degrees;
    }
}

// Entries 4 and 5, counted from 0, are the output width and height in percent. The offset is half
// the growth, which keeps the image centred: 300 % of 100 is 300, and (300 - 100) / 2 = 100. A
// height of 201 % of 50 is 100.5 and comes out as 100.
TEST(MotionTile, OutputSizeGrowsAroundTheImage) {
    const struct {
        const char* data;
        bool grows;
        Vec2i size;
        Vec2 offset;
    } cases[] = {
        {"[0, 0, 100, 100, 300, 100, 0, 0, 0]", true, Vec2i(300, 50), Vec2(100, 0)},
        {"[0, 0, 100, 100, 100, 100, 0, 0, 0]", false, Vec2i(100, 50), Vec2(0, 0)},
        {"[0, 0, 100, 100, 150, 201, 0, 0, 0]", true, Vec2i(150, 100), Vec2(25, 25)},
        // Mend: sizes of 0 or less mean 100 %.
        {"[0, 0, 100, 100, 0, -50, 0, 0, 0]", false, Vec2i(100, 50), Vec2(0, 0)},
        {"[0, 0, 100, 100, 300]", false, Vec2i(100, 50), Vec2(0, 0)}, // no frames: 100 %
    };
    for (const auto& c : cases) {
        std::unique_ptr<MotionTileEffect> tile(tileWith(nullptr, c.data));
        // willExtendLayerSize() writes into the record, so every case starts from a new one of 100
        // x 50.
        LayerSizeExtendData record = EffectTest::recordOf(100, 50);
        EXPECT_EQ(tile->willExtendLayerSize(record, 0), c.grows) << c.data;
        EXPECT_EQ(record.mSize, c.size) << c.data;
        EXPECT_EQ(record.mOffset, c.offset) << c.data;
        EXPECT_EQ(record.mStepOffset, c.offset) << c.data;
    }
}

TEST(MotionTile, FramesFromJson) {
    Orvane::Test::ScopedTempDir folder("orvane-tile");
    std::filesystem::create_directories(folder.file("datas"));
    // The string and the array of three numbers are dropped, which leaves two of the four entries
    // as frames. The effect is given the bare name tile.json and finds it in the datas folder
    // under the config's path.
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/tile.json"),
                                            "[[1, 2, 50, 50, 100, 100, 1, 90, 0], \"x\", [1, 2, 3],"
                                            " [3, 4, 25, 20, 200, 100, 0, -90, 1]]"));
    EffectTest::LogCapture quiet;
    Config config("{}", folder.path());
    std::unique_ptr<MotionTileEffect> tile(tileWith(nullptr, "\"tile.json\"", &config));
    ASSERT_EQ(tile->frames().size(), 2u);
    EXPECT_TRUE(tile->hasAnimation());
    const MotionTileEffect::DataPack& first = tile->frames()[0];
    EXPECT_EQ(first.mCenter, Vec2(1, 2));
    // Percentages are stored as fractions, 50 as 0.5, whereas the phase below stays in degrees.
    EXPECT_FLOAT_EQ(first.mTileWidth, 0.5f);
    EXPECT_TRUE(first.mMirror);
    EXPECT_FALSE(first.mHorizontalShift);
    EXPECT_FLOAT_EQ(first.mPhase, 90.0f);
    // Frame 5 is past the end and -1 before the start, yet both select the last frame, just as 1
    // does.
    for (long long frame : {1LL, 5LL, -1LL}) {
        LayerSizeExtendData record = EffectTest::recordOf(100, 50);
        tile->willExtendLayerSize(record, frame);
        EXPECT_EQ(tile->current().mCenter, Vec2(3, 4)) << frame;
        EXPECT_TRUE(tile->current().mHorizontalShift);
        EXPECT_EQ(record.mSize, Vec2i(200, 50));
    }

    // An array that is one number short, a missing file, a non-number among the nine, a bare
    // number and absent data must each leave the effect without frames.
    for (const char* bad : {R"({"data": [0, 0, 100, 100, 100, 100, 0, 0]})", R"({"data": "missing.json"})",
                            R"({"data": [0, 0, 100, 100, 100, 100, 0, 0, "x"]})", R"({"data": 3})", R"({})"}) {
        std::unique_ptr<MotionTileEffect> empty(new MotionTileEffect(static_cast<RenderLayer*>(nullptr)));
        empty->loadFromJson(EffectTest::parseJson(bad), &config);
        EXPECT_TRUE(empty->frames().empty()) << bad;
    }
    MotionTileEffect copy(*tile);
    EXPECT_EQ(copy.frames().size(), 2u);
    EXPECT_EQ(copy.matchName(), "ADBE Tile");
}

// ---- On llvmpipe ----

class MotionTileDraw : public EffectTest::WarpEffectFixture {
protected:
    // A smooth picture of 100 x 50 with no symmetry of its own.
    static std::vector<Rgba8> picture() {
        // Red rises by 2 per column and green by 4 per row, staying within 20 to 218 and 30 to
        // 226. Nothing saturates, and a colour read back tells which input position was sampled.
        return EffectTest::makePixels(100, 50, [](int x, int y) { return Rgba8(x * 2 + 20, y * 4 + 30, 90, 255); });
    }
    Image tiled(const std::string& data, bool flipped = false) {
        RenderLayer* l = layer(100, 50);
        l->addEffect(tileWith(l, data));
        TestTexture input(100, 50, picture(), flipped);
        return run(l, input.glTexture());
    }
};

TEST_F(MotionTileDraw, HalfSizeTilesAroundTheCentre) {
    const Image out = tiled("[50, 25, 50, 50, 100, 100, 0, 0, 0]");
    EXPECT_LE(EffectTest::maxDifference(out, tiled("[50, 25, 50, 50, 100, 100, 0, 0, 0]", true)), 1);
    ASSERT_EQ(out.width(), 100);
    const std::vector<Rgba8> in = picture();
    // The centre tile is the picture at half size: output (50 + d) shows
    // input (50 + 2 d), between two texels.
    for (int d = -10; d <= 10; d += 2) {
        for (int e = -5; e <= 5; e += 5) {
            const Rgba8 p = out.at(50 + d, 25 + e);
            const double inputX = 50 + 2 * d + 0.5;
            const double inputY = 25 + 2 * e + 0.5;
            // Half a texel is worth 1 level of red and 2 of green, so a tolerance of 2 covers
            // sampling between two texels.
            EXPECT_NEAR(p.r, 2 * (inputX - 0.5) + 20, 2.0) << d << "," << e;
            EXPECT_NEAR(p.g, 4 * (inputY - 0.5) + 30, 2.0) << d << "," << e;
        }
    }
    // Copies repeat every 50 px across and 25 px down.
    for (int y = 14; y < 36; y += 3) {
        // The centre tile spans x = 25 to 75, so this range and its partner 50 px to the right
        // both stay clear of the seams.
        for (int x = 28; x < 47; x += 3) {
            EXPECT_LE(out.at(x, y).maxDifference(out.at(x + 50, y)), 1) << x << "," << y;
        }
    }
    for (int x = 30; x < 70; x += 7) {
        EXPECT_LE(out.at(x, 20).maxDifference(out.at(x, 45)), 1) << x;
    }
}

TEST_F(MotionTileDraw, MirroredTilesMeetEdgeToEdge) {
    // Tiles 50 px wide centred on x = 50 meet at x = 75.
    const Image out = tiled("[50, 25, 50, 50, 100, 100, 1, 0, 0]");
    for (int y : {10, 20, 30}) {
        for (int d = 0; d < 20; ++d) {
            // Pixels 75 + d and 74 - d have their centres equally far from the seam at x = 75.
            EXPECT_LE(out.at(75 + d, y).maxDifference(out.at(74 - d, y)), 2) << d << "," << y;
        }
    }
    const Image plain = tiled("[50, 25, 50, 50, 100, 100, 0, 0, 0]");
    // Without mirroring the right edge of one copy meets the left edge of the next, so red jumps
    // sharply across the seam.
    EXPECT_GT(plain.at(76, 20).maxDifference(plain.at(73, 20)), 20);
}

TEST_F(MotionTileDraw, PhaseShiftsOddRowsByHalfATile) {
    // Rows of tiles 25 px high centred on y = 25: y = 40 lies in row 1.
    const Image out = tiled("[50, 25, 50, 50, 100, 100, 0, 180, 1]");
    for (int x = 5; x < 70; x += 4) {
        // Half of a 50 px tile is 25 px, and y = 15 is the same height within row 0 as y = 40
        // within row 1.
        EXPECT_LE(out.at(x, 40).maxDifference(out.at(x + 25, 15)), 1) << x;
    }
    const Image unshifted = tiled("[50, 25, 50, 50, 100, 100, 0, 0, 1]");
    EXPECT_LE(unshifted.at(30, 40).maxDifference(unshifted.at(30, 15)), 1);
    // A shift of 25 output pixels is 50 input columns at half size, or about 100 levels of red,
    // well over the limit of 20.
    EXPECT_GT(out.at(30, 40).maxDifference(out.at(30, 15)), 20);
}

TEST_F(MotionTileDraw, WiderOutputShowsNeighbouringCopies) {
    RenderLayer* l = layer(100, 50);
    l->addEffect(tileWith(l, "[50, 25, 100, 100, 300, 100, 0, 0, 0]"));
    TestTexture input(100, 50, picture());
    const Image out = run(l, input.glTexture());
    ASSERT_EQ(out.width(), 300);
    const std::vector<Rgba8> in = picture();
    for (int x : {3, 50, 97}) {
        for (int copy = 0; copy < 3; ++copy) {
            // Tiles at 100 % are not resampled, so the texel is compared directly; the index is
            // row 20 times the width of 100, plus x.
            EXPECT_TRUE(out.at(copy * 100 + x, 20).near(in[20 * 100 + x], 1)) << copy << " " << x;
        }
    }
    Mat4 transform;
    EXPECT_EQ(l->calculateFinalSize(TimeUnit(), transform).mSize, Vec2i(300, 50));
}
