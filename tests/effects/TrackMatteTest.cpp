#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "effects/LayerEffectFixture.h"
#include "effects/TrackMatteEffect.h"
#include "support/gl/RecordingGLSuite.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

const int kSize = 64;

class TrackMatte : public EffectTest::LayerEffectFixture {
protected:
    TrackMatte() : mFolder("orvane-matte") {}

    // An audio-visual layer of the main composition, content kSize x kSize,
    // carrying one track matte.
    TrackMatteEffect* matteLayer(RenderAVLayer*& l) {
        mAVLayers.push_back(std::make_unique<RenderAVLayer>(&manager()));
        l = mAVLayers.back().get();
        l->layerSizeExtendData().setSourceSize(Vec2i(kSize, kSize));
        auto* matte = new TrackMatteEffect(l);
        l->addEffect(matte);
        return matte;
    }

    std::string png(const std::string& name, const Orvane::Test::TestPixelFunction& pixel) {
        const std::string path = mFolder.file(name);
        EXPECT_TRUE(Orvane::Test::writeTestImage(path, Orvane::Test::TestImageFormat::PNG32, kSize, kSize, pixel));
        return path;
    }

    // Left half white, right half black, opaque.
    std::string leftWhite() {
        return png("left.png", [](int x, int) { return x < kSize / 2 ? Rgba8(255, 255, 255, 255)
                                                                     : Rgba8(0, 0, 0, 255); });
    }

    // Draws the layer's matte as the layer's chain does, for the layer's
    // time `frame`.
    Image drawMatte(RenderAVLayer* l, long long frame = 0) {
        l->layerSizeExtendData().resetToSourceSize();
        l->getEffectByIndex(0)->draw(mInput->glTexture(), TimeUnit(frame, 30.0));
        expectNoGLError("matte");
        return readBack(l->getEffectByIndex(0)->getDestination());
    }

    void SetUp() override {
        LayerEffectFixture::SetUp();
        mInput = std::make_unique<TestTexture>(kSize, kSize, Rgba8(200, 100, 50, 255));
    }
    void TearDown() override {
        mAVLayers.clear();
        mInput.reset();
        LayerEffectFixture::TearDown();
    }

    Orvane::Test::ScopedTempDir mFolder;
    std::unique_ptr<TestTexture> mInput;
    std::vector<std::unique_ptr<RenderAVLayer>> mAVLayers;
};

} // namespace

TEST_F(TrackMatte, TypesOnAHalfWhiteMatte) {
    const std::string path = leftWhite();
    struct Case {
        int type;
        int left, right;
    };
    const Case cases[] = {{0, 255, 0}, {1, 0, 255}, {2, 255, 255}, {3, 0, 0}, {7, 255, 255}};
    for (const Case& c : cases) {
        RenderAVLayer* l = nullptr;
        TrackMatteEffect* matte = matteLayer(l);
        EXPECT_EQ(matte->matchName(), "JW_TrackMatte");
        matte->setMatteFile(path);
        matte->setMatteType(c.type);
        const Image out = drawMatte(l);
        EXPECT_EQ(out.width(), kSize);
        EXPECT_EQ(out.at(5, 30), Rgba8(200, 100, 50, c.left)) << "type " << c.type;
        EXPECT_EQ(out.at(60, 30), Rgba8(200, 100, 50, c.right)) << "type " << c.type;
    }
}

// Alpha matte: a gradient of alpha left to right gives a and 1 - a. An
// upright matte over an input stored either way up masks the top.
TEST_F(TrackMatte, AlphaGradientAndOrientation) {
    const std::string gradient = png("gradient.png", [](int x, int) { return Rgba8(0, 0, 0, x * 4); });
    for (int type : {2, 3}) {
        RenderAVLayer* l = nullptr;
        TrackMatteEffect* matte = matteLayer(l);
        matte->setMatteFile(gradient);
        matte->setMatteType(type);
        const Image out = drawMatte(l);
        for (int x = 0; x < kSize; x += 9) {
            const int expected = type == 2 ? x * 4 : 255 - x * 4;
            EXPECT_NEAR(out.at(x, 10).a, expected, 1) << type << " x " << x;
        }
    }

    const std::string top = png("top.png", [](int, int y) {
        return y < kSize / 4 ? Rgba8(255, 255, 255, 255) : Rgba8(0, 0, 0, 255);
    });
    RenderAVLayer* l = nullptr;
    TrackMatteEffect* matte = matteLayer(l);
    matte->setMatteFile(top);
    for (bool flippedInput : {false, true}) {
        mInput = std::make_unique<TestTexture>(kSize, kSize, std::vector<Rgba8>(kSize * kSize, Rgba8(9, 9, 9, 255)),
                                               flippedInput);
        const Image out = drawMatte(l);
        EXPECT_EQ(out.at(30, 3).a, 255) << flippedInput;
        EXPECT_EQ(out.at(30, 60).a, 0) << flippedInput;
    }
}

