#pragma once

#include "composition/layers/RenderAVLayer.h"
#include "composition/effects/RenderEffect.h"
#include "composition/effects/RenderEffectManager.h"
#include "composition/layers/RenderLayer.h"
#include "composition/effects/RenderLayerStyle.h"
#include "composition/effects/RenderLayerStyleManager.h"

namespace Orvane {
namespace Core {

// Registration helper of one effect table row: constructing the row's single
// static instance registers `Effect` under the row's match name. Clones are
// made through the copy constructor; an effect of another class answers
// null rather than being copied as the wrong type.
template <class Effect> class EffectRegistration {
public:
    explicit EffectRegistration(const char* matchName) {
        RenderEffectManager::registerEffect(matchName, &creatObjFunc, &cloneObjFunc);
    }

    static RenderEffect* creatObjFunc(RenderLayer* layer) { return new Effect(layer); }

    static RenderEffect* cloneObjFunc(RenderEffect* effect, RenderLayer* layer) {
        auto* source = dynamic_cast<Effect*>(effect);
        if (source == nullptr) {
            return nullptr;
        }
        auto* copy = new Effect(*source);
        copy->setParent(layer);
        return copy;
    }
};

// The same for a layer style row.
template <class Style> class LayerStyleRegistration {
public:
    explicit LayerStyleRegistration(const char* matchName) {
        RenderLayerStyleManager::registerLayerStyle(matchName, &creatObjFunc, &cloneObjFunc);
    }

    static RenderLayerStyle* creatObjFunc(RenderAVLayer* layer) { return new Style(layer); }

    static RenderLayerStyle* cloneObjFunc(RenderLayerStyle* style, RenderAVLayer* layer) {
        auto* source = dynamic_cast<Style*>(style);
        if (source == nullptr) {
            return nullptr;
        }
        auto* copy = new Style(*source);
        copy->setParent(layer);
        return copy;
    }
};

} // namespace Core
} // namespace Orvane
