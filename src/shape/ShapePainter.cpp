/*
 * Draws the vertex runs that the fill and stroke builders left in the drawable shape's vertex
 * array. updateData() takes the builder's contours and block and picks the draw mode; drawSelf()
 * then runs the matching sequence. Both fills first mark the fans in the stencil with colour
 * writes off, then paint fringe and cover where the stencil test passes, while a stroke paints its
 * strips directly. Because cover offset, mode and stroke multiplier are copies, updateData() has
 * to run again after a builder rebuilds.
 */
#include "shape/ShapePainter.h"

#include <algorithm>

#include "foundation/Mat4.h"
#include "gpu/Driver.h"
#include "shape/Brush.h"
#include "shape/BrushShader.h"
#include "shape/DrawableShape.h"
#include "shape/ShapeFillCache.h"
#include "shape/ShapeStrokeCache.h"

namespace Orvane {
namespace Core {

namespace {

const int kStride = static_cast<int>(sizeof(ShapeBufferVertex));
// Three vec3 uniforms, uploaded together as ufrag.
const int kFragUniformCount = 9;

int vertexTotal(const std::vector<PathCache>& paths) {
    int total = 0;
    for (const PathCache& path : paths) {
        total += path.mFillCount + path.mStrokeCount;
    }
    return total;
}

// Draws every non-empty run of the paths (the fill or the stroke runs), one
// call a run; run offsets count from the block's first vertex, base.
void drawRuns(const std::vector<PathCache>& paths, int base, GLenum mode, int32_t PathCache::*offset,
              int32_t PathCache::*count) {
    OpenGLSuite* gl = Driver::GL();
    for (const PathCache& path : paths) {
        if (path.*count > 0) {
            gl->glDrawArrays(mode, base + path.*offset, path.*count);
        }
    }
}

// Enables and clears the stencil and makes every drawn pixel invert it, with
// colour writes off.
void startStencilInvert(OpenGLSuite* gl) {
    gl->glEnable(GL_STENCIL_TEST);
    // The write mask also limits glClear, so it is opened before clearing.
    gl->glStencilMask(0xFF);
    gl->glClearStencil(0);
    gl->glClear(GL_STENCIL_BUFFER_BIT);
    gl->glStencilFunc(GL_ALWAYS, 0, 0xFF);
    gl->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // Inverting all eight bits takes a pixel from 0 to 255 and back to 0, so pixels covered an odd
    // number of times end non-zero and the later passes can test against 0.
    gl->glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
}

} // namespace

// mBrushShader is built from mUseAntiAlias, so that member must stay declared before it in the
// class: members are initialised in declaration order.
ShapePainter::ShapePainter(Brush* brush, DrawableShape* owner, bool isFill)
    : RenderPass(owner != nullptr ? owner->parent() : nullptr, false, 0, 0), mDrawableShape(owner),
      mPathCaches(nullptr), mCoverOffset(0), mCoverCount(0), mBlock(nullptr),
      mDrawMode(isFill ? kConcaveFill : kStroke), mSkipDraw(true),
      mUseAntiAlias(owner != nullptr && owner->isAntiAlias()), mStrokeMult(1.0f), mBrush(brush),
      mBrushShader(BrushShader::create(BrushShader::getBrushShaderFeatures(brush, mUseAntiAlias))),
      mStencilShader(BrushShader::create(BrushShader::kStencil)) {
    mFragUniforms.resize(kFragUniformCount, 0.0f);
    updateData(isFill);
}

// Defined here, where BrushShader is a complete type; the header only forward declares it, and
// unique_ptr needs the full type to delete it.
ShapePainter::~ShapePainter() = default;

void ShapePainter::updateData(bool isFill) {
    mSkipDraw = false;
    mBlock = nullptr;
    if (mDrawableShape == nullptr) {
        mSkipDraw = true;
        return;
    }
    // The shader follows the brush and anti-alias setting of this rebuild.
    mUseAntiAlias = mDrawableShape->isAntiAlias();
    const int features = BrushShader::getBrushShaderFeatures(mBrush, mUseAntiAlias);
    if (mBrushShader == nullptr || mBrushShader->features() != features) {
        // The old shader is destroyed before the new one is created, so the two do not exist side
        // by side.
        mBrushShader.reset();
        mBrushShader.reset(BrushShader::create(features));
    }

    ShapeCache* builder = isFill ? static_cast<ShapeCache*>(mDrawableShape->getFillShapeCache())
                                 : static_cast<ShapeCache*>(mDrawableShape->getStrokeCache());
    if (isFill) {
        mStrokeMult = 1.0f;
    } else {
        // Half the stroke plus the fringe, turned back into screen pixels. A width of 10 and a
        // fringe of 0.5 at an inverse scale of 0.5 give (5 + 0.5) / 0.5 = 11. The inverse scale
        // must not be zero.
        mStrokeMult = (builder->getCachedStrokeWidth() * 0.5f + builder->getCachedFringeWidth()) /
                      mDrawableShape->getInverseScale();
    }
    // Borrowed from the builder, as is mBlock below; the builder has to outlive their use here.
    mPathCaches = builder->getCachedPaths();
    if (mBrush == nullptr || mPathCaches == nullptr || mPathCaches->empty()) {
        mSkipDraw = true;
        return;
    }
    const int total = vertexTotal(*mPathCaches);
    mBlock = builder->getVertexBlock();
    if (isFill) {
        mDrawMode = (mPathCaches->size() == 1 && mPathCaches->front().mConvex) ? kConvexFill : kConcaveFill;
        // The six cover vertices keep this sum above zero for a concave fill, so only a convex
        // fill without vertices is skipped here.
        if (total + (mDrawMode == kConcaveFill ? 6 : 0) == 0) {
            mSkipDraw = true;
            return;
        }
        const PathCache& last = mPathCaches->back();
        // The cover follows the last contour's strip: a fan of 4 and a strip of 10 put it at 14.
        // Without anti-aliasing the strip offset and count are both 0, so the end of the last fan
        // is used, 4 in the same case.
        mCoverOffset = last.mStrokeOffset + last.mStrokeCount;
        if (mCoverOffset == 0) {
            mCoverOffset = last.mFillOffset + last.mFillCount;
        }
        mCoverCount = 6;
    } else {
        mDrawMode = kStroke;
        if (total == 0) {
            mSkipDraw = true;
        }
    }
}

void ShapePainter::drawSelf(GLTexture, const TimeUnit&) {
    if (mSkipDraw || mBrush == nullptr || mBlock == nullptr) {
        return;
    }
    switch (mDrawMode) {
    case kConcaveFill:
        drawFill();
        break;
    case kConvexFill:
        drawConvexFill();
        break;
    default:
        drawStroke();
        break;
    }
}

void ShapePainter::submitShaderData(BrushShader* shader) {
    OpenGLSuite* gl = Driver::GL();
    const Mat4 mvp = mDrawableShape->getMVPTransform();
    shader->setUniformMatrix4f("umvp", mvp, 1);
    shader->setUniform2f("viewPort", static_cast<float>(mDrawableShape->width(false)),
                         static_cast<float>(mDrawableShape->height(false)));

    // Colours and stops go up in ascending stop order: the shader's stop loop
    // relies on it, whatever order they were added in.
    std::vector<Color> colors;
    std::vector<float> stops;
    mBrush->getSortedStops(colors, stops);
    // The array grows but does not shrink, so it can still hold colours of an earlier brush past
    // the current ones. mFragUniforms[7] carries the current count.
    if (mColorUniforms.size() < colors.size() * 4) {
        mColorUniforms.resize(colors.size() * 4);
    }
    for (size_t k = 0; k < colors.size(); ++k) {
        mColorUniforms[k * 4 + 0] = colors[k].r();
        mColorUniforms[k * 4 + 1] = colors[k].g();
        mColorUniforms[k * 4 + 2] = colors[k].b();
        mColorUniforms[k * 4 + 3] = colors[k].a();
    }
    if (!mColorUniforms.empty()) {
        const int count = std::min(static_cast<int>(mColorUniforms.size() / 4), BrushShader::kMaxColors);
        shader->setUniform4fv("ucolors", mColorUniforms.data(), count);
        if (!stops.empty()) {
            shader->setUniform1fv("ucolorStops", stops.data(),
                                  std::min(static_cast<int>(stops.size()), BrushShader::kMaxColors));
        }
    }
    Mat4 paint(true);
    // The inverse takes a position in the shape back into the brush's own space.
    mBrush->getXform().getInverse(paint);
    shader->setUniformMatrix4f("paintMat", paint, 1);

    const Vec2 extent = mBrush->getExtent();
    const Vec2 point = mBrush->getComplexPoint();
    // As uploaded, the three vectors are (extent.x, extent.y, stroke multiplier), (0, point.x,
    // point.y) and (radius, colour count, alpha). The shader reads them by position, so the order
    // here must match it.
    mFragUniforms[0] = extent.x;
    mFragUniforms[1] = extent.y;
    mFragUniforms[2] = mStrokeMult;
    mFragUniforms[3] = 0.0f;
    mFragUniforms[4] = point.x;
    mFragUniforms[5] = point.y;
    mFragUniforms[6] = mBrush->getRadius();
    mFragUniforms[7] = static_cast<float>(colors.size());
    // The brush alpha scales the paint (kept in [0, 1] by the brush).
    mFragUniforms[8] = mBrush->getAlpha();
    shader->setUniform3fv("ufrag", mFragUniforms.data(), 3);

    const GLTexture texture = mBrush->getImagePattern();
    shader->setUniform1f("flip_tex", texture.flipped ? -1.0f : 1.0f);
    shader->setUniformTexture("tex", GL_TEXTURE_2D, static_cast<int>(texture.id), 0);

    // The shared buffer must be bound before setVertexPointers(), because glVertexAttribPointer
    // records whichever array buffer is bound at the time of the call.
    mDrawableShape->getVertexBuffer()->bindShaderVertexBuffer();
    gl->glEnableVertexAttribArray(0);
    gl->glEnableVertexAttribArray(1);
    setVertexPointers();
}

void ShapePainter::setVertexPointers() {
    OpenGLSuite* gl = Driver::GL();
    gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(0));
    // The second attribute starts at byte 12, after the three position floats of 4 bytes each.
    gl->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(12));
}

