/*
 * Collects the shape, brushes and stroke settings, turns them into cached geometry before a frame
 * and paints that geometry during it. Setters only raise mShapeDirty; prepareForFrame() then
 * refreshes the cache and painter of each set brush and lowers it, so it has to run before
 * drawSelf() for a change in geometry to show. Transform setters reach the same flag through the
 * inverse scale. A pass with its own destination also gets a stencil buffer for fills, which has
 * to be detached before that destination goes away.
 */
#include "shape/DrawableShape.h"

#include <cmath>

#include "foundation/CoordinateConversion.h"
#include "foundation/DeclaredSizeBudget.h"
#include "gpu/Driver.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/StencilBuffer.h"
#include "shape/Shape.h"
#include "shape/ShapeFillCache.h"
#include "shape/ShapePainter.h"
#include "shape/ShapeStrokeCache.h"

namespace Orvane {
namespace Core {

DrawableShape* DrawableShape::create(RenderPassParent* layer, bool useNewDestination) {
    return new DrawableShape(layer, useNewDestination);
}

DrawableShape::DrawableShape(RenderPassParent* layer, bool useNewDestination)
    : RenderPass(layer, useNewDestination, 0, 0),
      mContentShape(nullptr),
      mStrokeBrush(nullptr),
      mFillBrush(nullptr),
      mInverseShape(false),
      mAntiAlias(false),
      mInverseScale(1.0f),
      mStrokeWidth(3.0f),
      mMiterLimit(10.0f),
      mLocalTransform(true),
      mJoinStyle(DrawableShapeJoinMiter),
      mCapStyle(DrawableShapeCapButt),
      mShapeDirty(true) {
    // The caches receive this, so they are made in the body, when every member they could reach
    // has been constructed.
    mFillCache = std::make_unique<ShapeFillCache>(this);
    mStrokeCache = std::make_unique<ShapeStrokeCache>(this);
}

DrawableShape::~DrawableShape() {
    // The caches give their vertices back to mVertexBuffer, which is declared
    // after them and would otherwise be gone first.
    mFillCache.reset();
    mStrokeCache.reset();
    mFillPainter.reset();
    mStrokePainter.reset();
    freeOwnStencil();
}

// Only the pointer is compared. Editing the shape that is already set goes unnoticed here, so
// whoever does that has to call markShapeDirty() as well.
void DrawableShape::setContentShape(Shape* shape) {
    if (mContentShape != shape) {
        mContentShape = shape;
        mShapeDirty = true;
    }
}

void DrawableShape::setFillBrush(Brush* brush) {
    if (mFillBrush != brush) {
        mFillBrush = brush;
        mShapeDirty = true;
        // The painter never keeps a brush that was replaced.
        if (mFillPainter != nullptr) {
            mFillPainter->setBrush(brush);
        }
    }
}

void DrawableShape::setStrokeBrush(Brush* brush) {
    if (mStrokeBrush != brush) {
        mStrokeBrush = brush;
        mShapeDirty = true;
        if (mStrokePainter != nullptr) {
            mStrokePainter->setBrush(brush);
        }
    }
}

void DrawableShape::setAntiAlias(bool antiAlias) {
    if (mAntiAlias != antiAlias) {
        mAntiAlias = antiAlias;
        mShapeDirty = true;
    }
}

void DrawableShape::setMiterLimit(float limit) {
    if (mMiterLimit != limit) {
        mMiterLimit = limit;
        mShapeDirty = true;
    }
}

void DrawableShape::setStrokeWidth(float width) {
    if (mStrokeWidth != width) {
        mStrokeWidth = width;
        mShapeDirty = true;
    }
}

void DrawableShape::setLineCap(DrawableShapeCapStyle cap) {
    if (mCapStyle != cap) {
        mCapStyle = cap;
        mShapeDirty = true;
    }
}

void DrawableShape::setLineJoin(DrawableShapeJoinStyle join) {
    if (mJoinStyle != join) {
        mJoinStyle = join;
        mShapeDirty = true;
    }
}

// The comparison is against the stored value, which stays put while changes are tiny. Slow drift
// therefore adds up and triggers a rebuild once the total passes the tolerance, while rounding
// noise from recomputed transforms does not.
void DrawableShape::setInverseScale(float inverseScale) {
    if (std::fabs(mInverseScale - inverseScale) > 1e-6f) {
        mInverseScale = inverseScale;
        mShapeDirty = true;
    }
}

// The 2D to 3D conversion depends on the unscaled width and height at the moment of the call, so
// the pass needs its size before this is used.
void DrawableShape::setLocalTransform(const Affine& transform) {
    Mat4 m(true);
    m.setWithAffine(transform);
    mLocalTransform = ConvertCoordinateFrom2DTo3D(m, static_cast<float>(width(false)),
                                                                    static_cast<float>(height(false)));
    updateInverseScale();
}

// The matrix is allocated on first use and overwritten afterwards. Nothing removes it again;
// passing an identity matrix cancels its effect.
void DrawableShape::setThirdTransform(const Mat4& transform) {
    if (mThirdTransform == nullptr) {
        mThirdTransform = std::make_unique<Mat4>(transform);
    } else {
        *mThirdTransform = transform;
    }
    updateInverseScale();
}

// Combines the third and local transforms and leaves the projection out. An average scale of 2
// gives an inverse scale of 0.5, and a scale of 0 gives infinity, which fails the test below.
// Geometry becomes dirty only if setInverseScale() sees a real change, so a pure translation costs
// no rebuild.
void DrawableShape::updateInverseScale() {
    const Mat4 m = mThirdTransform != nullptr ? (*mThirdTransform) * mLocalTransform : mLocalTransform;
    const double scale = m.getAffine().averageScale();
    const double inverse = 1.0 / scale;
    // A transform that collapses the shape has no meaningful pixel size; the
    // previous fringe and tolerance are kept rather than infinite ones.
    if (std::isfinite(inverse) && inverse > 0.0) {
        setInverseScale(static_cast<float>(inverse));
    }
}

void DrawableShape::setProjection(const Mat4& projection) {
    if (mProjection == nullptr) {
        mProjection = std::make_unique<Mat4>(projection);
    } else {
        *mProjection = projection;
    }
}

// Fills in a default only when none exists, so a matrix from setProjection() wins and the first
// default stays until it is replaced. For a 200 by 100 pass, w is 100 and h is 50, and the call
// becomes setOrtho(-100, 100, 50, -50, -1, 100).
void DrawableShape::ensureProjection() {
    if (mProjection != nullptr) {
        return;
    }
    const float w = static_cast<float>(width(false)) * 0.5f;
    const float h = static_cast<float>(height(false)) * 0.5f;
    mProjection = std::make_unique<Mat4>(true);
    mProjection->setOrtho(-w, w, h, -h, -1.0f, 100.0f);
}

Mat4 DrawableShape::getProjection() {
    ensureProjection();
    return *mProjection;
}

Mat4 DrawableShape::getMVPTransform() {
    ensureProjection();
    if (mThirdTransform != nullptr) {
        // The local transform applies to a point first and the projection last, so the order of
        // the factors matters.
        return (*mProjection) * (*mThirdTransform) * mLocalTransform;
    }
    return (*mProjection) * mLocalTransform;
}

Rect DrawableShape::getBoundingBox() {
    if (mStrokeBrush != nullptr) {
        return mStrokeCache->getCachedBounds();
    }
    if (mFillBrush != nullptr) {
        return mFillCache->getCachedBounds();
    }
    return Rect();
}

void DrawableShape::setParent(RenderPassParent* parent) {
    RenderPass::setParent(parent);
    // The painters belong to the same layer.
    if (mFillPainter != nullptr) {
        mFillPainter->setParent(parent);
    }
    if (mStrokePainter != nullptr) {
        mStrokePainter->setParent(parent);
    }
}

// Compares the scaled size of the pass with the output size of its parent. Without an own
// destination or a parent there is nothing to refuse. This is asked from both ensureOwnStencil()
// and drawSelf(), so mRefusalLogged keeps a lasting refusal to one report; it is reset once the
// size fits, and a later refusal is reported anew.
bool DrawableShape::ownDestinationRefused() {
    if (!mUseNewDestination || mParent == nullptr) {
        return false;
    }
    int outputWidth = 0;
    int outputHeight = 0;
    mParent->outputSize(outputWidth, outputHeight);
    if (withinDeclaredPixelBudget(width(true), height(true), outputWidth, outputHeight)) {
        mRefusalLogged = false;
        return false;
    }
    if (!mRefusalLogged) {
        mRefusalLogged = true;
        // Called for its report only; the decision was already made above, so the result is
        // ignored.
        declaredSizeAllowed("DrawableShape", "own destination", width(true), height(true), outputWidth,
                            outputHeight);
    }
    return true;
}

// Runs on every prepared frame but does its work once, until freeOwnStencil() drops the buffer. A
// pass without a fill brush gets no stencil.
void DrawableShape::ensureOwnStencil() {
    if (!mUseNewDestination || mFillBrush == nullptr || mOwnStencil != nullptr || mParent == nullptr ||
        ownDestinationRefused()) {
        return;
    }
    // Made here rather than by the base draw, so that the stencil can be
    // attached before the first fill; the base then pushes it as it is.
    if (mDestination == nullptr) {
        mDestination = std::make_unique<GLRenderDestination>(width(true), height(true), -1, true, -1);
    }
    OpenGLSuite* gl = Driver::GL();
    // Attaching means binding another framebuffer in the middle of the caller's GL work, so the
    // current binding and viewport are saved here and put back at the end.
    GLint savedFrameBuffer = 0;
    GLint savedViewport[4] = {0, 0, 0, 0};
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFrameBuffer);
    gl->glGetIntegerv(GL_VIEWPORT, savedViewport);
    // The stencil takes its size from the destination itself, so both attachments cover the same
    // pixels.
    mOwnStencil = std::make_unique<StencilBuffer>(mDestination->width(), mDestination->height());
    mDestination->bindDestination();
    mDestination->setAttachment(GL_STENCIL_ATTACHMENT, mOwnStencil->renderBuffer(), false);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFrameBuffer));
    gl->glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
}

