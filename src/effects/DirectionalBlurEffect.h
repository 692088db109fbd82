#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "composition/effects/RenderEffect.h"
#include "foundation/Mat4.h"
#include "foundation/Vec2i.h"

namespace Orvane {
namespace Core {

class GLShader;

// Smears a layer along one direction, to both sides, with jittered samples
// whose weights fall off linearly towards the ends. The smear reaches past
// the content, so the layer grows by the length on every side and the
// content is drawn into the larger output at the record's shift.
class DirectionalBlurEffect : public RenderEffect {
public:
    // Samples per side; longer smears stretch the step instead.
    static constexpr int kMaxSamplesPerSide = 16;

    explicit DirectionalBlurEffect(RenderLayer* layer);
    // The pairs; its own program; direction and length 0 until prepared.
    DirectionalBlurEffect(const DirectionalBlurEffect& other);
    ~DirectionalBlurEffect() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    void unprepare() override;
    void prepareForFrame(const TimeUnit& time) override;
    // "data": [direction degrees, length px], or a data file holding an
    // array of such pairs (frame 0 first).
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    bool hasAnimation() const override;
    std::string matchName() const override;
    // Grows the record by round(length) on every side (not for collapsed or
    // adjustment layers, nor below one pixel), held so that the grown area
    // fits the current GL context's largest texture: the smear is then as
    // long as the margin, with one line per effect.
    bool willExtendLayerSize(LayerSizeExtendData& record, long long frame) override;

    float direction() const { return mDirection; }
    float length() const { return mLength; }
    const std::vector<std::pair<float, float>>& pairs() const { return mPairs; }

private:
    // The largest margin up to `margin` by which `content` grows into an
    // area the largest texture holds.
    float fittingMargin(const Vec2i& content, float margin);

    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    // The premultiplying copy's program and quad.
    std::unique_ptr<GLShader> mPremultiplyProgram;
    OwnedBuffer mQuadBuffer;
    Vec2i mProjectionSize;
    Mat4 mProjection;
    float mDirection;
    float mLength;
    // The length smeared: the length, or the margin it was held to.
    float mDrawnLength;
    std::vector<std::pair<float, float>> mPairs;
    bool mTooLargeLogged;
    bool mHeldLogged;
};

} // namespace Core
} // namespace Orvane