void ShapePainter::drawFans() {
    // The block start is read at draw time through the builder's Range, so the stored run offsets
    // hold wherever the block begins.
    drawRuns(*mPathCaches, mBlock->getStart(), GL_TRIANGLE_FAN, &PathCache::mFillOffset,
             &PathCache::mFillCount);
}

void ShapePainter::drawStrips() {
    drawRuns(*mPathCaches, mBlock->getStart(), GL_TRIANGLE_STRIP, &PathCache::mStrokeOffset,
             &PathCache::mStrokeCount);
}

void ShapePainter::drawCover() {
    Driver::GL()->glDrawArrays(GL_TRIANGLES, mBlock->getStart() + mCoverOffset, mCoverCount);
}

void ShapePainter::drawViewportCover() {
    OpenGLSuite* gl = Driver::GL();
    // The corners are given in viewport size, not in shape coordinates, so the projection alone
    // replaces the full transform. This changes a uniform of the brush shader and leaves
    // mCoverBuffer bound, so no shape run can be drawn afterwards without another
    // submitShaderData().
    mBrushShader->setUniformMatrix4f("umvp", mDrawableShape->getProjection(), 1);
    if (!mCoverBuffer) {
        mCoverBuffer = OwnedBuffer::generate();
    }
    const float w = static_cast<float>(mDrawableShape->width(false));
    const float h = static_cast<float>(mDrawableShape->height(false));
    const float corners[6][2] = {{0.0f, 0.0f}, {w, 0.0f}, {0.0f, h}, {w, 0.0f}, {w, h}, {0.0f, h}};
    ShapeBufferVertex rect[6];
    for (int k = 0; k < 6; ++k) {
        ShapeBufferVertex::SetVertex(&rect[k], corners[k][0], corners[k][1], 0.5f, 1.0f);
    }
    gl->glBindBuffer(GL_ARRAY_BUFFER, mCoverBuffer.get());
    gl->glBufferData(GL_ARRAY_BUFFER, sizeof(rect), rect, GL_STATIC_DRAW);
    gl->glEnableVertexAttribArray(0);
    gl->glEnableVertexAttribArray(1);
    setVertexPointers();
    gl->glDrawArrays(GL_TRIANGLES, 0, 6);
}

