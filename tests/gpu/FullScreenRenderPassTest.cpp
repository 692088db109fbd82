#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FakeRenderPassParent.h"
#include "foundation/Color.h"
#include "foundation/TimeUnit.h"
#include "gpu/Driver.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLRenderDestination.h"
#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"

namespace Orvane {
namespace Core {
namespace {

using Test::FakeRenderPassParent;
using Test::GLCall;
using Test::Image;
using Test::Rgba8;
using Test::ScopedGLRecording;
using Test::TestTexture;

constexpr int kPassSize = 8;

// Row y of the image (top first) has its own colour.
Rgba8 rowColor(int y) {
    return Rgba8(30 * y, 0, 255 - 30 * y, 255);
}

std::vector<Rgba8> rowImage(int size) {
    std::vector<Rgba8> pixels;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            pixels.push_back(rowColor(y));
        }
    }
    return pixels;
}

GLint currentFrameBuffer() {
    GLint frameBuffer = 0;
    Driver::GL()->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &frameBuffer);
    return frameBuffer;
}

class FullScreenRenderPassTest : public Test::GLTestFixture {
protected:
    FullScreenRenderPassTest() : GLTestFixture(kPassSize, kPassSize) {}

    void SetUp() override {
        GLTestFixture::SetUp();
        mParent.mManager = frameBuffers();
        mParent.mWidth = kPassSize;
        mParent.mHeight = kPassSize;
    }

    FakeRenderPassParent mParent;
};

TEST_F(FullScreenRenderPassTest, FlipRules) {
    // A flipped source is shown upright; forceFlip turns the output upside down.
    TestTexture upright(kPassSize, kPassSize, rowImage(kPassSize), false);
    TestTexture stored(kPassSize, kPassSize, rowImage(kPassSize), true);
    const struct {
        const TestTexture* texture;
        bool forceFlip;
        bool upsideDown;
    } cases[] = {
        {&upright, false, false},
        {&stored, false, false},
        {&upright, true, true},
        {&stored, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "flipped source " << c.texture->uploadedFlipped() << ", forceFlip " << c.forceFlip);
        FullScreenRenderPass pass(&mParent, c.forceFlip, 0, -1);
        EXPECT_FALSE(pass.useCustomOutputDestination());
        EXPECT_EQ(pass.forceFlip(), c.forceFlip);
        clear();
        pass.draw(c.texture->glTexture(), TimeUnit());
        const Image image = readBack();
        for (int y = 0; y < kPassSize; ++y) {
            EXPECT_EQ(image.at(3, y), rowColor(c.upsideDown ? kPassSize - 1 - y : y)) << "row " << y;
        }
    }
}

TEST_F(FullScreenRenderPassTest, BackgroundColourUnderStraightAlpha) {
    const std::vector<Rgba8> source = {Rgba8(255, 0, 0, 255), Rgba8(255, 0, 0, 128), Rgba8(0, 255, 0, 0),
                                       Rgba8(10, 200, 30, 64)};
    TestTexture texture(2, 2, source);
    const float bg[4] = {0.2f, 0.4f, 0.6f, 0.5f};
    FullScreenRenderPass pass(&mParent, false, 0, -1);
    pass.setBackgroundColor(Color(bg[0], bg[1], bg[2], bg[3]));
    pass.draw(texture.glTexture(), TimeUnit());
    const Image image = readBack();
    // 2 x 2 texels over 8 x 8 pixels: the centre pixel of each quadrant reads
    // one texel exactly.
    const int probes[4][2] = {{1, 1}, {6, 1}, {1, 6}, {6, 6}};
    for (int i = 0; i < 4; ++i) {
        const double as = source[i].a / 255.0;
        const double a = as + bg[3] * (1.0 - as);
        auto channel = [&](int s, float c) { return (1.0 - as / a) * c + as / a * (s / 255.0); };
        const Rgba8 want = Rgba8::fromFloats(
            static_cast<float>(channel(source[i].r, bg[0])), static_cast<float>(channel(source[i].g, bg[1])),
            static_cast<float>(channel(source[i].b, bg[2])), static_cast<float>(a));
        const Rgba8 got = image.at(probes[i][0], probes[i][1]);
        EXPECT_TRUE(got.near(want, 1)) << "texel " << i << ": expected " << want << ", got " << got;
    }

    // Both transparent: transparent black rather than 0 / 0.
    pass.setBackgroundColor(Color(0.3f, 0.3f, 0.3f, 0.0f));
    pass.draw(texture.glTexture(), TimeUnit());
    EXPECT_EQ(pixelAt(1, 6), Rgba8(0, 0, 0, 0));

    // Copy only: alpha and colour as they are.
    pass.setJustCopy(true);
    pass.draw(texture.glTexture(), TimeUnit());
    EXPECT_EQ(pixelAt(6, 6), source[3]);
    EXPECT_EQ(pixelAt(1, 6), source[2]);

    // Back to the background: its colour is set on the kept program again.
    pass.setJustCopy(false);
    pass.setBackgroundColor(Color(0.0f, 0.0f, 1.0f, 1.0f));
    pass.draw(texture.glTexture(), TimeUnit());
    EXPECT_EQ(pixelAt(1, 6), Rgba8(0, 0, 255, 255));
}

