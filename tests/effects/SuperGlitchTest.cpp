/*
 * Checks how the glitch effect reads its type and speed and what it draws from them. The value
 * test needs no layer: it loads JSON, steps through frames with prepareForFrame and reads the
 * getters. The drawing tests put the effect on a layer, draw at a chosen time and compare the
 * pixels read back from its destination. Data files are written before the effect is loaded, into
 * the "datas" folder below the path given to Config.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "effects/SuperGlitch.h"
#include "effects/WarpEffectFixture.h"
#include "support/gl/RecordingGLSuite.h"
#include "support/media/ScopedTempDir.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// `data` is pasted into the JSON as it stands, so a file name must bring its own quotes. The
// caller owns the result until it goes to addEffect, and otherwise deletes it.
SuperGlitch* glitchWith(RenderLayer* layer, const std::string& data, Config* config = nullptr) {
    auto* glitch = new SuperGlitch(layer);
    glitch->loadFromJson(EffectTest::parseJson(R"({"name": "JW_Super_Glitch", "data": )" + data + "}"), config);
    return glitch;
}

// Neighbouring pixels differ in both directions, so a shifted slice changes the picture. Red
// climbs by 8 per column and starts again after 32 columns.
std::vector<Rgba8> stripes(int width, int height) {
    return EffectTest::makePixels(width, height,
                                  [](int x, int y) { return Rgba8(x * 8 % 256, (x * 5 + y * 9) % 256, y * 8, 255); });
}

} // namespace

TEST(SuperGlitch, ValuesFromJsonAndDataFiles) {
    Orvane::Test::ScopedTempDir folder("orvane-glitch");
    std::filesystem::create_directories(folder.file("datas"));
    // Two keyframe forms are mixed here. `type` lists index and value pairs, with a second entry
    // for index 5 and a stray string that must be skipped. `speed` has a start index and one value
    // per frame, so 0.5, 1.5 and 3 belong to frames 2, 3 and 4.
    ASSERT_TRUE(Orvane::Test::writeFileText(
        folder.file("datas/glitch.json"),
        R"({"type": {"value": [{"index": 0, "value": 1}, {"index": 5, "value": 2}, {"index": 5, "value": 9},
                               "x", {"index": 9, "value": 1}]},
            "speed": {"index": 2, "value": [0.5, 1.5, 3]}})"));
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/wrong.json"), R"({"type": 3, "speed": [1, 2]})"));
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/array.json"), "[2, 3]"));
    Config config("{}", folder.path());

    SuperGlitch inline_(static_cast<RenderLayer*>(nullptr));
    inline_.loadFromJson(EffectTest::parseJson(R"({"data": [2, 0.5]})"), nullptr);
    EXPECT_EQ(inline_.type(), 2);
    EXPECT_EQ(inline_.speed(), 0.5f);
    EXPECT_FALSE(inline_.hasAnimation());

    SuperGlitch file(static_cast<RenderLayer*>(nullptr));
    file.loadFromJson(EffectTest::parseJson(R"({"data": "glitch.json"})"), &config);
    EXPECT_TRUE(file.hasAnimation());
    // Loading already applies the first values, before prepareForFrame is called.
    EXPECT_EQ(file.speed(), 0.5f);
    const struct {
        long long frame;
        int type;
        float speed;
    } frames[] = {{0, 1, 0.5f}, {3, 1, 1.5f}, {5, 2, 3.0f}, {8, 2, 3.0f}, {9, 1, 3.0f}, {-4, 1, 0.5f}};
    // A value holds until the next keyframe: frame 8 still has type 2 from index 5, and frame 9
    // returns to 1. Of the two entries at index 5 the first counts. Frame -4 comes last and must
    // fall back to the first values, not keep those of frame 9.
    for (const auto& f : frames) {
        file.prepareForFrame(TimeUnit(f.frame, 30.0));
        EXPECT_EQ(file.type(), f.type) << f.frame;
        EXPECT_EQ(file.speed(), f.speed) << f.frame;
    }
    SuperGlitch copy(file);
    EXPECT_TRUE(copy.hasAnimation());
    copy.prepareForFrame(TimeUnit(5LL, 30.0));
    EXPECT_EQ(copy.type(), 2);
    EXPECT_EQ(copy.matchName(), "JW_Super_Glitch");

    // Values of the wrong kind, a missing file and a root that is no object must all leave the
    // defaults, type 1 and speed 1, even after a frame is prepared.
    for (const char* bad : {R"({"data": "wrong.json"})", R"({"data": "array.json"})", R"({"data": "none.json"})",
                            R"({"data": ["a", "b"]})", R"({"data": {}})", R"({})", "[]"}) {
        SuperGlitch glitch(static_cast<RenderLayer*>(nullptr));
        glitch.loadFromJson(EffectTest::parseJson(bad), &config);
        glitch.prepareForFrame(TimeUnit(3LL, 30.0));
        EXPECT_EQ(glitch.type(), 1) << bad;
        EXPECT_EQ(glitch.speed(), 1.0f) << bad;
    }
}

class SuperGlitchDraw : public EffectTest::WarpEffectFixture {
protected:
    // Reads effect 0, so the effect under test must be the first one added to the layer.
    Image at(RenderLayer* l, GLTexture input, double seconds) {
        l->draw(input, TimeUnit(seconds, 30.0));
        return readBack(l->getEffectByIndex(0)->getDestination());
    }
};

TEST_F(SuperGlitchDraw, SlicePatternDependsOnlyOnTheTimeBucket) {
    TestTexture input(48, 32, stripes(48, 32));
    RenderLayer* l = layer(48, 32);
    l->addEffect(glitchWith(l, "[1, 1]"));
    const Image first = at(l, input.glTexture(), 0.0);
    EXPECT_EQ(EffectTest::maxDifference(first, at(l, input.glTexture(), 0.0)), 0);
    // 0.02 s is less than 1/36 s (about 0.028), so it falls into the same bucket as 0.
    EXPECT_EQ(EffectTest::maxDifference(first, at(l, input.glTexture(), 0.02)), 0); // one 1/36 bucket
    bool changes = false;
    // One differing time is enough, since a single bucket might happen to look like the first.
    for (double t : {0.5, 1.0, 1.5}) {
        changes = changes || EffectTest::maxDifference(first, at(l, input.glTexture(), t)) > 0;
    }
    EXPECT_TRUE(changes);
    for (const Rgba8& p : first.glRows()) {
        ASSERT_EQ(p.a, 255); // an opaque picture stays opaque
    }

    // Speed 0 stops the clock: each later time must repeat the picture that speed 1 gives at time
    // 0.
    RenderLayer* frozen = layer(48, 32);
    frozen->addEffect(glitchWith(frozen, "[1, 0]"));
    const Image still = at(frozen, input.glTexture(), 0.0);
    EXPECT_EQ(EffectTest::maxDifference(still, first), 0);
    for (double t : {0.5, 1.0, 1.5}) {
        EXPECT_EQ(EffectTest::maxDifference(still, at(frozen, input.glTexture(), t)), 0) << t;
    }
}

TEST_F(SuperGlitchDraw, UniformColours) {
    const Rgba8 colour(102, 153, 204, 255); // (0.4, 0.6, 0.8, 1)
    TestTexture input(32, 16, colour);
    RenderLayer* slice = layer(32, 16);
    slice->addEffect(glitchWith(slice, "[1, 1]"));
    RenderLayer* wave = layer(32, 16);
    wave->addEffect(glitchWith(wave, "[2, 0.5]"));
    for (double t : {0.0, 0.7, 2.3}) {
        // Slicing moves pixels without recolouring them, so a uniform picture comes back exactly.
        const Image sliced = at(slice, input.glTexture(), t);
        for (const Rgba8& p : sliced.glRows()) {
            ASSERT_EQ(p, colour) << t;
        }
        // Each channel times itself times 1.5.
        const Image waved = at(wave, input.glTexture(), t);
        for (const Rgba8& p : waved.glRows()) {
            // Red is 0.4 * 0.4 * 1.5 = 0.24, green 0.6 * 0.6 * 1.5 = 0.54 and blue 0.8 * 0.8 * 1.5
            // = 0.96.
            ASSERT_NEAR(p.r, 0.24 * 255, 2.0) << t;
            ASSERT_NEAR(p.g, 0.54 * 255, 2.0) << t;
            ASSERT_NEAR(p.b, 0.96 * 255, 2.0) << t;
            ASSERT_EQ(p.a, 255) << t;
        }
    }
}

// Keyframes 1, 2, 1 build three programs; a flipped input glitches the same;
// a clone outlives its original; no input draws nothing.
TEST_F(SuperGlitchDraw, KeyframesFlipCloneAndEmptyInput) {
    Orvane::Test::ScopedTempDir folder("orvane-glitch-draw");
    std::filesystem::create_directories(folder.file("datas"));
    ASSERT_TRUE(Orvane::Test::writeFileText(
        folder.file("datas/keys.json"),
        R"({"type": {"value": [{"index": 0, "value": 1}, {"index": 2, "value": 2}, {"index": 4, "value": 1}]}})"));
    Config config("{}", folder.path());
    RenderLayer* l = layer(32, 16);
    l->addEffect(glitchWith(l, R"("keys.json")", &config));
    TestTexture input(32, 16, stripes(32, 16));
    size_t links = 0;
    // The types over the six frames are 1, 1, 2, 2, 1, 1. A link is due at frames 0, 2 and 4: the
    // program is kept while the type stays, but going back to type 1 builds it again.
    for (long long frame = 0; frame < 6; ++frame) {
        Orvane::Test::ScopedGLRecording rec;
        run(l, input.glTexture(), frame);
        links += rec->count("glLinkProgram");
    }
    EXPECT_EQ(links, 3u);

    Image outputs[2];
    for (bool flipped : {false, true}) {
        RenderLayer* f = layer(32, 16);
        auto* original = glitchWith(f, "[1, 1]");
        f->addEffect(new SuperGlitch(*original));
        // Deleted before the first draw, so the copy must not lean on anything the original owned.
        delete original;
        TestTexture picture(32, 16, stripes(32, 16), flipped);
        outputs[flipped] = at(f, picture.glTexture(), 0.4);
    }
    // Filtering of the shifted reads may round differently.
    EXPECT_LE(EffectTest::maxDifference(outputs[0], outputs[1]), 4);

    // This layer has drawn pictures before, so a zero result also shows that the old output was
    // cleared.
    const Image none = at(l, GLTexture(), 0.0);
    for (const Rgba8& p : none.glRows()) {
        ASSERT_EQ(p, Rgba8(0, 0, 0, 0));
    }
}
