#pragma once

#include <memory>

#include "effects/GeneralEffectBase.h"
#include "foundation/Color.h"
#include "foundation/Vec2.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// Redraws the layer as a turned grid of round dots in a dot colour over a
// background colour; each dot's radius follows the brightness (or one colour
// channel) of the picture at the dot's centre.
class HalfTone : public GeneralEffectBase {
public:
    explicit HalfTone(RenderLayer* layer);
    // The base and its parameters; values as after construction until the
    // next frame reads them; its own program.
    HalfTone(const HalfTone& other);
    ~HalfTone() override;

    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    void prepareForFrame(const TimeUnit& time) override;
    void drawSelf(GLTexture input, const TimeUnit& time) override;

    float dotSpacing() const { return mDotSpacing; }
    // Degrees.
    float angle() const { return mAngle; }
    const Vec2& origin() const { return mOrigin; }
    const Color& dotColor() const { return mDotColor; }
    const Color& backgroundColor() const { return mBackgroundColor; }
    bool transparentBackground() const { return mTransparentBackground; }
    // 0 luminance, 1 red, 2 green, 3 blue.
    int channel() const { return mChannel; }
    // 0 to 1.
    float range() const { return mRange; }
    bool invert() const { return mInvert; }

    static const char* const kFragmentSource;

private:
    void loadParams();

    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    float mDotSpacing;
    float mAngle;
    Vec2 mOrigin;
    Color mDotColor;
    Color mBackgroundColor;
    bool mTransparentBackground;
    int mChannel;
    float mRange;
    bool mInvert;
    GeneralEffectParam1* mParams[9];
};

} // namespace Core
} // namespace Orvane
