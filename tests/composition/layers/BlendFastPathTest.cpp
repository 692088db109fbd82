// The blending fast path of the composite pass: bare layers over an opaque
// frame are blended by GL into the texture below. The result must be the
// shader path's (the same stack over an opaque texture the composition
// cannot know to be opaque) within 1/255, and the CPU formula's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "composition/layers/CompositeRenderPass.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "support/gl/GLTestFixture.h"
#include "template/Config.h"

using namespace Orvane::Core;

namespace Orvane {
namespace Test {
namespace {

constexpr int kSize = 64;
constexpr double kFps = 25.0;
const Rgba8 kBottom(20, 60, 200, 255);
const Rgba8 kPatch(200, 100, 50, 128);

// Colour and alpha vary across the full-frame layer.
Rgba8 rampAt(int x, int y) {
    return Rgba8(static_cast<uint8_t>(x * 4), static_cast<uint8_t>(255 - y * 4), 90, static_cast<uint8_t>(x * 3 + y));
}

// Straight-alpha Normal compositing of a layer pixel at an opacity over an
// opaque pixel.
Rgba8 over(const Rgba8& below, const Rgba8& layer, double opacity) {
    const double a = layer.a / 255.0 * opacity;
    auto mix = [a](int b, int s) { return static_cast<uint8_t>(std::lround(b * (1.0 - a) + s * a)); };
    return Rgba8(mix(below.r, layer.r), mix(below.g, layer.g), mix(below.b, layer.b), 255);
}

class Stack {
public:
    // An opaque bottom (a solid source, or a texture the composition cannot
    // know to be opaque), a ramp at opacity 0.7 over the whole frame and a
    // 32 x 32 half-transparent patch at opacity 0.5 at (8, 8).
    Stack(bool solidBottom, bool withPatch)
        : mConfig(kSize, kSize, kFps, 10, "main", kTemplateTypeNormal), mManager(&mConfig, false, 0u, -1),
          mBottomTexture(kSize, kSize, kBottom), mRamp(kSize, kSize, ramp()), mPatch(32, 32, kPatch) {
        mComp = new RenderComp(&mManager, kSize, kSize, 10, "stack");
        AVSource* bottom =
            solidBottom ? new AVSource("bottom", &mManager, Color(kBottom.r / 255.0f, kBottom.g / 255.0f,
                                                                   kBottom.b / 255.0f, 1.0f),
                                       kSize, kSize)
                        : new AVSource("bottom", &mManager, mBottomTexture.glTexture(), ColorFormatRGBA, kSize, kSize);
        add(bottom, Vec3(0, 0, 0), 1.0f);
        mRampLayer = add(new AVSource("ramp", &mManager, mRamp.glTexture(), ColorFormatRGBA, kSize, kSize),
                         Vec3(0, 0, 0), 0.7f);
        if (withPatch) {
            mPatchLayer = add(new AVSource("patch", &mManager, mPatch.glTexture(), ColorFormatRGBA, 32, 32),
                              Vec3(8, 8, 0), 0.5f);
        }
        mComp->setCurrentCompTime(TimeUnit(0LL, kFps));
    }
    ~Stack() { mComp->unprepare(); }

    GLTexture draw() {
        mComp->draw(GLTexture(), TimeUnit(0LL, kFps));
        return mComp->readTexture();
    }
    bool fastPathTaken() const {
        return mRampLayer->compositeRenderPass()->drewInPlace() &&
               (mPatchLayer == nullptr || mPatchLayer->compositeRenderPass()->drewInPlace());
    }
    bool anyFastPath() const {
        return mRampLayer->compositeRenderPass()->drewInPlace() ||
               (mPatchLayer != nullptr && mPatchLayer->compositeRenderPass()->drewInPlace());
    }

private:
    static std::vector<Rgba8> ramp() {
        std::vector<Rgba8> pixels;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                pixels.push_back(rampAt(x, y));
            }
        }
        return pixels;
    }

    RenderAVLayer* add(AVSource* source, const Vec3& position, float opacity) {
        auto* layer = new RenderAVLayer(mComp);
        mComp->addLayer(layer, false, kLayerGroupContent);
        layer->setAVSource(source);
        layer->setLayerDuration(TimeUnit(10LL, kFps));
        layer->setTransformAtTime(Vec3(0, 0, 0), position, Vec3(0, 0, 0), Vec3(1, 1, 1), 0);
        layer->setAlphaAtTime(opacity, 0);
        return layer;
    }

    Config mConfig;
    RenderManager mManager;
    TestTexture mBottomTexture;
    TestTexture mRamp;
    TestTexture mPatch;
    RenderComp* mComp = nullptr; // owned by the manager
    RenderAVLayer* mRampLayer = nullptr;
    RenderAVLayer* mPatchLayer = nullptr;
};

class BlendFastPathTest : public GLTestFixture {
protected:
    BlendFastPathTest() : GLTestFixture(kSize, kSize) {}

    Image readTexture(GLTexture texture) {
        GLRenderDestination view(kSize, kSize, static_cast<int>(texture.id), false, -1);
        return readBack(&view);
    }
};

TEST_F(BlendFastPathTest, GivesTheShaderPathsPixels) {
    // One blended layer, then two: each blend may round 1/255 the other way.
    for (int layers = 1; layers <= 2; ++layers) {
        SCOPED_TRACE(layers);
        const bool withPatch = layers == 2;
        Stack fast(true, withPatch);
        Stack shader(false, withPatch);
        // Twice: the second frame runs with the programs and textures of the
        // first.
        for (int round = 0; round < 2; ++round) {
            const Image a = readTexture(fast.draw());
            EXPECT_TRUE(fast.fastPathTaken());
            const Image b = readTexture(shader.draw());
            EXPECT_FALSE(shader.anyFastPath()) << "nothing below is known to be opaque";
            int worst = 0;
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                    worst = std::max(worst, a.at(x, y).maxDifference(b.at(x, y)));
                }
            }
            EXPECT_LE(worst, layers);
            // And the formula, inside and outside the patch.
            for (const auto& point : {std::make_pair(3, 3), std::make_pair(20, 30), std::make_pair(50, 12)}) {
                const int x = point.first;
                const int y = point.second;
                Rgba8 expected = over(kBottom, rampAt(x, y), 0.7);
                if (withPatch && x >= 8 && x < 40 && y >= 8 && y < 40) {
                    expected = over(expected, kPatch, 0.5);
                }
                EXPECT_TRUE(a.at(x, y).near(expected, layers)) << x << "," << y;
            }
            expectNoGLError("fast path");
        }
    }
}

} // namespace
} // namespace Test
} // namespace Orvane