TEST_F(FullScreenRenderPassTest, OneProgramPerVariantAndBlendingLeftOff) {
    TestTexture texture(kPassSize, kPassSize, Rgba8(1, 2, 3, 255));
    FullScreenRenderPass pass(&mParent, false, 0, -1);
    ScopedGLRecording recording;
    Driver::GL()->glEnable(GL_BLEND);
    pass.draw(texture.glTexture(), TimeUnit());
    EXPECT_EQ(recording->count("glLinkProgram"), 1u);
    EXPECT_FALSE(Driver::GL()->glIsEnabled(GL_BLEND));
    pass.setJustCopy(true);
    pass.draw(texture.glTexture(), TimeUnit());
    pass.setJustCopy(true);
    pass.draw(texture.glTexture(), TimeUnit());
    EXPECT_EQ(recording->count("glLinkProgram"), 2u);
    EXPECT_TRUE(pass.justCopy());
    // The export switches variants twice a frame: no program is rebuilt.
    for (int frame = 0; frame < 3; ++frame) {
        pass.setJustCopy(false);
        pass.draw(texture.glTexture(), TimeUnit());
        pass.setJustCopy(true);
        pass.draw(texture.glTexture(), TimeUnit());
    }
    EXPECT_EQ(recording->count("glLinkProgram"), 2u);
    EXPECT_EQ(recording->count("glDeleteProgram"), 0u);
    // One quad buffer for the pass's life.
    EXPECT_EQ(recording->count("glGenBuffers"), 1u);
    EXPECT_EQ(recording->count("glDrawArrays"), 9u);

    // An empty source draws nothing.
    pass.draw(GLTexture(), TimeUnit());
    EXPECT_EQ(recording->count("glDrawArrays"), 9u);

    pass.unprepare();
    EXPECT_EQ(recording->count("glDeleteProgram"), 2u);
    EXPECT_EQ(recording->count("glDeleteBuffers"), 1u);
}

TEST_F(FullScreenRenderPassTest, CustomOutputTexture) {
    // The custom output is smaller than the current destination: the caller's
    // frame buffer and viewport come back after the draw.
    mParent.mWidth = 4;
    mParent.mHeight = 4;
    TestTexture source(4, 4, rowImage(4));
    TestTexture output(4, 4, Rgba8(0, 0, 0, 0));
    TestTexture other(4, 4, Rgba8(0, 0, 0, 0));
    clear(0.0f, 1.0f, 0.0f, 1.0f);

    FullScreenRenderPass pass(&mParent, false, output.id(), -1);
    EXPECT_TRUE(pass.useCustomOutputDestination());
    EXPECT_EQ(pass.customOutput(), output.id());
    EXPECT_EQ(pass.getOutputTexture(), GLTexture(output.id(), false));
    pass.draw(source.glTexture(), TimeUnit());

    ASSERT_NE(pass.getDestination(), nullptr);
    EXPECT_EQ(currentFrameBuffer(), destination()->frameBuffer());
    GLint viewport[4] = {0, 0, 0, 0};
    Driver::GL()->glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], kPassSize);
    EXPECT_EQ(viewport[3], kPassSize);
    EXPECT_EQ(pixelAt(0, 0), Rgba8(0, 255, 0, 255));

    {
        GLRenderDestination reader(4, 4, static_cast<int>(output.id()), false, -1);
        const Image drawn = readBack(&reader);
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(drawn.at(1, y), rowColor(y)) << "row " << y;
        }
    }

    // Retargeting renders into the new texture, and the output names it.
    pass.setCustomOutput(other.id());
    EXPECT_EQ(pass.getOutputTexture(), GLTexture(other.id(), false));
    pass.draw(source.glTexture(), TimeUnit());
    {
        GLRenderDestination reader(4, 4, static_cast<int>(other.id()), false, -1);
        EXPECT_EQ(readBack(&reader).at(2, 3), rowColor(3));
    }

    // Forced into the current destination instead.
    pass.setForceUnuseCustomOutputDestination(true);
    clear();
    pass.draw(source.glTexture(), TimeUnit());
    EXPECT_EQ(pixelAt(0, 0), rowColor(0));
    EXPECT_EQ(pixelAt(7, 7), rowColor(3));

    pass.unprepare();
    EXPECT_EQ(pass.getDestination(), nullptr);
    expectNoGLError();
}

TEST_F(FullScreenRenderPassTest, FrameBufferZeroCountsAsCustomOutput) {
    EXPECT_FALSE(FullScreenRenderPass(&mParent, false, 0, -1).useCustomOutputDestination());

    TestTexture source(kPassSize, kPassSize, rowImage(kPassSize));
    FullScreenRenderPass pass(&mParent, false, 0, 0);
    EXPECT_TRUE(pass.useCustomOutputDestination());
    pass.prepareForFrame(TimeUnit());
    GLRenderDestination* custom = pass.getDestination();
    ASSERT_NE(custom, nullptr);
    EXPECT_TRUE(custom->isCustomFrameBuffer());
    EXPECT_EQ(custom->frameBuffer(), 0);
    EXPECT_EQ(custom->width(), kPassSize);

    // Without a surface frame buffer 0 draws nowhere, but the pass still
    // binds it and then puts the caller's frame buffer back.
    ScopedGLRecording recording;
    pass.draw(source.glTexture(), TimeUnit());
    bool boundZero = false;
    for (const GLCall& call : recording->callsTo("glBindFramebuffer")) {
        boundZero = boundZero || call.i(1) == 0;
    }
    EXPECT_TRUE(boundZero);
    EXPECT_EQ(currentFrameBuffer(), destination()->frameBuffer());
    EXPECT_EQ(pixelAt(0, 0), Rgba8(0, 0, 0, 0));
    // The frame buffer is the host's: never deleted.
    pass.unprepare();
    EXPECT_EQ(recording->count("glDeleteFramebuffers"), 0u);
    // Drawing into the incomplete frame buffer 0 raised GL errors; drop them so
    // that the pooled context goes to the next test clean.
    while (Driver::GL()->glGetError() != GL_NO_ERROR) {
    }
}

} // namespace
} // namespace Core
} // namespace Orvane
