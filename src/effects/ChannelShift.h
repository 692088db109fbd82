#pragma once

#include <memory>
#include <string>

#include "composition/effects/RenderEffect.h"
#include "effects/EffectCurve.h"
#include "foundation/Affine.h"
#include "foundation/Vec2.h"
#include "foundation/Vec3.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// Pulls the red, green and blue channels apart: each is read through a
// transform of its own (a shift along one direction with a per-channel sign
// and a zoom about the centre), wrapping round the picture, then lightened or
// darkened; alpha stays. The values are static or per-frame curves of a data
// file.
class ChannelShift : public RenderEffect {
public:
    explicit ChannelShift(RenderLayer* layer);
    // Values and curves; its own program, no buffer, identity transforms.
    ChannelShift(const ChannelShift& other);
    ~ChannelShift() override;

    // "data": [order, angle °, distance px, scale R, G, B %, lightness R, G,
    // B %], or a data file {"order", "angle", "distance", "scale",
    // "lightness"}, each curve {"index", "value"}.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    void prepareForFrame(const TimeUnit& time) override;
    void drawSelf(GLTexture input, const TimeUnit& time) override;
    bool hasAnimation() const override;
    std::string matchName() const override;

    // The three sampling transforms for a drawing area of `size` render
    // pixels: each maps an output position to where its channel is read.
    void composeTransform(const Vec2& size);

    // The shader's layout of an affine: (a, b, c, d, tx, ty) meaning
    // x' = a x + c y + tx, y' = b x + d y + ty.
    static void packTransform(const Affine& affine, float out[6]);

    int order() const { return mOrder; }
    float angle() const { return mAngle; }
    float distance() const { return mDistance; }
    const Vec3& scale() const { return mScale; }
    const Vec3& lightness() const { return mLightness; }
    const Affine& transform(int channel) const { return mTransforms[channel]; }

private:
    bool mAnimated;
    int mOrder;
    float mAngle;
    float mDistance;
    Vec3 mScale;
    Vec3 mLightness;
    EffectCurve<float> mAngleCurve;
    EffectCurve<float> mDistanceCurve;
    EffectCurve<Vec3> mScaleCurve;
    EffectCurve<Vec3> mLightnessCurve;
    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    Affine mTransforms[3];
};

} // namespace Core
} // namespace Orvane
