#pragma once

#include <memory>
#include <string>
#include <vector>

#include "effects/GeneralEffectBase.h"
#include "foundation/Color.h"
#include "foundation/Vec2.h"
#include "foundation/Vec4.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// Replaces the layer with a grid of cells, each showing a figure in a colour
// or another layer's picture, and sweeps a transition over the cells that
// moves, turns, scales and fades them by seeded random amounts. The grid is
// rebuilt every draw; the shader only when the shape, fit, transition or
// clipping changes.
class SuperPattern : public GeneralEffectBase {
public:
    // One cell as two triangles: six vertices of (x, y, column, row, corner
    // x, corner y).
    struct RectData {
        float vertices[36];
    };

    explicit SuperPattern(RenderLayer* layer);
    // The base and its parameters; everything else as constructed.
    SuperPattern(const SuperPattern& other);
    ~SuperPattern() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    void prepareForFrame(const TimeUnit& time) override;
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    // Forwards the request to the picture layer (never to the own layer).
    void generateSourceTime(const TimeUnit& time, SourceTimes& times) override;

    // The cells for a drawing area of `size`.
    void buildGrid(const Vec2& size);
    const std::vector<RectData>& rects() const { return mRects; }

    int columns() const { return mColumns; }
    int rows() const { return mRows; }
    int mirrorMode() const { return mMirrorMode; }
    float wipeAngle() const { return mAngle; }

    static void InitRectData(RectData& rect, const Vec2& corner, float w, float h, int column, int row);
    static void CreateRectData(std::vector<RectData>& list, Vec2 position, const Vec2& stagger, const Vec2& area,
                               const Vec2& spacing, float w, float h, int column, int row);
    // Empty without a figure for the shape (1 to 11) or coordinates for the
    // fit mode (1 to 4).
    static std::string fragmentSource(int shape, int fitMode, int transitionMode, bool clip);

private:
    void loadParams();
    void buildShader();

    std::vector<RectData> mRects;
    bool mShaderDirty = true;
    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    OwnedBuffer mQuadBuffer;
    bool mCopying = false;
    bool mNoProgramWarned = false;
    GeneralEffectParam1* mParams[47] = {};
    int mColumns = 0;
    int mRows = 0;
    int mShape = 0;
    Color mShapeColor;
    std::string mPictureLayer;
    int mFitMode = 0;
    bool mClip = false;
    int mMirrorMode = 0;
    int mTransitionMode = 0;
    float mAngle = 0.0f;
    float mAmount = 0.0f;
    float mFeather = 0.0f;
    int mTransitionSeed = 0;
    Vec2 mOffset;
    float mOffsetRandom = 0.0f;
    bool mReverseOffsets = false;
    int mOffsetSeed = 0;
    float mRotation = 0.0f;
    float mRotationRandom = 0.0f;
    int mRotationSeed = 0;
    float mScale = 0.0f;
    float mScaleRandom = 0.0f;
    int mScaleSeed = 0;
    float mFade = 0.0f;
    float mFadeRandom = 0.0f;
    int mFadeSeed = 0;
    int mColumnOrder = 0;
    int mRowOrder = 0;
    Vec2 mSpacing;
    int mStaggerDirection = 0;
    float mStaggerAmount = 0.0f;
};

} // namespace Core
} // namespace Orvane
