#pragma once

#include <vector>

#include "effects/ColorCorrectionEffect.h"
#include "foundation/Color.h"

namespace Orvane {
namespace Core {

// Undoes a premultiplication against a background colour: divides the
// background's share back out of soft edges, removing its fringe.
class RemoveColorMatteEffect : public ColorCorrectionEffect {
public:
    explicit RemoveColorMatteEffect(RenderLayer* layer);
    // The colours and the current background colour.
    RemoveColorMatteEffect(const RemoveColorMatteEffect& other);

    void prepareForFrame(const TimeUnit& time) override;
    // "data": [r, g, b, a], or a data file of such arrays.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    bool hasAnimation() const override;
    std::string matchName() const override;

    const Color& backgroundColor() const { return mBackground; }
    const std::vector<Color>& colors() const { return mColors; }

protected:
    void setUniforms(GLShader& shader) override;

private:
    std::vector<Color> mColors;
    Color mBackground;
};

} // namespace Core
} // namespace Orvane
