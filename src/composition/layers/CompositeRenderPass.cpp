/*
 * Draws a layer's content texture into the current destination, together with what lies beneath
 * it, an optional matte and an optional soft edge. drawSelf() tries a framebuffer blit first, then
 * GL blending straight into the texture below, and otherwise draws with a shader that is given
 * that texture to read. Setters that affect the shader text only mark it dirty; cacheShader()
 * settles the program at draw time from the gathered options. Geometry is in layer pixels with y
 * down, and the frame size comes from the parent composition when there is one.
 */
#include "composition/layers/CompositeRenderPass.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "foundation/Affine.h"
#include "foundation/Euler.h"
#include "foundation/Log.h"
#include "foundation/Quaternion.h"
#include "gpu/Driver.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// Six floats per vertex: position (x, y) in layer pixels, then (u, v, z, w)
// with w the edge coverage.
constexpr int kFloatsPerVertex = 6;
// Byte distance from one vertex to the next: 24 with 4-byte floats.
constexpr int kVertexStride = kFloatsPerVertex * static_cast<int>(sizeof(float));

struct Point {
    double x;
    double y;
};

// Whether p lies inside the polygon, counting points within a quarter pixel
// of an edge (and at most a quarter pixel beyond its ends) as inside.
bool pointInPolygon(const Point* polygon, int count, const Point& p) {
    bool inside = false;
    // j trails i by one, so the first edge tested is the closing one, from the last point to the
    // first.
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const Point& a = polygon[j];
        const Point& b = polygon[i];
        const double ex = b.x - a.x;
        const double ey = b.y - a.y;
        const double length2 = ex * ex + ey * ey;
        // Two corners on one spot give an edge without direction, which would divide by zero
        // below.
        if (length2 > 0.0) {
            const double cross = (p.x - a.x) * ey - (p.y - a.y) * ex;
            // This is the squared distance from the edge's line, and 0.0625 is 0.25 squared, so
            // distant points need no square root.
            if (cross * cross / length2 < 0.0625) {
                const double length = std::sqrt(length2);
                // Both values are distances along the edge multiplied by its length, hence the
                // limit scaled the same way. On an edge of length 10, a point 0.2 before a gives
                // fromA = -2, which is above -2.5 and counts as inside.
                const double fromA = (p.x - a.x) * ex + (p.y - a.y) * ey;
                const double fromB = -((p.x - b.x) * ex + (p.y - b.y) * ey);
                if (fromA > -0.25 * length && fromB > -0.25 * length) {
                    return true;
                }
            }
        }
        // Even-odd rule: a ray from p towards larger x flips the flag at each edge it crosses. The
        // first comparison is false for a horizontal edge, so the division by a.y - b.y never
        // meets zero.
        if ((b.y > p.y) != (a.y > p.y) && p.x < (a.x - b.x) * (p.y - b.y) / (a.y - b.y) + b.x) {
            inside = !inside;
        }
    }
    return inside;
}

bool validResampleMode(int mode) {
    // Holds only while the modes between these two are numbered without gaps.
    return mode >= kLayerResampleHardwareBilinear && mode <= kLayerResampleBicubicBell;
}

} // namespace

CompositeRenderPass::CompositeRenderPass(RenderLayer* layer, BlendMode mode, TrackMatteType matte, int width,
                                         int height, bool useScreenTexture)
    : RenderPass(layer, false, width, height), mBlendMode(mode), mMatteType(matte),
      mUseScreenTexture(useScreenTexture), mLayer(layer) {}

CompositeRenderPass::~CompositeRenderPass() = default;

// Keeps mLayer in step with the base's parent. A parent that is no RenderLayer leaves mLayer null;
// sizes then come from mParent, and the layer counts as neither 3D nor adjustment. The copy pass
// was made with the earlier parent, so it has to follow.
void CompositeRenderPass::setParent(RenderPassParent* parent) {
    RenderPass::setParent(parent);
    mLayer = dynamic_cast<RenderLayer*>(parent);
    if (mCopyPass != nullptr) {
        mCopyPass->setParent(parent);
    }
}

