#pragma once

// Effects registered by the composition tests: one that enlarges its layer
// by 20 pixels on each side and one that never takes part in the chain.
// They draw nothing; their draw only does the size bookkeeping an enlarging
// effect does in its prepare.

#include <string>

#include "composition/effects/RenderEffect.h"
#include "composition/effects/RenderEffectManager.h"
#include "composition/layers/RenderLayer.h"

namespace Orvane {
namespace Test {

class GrowEffect : public Core::RenderEffect {
public:
    static constexpr const char* kName = "OrvaneTest_Grow";
    static constexpr int kMargin = 20;

    explicit GrowEffect(Core::RenderLayer* layer) : RenderEffect(layer) {}
    GrowEffect(const GrowEffect& other) = default;

    std::string matchName() const override { return kName; }
    bool willExtendLayerSize(Core::LayerSizeExtendData& record, long long) override {
        record.mSize = Core::Vec2i(record.mLastSize.x + 2 * kMargin, record.mLastSize.y + 2 * kMargin);
        record.mOffset = Core::Vec2(record.mOffset.x + kMargin, record.mOffset.y + kMargin);
        record.mStepOffset = Core::Vec2(kMargin, kMargin);
        return true;
    }
    void draw(Core::GLTexture, const Core::TimeUnit& time) override {
        ++draws;
        if (Core::RenderLayer* layer = parentLayer()) {
            willExtendLayerSize(layer->layerSizeExtendData(), time.frame(false));
        }
    }

    int draws = 0;
};

class InvalidEffect : public Core::RenderEffect {
public:
    static constexpr const char* kName = "OrvaneTest_Invalid";
    explicit InvalidEffect(Core::RenderLayer* layer) : RenderEffect(layer) {}
    InvalidEffect(const InvalidEffect& other) = default;
    std::string matchName() const override { return kName; }
    bool isValid() override { return false; }
    void draw(Core::GLTexture, const Core::TimeUnit&) override { ++draws; }
    int draws = 0;
};

template <typename Effect>
void registerTestEffect() {
    Core::RenderEffectManager::registerEffect(
        Effect::kName, [](Core::RenderLayer* layer) -> Core::RenderEffect* { return new Effect(layer); },
        [](Core::RenderEffect* effect, Core::RenderLayer* layer) -> Core::RenderEffect* {
            auto* copy = new Effect(*static_cast<Effect*>(effect));
            copy->setParent(layer);
            return copy;
        });
}

inline void registerTestEffects() {
    registerTestEffect<GrowEffect>();
    registerTestEffect<InvalidEffect>();
}

} // namespace Test
} // namespace Orvane
