#pragma once

#include <memory>
#include <string>
#include <vector>

#include "composition/effects/RenderEffect.h"
#include "foundation/Mat4.h"
#include "foundation/Rect.h"
#include "foundation/Vec2.h"
#include "foundation/Vec2i.h"
#include "foundation/Vec3.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// One coordinate of the cubic Bezier curve a, b, c, d at t.
float bezierPoint(float a, float b, float c, float d, float t);

// Bends the layer's incoming image through a patch whose four sides are
// cubic Bezier curves (one patch per frame). The patch is cut into a 20 x 20
// grid of cells, each drawn with projective texturing, and the outline gets
// a one-pixel soft border. The area becomes the patch's bounding box.
class BezierWarpEffect : public RenderEffect {
public:
    // One frame's patch: corners top-left, top-right, bottom-right,
    // bottom-left and two controls per side, clockwise from the top side's
    // control near the top-left corner. Absent when its array did not hold
    // exactly 24 numbers: such a frame draws nothing.
    class BezierWarpData {
    public:
        BezierWarpData() = default;
        // From [tl, c0, c1, tr, c2, c3, br, c4, c5, bl, c6, c7] as (x, y).
        explicit BezierWarpData(const rapidjson::Value& array);

        const Vec2& tl() const { return mCorners[0]; }
        const Vec2& tr() const { return mCorners[1]; }
        const Vec2& br() const { return mCorners[2]; }
        const Vec2& bl() const { return mCorners[3]; }
        const Vec2& control(int i) const { return mControls[i]; }
        bool isValid() const { return mValid; }

        Vec2 mCorners[4];
        Vec2 mControls[8];
        bool mValid = false;
    };

    static constexpr int kColumns = 20;
    static constexpr int kRows = 20;

    explicit BezierWarpEffect(RenderLayer* layer);
    // The frame list; its own program, no buffer, no current patch.
    BezierWarpEffect(const BezierWarpEffect& other);
    ~BezierWarpEffect() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    void prepareForFrame(const TimeUnit& time) override;
    // "data": {"corner": 24 numbers, or a data file holding an array of such
    // frames}.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    bool hasAnimation() const override;
    std::string matchName() const override;
    bool willExtendLayerSize(LayerSizeExtendData& record, long long frame) override;

    // Rebuilds grid, box, cells and outline for the current patch when dirty.
    void updateBuffer();

    const std::vector<BezierWarpData>& frames() const { return mFrames; }
    // Grid point (column i, row j) in render pixels.
    const Vec2& gridPoint(int i, int j) const { return mGrid[i][j]; }
    // The patch's bounding box in layer pixels.
    const Rect& bounds() const { return mBounds; }

private:
    bool mDirty;
    Rect mBounds;
    Vec2i mProjectionSize;
    Mat4 mProjection;
    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    const BezierWarpData* mCurrent;
    std::vector<BezierWarpData> mFrames;
    std::vector<float> mCellData;
    std::vector<std::vector<Vec2>> mGrid;
    std::vector<Vec2> mOutline;
    std::vector<Vec3> mOutlineCoords;
    bool mTooLargeLogged;
};

} // namespace Core
} // namespace Orvane