// ---- Setters ----

void CompositeRenderPass::setBlendMode(BlendMode mode) {
    // The mode is part of the shader options, so a change needs another program, while setting the
    // same value again costs nothing.
    if (mode != mBlendMode) {
        mBlendMode = mode;
        mShaderDirty = true;
    }
}

void CompositeRenderPass::setMatteType(TrackMatteType type) {
    if (type != mMatteType) {
        mMatteType = type;
        mShaderDirty = true;
    }
}

void CompositeRenderPass::setUseScreenTexture(bool use) {
    if (use != mUseScreenTexture) {
        mUseScreenTexture = use;
        mShaderDirty = true;
    }
}

void CompositeRenderPass::setResampleMode(LayerResampleMode mode) {
    RenderManager* manager = mLayer != nullptr ? mLayer->manager() : nullptr;
    int value = static_cast<int>(mode);
    if (manager == nullptr || !manager->enableAdvanceResample()) {
        value = kLayerResampleHardwareBilinear;
    } else if (!validResampleMode(value)) {
        // Template values are not checked on load; a shader without a
        // ReadTexture function would not build and the layer would vanish.
        if (!mResampleModeReported || mReportedResampleMode != value) {
            JWLogWarn("CompositeRenderPass: unknown resample mode %d, using 0", value);
            mResampleModeReported = true;
            mReportedResampleMode = value;
        }
        value = kLayerResampleHardwareBilinear;
    }
    const LayerResampleMode stored = static_cast<LayerResampleMode>(value);
    if (stored != mResampleMode) {
        mResampleMode = stored;
        mShaderDirty = true;
    }
}

void CompositeRenderPass::setOITLastDepthTexture(unsigned int texture) {
    // The shader text depends only on whether there is a depth texture. Going from 0 to 7 marks it
    // dirty, going from 7 to 9 does not.
    if ((texture == 0) != (mOITLastDepthTexture == 0)) {
        mShaderDirty = true;
    }
    mOITLastDepthTexture = texture;
}

void CompositeRenderPass::setDrawAsFinal(bool final) {
    if (final != mDrawAsFinal) {
        mDrawAsFinal = final;
        mShaderDirty = true;
    }
}

void CompositeRenderPass::setSourceSize(int width, int height) {
    // A size of 0 means unset; contentWidth() and contentHeight() then use the parent's size, each
    // on its own.
    mSourceWidth = width;
    mSourceHeight = height;
}

void CompositeRenderPass::setMatteTexture(GLTexture texture) {
    // Without a matte type the call is ignored, so setMatteType() has to come before this.
    if (mMatteType != kTrackMatteNone) {
        mMatteTexture = texture;
    }
}

void CompositeRenderPass::setMatteTransform(const Mat4& m) {
    mMatteDegenerate = false;
    // A column of almost no length means an axis is scaled away and the inverse is of no use.
    // drawSelf() then treats the matte as missing. A scale of (1, 0.000001, 1) sets the flag at
    // the second column.
    for (int column = 0; column < 3; ++column) {
        const Vec4 c = m.getColumn(column);
        if (std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) < 1e-5f) {
            mMatteDegenerate = true;
            break;
        }
    }
    m.getInverse(mMatteTransformInverse);
}

// ---- Render-pass operations ----

void CompositeRenderPass::prepareForFrame(const TimeUnit& time) {
    RenderPass::prepareForFrame(time);
    // Made once and kept until unprepare(). drawSelf() leaves out the copy of what lies below when
    // this pass is missing, so preparing has to come before drawing.
    if (mCopyPass == nullptr) {
        mCopyPass = std::make_unique<FullScreenRenderPass>(mParent, false, 0, -1);
        mCopyPass->setJustCopy(true);
    }
}

void CompositeRenderPass::unprepare() {
    RenderPass::unprepare();
    mCopyPass.reset();
    mEdgeBuilder.clear();
    mOutline.clear();
    mOutlineCoords.clear();
    mVertexData.clear();
    deleteShaders();
    mShaderDirty = true;
}

// ---- Parent queries ----

