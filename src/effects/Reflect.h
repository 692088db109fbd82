#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "composition/effects/RenderEffect.h"
#include "foundation/BakedTrack.h"
#include "foundation/Color.h"
#include "foundation/Mat4.h"
#include "foundation/Rect.h"
#include "foundation/Vec2.h"
#include "foundation/Vec2i.h"

namespace Orvane {
namespace Core {

class GLRenderDestination;
class GLShader;

// Draws the layer with its mirror image on the far side of a straight floor
// line. The reflection fades with its distance from the floor, can be
// sheared along it, tinted, made more transparent and blurred more the
// further it gets; a blend style decides how the layer itself is drawn with
// it. The area grows so that the reflection (and the blur's reach) fits.
class Reflect : public RenderEffect {
public:
    enum BlurType { kBlurOnePass = 1, kBlurTwoPasses = 2 };
    enum BlendStyle { kBlendClipped = 1, kBlendOver = 2, kBlendReflectionOnly = 3 };

    // The values in effect; template pixels, degrees and percent.
    struct AnimationData {
        Vec2 floorPosition;
        float angle = 0.0f;
        float distance = 100.0f;
        float falloff = 0.5f;
        float skew = 0.0f;
        Color color = Color(1.0f, 1.0f, 1.0f, 1.0f);
        float alpha = 100.0f;
        int blurType = kBlurOnePass;
        float blurAmount = 0.0f;
        float blurOffset = 0.0f;
        float blurFalloff = 0.0f;
        int blendStyle = kBlendClipped;
    };

    // Values from a start frame on: the first before it, the last after.
    template <typename T> using Track = BakedTrack<T>;

    explicit Reflect(RenderLayer* layer);
    // Values, tracks and the animation flag; fresh GL state and geometry.
    Reflect(const Reflect& other);
    ~Reflect() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    void prepareForFrame(const TimeUnit& time) override;
    // "data": 16 numbers held for every frame, or a data file whose object
    // gives per-frame tracks by key.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    bool hasAnimation() const override;
    std::string matchName() const override;
    // Takes the frame's values, rebuilds the geometry when needed and grows
    // the area to the extent.
    bool willExtendLayerSize(LayerSizeExtendData& record, long long frame) override;
    void computeVertex(const LayerSizeExtendData& record);

    void setFloorPosition(const Vec2& position);
    void setAngle(float degrees);
    void setDistance(float percent);
    void setFalloff(float falloff);
    void setSkew(float degrees);
    void setTintColor(const Color& color);
    void setAlpha(float percent);
    void setBlurType(BlurType type);
    void setBlurAmount(float percent);
    void setBlurOffset(float percent);
    void setBlurFalloff(float falloff);
    void setBlendStyle(BlendStyle style);

    const AnimationData& values() const { return mValues; }
    // Largest distance of a layer corner from the floor on the layer's side.
    float maximumDistance() const { return mMaxDistance; }
    // The area the effect draws, in layer pixels.
    const Rect& extent() const { return mExtent; }
    bool blurActive() const;

private:
    void applyFrame(long long frame);
    void drawReflection(GLTexture input, const Rect& box, const Vec2& floor, float maxDistance);
    // `reach`: where the input may be other than transparent, in the blur's
    // centred, y-up pixel frame of the box.
    void drawBlur(GLTexture input, const Rect& box, const Vec2& floor, float maxDistance, int style,
                  const Rect& reach);
    // Holds the area to the largest texture (see computeVertex).
    void holdExtent();
    // The reflection quad's bounds in that frame, grown for filtering.
    Rect reflectionReach(const Rect& box) const;
    void drawSource(GLTexture input, const Rect& box, const Vec2& floor);
    void bindQuad(GLShader* program, const float* quad);
    GLRenderDestination* blurDestination(std::unique_ptr<GLRenderDestination>& destination, int width,
                                         int height);

    AnimationData mValues;
    Track<Vec2> mFloorTrack;
    Track<float> mAngleTrack;
    Track<float> mDistanceTrack;
    Track<float> mFalloffTrack;
    Track<float> mSkewTrack;
    Track<Color> mColorTrack;
    Track<float> mAlphaTrack;
    Track<int> mBlurTypeTrack;
    Track<float> mBlurAmountTrack;
    Track<float> mBlurOffsetTrack;
    Track<float> mBlurFalloffTrack;
    Track<int> mBlendStyleTrack;
    bool mHasAnimation;
    bool mStale;
    bool mHasQuads;
    Rect mInputLayout;
    Vec2i mSourceSize;
    float mMaxDistance;
    Rect mExtent;
    float mSourceQuad[16];
    float mReflectionQuad[16];

    std::unique_ptr<GLShader> mReflectionProgram;
    std::unique_ptr<GLShader> mBlurProgram;
    std::unique_ptr<GLShader> mSourceProgram;
    OwnedBuffer mQuadBuffer;
    OwnedBuffer mViewBuffer;
    std::unique_ptr<GLRenderDestination> mBlurA;
    std::unique_ptr<GLRenderDestination> mBlurB;
    Mat4 mProjection;
    Vec2i mProjectionSize;
    bool mTooLargeLogged;
    bool mHeldLogged = false;
};

} // namespace Core
} // namespace Orvane