void ShapePainter::drawFringeAndCover() {
    OpenGLSuite* gl = Driver::GL();
    const bool inverted = mDrawableShape->shouldInverseShape();
    if (mUseAntiAlias) {
        gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Zero means outside the marked fans. The strips are therefore kept off the interior, or
        // for an inverted shape kept to the interior, so they paint only on the side the cover
        // treats as outside the paint.
        gl->glStencilFunc(inverted ? GL_NOTEQUAL : GL_EQUAL, 0, 0xFF);
        drawStrips();
    }
    if (!inverted) {
        // Outside pixels of the cover take the paint's colour but keep their
        // alpha; inside pixels take the whole paint.
        gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        gl->glStencilFunc(GL_EQUAL, 0, 0xFF);
        drawCover();
        gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl->glStencilFunc(GL_NOTEQUAL, 0, 0xFF);
        drawCover();
    } else {
        gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        gl->glStencilFunc(GL_NOTEQUAL, 0, 0xFF);
        // Here the shape's interior keeps its alpha and everything around it gets the whole paint.
        // This cover must come before drawViewportCover(), which switches both transform and
        // vertex buffer.
        drawCover();
        gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl->glStencilFunc(GL_EQUAL, 0, 0xFF);
        drawViewportCover();
    }
    // Puts the state back for whatever draws next: a colour mask left partly closed or a stencil
    // test left on would affect later passes.
    gl->glDisableVertexAttribArray(0);
    gl->glDisableVertexAttribArray(1);
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->glDisable(GL_STENCIL_TEST);
}