bool CompositeRenderPass::parentIs3D() const {
    return mLayer != nullptr && mLayer->is3D();
}

bool CompositeRenderPass::parentIsAdjustment() const {
    return mLayer != nullptr && mLayer->isAdjustmentLayer();
}

bool CompositeRenderPass::parentIsBare() const {
    if (mLayer == nullptr || (mLayer->layerType() & kLayerTypeAV) == 0) {
        return false;
    }
    // The cast is checked besides the type bit, so a layer that has the bit but is no
    // RenderAVLayer counts as not bare.
    const RenderAVLayer* avLayer = dynamic_cast<const RenderAVLayer*>(mLayer);
    return avLayer != nullptr && avLayer->isBareLayer();
}

// Decides whether GL blending can write straight into the texture that holds what lies below.
// Matte, stencil, screen texture and soft edge each rule this out.
bool CompositeRenderPass::canBlendInPlace(GLTexture previous, bool edge) const {
    if (edge || previous.id == 0 || !mDrawAsFinal || mEnableStencil || mMatteType != kTrackMatteNone ||
        mUseScreenTexture || !parentIsBare()) {
        return false;
    }
    // parentIsBare() has already ruled out a null mLayer.
    RenderComp* comp = mLayer->parentComp();
    GLFrameBufferManager* buffers = mLayer->frameBufferManager();
    // drawSelf() makes previous the render target's texture, so the current target has to be the
    // composition's own and previous the texture that the composition reads.
    return comp != nullptr && comp->belowIsOpaque() && buffers != nullptr &&
           buffers->currentDestination() == comp->getDestination() && previous.id == comp->readTexture().id;
}

// Goes from state flags to sizes, then to the texture's real size in GL, to what lies below, and
// last to the projected corners. One failed test sends the draw on to the other routes.
bool CompositeRenderPass::copiesPixelForPixel(GLTexture previous, bool edge) {
    if (edge || mContentTexture.id == 0 || mContentTexture.flipped || !mDrawAsFinal || mEnableStencil ||
        mMatteType != kTrackMatteNone || mUseScreenTexture || mAlpha < 1.0f || !parentIsBare() ||
        mResampleMode != kLayerResampleHardwareBilinear) {
        return false;
    }
    const int frameWidth = viewportWidth();
    const int frameHeight = viewportHeight();
    if (contentWidth() != frameWidth || contentHeight() != frameHeight || frameWidth <= 0 ||
        frameHeight <= 0) {
        return false;
    }
    // The shader stretches any texture over the content; a copy needs one of
    // the frame's own size. (A context older than OpenGL ES 3.1 leaves the
    // size unanswered: 0.)
    OpenGLSuite* gl = Driver::GL();
    // The binding is saved and put back, so the size query leaves the active unit as it found it.
    GLint bound = 0;
    gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    gl->glBindTexture(GL_TEXTURE_2D, mContentTexture.id);
    GLint textureWidth = 0;
    GLint textureHeight = 0;
    gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &textureWidth);
    gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &textureHeight);
    gl->glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    if (textureWidth != frameWidth || textureHeight != frameHeight) {
        return false;
    }
    if (previous.id != 0) {
        // What lies below must be hidden everywhere.
        auto* avLayer = dynamic_cast<RenderAVLayer*>(mLayer);
        if (avLayer == nullptr || !avLayer->drawsOpaqueFrame()) {
            return false;
        }
    }
    // The content's corners must land on the frame's corners, unturned and
    // unflipped, so that every pixel centre samples one texel centre.
    const Mat4 m = mProjection * mCamera * mTransform;
    const double w = frameWidth;
    const double h = frameHeight;
    // Corners go in centred with y up and come back as pixels with y down. In a 100 by 50 frame,
    // corner (100, 0) enters as (50, 25) and has to return as (100, 0) within 0.001.
    const double outline[4][2] = {{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}};
    for (const auto& corner : outline) {
        const Vec3 p = m.multAndProject(
            Vec3(static_cast<float>(corner[0] - w / 2.0), static_cast<float>(h / 2.0 - corner[1]), 0.0f));
        const double x = (p.x + 1.0) * w / 2.0;
        const double y = h / 2.0 * (1.0 - p.y);
        if (std::fabs(x - corner[0]) > 1e-3 || std::fabs(y - corner[1]) > 1e-3) {
            return false;
        }
    }
    return true;
}

