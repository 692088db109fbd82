/*
 * Keeps one chroma key effect for one layer and passes it between two owners: the layer's effect
 * list while shown and mHiddenEffect while hidden. setup() has to come first, since
 * updateParams(), setHidden() and destroy() return early until mEffect is set. The current owner
 * is read from the list itself through inLayer(), so repeating setHidden() with the same value
 * changes nothing.
 */
#include "replace/LayerColorKeySetting.h"

#include <memory>

#include "composition/effects/RenderEffectManager.h"
#include "composition/layers/RenderLayer.h"
#include "effects/ChromaKeyEffect.h"

namespace Orvane {
namespace Core {

LayerColorKeySetting::~LayerColorKeySetting() {
    destroy();
}

bool LayerColorKeySetting::inLayer() const {
    for (size_t i = 0; i < mLayer->numEffects(); ++i) {
        if (mLayer->getEffectByIndex(i) == mEffect) {
            return true;
        }
    }
    return false;
}

void LayerColorKeySetting::setup(RenderLayer* layer) {
    if (layer == nullptr || mEffect != nullptr) {
        return;
    }
    // Held here so that an effect which is not a ChromaKeyEffect is deleted on the early return
    // below.
    std::unique_ptr<RenderEffect> made(RenderEffectManager::createEffect("JW_Chroma_Key", layer));
    mEffect = dynamic_cast<ChromaKeyEffect*>(made.get());
    if (mEffect == nullptr) {
        return;
    }
    // The layer owns the effect from here on.
    (void)made.release();
    mLayer = layer;
    mLayer->insertEffectAt(mEffect, 0);
    updateParams();
}

void LayerColorKeySetting::updateParams() {
    if (mEffect == nullptr) {
        return;
    }
    mEffect->setKeyColor(mKeyColor);
    mEffect->setSimilarity(mSimilarity);
    mEffect->setSmoothness(mSmoothness);
    mEffect->setSpillReduce(mSpillReduce);
}

void LayerColorKeySetting::setHidden(bool hidden) {
    if (mLayer == nullptr || mEffect == nullptr) {
        return;
    }
    const bool shown = inLayer();
    if (hidden && shown) {
        mLayer->removeEffect(mEffect, false);
        mHiddenEffect.reset(mEffect);
    } else if (!hidden && !shown) {
        // The layer's list owns it again.
        (void)mHiddenEffect.release();
        mLayer->insertEffectAt(mEffect, 0);
    }
}

void LayerColorKeySetting::destroy() {
    if (mEffect == nullptr) {
        return;
    }
    // Exactly one owner deletes the effect: the layer's list here, or the reset of mHiddenEffect
    // below when it is hidden.
    if (mLayer != nullptr && inLayer()) {
        mLayer->removeEffect(mEffect, true);
    }
    mHiddenEffect.reset();
    mEffect = nullptr;
    mLayer = nullptr;
}

} // namespace Core
} // namespace Orvane