// A matte that cannot be read is transparent: type 0 clears the layer, type
// 1 keeps it. Nothing is created again until a new file is set.
TEST_F(TrackMatte, MissingOrUnreadableMatte) {
    std::filesystem::create_directories(mFolder.file("folder"));
    Orvane::Test::writeFileText(mFolder.file("notes.png"), "not a picture");
    for (const std::string& path : {mFolder.file("missing.png"), std::string(), mFolder.file("folder"),
                                    mFolder.file("notes.png")}) {
        for (int type : {0, 1}) {
            RenderAVLayer* l = nullptr;
            TrackMatteEffect* matte = matteLayer(l);
            matte->setMatteFile(path);
            matte->setMatteType(type);
            EffectTest::LogCapture quiet;
            const Image out = drawMatte(l);
            EXPECT_EQ(out.at(20, 20).a, type == 0 ? 0 : 255) << path << " type " << type;
        }
    }
}

// Mend: without a source (an invalid manager makes none), the matte is
// transparent, nothing is tried again every frame, and the output still
// follows the layer's size.
TEST_F(TrackMatte, NoSourceCanBeMade) {
    TrackMatteEffect matte(static_cast<RenderLayer*>(nullptr));
    matte.setMatteFile(leftWhite());
    EffectTest::TestParent parent(frameBuffers(), 24, 16);
    matte.setParent(&parent);
    matte.draw(mInput->glTexture(), TimeUnit());
    EXPECT_EQ(matte.matteSource(), nullptr);
    ASSERT_NE(matte.getDestination(), nullptr);
    EXPECT_EQ(matte.getDestination()->width(), 24);
    parent.mWidth = 32;
    matte.draw(mInput->glTexture(), TimeUnit(1LL, 30.0));
    EXPECT_EQ(matte.getDestination()->width(), 32);
}

TEST_F(TrackMatte, SourceAndProgramLifecycle) {
    const std::string left = leftWhite();
    const std::string other = png("other.png", [](int, int) { return Rgba8(255, 255, 255, 255); });
    RenderAVLayer* l = nullptr;
    TrackMatteEffect* matte = matteLayer(l);
    // The layer's own content.
    const std::string content = manager().createSolidSource(Color(1.0f, 0.0f, 0.0f, 1.0f), kSize, kSize,
                                                             "content", "");
    l->setSourceID(content, true);
    ASSERT_NE(l->layerSource(), nullptr);
    matte->setMatteFile(left);
    drawMatte(l);
    AVSource* first = matte->matteSource();
    ASSERT_NE(first, nullptr);
    const std::string firstKey = first->key();
    EXPECT_EQ(manager().source(firstKey), first);

    // Same type twice: one new program.
    {
        Orvane::Test::ScopedGLRecording rec;
        matte->setMatteType(2);
        matte->setMatteType(2);
        drawMatte(l, 1);
        EXPECT_EQ(rec->count("glLinkProgram"), 1u);
    }
    // The same file keeps the source; unprepare keeps it too.
    matte->setMatteFile(left);
    drawMatte(l, 2);
    EXPECT_EQ(matte->matteSource(), first);
    l->unprepare();
    drawMatte(l, 3);
    EXPECT_EQ(matte->matteSource(), first);

    // Preloading hears of the matte under its key.
    RenderEffect::SourceTimes times;
    matte->generateSourceTime(TimeUnit(0LL, 30.0), times);
    EXPECT_EQ(times.count(firstKey), 1u);

    // A new file: a new key on the next frame, the old source gone.
    matte->setMatteFile(other);
    EXPECT_EQ(matte->matteSource(), first);
    drawMatte(l, 4);
    ASSERT_NE(matte->matteSource(), nullptr);
    EXPECT_NE(matte->matteSource()->key(), firstKey);
    EXPECT_EQ(manager().source(firstKey), nullptr);
    // Mend: the layer keeps its own source when the matte's goes.
    ASSERT_NE(l->layerSource(), nullptr);
    EXPECT_EQ(l->layerSource()->key(), content);

    // A copy plays the file through a source of its own.
    TrackMatteEffect copy(*matte);
    EXPECT_EQ(copy.matteFile(), other);
    EXPECT_EQ(copy.matteType(), 2);
    EXPECT_EQ(copy.matteSource(), nullptr);
}

// A video matte plays at the time the layer draws its effects. Its frames
// are stored the GL way up (bottom row first) and mask the right way up:
// the index pattern is read from the top left.
TEST_F(TrackMatte, VideoMatteFollowsTheLayerTime) {
    const std::string path = mFolder.file("matte.mp4");
    Orvane::Test::TestVideoParams params;
    params.width = kSize;
    params.height = kSize;
    params.frames = 12;
    ASSERT_TRUE(Orvane::Test::writeTestVideo(path, params));
    RenderAVLayer* l = nullptr;
    TrackMatteEffect* matte = matteLayer(l);
    matte->setMatteFile(path);
    mInput = std::make_unique<TestTexture>(kSize, kSize, Rgba8(255, 255, 255, 255));
    for (long long frame : {3LL, 9LL, 1LL, 6LL}) {
        const Image out = drawMatte(l, frame);
        // The matte's luma became the alpha: read the pattern from it.
        std::vector<uint8_t> alpha;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const uint8_t a = out.at(x, y).a;
                alpha.insert(alpha.end(), {a, a, a, 255});
            }
        }
        EXPECT_EQ(Orvane::Test::readIndexPattern(alpha.data(), kSize, kSize, kSize * 4), frame);
        EXPECT_FALSE(matte->matteSource()->glTexture().flipped);
    }
}
