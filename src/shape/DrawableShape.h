#pragma once

#include <memory>

#include "foundation/Affine.h"
#include "foundation/Mat4.h"
#include "foundation/Rect.h"
#include "gpu/RenderPass.h"
#include "shape/ShapeVertexBuffer.h"

namespace Orvane {
namespace Core {

class Brush;
class Shape;
class ShapeFillCache;
class ShapePainter;
class ShapeStrokeCache;
class StencilBuffer;

enum DrawableShapeJoinStyle : int {
    DrawableShapeJoinRound = 0,
    DrawableShapeJoinBevel = 1,
    DrawableShapeJoinMiter = 2,
};

enum DrawableShapeCapStyle : int {
    DrawableShapeCapRound = 0,
    DrawableShapeCapSquare = 1,
    DrawableShapeCapButt = 2,
};

// A render pass that draws one shape with a fill brush and/or a stroke brush
// into the current destination (which needs a stencil attachment for fills).
// Geometry is rebuilt only after a change; the painters are made at the first
// rebuild that needs them. Shape units map to pixels of the pass's unscaled
// size through projection x third x local.
class DrawableShape : public RenderPass {
public:
    // useNewDestination: draw into a destination of the pass's own, cleared
    // before drawing (masks pass false). The caller owns the result.
    static DrawableShape* create(RenderPassParent* layer, bool useNewDestination);
    ~DrawableShape() override;

    DrawableShape(const DrawableShape&) = delete;
    DrawableShape& operator=(const DrawableShape&) = delete;

    // Setters mark the geometry dirty only when the value changes. Neither
    // the shape nor the brushes are owned; a brush must outlive its use here.
    void setContentShape(Shape* shape);
    void setFillBrush(Brush* brush);
    void setStrokeBrush(Brush* brush);
    void setAntiAlias(bool antiAlias);
    void setMiterLimit(float limit);
    void setStrokeWidth(float width);
    void setLineCap(DrawableShapeCapStyle cap);
    void setLineJoin(DrawableShapeJoinStyle join);
    // Dirty only when it moves by more than 1e-6.
    void setInverseScale(float inverseScale);
    // Inversion changes only the GL sequence, so nothing is rebuilt.
    void setShapeInverse(bool inverse) { mInverseShape = inverse; }
    void markShapeDirty() { mShapeDirty = true; }
    bool isShapeDirty() const { return mShapeDirty; }

    // A 2D transform in the pass's own pixel space (origin top-left, y down);
    // the inverse of its average scale becomes the inverse scale.
    void setLocalTransform(const Affine& transform);
    void setThirdTransform(const Mat4& transform);
    void setProjection(const Mat4& projection);
    // The projection, made on first need: an orthographic view of the pass's
    // unscaled size centred on the origin.
    Mat4 getProjection();
    // projection x third x local.
    Mat4 getMVPTransform();
    const Mat4& getLocalTransform() const { return mLocalTransform; }
    // Bounds of the stroke geometry when a stroke brush is set, else of the
    // fill geometry when a fill brush is set, else empty.
    Rect getBoundingBox();

    Shape* getContentShape() const { return mContentShape; }
    Brush* getFillBrush() const { return mFillBrush; }
    Brush* getStrokeBrush() const { return mStrokeBrush; }
    bool shouldInverseShape() const { return mInverseShape; }
    bool isAntiAlias() const { return mAntiAlias; }
    float getInverseScale() const { return mInverseScale; }
    float getStrokeWidth() const { return mStrokeWidth; }
    float getMiterLimit() const { return mMiterLimit; }
    DrawableShapeJoinStyle getJoinStyle() const { return mJoinStyle; }
    DrawableShapeCapStyle getCapStyle() const { return mCapStyle; }
    ShapeFillCache* getFillShapeCache() const { return mFillCache.get(); }
    ShapeStrokeCache* getStrokeCache() const { return mStrokeCache.get(); }
    ShapePainter* getFillPainter() const { return mFillPainter.get(); }
    ShapePainter* getStrokePainter() const { return mStrokePainter.get(); }
    ShapeVertexBuffer* getVertexBuffer() { return &mVertexBuffer; }

    void setParent(RenderPassParent* parent) override;
    // Rebuilds the geometry of every set brush when dirty and brings the
    // painters up to date. A fill drawn into the pass's own destination
    // needs a stencil there: the destination is made here with one.
    void prepareForFrame(const TimeUnit& time) override;
    // Frees the own destination and its stencil buffer.
    void unprepare() override;
    // Disables blending and depth test, then paints the fill and the stroke;
    // with an own destination past the declared-size budget of the output,
    // paints nothing.
    void drawSelf(GLTexture source, const TimeUnit& time) override;

protected:
    DrawableShape(RenderPassParent* layer, bool useNewDestination);

private:
    void updateInverseScale();
    void ensureProjection();
    void ensureOwnStencil();
    // Whether the own destination is past the declared-size budget of the
    // parent's output: then nothing is drawn, and one line says so.
    bool ownDestinationRefused();
    void freeOwnStencil();

    Shape* mContentShape;
    Brush* mStrokeBrush;
    Brush* mFillBrush;
    bool mInverseShape;
    bool mAntiAlias;
    float mInverseScale;
    float mStrokeWidth;
    float mMiterLimit;
    std::unique_ptr<Mat4> mThirdTransform;
    std::unique_ptr<Mat4> mProjection;
    Mat4 mLocalTransform;
    DrawableShapeJoinStyle mJoinStyle;
    DrawableShapeCapStyle mCapStyle;
    std::unique_ptr<ShapeFillCache> mFillCache;
    std::unique_ptr<ShapeStrokeCache> mStrokeCache;
    std::unique_ptr<ShapePainter> mFillPainter;
    std::unique_ptr<ShapePainter> mStrokePainter;
    bool mShapeDirty;
    ShapeVertexBuffer mVertexBuffer;
    // Stencil attached to the own destination, when fills use one.
    std::unique_ptr<StencilBuffer> mOwnStencil;
    bool mRefusalLogged = false;
};

} // namespace Core
} // namespace Orvane
