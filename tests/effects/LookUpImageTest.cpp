// The colour look-up through another layer's picture, with tables written
// by the test and layers that hand out test textures.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "composition/effects/RenderEffectManager.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderManager.h"
#include "effects/ColorChart.h"
#include "effects/LookUpImageEffect.h"
#include "support/media/ScopedTempDir.h"
#include "template/Config.h"

using namespace Orvane::Core;
using EffectTest::Rgb;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// A layer of the composition whose picture is a test texture; counts how
// often it is prepared.
class TableLayer : public RenderAVLayer {
public:
    TableLayer(RenderComp* comp, const std::string& id) : RenderAVLayer(comp) {
        RenderLayer::loadFromJson(EffectTest::parseJson("{\"uuid\": \"" + id + "\"}"), nullptr);
        setLayerInPoint(TimeUnit(0LL, 30.0));
        setLayerDuration(TimeUnit(100LL, 30.0));
    }
    GLTexture getSourceTexture() const override { return mTexture; }
    void prepareForFrame(const TimeUnit&) override { ++mPrepared; }
    void generateSourceTime(const TimeUnit& time,
                            std::map<std::string, std::vector<double>>& times) override {
        times["table:" + layerID()].push_back(time.seconds());
    }

    GLTexture mTexture;
    int mPrepared = 0;
};

// The square look-up layout: slice k is tile (k mod n, k / n) from the top
// left; red grows to the right and green downwards inside a tile.
std::vector<Rgba8> table(int type, bool invert) {
    const int tiles = type == LookUpImageEffect::kLayout512 ? 8 : 4;
    const int tile = type == LookUpImageEffect::kLayout512 ? 64 : 16;
    const int size = tiles * tile;
    const float last = static_cast<float>(tile - 1);
    std::vector<Rgba8> pixels;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float r = (x % tile) / last;
            float g = (y % tile) / last;
            float b = ((y / tile) * tiles + x / tile) / last;
            if (invert) {
                r = 1 - r;
                g = 1 - g;
                b = 1 - b;
            }
            pixels.push_back(Rgba8::fromFloats(r, g, b, 1));
        }
    }
    return pixels;
}

class LookUpImage : public EffectTest::ColorEffectDraw {
protected:
    void SetUp() override {
        ColorEffectDraw::SetUp();
        mConfig = std::make_unique<Config>(64, 64, 30.0, 100, "main", kTemplateTypeNormal);
        EffectTest::LogCapture quiet;
        mManager = std::make_unique<RenderManager>(mConfig.get(), false, 0u, -1);
        quiet.stop();
        // Bottom to top: the styled layer, then two tables.
        mOwn = add(new TableLayer(mManager.get(), "own"));
        mOwn->layerSizeExtendData().setSourceSize(Vec2i(16, 16));
        mOwn->layerSizeExtendData().resetToSourceSize();
        mFirst = add(new TableLayer(mManager.get(), "first"));
        mLast = add(new TableLayer(mManager.get(), "last"));
    }
    void TearDown() override {
        mManager.reset();
        mConfig.reset();
        ColorEffectDraw::TearDown();
    }

    template <class L> L* add(L* layer) {
        mManager->addLayer(layer, false, kLayerGroupContent);
        return layer;
    }

    std::unique_ptr<LookUpImageEffect> effect(const std::string& data, Config* config = nullptr) {
        std::unique_ptr<RenderEffect> made(RenderEffectManager::createEffect("JW_Look_Up_Image", mOwn));
        made->loadFromJson(EffectTest::parseJson("{\"data\": " + data + "}"), config);
        return std::unique_ptr<LookUpImageEffect>(dynamic_cast<LookUpImageEffect*>(made.release()));
    }

    Image drawChartWithLayer(LookUpImageEffect& lut, long long frame = 0, bool flipped = false) {
        TestTexture chart(16, 16, EffectTest::chartPixels(), flipped);
        EffectTest::useNearest(chart.id());
        lut.setParent(mOwn);
        lut.draw(chart.glTexture(), TimeUnit(frame, 30.0));
        expectNoGLError("look-up");
        return readBack(lut.getDestination());
    }

