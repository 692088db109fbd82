#pragma once

#include "effects/ColorCorrectionEffect.h"
#include "foundation/Vec3.h"

namespace Orvane {
namespace Core {

// Levels per channel: input black and white points, a gamma and an output
// range. Set by its owner only; a template gives it no values.
class LevelAdjustment : public ColorCorrectionEffect {
public:
    explicit LevelAdjustment(RenderLayer* layer);
    // The five values.
    LevelAdjustment(const LevelAdjustment& other);

    std::string matchName() const override;

    void setRed(float inBlack, float gamma, float inWhite, float outBlack = 0.0f, float outWhite = 1.0f);
    void setGreen(float inBlack, float gamma, float inWhite, float outBlack = 0.0f, float outWhite = 1.0f);
    void setBlue(float inBlack, float gamma, float inWhite, float outBlack = 0.0f, float outWhite = 1.0f);
    // All three channels alike.
    void set(float inBlack, float gamma, float inWhite, float outBlack = 0.0f, float outWhite = 1.0f);

    const Vec3& inputBlack() const { return mInputBlack; }
    const Vec3& gamma() const { return mGamma; }
    const Vec3& inputWhite() const { return mInputWhite; }
    const Vec3& outputBlack() const { return mOutputBlack; }
    const Vec3& outputWhite() const { return mOutputWhite; }

protected:
    void setUniforms(GLShader& shader) override;

private:
    void setChannel(float Vec3::*channel, float inBlack, float gamma, float inWhite, float outBlack,
                    float outWhite);

    Vec3 mInputBlack;
    Vec3 mGamma;
    Vec3 mInputWhite;
    Vec3 mOutputBlack;
    Vec3 mOutputWhite;
};

} // namespace Core
} // namespace Orvane