void DrawableShape::freeOwnStencil() {
    if (mOwnStencil == nullptr) {
        return;
    }
    // The buffer is detached while it still exists, so the destination is not left with an
    // attachment to a deleted one. Without a destination there is nothing to detach from and the
    // buffer is simply released.
    if (mDestination != nullptr) {
        OpenGLSuite* gl = Driver::GL();
        GLint savedFrameBuffer = 0;
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFrameBuffer);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(mDestination->frameBuffer()));
        mDestination->removeAttachment(GL_STENCIL_ATTACHMENT);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFrameBuffer));
    }
    mOwnStencil.reset();
}

void DrawableShape::unprepare() {
    // Has to come before the base call, which frees the destination that the stencil is detached
    // from.
    freeOwnStencil();
    RenderPass::unprepare();
}

void DrawableShape::prepareForFrame(const TimeUnit& time) {
    RenderPass::prepareForFrame(time);
    // These two run even when the geometry is clean, because unprepare() can take the stencil away
    // without marking the shape dirty.
    ensureProjection();
    ensureOwnStencil();
    if (!mShapeDirty) {
        return;
    }
    if (mFillBrush != nullptr) {
        // Geometry is cached before the painter is updated or created, so the painter meets the
        // new data. The boolean given to the painter is true for the fill and false for the
        // stroke.
        mFillCache->cacheShape(true);
        if (mFillPainter != nullptr) {
            mFillPainter->setBrush(mFillBrush);
            mFillPainter->updateData(true);
        } else {
            mFillPainter = std::make_unique<ShapePainter>(mFillBrush, this, true);
        }
    }
    if (mStrokeBrush != nullptr) {
        mStrokeCache->cacheShape(true);
        if (mStrokePainter != nullptr) {
            mStrokePainter->setBrush(mStrokeBrush);
            mStrokePainter->updateData(false);
        } else {
            mStrokePainter = std::make_unique<ShapePainter>(mStrokeBrush, this, false);
        }
    }
    // Cleared even if no brush was set and nothing was built. That loses nothing, since setting a
    // brush later raises the flag again.
    mShapeDirty = false;
}

void DrawableShape::drawSelf(GLTexture source, const TimeUnit& time) {
    // Past the budget the own destination (held to it by the base) stays
    // transparent.
    if (ownDestinationRefused()) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_DEPTH_TEST);
    // A stroke alone sets no stencil or colour-mask state, so none may be
    // inherited from earlier drawing.
    gl->glDisable(GL_STENCIL_TEST);
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The brush is tested too because a painter outlives its brush: setting the brush to null
    // keeps the painter but must stop the drawing. The fill goes first, so the stroke lies over
    // it.
    if (mFillPainter != nullptr && mFillBrush != nullptr) {
        mFillPainter->draw(source, time);
    }
    if (mStrokePainter != nullptr && mStrokeBrush != nullptr) {
        mStrokePainter->draw(source, time);
    }
}

} // namespace Core
} // namespace Orvane