// Copies the content by attaching it to a framebuffer of its own. An incomplete framebuffer gives
// false with nothing drawn, and drawSelf() goes on with its other routes.
bool CompositeRenderPass::blitContent() {
    OpenGLSuite* gl = Driver::GL();
    if (!mBlitFrameBuffer) {
        mBlitFrameBuffer = OwnedFrameBuffer::generate();
    }
    // This query returns the draw framebuffer. It stays bound as the blit's target, since only the
    // read binding is changed below.
    GLint target = 0;
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, mBlitFrameBuffer.get());
    gl->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mContentTexture.id,
                               0);
    const bool complete = gl->glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        const int w = viewportWidth();
        const int h = viewportHeight();
        gl->glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // Detached so that this framebuffer, which is kept for later draws, does not hold on to the
    // content texture.
    gl->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    // GL_FRAMEBUFFER sets the read and the draw binding together, so both end at the earlier
    // target.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    return complete;
}

int CompositeRenderPass::viewportWidth() const {
    // The frame is the composition's when the layer sits in one, otherwise the parent's; without
    // either the result is 0.
    RenderComp* comp = mLayer != nullptr ? mLayer->parentComp() : nullptr;
    if (comp != nullptr) {
        return comp->width(true);
    }
    return mParent != nullptr ? mParent->width(true) : 0;
}

int CompositeRenderPass::viewportHeight() const {
    RenderComp* comp = mLayer != nullptr ? mLayer->parentComp() : nullptr;
    if (comp != nullptr) {
        return comp->height(true);
    }
    return mParent != nullptr ? mParent->height(true) : 0;
}

int CompositeRenderPass::contentWidth() const {
    if (mSourceWidth != 0) {
        return mSourceWidth;
    }
    return mParent != nullptr ? mParent->width(true) : 0;
}

int CompositeRenderPass::contentHeight() const {
    if (mSourceHeight != 0) {
        return mSourceHeight;
    }
    return mParent != nullptr ? mParent->height(true) : 0;
}

// ---- Geometry ----

bool CompositeRenderPass::checkRotation() const {
    // The projection is left out, since only the turn of the layer against the camera counts.
    // drawSelf() softens edges only for a turned layer; an unturned one keeps its edges parallel
    // to the pixel grid.
    const Mat4 m = mCamera * mTransform;
    Vec3 position;
    Vec3 scale;
    Quaternion rotation;
    m.decompose(position, rotation, scale);
    Euler angles;
    angles.setWithQuaternion(rotation);
    return std::fabs(angles.x) > 1e-6f || std::fabs(angles.y) > 1e-6f || std::fabs(angles.z) > 1e-6f;
}

