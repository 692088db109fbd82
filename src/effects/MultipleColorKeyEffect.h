#pragma once

#include <memory>
#include <string>
#include <vector>

#include "effects/ChromaKeyEffect.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

// Keys out up to three colours at once: a pixel is judged by its own chroma
// distance to the nearest key, then keyed, thinned and feathered as the
// chroma key does. Driven only through its setters; edge thin and feather
// are render pixels, not scaled by the resolution ratio.
class MultipleColorKeyEffect : public RenderEffect {
public:
    static constexpr int kMaxKeys = 3;
    // Chroma of an empty slot: farther than any real colour from every key.
    static constexpr float kEmptySlot = 9.0f;

    explicit MultipleColorKeyEffect(RenderLayer* layer);
    MultipleColorKeyEffect(RenderManager* manager, bool useNewDestination);
    // Keys and values; no GL objects but its own key program.
    MultipleColorKeyEffect(const MultipleColorKeyEffect& other);
    ~MultipleColorKeyEffect() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    void unprepare() override;
    void prepareForFrame(const TimeUnit& time) override;
    std::string matchName() const override;

    // The first three colours become the keys; the other slots are emptied.
    void setKeyColor(const std::vector<Color>& colors);
    void setSimilarity(float value);
    void setSmoothness(float value);
    void setSpillReduce(float value);
    void setEdgeThin(float value);
    void setEdgeFeather(int value);

    const std::vector<Color>& keyColors() const { return mKeyColors; }
    const Vec2& chromaKey(int slot) const { return mChromaKeys[slot]; }
    float similarity() const { return mSimilarity; }
    float smoothness() const { return mSmoothness; }
    float spillReduce() const { return mSpillReduce; }
    float edgeThin() const { return mEdgeThin; }
    float edgeFeather() const { return mEdgeFeather; }
    const ChromaKeyEffect::MatteStages& stages() const { return mStages; }

private:
    void init();

    std::unique_ptr<GLShader> mKeyProgram;
    OwnedBuffer mVertexBuffer;
    ChromaKeyEffect::MatteStages mStages;
    Vec2 mChromaKeys[kMaxKeys];
    std::vector<Color> mKeyColors;
    float mSimilarity = 150.0f;
    float mSmoothness = 70.0f;
    float mSpillReduce = 300.0f;
    float mEdgeThin = 0.0f;
    float mEdgeFeather = 0.0f;
};

} // namespace Core
} // namespace Orvane