    std::unique_ptr<Config> mConfig;
    std::unique_ptr<RenderManager> mManager;
    TableLayer* mOwn = nullptr;
    TableLayer* mFirst = nullptr;
    TableLayer* mLast = nullptr;
};

// Identity tables keep the chart, with either filter and either way up; an
// inverting table gives 1 - c. A 512 table read NEAREST may be half a table
// step off.
TEST_F(LookUpImage, IdentityAndInvertingTables) {
    const struct {
        int type;
        bool nearest;
        int tolerance;
    } cases[] = {{1, false, 2}, {1, true, 3}, {2, false, 2}, {2, true, 2}};
    for (const auto& c : cases) {
        const int size = c.type == 1 ? 512 : 64;
        for (bool flipped : {false, true}) {
            const std::string name = "type " + std::to_string(c.type) + (c.nearest ? " nearest" : " linear") +
                                     (flipped ? " upside down" : "");
            TestTexture identity(size, size, table(c.type, false), flipped);
            if (c.nearest) {
                EffectTest::useNearest(identity.id());
            }
            mLast->mTexture = identity.glTexture();
            std::unique_ptr<LookUpImageEffect> lut =
                effect("{\"layer\": 0, \"type\": " + std::to_string(c.type) + "}");
            ASSERT_TRUE(lut->isValid());
            expectChart(
                drawChartWithLayer(*lut), [](const Rgb& in, double) { return in; }, name, c.tolerance);

            TestTexture inverting(size, size, table(c.type, true), flipped);
            mLast->mTexture = inverting.glTexture();
            const auto inverted = [](const Rgb& in, double) { return Rgb{1 - in[0], 1 - in[1], 1 - in[2]}; };
            expectChart(drawChartWithLayer(*lut), inverted, name + " inverted", c.tolerance);
            expectChart(drawChartWithLayer(*lut, 0, true), inverted, name + " inverted, chart upside down",
                        c.tolerance);
        }
    }
}

// Intensity 0 is the input, 50 half way, 200 extrapolates to 2g - c; a
// clone drawn after its original is gone draws the same.
TEST_F(LookUpImage, IntensityPerFrame) {
    Orvane::Test::ScopedTempDir folder("orvane-lut");
    std::filesystem::create_directories(folder.file("datas"));
    Orvane::Test::writeFileText(folder.file("datas/intensity.json"), R"([0, "x", 50, 200])");
    Config config("{}", folder.path());
    TestTexture inverting(64, 64, table(2, true));
    mLast->mTexture = inverting.glTexture();

    std::unique_ptr<LookUpImageEffect> lut =
        effect(R"({"layer": 0, "type": 2, "intensity": "intensity.json"})", &config);
    EXPECT_EQ(lut->intensities(), std::vector<float>({0, 50, 200}));
    EXPECT_TRUE(lut->hasAnimation());
    const struct {
        long long frame;
        double t;
    } frames[] = {{0, 0.0}, {1, 0.5}, {2, 2.0}, {7, 2.0}, {-3, 2.0}};
    for (const auto& f : frames) {
        const Image out = drawChartWithLayer(*lut, f.frame);
        expectChart(
            out,
            [&](const Rgb& in, double) {
                Rgb o;
                for (int k = 0; k < 3; ++k) {
                    o[k] = EffectTest::mixd(in[k], 1 - in[k], f.t);
                }
                return o;
            },
            "frame " + std::to_string(f.frame));
    }
    const Image expected = drawChartWithLayer(*lut, 1);
    std::unique_ptr<RenderEffect> clone(RenderEffectManager::cloneEffect(lut.get(), mOwn));
    lut.reset();
    EXPECT_LE(maxDifference(expected, drawChartWithLayer(*dynamic_cast<LookUpImageEffect*>(clone.get()), 1)),
              1);
}

