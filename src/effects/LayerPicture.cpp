/*
 * Chooses which texture an effect gets when it draws with a layer's picture, and passes
 * source-time requests on to such layers. Both paths leave out layers without a source and cut
 * inputs, and treat the effect's own layer apart from the others.
 */
#include "effects/LayerPicture.h"

#include "composition/effects/RenderEffect.h"
#include "composition/layers/RenderAVLayer.h"

namespace Orvane {
namespace Core {

RenderAVLayer* LayerPicture::avLayer(RenderLayer* layer) {
    return dynamic_cast<RenderAVLayer*>(layer);
}

// An effect without a parent layer owns none, so the answer is then false.
bool LayerPicture::isOwnLayer(const RenderEffect& effect, const RenderLayer* layer) {
    const RenderLayer* own = effect.parentLayer();
    return layer != nullptr && own != nullptr && (layer == own || layer->layerID() == own->layerID());
}

GLTexture LayerPicture::texture(const RenderEffect& effect, RenderLayer* layer, GLTexture input,
                                const TimeUnit& time, GLTexture fallback) {
    RenderAVLayer* source = avLayer(layer);
    if (source == nullptr) {
        return fallback;
    }
    // Tested before ownership, so a cut also applies to the effect's own layer.
    if (effect.inputCut(layer)) {
        return fallback;
    }
    if (isOwnLayer(effect, layer)) {
        if (layer->isAdjustmentLayer()) {
            return input;
        }
        const GLTexture current = source->getPureSourceTexture();
        return current.id != 0 ? current : fallback;
    }
    // Preparing comes first so that the texture belongs to the requested time; it is returned even
    // if its id is 0.
    source->prepareForFrame(time);
    return source->getPureSourceTexture();
}

void LayerPicture::forwardSourceTime(const RenderEffect& effect, RenderLayer* layer, const TimeUnit& time,
                                     std::map<std::string, std::vector<double>>& times) {
    RenderAVLayer* source = avLayer(layer);
    if (source != nullptr && !isOwnLayer(effect, layer) && !effect.inputCut(layer)) {
        source->generateSourceTime(time, times);
    }
}

} // namespace Core
} // namespace Orvane