// Tells whether the projected content covers the frame, in which case drawSelf() can spare the
// copy of what lies below. Two tests have to agree: the quad's area may fall short of the frame's
// by a narrow margin only, and all four frame corners have to lie in the quad.
bool CompositeRenderPass::checkFullScreenDraw() const {
    const double frameWidth = viewportWidth();
    const double frameHeight = viewportHeight();
    const Mat4 m = mProjection * mCamera * mTransform;
    const double w = contentWidth();
    const double h = contentHeight();
    const Point outline[4] = {{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}};
    Point screen[4];
    for (int i = 0; i < 4; ++i) {
        const Vec3 p = m.multAndProject(Vec3(static_cast<float>(outline[i].x - frameWidth / 2.0),
                                             static_cast<float>(frameHeight / 2.0 - outline[i].y), 0.0f));
        screen[i] = {(p.x + 1.0) * frameWidth / 2.0, frameHeight / 2.0 * (1.0 - p.y)};
    }

    // Area of the quadrilateral as two triangles on the diagonal s0-s2.
    const Point d = {screen[2].x - screen[0].x, screen[2].y - screen[0].y};
    const double diagonal2 = d.x * d.x + d.y * d.y;
    double area = 0.0;
    if (diagonal2 > 0.0) {
        // Sums the distances of corners 1 and 3 from the diagonal. A 100 by 50 quad has a diagonal
        // of about 111.8 and two distances of about 44.7, so the area is 0.5 * 111.8 * 89.4, about
        // 5000.
        double heights = 0.0;
        for (int k : {1, 3}) {
            const Point e = {screen[k].x - screen[0].x, screen[k].y - screen[0].y};
            const double along = e.x * d.x + e.y * d.y;
            // Rounding can bring the difference just below zero for a corner on the diagonal; the
            // max keeps the root from becoming NaN.
            heights += std::sqrt(std::max(0.0, e.x * e.x + e.y * e.y - along * along / diagonal2));
        }
        area = 0.5 * std::sqrt(diagonal2) * heights;
    }
    // Corners projected to infinity give a non-finite area and count as not covering. For a 100 by
    // 50 frame the allowed shortfall is 50 + 24.75 = 74.75 square pixels out of 5000.
    if (!std::isfinite(area) ||
        frameWidth * frameHeight - area > 0.5 * frameWidth + 0.5 * (frameHeight - 0.5)) {
        return false;
    }

    // Area alone proves nothing about position: a large quad moved to one side has enough of it
    // and still leaves part of the frame bare.
    const Point corners[4] = {{0.0, frameHeight}, {0.0, 0.0}, {frameWidth, frameHeight}, {frameWidth, 0.0}};
    for (const Point& corner : corners) {
        if (!pointInPolygon(screen, 4, corner)) {
            return false;
        }
    }
    return true;
}

// Fills mVertexData with the quad and, when edge is set, has mEdgeBuilder make the strip for the
// soft edge. The sizes are read anew on each call. The vertices are not uploaded here;
// uploadAndDraw() does that.
void CompositeRenderPass::updateBuffer(bool edge) {
    if (!mVertexBuffer) {
        mVertexBuffer = OwnedBuffer::generate();
    }
    const float w = static_cast<float>(contentWidth());
    const float h = static_cast<float>(contentHeight());
    // Corners run top left, top right, bottom right, bottom left. The coordinates below follow the
    // same order, with v = 1 at the top.
    mOutline.assign({Vec2(0.0f, 0.0f), Vec2(w, 0.0f), Vec2(w, h), Vec2(0.0f, h)});
    mOutlineCoords.assign({Vec3(0.0f, 1.0f, 0.0f), Vec3(1.0f, 1.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f),
                           Vec3(0.0f, 0.0f, 0.0f)});

    if (edge) {
        // One composition pixel in layer units; the builder adds 1 percent.
        const float scale = mTransform.getAffine().averageScale();
        // A layer scaled by 0.5 gets a width of 2, which is one pixel once drawn. The caller has
        // to make sure that the scale is above zero.
        mEdgeBuilder.setEdgeWidth(1.0f / scale);
        mEdgeBuilder.setVertexBuffer(&mOutline);
        mEdgeBuilder.setTextureCoordsBuffer3(&mOutlineCoords);
        mEdgeBuilder.build();
    }

    // Strip order: corners 1, 2, 0, 3 with their texture coordinates.
    static const int kCorner[4] = {1, 2, 0, 3};
    static const float kCoords[4][2] = {{1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}};
    const std::vector<Vec2>& inner = mEdgeBuilder.innerVertices();
    // The check of edge matters, since the builder can still hold vertices from an earlier draw.
    // Any count other than four falls back to the full outline.
    const bool useInner = edge && inner.size() == 4;
    mVertexData.resize(4 * kFloatsPerVertex);
    for (int k = 0; k < 4; ++k) {
        const Vec2& p = useInner ? inner[static_cast<size_t>(kCorner[k])] : mOutline[static_cast<size_t>(kCorner[k])];
        float* v = &mVertexData[static_cast<size_t>(k * kFloatsPerVertex)];
        v[0] = p.x;
        v[1] = p.y;
        v[2] = kCoords[k][0];
        v[3] = kCoords[k][1];
        v[4] = 0.0f;
        v[5] = 1.0f;
    }
}