// Which layer serves as the table, and when the effect is valid.
TEST_F(LookUpImage, FindsTheTableLayer) {
    EXPECT_EQ(effect(R"({"layer": 0})")->getLayer(), mLast);
    EXPECT_EQ(effect(R"({"layer": 1})")->getLayer(), mFirst);
    EXPECT_EQ(effect(R"({"layer": "first"})")->getLayer(), mFirst);
    for (const char* none : {R"({"layer": 3})", R"({"layer": -1})", R"({"layer": "nobody"})", R"({})",
                             R"({"layer": 0, "type": 3})", R"({"layer": [0]})", R"([0])", "7"}) {
        std::unique_ptr<LookUpImageEffect> lut = effect(none);
        EXPECT_FALSE(lut->isValid()) << none;
    }
    // Mend: drawn anyway without a table, it draws nothing and prepares
    // nothing.
    std::unique_ptr<LookUpImageEffect> missing = effect(R"({"layer": 3})");
    EXPECT_EQ(drawChartWithLayer(*missing).at(5, 5), Rgba8(0, 0, 0, 0));
    std::unique_ptr<LookUpImageEffect> defaults = effect(R"({"layer": 0, "intensity": true})");
    EXPECT_TRUE(defaults->intensities().empty());
    EXPECT_FLOAT_EQ(defaults->intensity(), 100.0f);
    EXPECT_EQ(defaults->type(), 1);

    // A layout other than 1 or 2 (or no number) says so in one line; the
    // layer is drawn as it is.
    const struct {
        const char* data;
        const char* line;
    } types[] = {
        {R"({"layer": 0, "type": 3})",
         "JW_Look_Up_Image: \"data\" \"type\" 3 is neither 1 (512 x 512) nor 2 (64 x 64); the layer is drawn as it is"},
        {R"({"layer": 0, "type": "2"})", "JW_Look_Up_Image: \"data\" \"type\" is not a number; the default 1 holds"},
    };
    for (const auto& t : types) {
        EffectTest::LogCapture log;
        effect(t.data);
        EXPECT_EQ(EffectTest::countOf(log.stop(), t.line), 1u) << t.data;
    }
    EffectTest::LogCapture quiet;
    effect(R"({"layer": 0, "type": 2})");
    EXPECT_EQ(quiet.stop().find("JW_Look_Up_Image"), std::string::npos);

    // Mend: a layer without content counts as missing.
    add(new RenderLayer(mManager.get(), kLayerTypeNull, false));
    EXPECT_FALSE(effect(R"({"layer": 0})")->isValid());
}

// The table layer is prepared for the time and asked for its source times;
// mend: the effect's own layer, chosen as its table, is never prepared from
// inside its own draw.
TEST_F(LookUpImage, PreparesAndPreloadsTheTableOnly) {
    TestTexture identity(64, 64, table(2, false));
    mFirst->mTexture = identity.glTexture();
    std::unique_ptr<LookUpImageEffect> lut = effect(R"({"layer": "first", "type": 2})");
    drawChartWithLayer(*lut);
    EXPECT_EQ(mFirst->mPrepared, 1);

    RenderEffect::SourceTimes times;
    lut->generateSourceTime(TimeUnit(3LL, 30.0), times);
    ASSERT_EQ(times.count("table:first"), 1u);
    EXPECT_DOUBLE_EQ(times["table:first"][0], 0.1);

    mOwn->mTexture = identity.glTexture();
    std::unique_ptr<LookUpImageEffect> self = effect(R"({"layer": "own", "type": 2})");
    drawChartWithLayer(*self);
    EXPECT_EQ(mOwn->mPrepared, 0);
    RenderEffect::SourceTimes none;
    self->generateSourceTime(TimeUnit(3LL, 30.0), none);
    EXPECT_TRUE(none.empty());

    // Asking whether the layer animates does not go round in circles.
    mOwn->addEffect(self.release());
    EXPECT_FALSE(mOwn->hasAnimation());
}

} // namespace
