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

// A stack of echoes of the layer's picture, each cut by a shape and moved,
// scaled, rotated and faded a step further than the one before, with a soft
// shadow or a hard stroke along the shape's edge. One pass; the shader holds
// the distance function of the current shape.
class ShapeEcho : public GeneralEffectBase {
public:
    static constexpr int kMaxInstances = 20;

    explicit ShapeEcho(RenderLayer* layer);
    // The base with its parameters; defaults until the next frame; its own
    // program and buffer.
    ShapeEcho(const ShapeEcho& other);
    ~ShapeEcho() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    void prepareForFrame(const TimeUnit& time) override;
    void loadFromJson(const rapidjson::Value& object, Config* config) override;

    int shapeType() const { return mShapeType; }
    int instances() const { return mInstances; }
    // The distance function's text for a type; empty outside 1 to 9.
    static std::string shapeFunc(int type);

private:
    void loadParams();
    void buildShader();

    GeneralEffectParam1* mParams[27];
    int mShapeType;
    float mSize1;
    float mSize2;
    Vec2 mCenter;
    float mShapeRotation;
    bool mOutside;
    bool mHideBase;
    bool mShadowMode;
    float mShadowSize;
    Color mShadowColor;
    float mShadowOpacity;
    float mStrokeWidth;
    Color mStrokeColor;
    float mStrokeOpacity;
    int mInstances;
    float mSize1Step;
    float mSize2Step;
    Vec2 mPositionStep;
    Vec2 mScaleStep;
    float mRotationStep;
    float mOpacityStep;
    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    Affine mTransforms[kMaxInstances];
    bool mCopying;
    bool mNoProgramWarned;
};

} // namespace Core
} // namespace Orvane
