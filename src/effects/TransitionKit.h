#pragma once

#include <memory>
#include <string>

#include "effects/GeneralEffectBase.h"
#include "foundation/Affine.h"
#include "foundation/Color.h"
#include "foundation/Vec2.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// One parametric transition from the layer's picture (previous) to the
// source picture of another layer (next): each picture gets its own offset,
// scale and rotation about a pivot with an optional shake, a lens
// distortion with chromatic aberration and colour changes, and the two are
// cross-faded by the progress. Every quantity is a per-frame parameter.
class TransitionKit : public GeneralEffectBase {
public:
    // 0 goes out and comes back within the transition; any other value runs
    // one way from start to end.
    using ActionMode = int;

    explicit TransitionKit(RenderLayer* layer);
    // The parameters; own values back at their defaults, no GL objects.
    TransitionKit(const TransitionKit& other);
    ~TransitionKit() override;

    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    void prepareForFrame(const TimeUnit& time) override;
    void drawSelf(GLTexture input, const TimeUnit& time) override;
    void generateSourceTime(const TimeUnit& time, SourceTimes& times) override;

    // Reads every parameter for `frame`; true when the edge mode changed.
    bool readFrame(long long frame);
    // Output pixels to source pixels of the previous (which = 1) or next
    // (which = -1) picture in a drawing of `size` pixels.
    void makeTransform(const TimeUnit& time, int which, const Vec2& size, Affine& affine);

    // A channel's progress for the transition progress x.
    static float ActionProgress(float x, ActionMode mode);
    // Shake noise: one table value per 1 / frequency seconds, linear in
    // between; `count` (1 or 2) interleaved components.
    static void GetResultForFrame(double t, float* out, unsigned count, float amplitude, float frequency);
    static void GetDstValueForIndex(unsigned index, float* out, unsigned count, float amplitude);

    const std::string& nextLayerName() const { return mNextLayerName; }
    int edgeMode() const { return mEdgeMode; }
    float progress() const { return mProgress; }
    const Vec2& centre() const { return mCentre; }
    float positionShake() const { return mPositionShake; }
    const Vec2& currentPositionShake() const { return mCurrentPositionShake; }
    const Vec2& currentScaleShake() const { return mCurrentScaleShake; }
    float currentRotationShake() const { return mCurrentRotationShake; }
    bool shaderDirty() const { return mShaderDirty; }
    // Programs built so far (rebuilds after edge-mode changes).
    int shaderBuilds() const { return mShaderBuilds; }

private:
    static constexpr int kParamCount = 34;

    void setDefaults();
    void loadParams();
    void buildShader();
    float resolutionScaled(float value) const;

    OwnedBuffer mVertexBuffer;
    std::unique_ptr<GLShader> mShader;
    bool mShaderDirty;
    int mShaderBuilds;
    std::string mNextLayerName;
    int mEdgeMode;
    float mProgress;
    Vec2 mCentre;
    float mOffsetX, mOffsetY;
    ActionMode mPositionAction;
    float mScaleX, mScaleY;
    ActionMode mScaleAction;
    float mRotation;
    ActionMode mRotationAction;
    float mLensDistortion, mChromaticAberration;
    ActionMode mLensAction;
    float mPositionShake, mRotationShake, mScaleShake, mShakeFrequency;
    bool mUniformShake;
    Vec2 mCurrentPositionShake;
    Vec2 mCurrentScaleShake;
    float mCurrentRotationShake;
    Color mTintColor;
    float mTint, mHue, mSaturation, mBrightness, mContrast;
    // By param_index; null when absent (owned by the base).
    GeneralEffectParam1* mParamRefs[kParamCount];
};

} // namespace Core
} // namespace Orvane