// ---- Shader ----

CompositeShaderOptions CompositeRenderPass::currentOptions() const {
    // Textures enter the options only as present or absent. drawSelf() therefore has to store
    // mPreviousTexture before it calls cacheShader().
    CompositeShaderOptions options;
    options.blendMode = mBlendMode;
    options.matteType = mMatteType;
    options.resampleMode = mResampleMode;
    options.useScreenTexture = mUseScreenTexture;
    options.depthPeeling = mOITLastDepthTexture != 0;
    options.withPrevious = mPreviousTexture.id != 0;
    options.drawAsFinal = mDrawAsFinal;
    options.is3D = parentIs3D();
    options.adjustmentLayer = parentIsAdjustment();
    options.lowPrecisionDepth = neddLowP();
    return options;
}

// Leaves mShader at a program that fits the current options: the one in use if nothing changed,
// else a kept one, else a new one. mShaders runs from least to most recently used and owns the
// programs; mShader only points into it.
void CompositeRenderPass::cacheShader() {
    // The layer's kind is part of the text too: a layer turned 3D needs the
    // camera, one turned into an adjustment layer its alpha rule.
    if (mShader != nullptr && (mBuiltOptions.is3D != parentIs3D() ||
                               mBuiltOptions.adjustmentLayer != parentIsAdjustment())) {
        mShaderDirty = true;
    }
    if (mShader != nullptr && !mShaderDirty) {
        return;
    }
    mShaderDirty = false;
    const CompositeShaderOptions options = currentOptions();
    if (mShader != nullptr && options == mBuiltOptions) {
        return; // switched away and back before a draw: the text is the same
    }
    mBuiltOptions = options;
    for (size_t i = 0; i < mShaders.size(); ++i) {
        // With A, B, C kept and B wanted, the rotation gives A, C, B.
        if (mShaders[i].options == options) {
            // Reused; it becomes the most recently used.
            std::rotate(mShaders.begin() + static_cast<std::ptrdiff_t>(i),
                        mShaders.begin() + static_cast<std::ptrdiff_t>(i) + 1, mShaders.end());
            mShader = mShaders.back().shader.get();
            return;
        }
    }
    // The front entry is the least recently used. mShader may still point to the erased program at
    // this moment, but it is replaced below before it is used.
    if (mShaders.size() >= kMaxKeptShaders) {
        mShaders.erase(mShaders.begin());
    }
    auto shader = std::make_unique<GLShader>(CompositeShaderSource::vertexText(options),
                                             CompositeShaderSource::fragmentText(options));
    // These two locations have to match the attribute numbers in uploadAndDraw().
    shader->addAttributeBinding("position", 0);
    shader->addAttributeBinding("inCoords", 1);
    mShader = shader.get();
    mShaders.push_back({options, std::move(shader)});
}

void CompositeRenderPass::deleteShaders() {
    mShaders.clear();
    // The list owned the program, so the pointer would dangle if it were kept.
    mShader = nullptr;
}

// ---- Drawing ----

void CompositeRenderPass::uploadAndDraw(const std::vector<float>& data) {
    OpenGLSuite* gl = Driver::GL();
    // Needs mVertexBuffer bound and the program in use. The buffer's contents are replaced on each
    // call, so the quad and the edge can go through the same buffer one after the other.
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                     GL_DYNAMIC_DRAW);
    mShader->setAttribute2fv(0, reinterpret_cast<const float*>(0), kVertexStride);
    mShader->setAttribute4fv(1, reinterpret_cast<const float*>(2 * sizeof(float)), kVertexStride);
    // 24 floats are 4 vertices, which a strip turns into two triangles. The edge data has to be
    // laid out as one strip too.
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(data.size() / kFloatsPerVertex));
    mShader->disableVertexAttributeArray(0);
    mShader->disableVertexAttributeArray(1);
}

