#pragma once

#include <memory>
#include <string>
#include <vector>

#include "composition/layers/CompositeShaderSource.h"
#include "composition/layers/RenderLayer.h"
#include "foundation/Mat4.h"
#include "foundation/Vec2.h"
#include "foundation/Vec3.h"
#include "gpu/BlendModes.h"
#include "gpu/GLObject.h"
#include "gpu/PolygonEdgeBuilder.h"
#include "gpu/RenderPass.h"

namespace Orvane {
namespace Core {

class FullScreenRenderPass;
class GLShader;

// Puts one layer's content onto its composition. It draws the layer's
// rectangle through the layer's transform, camera and projection into the
// destination the composition has bound (its write texture), samples the
// content with the layer's resampling filter, applies the track matte and the
// opacity, and blends the result over the texture of what lies below (the
// previous texture, given to draw()) with one of the blend modes. Colours are
// straight alpha.
//
// Around that: an anti-aliased edge ring for rotated layers, masking through
// the stencil buffer, depth testing for 3D layers, the depth-peeling test of
// order-independent transparency, and skipping the copy of what lies below
// when the layer covers the whole frame.
//
// The shader is assembled for the current options and changed only when its
// text would change: blend mode, matte type, resample mode, screen texture,
// whether a depth-peeling texture or a previous texture is given, final or
// not, and the layer being 3D or an adjustment layer. The last few programs
// built are kept by their options, so inputs that switch back and forth
// every frame (the depth texture of depth peeling, the texture below) reuse
// a built program instead of building it again.
//
// The parent is the layer. A parent that is not a RenderLayer (or a layer
// without a composition) answers as a 2D plain layer whose composition frame
// is its own size.
class CompositeRenderPass : public RenderPass {
public:
    CompositeRenderPass(RenderLayer* layer, BlendMode mode, TrackMatteType matte, int width, int height,
                        bool useScreenTexture);
    ~CompositeRenderPass() override;

    CompositeRenderPass(const CompositeRenderPass&) = delete;
    CompositeRenderPass& operator=(const CompositeRenderPass&) = delete;

    // `previous` is what lies below (the composition's read texture).
    void drawSelf(GLTexture previous, const TimeUnit& time) override;
    void setParent(RenderPassParent* parent) override;
    // Drops the shaders, the copy pass and the geometry; the vertex buffer
    // stays until destruction.
    void unprepare() override;
    // Makes the copy pass on first use.
    void prepareForFrame(const TimeUnit& time) override;

    // Setters that change the shader text (a change rebuilds it).
    void setBlendMode(BlendMode mode);
    void setMatteType(TrackMatteType type);
    void setUseScreenTexture(bool use);
    // Forced to 0 unless the render manager enables advanced resampling; an
    // unknown mode falls back to 0 (logged once per unknown value).
    void setResampleMode(LayerResampleMode mode);
    // Only switching between 0 and a texture changes the shader.
    void setOITLastDepthTexture(unsigned int texture);
    // Apply the opacity and output the blended alpha; off, the layer's own
    // alpha is output without the opacity (layer styles run on it).
    void setDrawAsFinal(bool final);

    // Plain setters, used at the next draw.
    void setDrawEdge(bool draw) { mDrawEdge = draw; }
    void setEnableStencil(bool enable) { mEnableStencil = enable; }
    // With the stencil enabled, draw where it is 0 instead (the outside of
    // an inverted mask).
    void setStencilInverse(bool inverse) { mStencilInverse = inverse; }
    void setAlpha(float alpha) { mAlpha = alpha; }
    // The bound target was left uncleared, for a draw expected to copy the
    // content over all of it: a draw that does not clears it first. Reset
    // by the draw.
    void setTargetUncleared(bool uncleared) { mTargetUncleared = uncleared; }
    bool targetUncleared() const { return mTargetUncleared; }
    void setProjection(const Mat4& projection) { mProjection = projection; }
    void setCamera(const Mat4& camera) { mCamera = camera; }
    void setTransform(const Mat4& transform) { mTransform = transform; }
    // The layer content.
    void setSourceTexture(GLTexture texture) { mContentTexture = texture; }
    void setMatteAlpha(float alpha) { mMatteAlpha = alpha; }
    void setMatteSize(const Vec2& size) { mMatteSize = size; }
    // Pixel size of the content; 0 means the layer's scaled size.
    void setSourceSize(int width, int height);
    // Kept only while a matte type is set.
    void setMatteTexture(GLTexture texture);
    // Matte pixels to composition pixels (y down). Stores the inverse; a
    // transform that collapses an axis hides the matte.
    void setMatteTransform(const Mat4& m);

