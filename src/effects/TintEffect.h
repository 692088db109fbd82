#pragma once

#include <vector>

#include "effects/ColorCorrectionEffect.h"
#include "foundation/Color.h"

namespace Orvane {
namespace Core {

// Maps each pixel's luminance onto a ramp from a colour for black to a
// colour for white and mixes that with the input by an amount.
class TintEffect : public ColorCorrectionEffect {
public:
    // One frame's values.
    struct DataPack {
        DataPack() = default;
        DataPack(const Color& blackColor, const Color& whiteColor, float amount)
            : black(blackColor), white(whiteColor), factor(amount) {}

        Color black{0.0f, 0.0f, 0.0f, 1.0f};
        Color white{1.0f, 1.0f, 1.0f, 1.0f};
        // 1 the full tint, 0 the input.
        float factor = 1.0f;
    };

    explicit TintEffect(RenderLayer* layer);
    // The frames and the current values.
    TintEffect(const TintEffect& other);

    void prepareForFrame(const TimeUnit& time) override;
    // "data": 9 numbers (black r, g, b, a; white r, g, b, a; factor), or a
    // data file of such arrays.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    bool hasAnimation() const override;
    std::string matchName() const override;

    const DataPack& current() const { return mCurrent; }

protected:
    void setUniforms(GLShader& shader) override;

private:
    std::vector<DataPack> mFrames;
    DataPack mCurrent;
};

} // namespace Core
} // namespace Orvane