// Builds the geometry first, because the choice of route depends on whether a soft edge exists.
// Then come the GL state, the shader with its uniforms, one or two strips, and the reset of the
// tests and blending switched on here.
void CompositeRenderPass::drawSelf(GLTexture previous, const TimeUnit& time) {
    OpenGLSuite* gl = Driver::GL();
    bool edge = mDrawEdge && checkRotation();
    if (edge) {
        // A transform without scale covers no pixel; there is no edge to soften.
        const float scale = mTransform.getAffine().averageScale();
        edge = scale > 0.0f && std::isfinite(1.0f / scale);
    }
    updateBuffer(edge);
    // An edge strip without vertices turns softening off, which also opens the blit and in-place
    // routes again.
    edge = edge && !mEdgeBuilder.result().empty();

    const bool is3D = parentIs3D();
    const bool depthPeeling = mOITLastDepthTexture != 0;
    mDrewInPlace = false;
    // The flag is taken and reset at once, so it counts for one draw. A successful blit overwrites
    // the whole frame and needs no clear.
    const bool uncleared = mTargetUncleared;
    mTargetUncleared = false;
    if (!depthPeeling && copiesPixelForPixel(previous, edge) && blitContent()) {
        return;
    }
    // Has to run before the in-place route swaps the target's texture, or the clear would wipe
    // what lies below.
    if (uncleared) {
        gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    if (depthPeeling) {
        // The test lets through fragments whose depth is equal to or greater than the stored one,
        // and each replaces the earlier one unblended.
        gl->glDisable(GL_BLEND);
        gl->glEnable(GL_DEPTH_TEST);
        gl->glDepthFunc(GL_GEQUAL);
    } else {
        mDrewInPlace = canBlendInPlace(previous, edge);
        if (mDrewInPlace) {
            // GL blending lays the layer over what lies below, in its own
            // texture; the composition takes that texture as the result.
            mLayer->frameBufferManager()->currentDestination()->setTexture(previous.id, false, true);
            // The texture is now being written to, and sampling it in the same draw is undefined
            // in GL. Emptying previous also selects the shader text without a previous texture.
            previous = GLTexture();
            gl->glEnable(GL_BLEND);
            // Alpha has its own source factor ONE. Over an opaque pixel, alpha 0.25 gives 0.25 +
            // 0.75 = 1, so the result stays opaque; with GL_SRC_ALPHA it would drop to 0.0625 +
            // 0.75 = 0.8125.
            gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            // Pixels the layer leaves uncovered must still show what lies below.
            if (mDrawAsFinal && previous.id != 0 && (is3D || mEnableStencil || !checkFullScreenDraw())) {
                // Depth testing goes off first so that stored depths cannot hold back the copy. A
                // 3D layer or a stencil needs the copy even when the quad fills the frame, since
                // those tests can reject fragments.
                gl->glDisable(GL_DEPTH_TEST);
                if (mCopyPass != nullptr) {
                    mCopyPass->draw(previous, time);
                }
            }
            gl->glDisable(GL_BLEND);
        }
        if (is3D) {
            gl->glDepthFunc(GL_LEQUAL);
            gl->glEnable(GL_DEPTH_TEST);
        } else {
            gl->glDisable(GL_DEPTH_TEST);
        }
    }
    if (mEnableStencil) {
        gl->glEnable(GL_STENCIL_TEST);
        // The reference is 0: the normal case draws where the stencil holds a mark, the inverse
        // case where it holds none. GL_KEEP leaves the mask unchanged.
        gl->glStencilFunc(mStencilInverse ? GL_EQUAL : GL_NOTEQUAL, 0, 0xFF);
        gl->glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }

    // Only gaining or losing the previous texture alters the shader text, not a change from one
    // texture to another. After the in-place route has emptied it, it counts as absent.
    if ((previous.id == 0) != (mPreviousTexture.id == 0)) {
        mShaderDirty = true;
    }
    mPreviousTexture = previous;
    cacheShader();
    mShader->useProgram();

    // Without a usable program nothing is drawn, but the state below is still reset.
    if (mShader->program() != 0) {
        // Units are given out in order of use, so absent textures leave no gaps. With a previous
        // texture and no depth peeling, previous gets unit 0 and the source unit 1.
        int unit = 0;
        if (depthPeeling) {
            mShader->setUniformTexture("lastDepthTexture", GL_TEXTURE_2D, static_cast<int>(mOITLastDepthTexture),
                                       unit++);
        }
        if (previous.id != 0) {
            mShader->setUniformTexture("previousTexture", GL_TEXTURE_2D, static_cast<int>(previous.id), unit++);
        }
        mShader->setUniformTexture("sourceTexture", GL_TEXTURE_2D, static_cast<int>(mContentTexture.id), unit++);
        if (mMatteType != kTrackMatteNone) {
            mShader->setUniformTexture("matteTexture", GL_TEXTURE_2D, static_cast<int>(mMatteTexture.id), unit++);
            mShader->setUniform1f("flip_matte", mMatteTexture.flipped ? -1.0f : 1.0f);
            mShader->setUniformMatrix4f("matteTransform", mMatteTransformInverse, 1);
            mShader->setUniform2f("matteSize", mMatteSize);
            // A missing or collapsed matte hides the layer under alpha and
            // luma mattes and shows it fully under inverted ones.
            const bool noMatte = mMatteDegenerate || mMatteTexture.id == 0;
            mShader->setUniform1f("matteAlpha", noMatte ? 0.0f : mMatteAlpha);
        }
        mShader->setUniformMatrix4f("transform", mTransform, 1);
        // Asks the options the program was built with, so the uniform fits the text in use.
        if (mBuiltOptions.is3D) {
            mShader->setUniformMatrix4f("camera", mCamera, 1);
        }
        mShader->setUniform1f("flip_source", mContentTexture.flipped ? -1.0f : 1.0f);
        mShader->setUniform1f("flip_previous", previous.flipped ? -1.0f : 1.0f);
        mShader->setUniformMatrix4f("projection", mProjection, 1);
        mShader->setUniform2f("viewPort", static_cast<float>(viewportWidth()), static_cast<float>(viewportHeight()));
        mShader->setUniform2f("sourceSize", static_cast<float>(contentWidth()), static_cast<float>(contentHeight()));
        mShader->setUniform1f("alpha", mAlpha);

        gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.get());
        uploadAndDraw(mVertexData);
        // The edge reuses the program, uniforms and buffer of the quad, so it has to follow before
        // the program is released.
        if (edge) {
            uploadAndDraw(mEdgeBuilder.result());
        }
    }

    if (depthPeeling || is3D) {
        // GL_LESS is GL's default depth function; later passes find it again with the test
        // switched off.
        gl->glDepthFunc(GL_LESS);
        gl->glDisable(GL_DEPTH_TEST);
    }
    if (mEnableStencil) {
        gl->glDisable(GL_STENCIL_TEST);
    }
    if (mDrewInPlace) {
        gl->glDisable(GL_BLEND);
    }
    mShader->unuseProgram();
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Code that binds a texture without choosing a unit then works on unit 0.
    gl->glActiveTexture(GL_TEXTURE0);
}

// ---- Machine name ----

bool neddLowP(const std::string& machine) {
    const size_t found = machine.find_first_of("iPhone");
    if (found == std::string::npos) {
        return false;
    }
    const size_t start = found + 6;
    const size_t comma = machine.find(',');
    if (comma == std::string::npos || start >= comma) {
        return false;
    }
    // isdigit() is undefined for negative values, which a plain char can hold, hence the cast.
    if (!std::isdigit(static_cast<unsigned char>(machine[start]))) {
        return false;
    }
    // Parsing stops at the first character that is no digit: 7,2 gives 7, which is below the
    // limit, and 10,3 gives 10, which is not.
    const long model = std::strtol(machine.c_str() + start, nullptr, 10);
    return model < 8;
}

bool neddLowP() {
    struct utsname name;
    // A failed call leaves no name to judge by, and the answer is then false.
    if (uname(&name) != 0) {
        return false;
    }
    return neddLowP(std::string(name.machine));
}

} // namespace Core
} // namespace Orvane
