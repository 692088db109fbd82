#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "composition/effects/RenderEffect.h"
#include "effects/MosaicShaderManager.h"
#include "foundation/BakedTrack.h"
#include "foundation/Vec2.h"
#include "foundation/Vec4.h"

namespace Orvane {
namespace Core {

// Turns the layer into flat-coloured square or triangular cells of random
// sizes that can dissolve at random and vanish in a sweeping or radial
// transition. The shader is assembled per shape, transition and feather and
// each one is kept once built.
class SuperMosaic : public RenderEffect {
public:
    // The current values; percentages are stored as shares (0..1).
    struct AnimationData {
        int32_t shapeType = 1;
        int32_t transitionType = 1;
        int32_t useAlpha = 1;
        int32_t size = 10;
        float ratio = 1.0f;
        float sizeRandom = 0.0f;
        int32_t sizeLevel = 1;
        int32_t sizeRandomSeed = 0;
        float dissolve = 0.0f;
        int32_t dissolveRandomSeed = 0;
        float transitionProgress = 0.0f;
        int32_t feather = 0;
        float direction = 0.0f;
    };

    // Values of one list key from a start frame on.
    using FrameList = BakedTrack<float>;

    static constexpr int kListCount = 10;

    explicit SuperMosaic(RenderLayer* layer);
    // Values, keyframes and lists; its own shaders and buffer.
    SuperMosaic(const SuperMosaic& other);
    ~SuperMosaic() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    void prepareForFrame(const TimeUnit& time) override;
    // "data": the 13 numbers [shape, size, ratio, size_random %, size_level,
    // seed, dissolve %, seed, transition, progress %, feather, direction,
    // use_alpha], or a data file keyed by the value names.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    bool hasAnimation() const override;
    std::string matchName() const override;

    const AnimationData& values() const { return mData; }
    const MosaicRenderParam& renderParam() const { return mKey; }
    size_t cachedShaderCount() const { return mShaders.size(); }

    // Start point and corner pair of the linear transition for an angle in
    // degrees over an area of `size`; false for an angle that is not a
    // number.
    static bool CalculateLineTransitionCorner(float degrees, const Vec2& size, Vec2& start, Vec4& corner);

private:
    void setListValue(int key, float value);
    void refreshKey();

    bool mAnimated;
    AnimationData mData;
    std::map<int32_t, int32_t> mKeyframes[3];
    FrameList mLists[kListCount];
    MosaicRenderParam mKey;
    MosaicShaderManager mShaders;
    OwnedBuffer mVertexBuffer;
};

} // namespace Core
} // namespace Orvane
