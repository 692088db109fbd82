#pragma once

#include <vector>

#include "effects/ColorCorrectionEffect.h"

namespace Orvane {
namespace Core {

// Raises each colour channel to a power that may change per frame.
class GammaEffect : public ColorCorrectionEffect {
public:
    explicit GammaEffect(RenderLayer* layer);
    // The list; the current gamma is the default until the next frame.
    GammaEffect(const GammaEffect& other);

    void prepareForFrame(const TimeUnit& time) override;
    // "data": a number, or a data file holding one number per frame.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    bool hasAnimation() const override;
    std::string matchName() const override;

    float gamma() const { return mGamma; }
    const std::vector<float>& gammas() const { return mGammas; }

protected:
    void setUniforms(GLShader& shader) override;

private:
    std::vector<float> mGammas;
    float mGamma;
    // The powers of the 256 input values, for mTableGamma (GL texture).
    OwnedTexture mTable;
    float mTableGamma;
    bool mTableValid;
};

} // namespace Core
} // namespace Orvane