    BlendMode blendMode() const { return mBlendMode; }
    TrackMatteType matteType() const { return mMatteType; }
    LayerResampleMode resampleMode() const { return mResampleMode; }
    bool useScreenTexture() const { return mUseScreenTexture; }
    bool drawAsFinal() const { return mDrawAsFinal; }

    // Whether the last draw blended the layer by GL straight into the
    // previous texture (the fast path) instead of into the bound destination.
    bool drewInPlace() const { return mDrewInPlace; }

    // Whether the camera and transform turn the layer (any Euler angle above
    // 1e-6 in magnitude).
    bool checkRotation() const;
    // Whether the layer as drawn covers the whole composition frame.
    bool checkFullScreenDraw() const;
    // The layer's picture is its content texture, pixel for pixel: a bare
    // layer at full opacity whose content covers the frame exactly,
    // unscaled, unturned and unflipped, over nothing or hiding all of it.
    // Then the draw copies the texture instead of running the shader.
    bool copiesPixelForPixel(GLTexture previous, bool edge);

private:
    bool parentIs3D() const;
    bool parentIsAdjustment() const;
    // A layer with a source that needs only its content sampled.
    bool parentIsBare() const;
    // The fast path applies: a bare 2D layer, drawn final without edge ring,
    // stencil or matte, over a previous texture whose pixels are all opaque.
    // Then GL blending of straight-alpha colours gives exactly the shader's
    // Normal compositing (the result alpha is 1 everywhere), and the layer is
    // blended into the previous texture itself: no copy, no second read.
    bool canBlendInPlace(GLTexture previous, bool edge) const;
    // Copies the content texture into the bound destination by a frame-buffer
    // blit, which the software rasteriser does as a plain memory copy. False
    // (nothing drawn) when the texture cannot be read as a frame buffer.
    bool blitContent();
    int viewportWidth() const;
    int viewportHeight() const;
    int contentWidth() const;
    int contentHeight() const;
    CompositeShaderOptions currentOptions() const;
    void updateBuffer(bool edge);
    void cacheShader();
    void deleteShaders();
    void uploadAndDraw(const std::vector<float>& data);

    bool mDrawEdge = true;
    bool mShaderDirty = true;
    int mSourceWidth = 0;
    int mSourceHeight = 0;
    GLTexture mPreviousTexture;
    bool mEnableStencil = false;
    bool mMatteDegenerate = false;
    bool mDrawAsFinal = true;
    float mAlpha = 1.0f;
    Mat4 mCamera;
    Mat4 mTransform;
    Mat4 mProjection;
    // The program in use: one of mShaders.
    GLShader* mShader = nullptr;
    // Programs built, each with the options it was built for, least
    // recently used first; at most kMaxKeptShaders.
    struct BuiltShader {
        CompositeShaderOptions options;
        std::unique_ptr<GLShader> shader;
    };
    static constexpr size_t kMaxKeptShaders = 4;
    std::vector<BuiltShader> mShaders;
    BlendMode mBlendMode;
    Vec2 mMatteSize;
    Mat4 mMatteTransformInverse;
    float mMatteAlpha = 1.0f;
    GLTexture mMatteTexture;
    GLTexture mContentTexture;
    unsigned int mOITLastDepthTexture = 0;
    OwnedBuffer mVertexBuffer;
    // Reads the content texture for blitContent().
    OwnedFrameBuffer mBlitFrameBuffer;
    TrackMatteType mMatteType;
    LayerResampleMode mResampleMode = kLayerResampleHardwareBilinear;
    std::unique_ptr<FullScreenRenderPass> mCopyPass;
    bool mUseScreenTexture;
    PolygonEdgeBuilder mEdgeBuilder;
    std::vector<Vec2> mOutline;
    std::vector<Vec3> mOutlineCoords;
    std::vector<float> mVertexData;

    RenderLayer* mLayer;
    // The options of the program in use.
    CompositeShaderOptions mBuiltOptions;
    bool mStencilInverse = false;
    bool mDrewInPlace = false;
    bool mTargetUncleared = false;
    // The last unknown resample mode reported, so that a template value set
    // every frame is logged once.
    bool mResampleModeReported = false;
    int mReportedResampleMode = 0;
};

// True on older iPhones (model number below 8), where the depth texture of
// order-independent transparency is sampled at medium precision. Reads the
// machine name with uname.
bool neddLowP();
// The same answer for a given machine name, such as "iPhone7,2".
bool neddLowP(const std::string& machine);

} // namespace Core
} // namespace Orvane
