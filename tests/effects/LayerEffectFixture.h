#pragma once

// A GL fixture with a render manager and layers of its main composition, so
// that effects run in a layer's chain (size-extension record, resolution
// ratio, the layer's frame buffers).

#include <memory>
#include <vector>

#include "composition/effects/RenderEffect.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "effects/EffectTestUtil.h"
#include "foundation/TimeUnit.h"
#include "support/gl/GLTestFixture.h"
#include "template/Config.h"

namespace EffectTest {

class LayerEffectFixture : public Orvane::Test::GLTestFixture {
protected:
    explicit LayerEffectFixture(int width = 64, int height = 64) : GLTestFixture(width, height) {}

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

    // Made on first use at the resolution ratio (percent) of that call.
    Orvane::Core::RenderManager& manager(int ratio = 100) {
        if (!mManager) {
            mConfig->getSettings()->setResolutionRatio(ratio);
            LogCapture quiet;
            mManager = std::make_unique<Orvane::Core::RenderManager>(mConfig.get(), false, 0u, -1);
        }
        return *mManager;
    }

    // A layer of the main composition (not in its list) whose source has
    // the given unscaled size.
    Orvane::Core::RenderLayer* layer(int width, int height) {
        mLayers.push_back(
            std::make_unique<Orvane::Core::RenderLayer>(&manager(), Orvane::Core::kLayerTypeAV, false));
        Orvane::Core::RenderLayer* l = mLayers.back().get();
        l->layerSizeExtendData().setSourceSize(Orvane::Core::Vec2i(width, height));
        return l;
    }

    // Runs the layer's effect chain on the input at `frame` and reads the
    // last effect's output; an empty picture when it has none.
    Orvane::Test::Image drawLayer(Orvane::Core::RenderLayer* l, Orvane::Core::GLTexture input,
                                  long long frame = 0) {
        l->draw(input, Orvane::Core::TimeUnit(frame, 30.0));
        expectNoGLError("layer draw");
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

// 0..1 to 0..255, rounded.
inline int to255(double value) {
    return static_cast<int>(value * 255.0 + 0.5);
}

} // namespace EffectTest
