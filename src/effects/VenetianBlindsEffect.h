#pragma once

#include <memory>
#include <string>

#include "composition/effects/RenderEffect.h"
#include "effects/EffectCurve.h"
#include "foundation/Vec2.h"
#include "foundation/Vec4.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// Cuts the picture into parallel stripes of a width at a direction and hides
// a growing part of each stripe as the completion rises, like slats turning.
// The values are static or per-frame curves of a data file.
class VenetianBlindsEffect : public RenderEffect {
public:
    // Where the stripes are measured from for a direction: the start point
    // and two opposite corners of the area, in window coordinates (origin
    // bottom left).
    struct Corners {
        Vec2 start;
        Vec4 corner;
    };

    explicit VenetianBlindsEffect(RenderLayer* layer);
    // Values and curves; its own program, no buffer.
    VenetianBlindsEffect(const VenetianBlindsEffect& other);
    ~VenetianBlindsEffect() override;

    // "data": [completion %, direction °, width px, feather px], or a data
    // file {"completion", "direction", "width", "feather"}, each {"index",
    // "value"}.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    void prepareForFrame(const TimeUnit& time) override;
    void drawSelf(GLTexture input, const TimeUnit& time) override;
    bool hasAnimation() const override;
    std::string matchName() const override;

    // The start corner of a direction in degrees (any turn) over an area.
    static Corners corners(float angle, const Vec2& size);

    // 0 to 1.
    float completion() const { return mCompletion; }
    float direction() const { return mDirection; }
    float stripeWidth() const { return mWidth; }
    // Kept and handed on; it does not change the picture.
    float feather() const { return mFeather; }

private:
    bool mAnimated;
    EffectCurve<float> mCompletionCurve;
    EffectCurve<float> mDirectionCurve;
    EffectCurve<float> mWidthCurve;
    EffectCurve<float> mFeatherCurve;
    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    float mCompletion;
    float mDirection;
    float mWidth;
    float mFeather;
};

// Sets the uniforms `startName` and `cornerName` of the program in use to
// the corners of `angle` over `size`.
void CalculateCorner(GLShader& shader, float angle, const Vec2& size, const char* startName,
                     const char* cornerName);

} // namespace Core
} // namespace Orvane
