#pragma once

// A layer of a real composition on llvmpipe that runs one effect chain, for
// the tests of the effects that warp or enlarge the layer.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "composition/effects/RenderEffect.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "effects/EffectTestUtil.h"
#include "support/gl/GLTestFixture.h"
#include "template/Config.h"

namespace EffectTest {

class WarpEffectFixture : public Orvane::Test::GLTestFixture {
protected:
    WarpEffectFixture() : GLTestFixture(8, 8) {}

    void SetUp() override {
        GLTestFixture::SetUp();
        mConfig = std::make_unique<Orvane::Core::Config>(640, 360, 30.0, 300, "main",
                                                         Orvane::Core::kTemplateTypeNormal);
    }
    void TearDown() override {
        mLayers.clear();
        mManager.reset();
        mConfig.reset();
        GLTestFixture::TearDown();
    }

    Orvane::Core::RenderManager& manager(int ratio = 100) {
        if (!mManager) {
            mConfig->getSettings()->setResolutionRatio(ratio);
            LogCapture quiet;
            mManager = std::make_unique<Orvane::Core::RenderManager>(mConfig.get(), false, 0u, -1);
        }
        return *mManager;
    }

    // A layer (not in the composition's list) whose content has this size
    // in template pixels.
    Orvane::Core::RenderLayer* layer(int width, int height) {
        mLayers.push_back(std::make_unique<Orvane::Core::RenderLayer>(&manager(), Orvane::Core::kLayerTypeAV, false));
        Orvane::Core::RenderLayer* l = mLayers.back().get();
        l->layerSizeExtendData().setSourceSize(Orvane::Core::Vec2i(width, height));
        return l;
    }

    // Runs the layer's chain on `input` at `frame` and reads the last
    // effect's output.
    Orvane::Test::Image run(Orvane::Core::RenderLayer* l, Orvane::Core::GLTexture input, long long frame = 0) {
        l->draw(input, Orvane::Core::TimeUnit(frame, 30.0));
        expectNoGLError("chain");
        Orvane::Core::RenderEffect* last = l->getEffectByIndex(l->numEffects() - 1);
        if (last == nullptr || last->getDestination() == nullptr) {
            return Orvane::Test::Image();
        }
        return readBack(last->getDestination());
    }

    std::unique_ptr<Orvane::Core::Config> mConfig;
    std::unique_ptr<Orvane::Core::RenderManager> mManager;
    std::vector<std::unique_ptr<Orvane::Core::RenderLayer>> mLayers;
};

// Pixels top row first from a function of (x, y).
template <typename F> std::vector<Orvane::Test::Rgba8> makePixels(int width, int height, F f) {
    std::vector<Orvane::Test::Rgba8> pixels;
    pixels.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back(f(x, y));
        }
    }
    return pixels;
}

// Largest channel difference between two pictures of one size; 256 when the
// sizes differ.
inline int maxDifference(const Orvane::Test::Image& a, const Orvane::Test::Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) {
        return 256;
    }
    int worst = 0;
    for (size_t i = 0; i < a.glRows().size(); ++i) {
        worst = std::max(worst, a.glRows()[i].maxDifference(b.glRows()[i]));
    }
    return worst;
}

} // namespace EffectTest
