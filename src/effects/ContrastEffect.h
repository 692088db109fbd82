#pragma once

#include <vector>

#include "effects/ColorCorrectionEffect.h"

namespace Orvane {
namespace Core {

// Scales colours about mid grey by a contrast, then adds a brightness given
// in percent; both may change per frame.
class ContrastEffect : public ColorCorrectionEffect {
public:
    explicit ContrastEffect(RenderLayer* layer);
    // The lists; the current values are the defaults until the next frame.
    ContrastEffect(const ContrastEffect& other);

    void prepareForFrame(const TimeUnit& time) override;
    // "data": [contrast, brightness], or a data file of such arrays.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    bool hasAnimation() const override;
    std::string matchName() const override;

    float contrast() const { return mContrast; }
    float brightness() const { return mBrightness; }

protected:
    void setUniforms(GLShader& shader) override;

private:
    std::vector<float> mContrasts;
    std::vector<float> mBrightnesses;
    float mContrast;
    // Percent. The default of 100 brightens an effect without data by a
    // whole step; templates always carry their own value.
    float mBrightness;
};

} // namespace Core
} // namespace Orvane
