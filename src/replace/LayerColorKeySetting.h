#pragma once

#include <memory>

#include "foundation/Color.h"

namespace Orvane {
namespace Core {

class ChromaKeyEffect;
class RenderLayer;

// The chroma key of one camera layer of a camera template: a "JW_Chroma_Key"
// effect kept first in the layer's effect list while shown, and taken out of
// the list (not deleted) while hidden. Every operation does nothing without
// a layer or an effect.
class LayerColorKeySetting {
public:
    LayerColorKeySetting() = default;
    ~LayerColorKeySetting();
    LayerColorKeySetting(const LayerColorKeySetting&) = delete;
    LayerColorKeySetting& operator=(const LayerColorKeySetting&) = delete;

    // Makes the effect for `layer` and puts it first in its list.
    void setup(RenderLayer* layer);
    // Hands the key colour, similarity, smoothness and spill reduction to
    // the effect.
    void updateParams();
    void setHidden(bool hidden);
    ChromaKeyEffect* getChromaEffect() const { return mEffect; }
    // Takes the effect out of the layer's list and deletes it.
    void destroy();

    Color mKeyColor{0.0f, 1.0f, 0.0f, 1.0f};
    float mSimilarity = 70.0f;
    float mSmoothness = 50.0f;
    float mSpillReduce = 50.0f;

private:
    bool inLayer() const;

    // In the layer's list, which owns it, while shown.
    ChromaKeyEffect* mEffect = nullptr;
    // The same effect while hidden: out of the list, it is ours.
    std::unique_ptr<ChromaKeyEffect> mHiddenEffect;
    RenderLayer* mLayer = nullptr;
};

} // namespace Core
} // namespace Orvane