void ShapePainter::drawFill() {
    OpenGLSuite* gl = Driver::GL();
    startStencilInvert(gl);

    // Even-odd parity of the fans in the stencil.
    mStencilShader->useProgram();
    submitShaderData(mStencilShader.get());
    drawFans();

    gl->glDisableVertexAttribArray(0);
    gl->glDisableVertexAttribArray(1);
    // From here on the stencil is only read; with GL_INVERT still set, the fringe and cover would
    // flip the marks they are tested against.
    gl->glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    mBrushShader->useProgram();
    // Uniforms belong to a program, so they are sent again after the switch; the call also enables
    // the vertex arrays again.
    submitShaderData(mBrushShader.get());
    drawFringeAndCover();
}

void ShapePainter::drawConvexFill() {
    OpenGLSuite* gl = Driver::GL();
    startStencilInvert(gl);

    // One program serves both marking and painting, so the uniforms are sent once. The closed
    // colour mask keeps the fans from showing.
    mBrushShader->useProgram();
    submitShaderData(mBrushShader.get());
    drawFans();

    gl->glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    drawFringeAndCover();
}

void ShapePainter::drawStroke() {
    OpenGLSuite* gl = Driver::GL();
    mBrushShader->useProgram();
    submitShaderData(mBrushShader.get());
    drawStrips();
    gl->glDisableVertexAttribArray(0);
    gl->glDisableVertexAttribArray(1);
}

} // namespace Core
} // namespace Orvane
