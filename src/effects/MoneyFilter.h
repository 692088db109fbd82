#pragma once

#include <memory>

#include "effects/GeneralEffectBase.h"
#include "foundation/Color.h"
#include "foundation/Vec2.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// Redraws the layer as a bank note's wavy line engraving: six families of
// sine-shaped parallel lines at fixed angles and thicknesses over a paper
// colour; a pixel takes a family only when its posterised brightness is dark
// enough for it, so darker areas collect more and thicker lines.
class MoneyFilter : public GeneralEffectBase {
public:
    explicit MoneyFilter(RenderLayer* layer);
    // The base and its parameters; values as after construction until the
    // next frame reads them; its own program.
    MoneyFilter(const MoneyFilter& other);
    ~MoneyFilter() override;

    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    void prepareForFrame(const TimeUnit& time) override;
    void drawSelf(GLTexture input, const TimeUnit& time) override;

    float waveWidth() const { return mWaveWidth; }
    float waveHeight() const { return mWaveHeight; }
    // 0 to 1.
    float threshold() const { return mThreshold; }
    const Color& paperColor() const { return mPaperColor; }
    bool pictureColoredLines() const { return mPictureColoredLines; }
    const Vec2& origin() const { return mOrigin; }
    bool transparentPaper() const { return mTransparentPaper; }

    static const char* const kFragmentSource;

private:
    void loadParams();

    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    float mWaveWidth;
    float mWaveHeight;
    float mThreshold;
    Color mPaperColor;
    bool mPictureColoredLines;
    Vec2 mOrigin;
    bool mTransparentPaper;
    GeneralEffectParam1* mParams[7];
};

} // namespace Core
} // namespace Orvane
