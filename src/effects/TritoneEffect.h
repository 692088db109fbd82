#pragma once

#include <vector>

#include "effects/ColorCorrectionEffect.h"
#include "foundation/Color.h"

namespace Orvane {
namespace Core {

// Maps each pixel's luminance onto a dark, middle and light colour and
// blends the input back in by a factor.
class TritoneEffect : public ColorCorrectionEffect {
public:
    // One frame's values.
    struct DataPack {
        DataPack() = default;
        DataPack(const Color& darkColor, const Color& middleColor, const Color& lightColor, float amount)
            : dark(darkColor), middle(middleColor), light(lightColor), factor(amount) {}

        Color dark{0.0f, 0.0f, 0.0f, 1.0f};
        Color middle{0.5f, 0.5f, 0.5f, 1.0f};
        Color light{1.0f, 1.0f, 1.0f, 1.0f};
        // The share of the input: 1 the input, 0 the full tritone.
        float factor = 1.0f;
    };

    explicit TritoneEffect(RenderLayer* layer);
    // The frames and the current values.
    TritoneEffect(const TritoneEffect& other);

    void prepareForFrame(const TimeUnit& time) override;
    // "data": 13 numbers (dark, middle, light as r, g, b, a; factor), or a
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
