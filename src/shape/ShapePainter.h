#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Range.h"
#include "gpu/GLObject.h"
#include "gpu/RenderPass.h"
#include "shape/FlattenShape.h"

namespace Orvane {
namespace Core {

class Brush;
class BrushShader;
class DrawableShape;

// Issues the GL calls that paint one brush of a drawable shape: a fill of
// several contours through even-odd stencil marking (mode 0), a fill of one
// convex contour (mode 1) or a stroke (mode 2). A small render pass without a
// destination of its own; it draws into whatever is bound.
class ShapePainter : public RenderPass {
public:
    enum DrawMode {
        kConcaveFill = 0,
        kConvexFill = 1,
        kStroke = 2,
    };

    // Features of the brush shader follow the brush and the drawable shape's
    // anti-alias setting; the stencil shader has features 0x10.
    ShapePainter(Brush* brush, DrawableShape* owner, bool isFill);
    // Deletes both shaders and the cover buffer (a context must be current
    // when they were built).
    ~ShapePainter() override;

    ShapePainter(const ShapePainter&) = delete;
    ShapePainter& operator=(const ShapePainter&) = delete;

    // Re-reads the builder's results and re-derives the shader features from
    // the current brush and anti-alias setting.
    void updateData(bool isFill);
    void drawSelf(GLTexture source, const TimeUnit& time) override;
    // Uniforms and vertex inputs for one shader (its program must be in use).
    void submitShaderData(BrushShader* shader);

    // Replaces the brush (null: draw nothing); the shader follows at the next
    // updateData().
    void setBrush(Brush* brush) { mBrush = brush; }
    Brush* getBrush() const { return mBrush; }
    BrushShader* getBrushShader() const { return mBrushShader.get(); }
    BrushShader* getStencilShader() const { return mStencilShader.get(); }
    int getDrawMode() const { return mDrawMode; }
    bool isSkipDraw() const { return mSkipDraw; }
    bool useAntiAlias() const { return mUseAntiAlias; }
    float getStrokeMult() const { return mStrokeMult; }
    int getCoverOffset() const { return mCoverOffset; }
    int getCoverCount() const { return mCoverCount; }
    const std::vector<float>& fragUniforms() const { return mFragUniforms; }

private:
    void drawFill();
    void drawConvexFill();
    void drawStroke();
    // Step shared by both fills after the stencil marking: anti-alias strips,
    // cover passes and the final state.
    void drawFringeAndCover();
    void drawFans();
    void drawStrips();
    void drawCover();
    void drawViewportCover();
    void setVertexPointers();

    DrawableShape* mDrawableShape;
    std::vector<PathCache>* mPathCaches;
    int32_t mCoverOffset;
    int32_t mCoverCount;
    Range* mBlock;
    int32_t mDrawMode;
    bool mSkipDraw;
    bool mUseAntiAlias;
    float mStrokeMult;
    Brush* mBrush;
    std::unique_ptr<BrushShader> mBrushShader;
    std::unique_ptr<BrushShader> mStencilShader;
    std::vector<float> mColorUniforms;
    std::vector<float> mFragUniforms;
    OwnedBuffer mCoverBuffer;
};

} // namespace Core
} // namespace Orvane
