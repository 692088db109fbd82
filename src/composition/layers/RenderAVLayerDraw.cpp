// Drawing of a layer with content: track matte, mask, effect chain, layer
// styles and the composite pass that puts the layer over what lies below.

#include "composition/layers/RenderAVLayer.h"

#include <atomic>
#include <cstdint>
#include <vector>

#include "composition/sources/AVSource.h"
#include "composition/layers/CompositeRenderPass.h"
#include "composition/layers/MaskRender.h"
#include "composition/layers/RenderCameraLayer.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "composition/effects/RenderLayerStyle.h"
#include "foundation/Log.h"
#include "gpu/AEBlendPass.h"
#include "gpu/AEBlendPass2.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/StencilBuffer.h"
#include "shape/DrawableShape.h"

namespace Orvane {
namespace Core {

namespace {

// Clears the bound target to transparent black, so pixels that no later pass touches add nothing
// when the target is composited. The clear colour stays set in the GL state afterwards.
void clearColor() {
    OpenGLSuite* gl = Driver::GL();
    gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

// A matrix without an inverse yields the identity, so a degenerate camera transform still leaves
// the passes with a usable view.
Mat4 inverseOf(const Mat4& m) {
    Mat4 out(true);
    if (!m.getInverse(out)) {
        return Mat4(true);
    }
    return out;
}

// The camera of a 3D layer: null for a 2D layer or when the composition has
// no camera layer.
RenderCameraLayer* cameraFor(RenderLayer* layer, RenderComp* comp) {
    if (!layer->is3D() || comp == nullptr) {
        return nullptr;
    }
    RenderLayer* camera = comp->cameraLayer();
    // The type is checked before the static cast below, which has no check of its own.
    if (camera == nullptr || !camera->isCamera()) {
        return nullptr;
    }
    return static_cast<RenderCameraLayer*>(camera);
}

} // namespace

void RenderAVLayer::createDrawPasses() {
    // The pass starts with the blend mode and matte type held now. It must exist before the
    // setters, loading or unpreparing run, because they use it without a null test.
    mCompositePass = std::make_unique<CompositeRenderPass>(this, mBlendMode, mMatteType, 0, 0, false);
}

void RenderAVLayer::makeStylePasses() {
    // Each pass is made only when missing, so calling this for every frame and again at the end of
    // the style stage costs nothing once they exist.
    if (mStyleBlendPass == nullptr) {
        mStyleBlendPass = std::make_unique<AEBlendPass>(this);
    }
    if (mStyleCopyPass == nullptr) {
        mStyleCopyPass = std::make_unique<AEBlendPass2>(this);
    }
}

void RenderAVLayer::deleteStylePasses() {
    mCollapsePass.reset();
    mStyleBlendPass.reset();
    mStyleCopyPass.reset();
}

void RenderAVLayer::deleteDrawObjects() {
    mCompositePass.reset();
    removeMaskRender();
    deleteStylePasses();
}

void RenderAVLayer::contentLoadedDrawObjects() {
    mCompositePass->contentLoaded();
    if (mMask != nullptr) {
        mMask->contentLoaded();
    }
}

void RenderAVLayer::unprepareDrawObjects() {
    // Unlike the mask, the composite pass is taken to exist here, so this has to run before
    // deleteDrawObjects.
    mCompositePass->unprepare();
    if (mMask != nullptr) {
        mMask->unprepare();
    }
    for (const auto& style : mLayerStyles) {
        style->unprepare();
    }
    deleteStylePasses();
    releaseMatte();
    mMatteTexture = GLTexture();
    // Zero never equals the number of a running pass, so the next prepare makes the matte again
    // even at the same time and for the same owner.
    mMattePass = 0;
}

void RenderAVLayer::useScreenTextureForComposite() {
    mCompositePass->setUseScreenTexture(true);
}

void RenderAVLayer::setBlendMode(BlendMode mode) {
    if (!BlendModes::IsBlendMode(static_cast<int>(mode))) {
        JWLogWarn("RenderAVLayer: blend mode %d refused for layer %s; it keeps mode %d",
                  static_cast<int>(mode), layerID().c_str(), static_cast<int>(mBlendMode));
        return;
    }
    // The mode is kept in the layer as well as in the pass, so that a pass created later by
    // createDrawPasses starts with the same one.
    mBlendMode = mode;
    mCompositePass->setBlendMode(mode);
}

void RenderAVLayer::setMatteType(TrackMatteType type) {
    // The layer's own type is the lasting setting. The type in the pass can be switched off for a
    // draw by applyMatteSettings and is set again from this one.
    mMatteType = type;
    mCompositePass->setMatteType(type);
}

void RenderAVLayer::useOITLastDepthTexture(unsigned texture) {
    mCompositePass->setOITLastDepthTexture(texture);
}

// ---- Prepare ----

void RenderAVLayer::prepareForFrame(const TimeUnit& time) {
    prepareForFrameWithMask(time, false);
}

bool RenderAVLayer::matteUsableDirectly(RenderLayer* matte) {
    // A single texture with a flat placement cannot express a 3D or collapsed matte, and effects
    // change the picture, so these mattes must be drawn first.
    if (matte->is3D() || matte->isCollapse() || matte->numValidEffects() > 0) {
        return false;
    }
    // Masks and layer styles are members of this class, so a layer without the AV bit has neither
    // and must not be cast below.
    if ((matte->layerType() & kLayerTypeAV) == 0) {
        return true;
    }
    auto* av = static_cast<RenderAVLayer*>(matte);
    return !av->hasMask() && av->numberLayerStyle() == 0;
}

void RenderAVLayer::prepareMatte(RenderLayer* matte, const TimeUnit& time) {
    if (matteUsableDirectly(matte)) {
        // Sampled straight from its source with its own placement.
        matte->prepareForFrame(time);
        // No destination is taken here, and mMatteDestination stays null. That null later tells
        // applyMatteSettings to pass on the matte's own opacity, transform and size.
        mMatteTexture = matte->getOutputTexture();
        return;
    }
    const long collapsedComp = kLayerTypeCompSource | kLayerTypeCollapse;
    const bool isAV = (matte->layerType() & kLayerTypeAV) != 0;
    // Comparing with the whole mask requires both bits at once; a plain non-zero test would also
    // catch a composition that is not collapsed. The matte texture stays empty on this path.
    if ((matte->layerType() & collapsedComp) == collapsedComp && isAV &&
        !static_cast<RenderAVLayer*>(matte)->break3DDepthTest()) {
        JWLogError("Not support collapsed composite as a TrkMat layer");
        return;
    }
    GLFrameBufferManager* buffers = frameBufferManager();
    if (mParentComp == nullptr || buffers == nullptr) {
        return;
    }
    // The destination stays with the layer after this method, since the matte texture is its
    // content. releaseMatte gives it back when the matte is made again or the layer is unprepared.
    mMatteDestination = mParentComp->generateDestination();
    buffers->pushDestination(mMatteDestination);
    clearColor();
    // The matte is drawn over an empty background into a target made by the composition, so its
    // own transform, opacity, effects and styles end up in the picture.
    matte->draw(GLTexture(), time);
    buffers->popDestination(false);
    mMatteTexture = mMatteDestination->grabTextureForRead(false);
}

void RenderAVLayer::updateSource(const TimeUnit& time) {
    AVSource* source = mSource;
    if (source == nullptr) {
        return;
    }
    // A composition that must leave the depth-tested batch is not flattened, so it goes on to the
    // ordinary update below, which passes true instead of false.
    if (source->sourceType() == kAVSourceTypeComposition && isCollapse() && !break3DDepthTest()) {
        // The nested layers are drawn flattened into the parent; the
        // composition only moves to its time.
        source->update(this, parentTimeToSourceTime(time), false);
        return;
    }
    if (source->sourceType() != kAVSourceTypeText) {
        source->update(this, parentTimeToSourceTime(time), true);
        return;
    }
    // Text gets the parent time as it is, while the other sources get it converted to source time.
    source->update(this, time, true);
    const Vec2 offset = source->getTextAnchorOffset(false);
    // The text's offset is moved into the anchor, negated, and the mask shape is shifted by the
    // same offset at render resolution so that it stays aligned with the glyphs.
    mTransformManager.setAnchorOffset(Vec3(-offset.x, -offset.y, 0.0f));
    if (hasMask() && mMask->getDrawableShape() != nullptr) {
        const Vec2 scaledOffset = source->getTextAnchorOffset(true);
        Affine shift;
        shift.translate(-scaledOffset.x, -scaledOffset.y);
        mMask->getDrawableShape()->setLocalTransform(shift);
    }
    const int w = source->width(false);
    const int h = source->height(false);
    // Text can change size from frame to frame. The sizes are compared with those stored in the
    // RenderPass base, and only a change updates the layer size, the extend data and the mask
    // projection.
    if (RenderPass::width(false) != w || RenderPass::height(false) != h) {
        setWidth(w);
        setHeight(h);
        mSizeExtendData.setSourceSize(Vec2i(w, h));
        if (hasMask() && mMask->getDrawableShape() != nullptr) {
            const float halfW = static_cast<float>(width(true)) / 2.0f;
            const float halfH = static_cast<float>(height(true)) / 2.0f;
            Mat4 projection(true);
            // The projection spans the new size around the centre: a 200 x 100 layer gives -100 to
            // 100 across and 50 to -50 for the vertical bounds. A projection left from the old
            // size would stretch the mask.
            projection.setOrtho(-halfW, halfW, halfH, -halfH, -1.0f, 100.0f);
            mMask->getDrawableShape()->setProjection(projection);
        }
    }
}

namespace {

// The running matte pass of the thread (0: none) and how many are open.
thread_local uint64_t tMattePass = 0;
thread_local int tMattePassDepth = 0;
// Shared by all threads so that two threads never run passes with the same number. Numbers start
// at 1, which leaves 0 free to mean that no pass runs.
std::atomic<uint64_t> gMattePasses{0};

} // namespace

RenderAVLayer::MattePass::MattePass() {
    // Only the outermost object draws a new number. If a composition's draw opens pass 7, a layer
    // preparing inside it raises the depth to 2 and still sees 7, so mattes already made stay
    // valid.
    if (tMattePassDepth++ == 0) {
        tMattePass = ++gMattePasses;
    }
}

RenderAVLayer::MattePass::~MattePass() {
    // The number is cleared only when the outermost object goes, so a nested one ending early does
    // not make the rest of the draw repeat its mattes.
    if (--tMattePassDepth == 0) {
        tMattePass = 0;
    }
}

RenderLayer* RenderAVLayer::shownMatte() {
    RenderLayer* matte = matteLayer();
    // A hidden or empty matte counts as none here, so nothing is prepared for it and the matte
    // texture stays empty.
    return matte != nullptr && matte->visibleAtCurrentTime() && matte->layerHasContent() ? matte : nullptr;
}

bool RenderAVLayer::matteMadeFor(const TimeUnit& time) const {
    // Outside a pass the answer is always false, which forces a fresh matte. The owner is part of
    // the key because one composition can be drawn for different owners at the same time value.
    return tMattePass != 0 && mMattePass == tMattePass && mMatteSeconds == time.seconds() &&
           mMatteOwner == (mParentComp != nullptr ? mParentComp->currentOwner() : nullptr);
}

void RenderAVLayer::releaseMatte() {
    // The destination goes back to the composition that generated it. Clearing the pointer
    // afterwards prevents a second return and marks the matte as not rendered.
    if (mMatteDestination != nullptr && mParentComp != nullptr) {
        mParentComp->restoreDestination(mMatteDestination);
    }
    mMatteDestination = nullptr;
}

void RenderAVLayer::makeMatte(const TimeUnit& time) {
    // Marked first: a loop of layers that escaped the cut at load comes back
    // here and finds the matte made (empty) instead of recursing.
    mMattePass = tMattePass;
    mMatteSeconds = time.seconds();
    mMatteOwner = mParentComp != nullptr ? mParentComp->currentOwner() : nullptr;
    // The previous destination is returned before a new one may be taken; otherwise prepareMatte
    // would overwrite the pointer and the old one would never go back.
    releaseMatte();
    mMatteTexture = GLTexture();
    // Without a shown matte the key set above still stands, so the empty result is also remembered
    // for the rest of the pass.
    if (RenderLayer* matte = shownMatte()) {
        prepareMatte(matte, time);
    }
}

void RenderAVLayer::makeMatteChain(const TimeUnit& time) {
    if (matteMadeFor(time)) {
        return;
    }
    // Each matte of the chain is prepared (or drawn) by the layer above it
    // once its own matte is made, so none of them goes further down.
    std::vector<RenderAVLayer*> chain{this};
    // Walks down while each layer is matted by the next. If A is matted by B and B by C, the chain
    // becomes A, B, C; it ends early at a layer whose matte is already made.
    for (RenderAVLayer* layer = this;;) {
        RenderLayer* matte = layer->shownMatte();
        // A layer without the AV bit has no matte of its own to make, so it ends the walk. The
        // layer above it still prepares it in makeMatte.
        if (matte == nullptr || (matte->layerType() & kLayerTypeAV) == 0) {
            break;
        }
        layer = static_cast<RenderAVLayer*>(matte);
        if (layer->matteMadeFor(time)) {
            break;
        }
        chain.push_back(layer);
    }
    // Made from the far end: C, then B, then A. When A's matte B is prepared or drawn, it comes
    // back to makeMatteChain, finds its matte made and returns at once.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->makeMatte(time);
    }
}

void RenderAVLayer::prepareForFrameWithMask(const TimeUnit& time, bool drawMask) {
    // Must be alive before the chain is made, because matteMadeFor needs a running pass. Inside a
    // composition's draw it only joins the pass already open.
    const MattePass pass;
    makeMatteChain(time);
    RenderLayer::prepareForFrame(time);
    updateSource(time);
    if (!mLayerStyles.empty()) {
        makeStylePasses();
    }
    // An adjustment layer masks the picture beneath it, which is known only while drawing, so
    // drawAdjustment handles its mask instead.
    if (drawMask && hasMask() && !isAdjustmentLayer()) {
        mMask->draw(getPureSourceTexture(), time);
    }
}

// ---- Draw ----

void RenderAVLayer::draw(GLTexture source, const TimeUnit& time) {
    RenderManager* owner = manager();
    // The scope is opened before the base draw and closes when this method returns, so it spans
    // all the passes drawn for the layer. A layer without a manager opens it with a null keeper.
    const FrameKeeper::Scope scope(owner != nullptr ? owner->frameKeeper() : nullptr);
    RenderLayer::draw(source, time);
}

void RenderAVLayer::applyMatteSettings(CompositeRenderPass* pass, RenderLayer* matte) {
    if (mMatteType == kTrackMatteNone) {
        return;
    }
    // Without a matte layer the pass is switched to no matte for this draw, so the layer shows
    // unmatted. mMatteType is left alone and applies again once a matte is there.
    if (matte == nullptr) {
        pass->setMatteType(kTrackMatteNone);
        return;
    }
    pass->setMatteType(mMatteType);
    pass->setMatteTexture(mMatteTexture);
    if (mMatteDestination != nullptr) {
        // The rendered matte already carries its placement and opacity.
        pass->setMatteTransform(Mat4(true));
        // A rendered matte covers the whole composition, so its size is the composition's at
        // render resolution rather than the matte layer's.
        if (mParentComp != nullptr) {
            pass->setMatteSize(Vec2(static_cast<float>(mParentComp->width(true)),
                                    static_cast<float>(mParentComp->height(true))));
        }
        return;
    }
    // A matte sampled from its source has nothing applied yet, so the pass needs its opacity,
    // transform and size to find the matching texel.
    pass->setMatteAlpha(matte->getCurrentAlpha());
    pass->setMatteTransform(matte->getCurrentWorldAETransform(true));
    pass->setMatteSize(Vec2(static_cast<float>(matte->width(true)), static_cast<float>(matte->height(true))));
}

void RenderAVLayer::placeComposite(CompositeRenderPass* pass, const Mat4& transform) {
    RenderCameraLayer* camera = cameraFor(this, mParentComp);
    if (camera != nullptr) {
        // The view is the inverse of the camera's world transform: moving the camera right shifts
        // the layer left in the picture.
        pass->setCamera(inverseOf(camera->getCurrentWorldTransform(true)));
        pass->setTransform(transform);
        pass->setProjection(camera->getProjectionMatrix());
    } else {
        pass->setTransform(transform);
        if (mParentComp != nullptr) {
            pass->setProjection(mParentComp->compOrthoProjectionMatrix());
        }
    }
}

// Used both by the normal draw and by copiesContentOverFrame, so the test judges the same opacity,
// placement and content that the draw will use.
void RenderAVLayer::placeContent(GLTexture content) {
    mCompositePass->setAlpha(getCurrentAlpha());
    placeComposite(mCompositePass.get(), getCurrentWorldTransform(true));
    mCompositePass->setSourceTexture(content);
}

bool RenderAVLayer::copiesContentOverFrame(GLTexture background) {
    if (!isBareLayer() || mCompositePass == nullptr) {
        return false;
    }
    // A composition source draws its picture after this test: before its
    // first frame it has none to copy, and asking for one is a misuse.
    const AVSource* source = layerSource();
    if (source != nullptr && source->sourceType() == kAVSourceTypeComposition &&
        source->sourceComp() != nullptr && !source->sourceComp()->hasOutputTexture()) {
        return false;
    }
    // A bare layer has no styles, so its draw would also be final. Setting this and the placement
    // now lets the pass answer for the coming draw instead of the previous one.
    mCompositePass->setDrawAsFinal(true);
    placeContent(getSourceTexture());
    return mCompositePass->copiesPixelForPixel(background, false);
}

GLRenderDestination* RenderAVLayer::beginStyleStage(const TimeUnit& time) {
    // With styles the composite goes to a separate destination that endOfDrawStyle must close. A
    // null result means there is nothing to close, and callers skip that step.
    if (!mLayerStyles.empty()) {
        return startToDrawStyle(time);
    }
    mCompositePass->setDrawAsFinal(true);
    return nullptr;
}

GLTexture RenderAVLayer::lastEffectOutput(GLTexture fallback) {
    // The base class is named explicitly because the override in this class is not meant here: the
    // result of the effect chain is wanted, or the fallback when no effect is valid.
    return numValidEffects() > 0 ? RenderLayer::getOutputTexture() : fallback;
}

void RenderAVLayer::drawCollapsed(GLTexture readTexture, const TimeUnit& time, RenderLayer* matte) {
    GLFrameBufferManager* buffers = frameBufferManager();
    if (mParentComp == nullptr || buffers == nullptr) {
        return;
    }
    const int compW = mParentComp->width(true);
    const int compH = mParentComp->height(true);
    // Collapsed content is first flattened into a picture of composition size, then goes through
    // effects, then is composited. The effects thus see the placed picture instead of the layer's
    // own pixels.
    GLRenderDestination* flat = mParentComp->generateDestination();
    buffers->pushDestination(flat);
    clearColor();
    if (mCollapsePass == nullptr) {
        mCollapsePass =
            std::make_unique<CompositeRenderPass>(this, BlendModeNormal, kTrackMatteNone, 0, 0, false);
    }
    RenderCameraLayer* camera = cameraFor(this, mParentComp);
    if ((layerType() & kLayerTypeCompSource) != 0) {
        // The nested layers already carry this layer's opacity and transform.
        mCollapsePass->setAlpha(1.0f);
        // The identity transform and full opacity keep the placement from being applied twice; the
        // source size is the composition's for the same reason. Other collapsed layers take the
        // branch below with their own alpha, transform and size.
        mCollapsePass->setTransform(Mat4(true));
        if (camera != nullptr) {
            mCollapsePass->setCamera(inverseOf(camera->getCurrentWorldTransform(true)));
            mCollapsePass->setProjection(camera->getProjectionMatrix());
        } else {
            mCollapsePass->setProjection(mParentComp->compOrthoProjectionMatrix());
        }
        mCollapsePass->setSourceSize(compW, compH);
    } else {
        mCollapsePass->setAlpha(getCurrentAlpha());
        mCollapsePass->setTransform(getCurrentWorldTransform(true));
        if (camera != nullptr) {
            mCollapsePass->setCamera(inverseOf(camera->getCurrentWorldTransform(true)));
            mCollapsePass->setProjection(camera->getProjectionMatrix());
        } else {
            mCollapsePass->setProjection(mParentComp->compOrthoProjectionMatrix());
        }
        mCollapsePass->setSourceSize(width(true), height(true));
    }
    mCollapsePass->setSourceTexture(getSourceTexture());
    mCollapsePass->setMatteType(kTrackMatteNone);
    mCollapsePass->setResampleMode(kLayerResampleHardwareBilinear);
    mCollapsePass->setDrawEdge(true);
    mCollapsePass->draw(GLTexture(), time);
    buffers->popDestination(false);
    const GLTexture flattened = flat->grabTextureForRead(false);

    // Runs the effect chain on the flattened picture, after its destination has been popped, so
    // that the texture is not read while it is still the target.
    RenderLayer::drawSelf(flattened, time);

    GLRenderDestination* styleDestination = beginStyleStage(time);
    // Opacity, camera and transform are already in the flattened picture, so this pass places it
    // one to one over the composition with neutral values.
    mCompositePass->setAlpha(1.0f);
    mCompositePass->setCamera(Mat4(true));
    mCompositePass->setTransform(Mat4(true));
    mCompositePass->setProjection(mParentComp->compOrthoProjectionMatrix());
    mCompositePass->setSourceTexture(lastEffectOutput(flattened));
    mCompositePass->setSourceSize(compW, compH);
    applyMatteSettings(mCompositePass.get(), matte);
    mCompositePass->setResampleMode(resampleMode());
    mCompositePass->setDrawEdge(false);
    mCompositePass->draw(readTexture, time);
    // Returned only after the composite has drawn, because without effects the pass samples this
    // destination's texture directly.
    mParentComp->restoreDestination(flat);
    if (styleDestination != nullptr) {
        endOfDrawStyle(styleDestination, readTexture, time);
    }
}

void RenderAVLayer::drawAdjustment(GLTexture readTexture, const TimeUnit& time, RenderLayer* matte) {
    GLFrameBufferManager* buffers = frameBufferManager();
    // Taken before the effects and the mask run, since it is the target that will receive the
    // stencil and is compared with the composition's own destination.
    GLRenderDestination* current = buffers != nullptr ? buffers->currentDestination() : nullptr;
    // The effects run on the picture beneath the layer, which is what an adjustment layer changes.
    RenderLayer::drawSelf(readTexture, time);

    const bool masked = hasMask() && mParentComp != nullptr;
    int stencil = -1;
    if (masked) {
        if (mMask->getDrawableShape() == nullptr) {
            // The shape is used without a null test below, so a mask that has none yet is prepared
            // first.
            mMask->prepareForFrame(time);
        }
        DrawableShape* shape = mMask->getDrawableShape();
        RenderCameraLayer* camera = cameraFor(this, mParentComp);
        if (camera != nullptr) {
            shape->setProjection(camera->getProjectionMatrix());
            // The shape is placed in the composition with the same camera and world transform as
            // the layer, so the stencil falls where the layer lies. Without a camera the world
            // transform alone is enough.
            shape->setThirdTransform(inverseOf(camera->getCurrentWorldTransform(true)) *
                                     getCurrentWorldTransform(true));
        } else {
            shape->setProjection(mParentComp->compOrthoProjectionMatrix());
            shape->setThirdTransform(getCurrentWorldTransform(true));
        }
        const GLTexture effected = lastEffectOutput(readTexture);
        if (mParentComp->getDestination() == current && mParentComp->depthBuffer() >= 0) {
            // Inside the composition the mask shares its depth-stencil buffer.
            stencil = mParentComp->depthBuffer();
            mMask->setThirdStencil(stencil);
            mMask->draw(effected, time);
            // The shared buffer is lent for this one draw only; left in place, later draws of the
            // mask would go on using the composition's buffer.
            mMask->removeThirdStencil();
        } else {
            mMask->draw(effected, time);
            // When the layer draws elsewhere, the mask uses its own stencil buffer. A missing one
            // gives -1, and the stencil steps below are then skipped.
            stencil = mMask->getStencilBuffer() != nullptr ? mMask->getStencilBuffer()->renderBuffer() : -1;
        }
        if (current != nullptr && stencil >= 0) {
            current->setAttachment(GLRenderDestination::kStencilAttachment, stencil, false);
            mCompositePass->setEnableStencil(true);
            // The stencil holds the inside of the shape; an inverted mask
            // adjusts the outside and leaves the inside as it lies below.
            mCompositePass->setStencilInverse(mMask->isShapeInverse());
        }
    }

    GLRenderDestination* styleDestination = beginStyleStage(time);
    mCompositePass->setAlpha(getCurrentAlpha());
    placeComposite(mCompositePass.get(), getCurrentWorldTransform(true));
    // With a mask the picture comes from the mask's output, which was drawn from the effect
    // result, so effects are included either way.
    mCompositePass->setSourceTexture(masked ? mMask->getOutputTexture() : lastEffectOutput(readTexture));
    applyMatteSettings(mCompositePass.get(), matte);
    mCompositePass->setDrawEdge(false);
    mCompositePass->setResampleMode(resampleMode());
    mCompositePass->draw(readTexture, time);
    // The same condition as for attaching, so exactly what was attached is removed. The stencil
    // switches are reset because this pass is reused, and the next draw would otherwise be clipped
    // too.
    if (masked && current != nullptr && stencil >= 0) {
        current->removeAttachment(GLRenderDestination::kStencilAttachment);
        mCompositePass->setEnableStencil(false);
        mCompositePass->setStencilInverse(false);
    }
    if (styleDestination != nullptr) {
        endOfDrawStyle(styleDestination, readTexture, time);
    }
}

void RenderAVLayer::drawSelf(GLTexture readTexture, const TimeUnit& time) {
    RenderLayer* matte = matteLayer();
    // The mask is drawn first because the effects and the composite below take the masked picture
    // as their input.
    if (hasMask() && !isAdjustmentLayer()) {
        mMask->draw(getPureSourceTexture(), time);
    }
    // Collapsed and adjustment layers run their effects inside their own methods, on the flattened
    // picture or the one beneath, so running them here would use the wrong input.
    if (!shouldCollapse() && !isAdjustmentLayer()) {
        RenderLayer::drawSelf(getPureSourceTexture(), time);
    }

    if (shouldCollapse()) {
        drawCollapsed(readTexture, time, matte);
    } else if (isAdjustmentLayer()) {
        drawAdjustment(readTexture, time, matte);
    } else {
        // Begun before the composite draws, because it pushes the destination that should catch
        // the layer's picture for the styles.
        GLRenderDestination* styleDestination = beginStyleStage(time);
        placeContent(lastEffectOutput(getSourceTexture()));
        placeMaskedPart();
        applyMatteSettings(mCompositePass.get(), matte);
        mCompositePass->setResampleMode(resampleMode());
        mCompositePass->draw(readTexture, time);
        if (styleDestination != nullptr) {
            endOfDrawStyle(styleDestination, readTexture, time);
        }
    }

    // The drawn matte stays until the matte is made again: a layer drawn
    // again at the same time in this pass (the matte of the layer above it,
    // then in its composition's turn) composites with the same one.
}

// ---- Layer styles ----

GLRenderDestination* RenderAVLayer::startToDrawStyle(const TimeUnit&) {
    // The result is only an input for the styles, so the pass must not treat this draw as the last
    // one; endOfDrawStyle puts the picture over the background.
    mCompositePass->setDrawAsFinal(false);
    GLFrameBufferManager* buffers = frameBufferManager();
    if (mParentComp == nullptr || buffers == nullptr) {
        return nullptr;
    }
    GLRenderDestination* destination = mParentComp->generateDestination();
    buffers->pushDestination(destination);
    clearColor();
    return destination;
}

void RenderAVLayer::endOfDrawStyle(GLRenderDestination* destination, GLTexture readTexture, const TimeUnit& time) {
    GLFrameBufferManager* buffers = frameBufferManager();
    if (destination == nullptr || buffers == nullptr || mParentComp == nullptr) {
        return;
    }
    // The layer's picture is complete, so its destination is popped before its texture is read.
    // This balances the push in startToDrawStyle.
    buffers->popDestination(false);
    makeStylePasses();
    // Two buffers take turns, since a pass cannot read the texture it draws into: each style reads
    // the result so far from one and writes to the other.
    GLRenderDestination* styleBuffers[2] = {mParentComp->generateDestination(),
                                            mParentComp->generateDestination()};
    // These are flat, full-size passes whose order alone decides the result, so depth values left
    // by 3D layers must not reject their pixels.
    Driver::GL()->glDisable(GL_DEPTH_TEST);
    const GLTexture layerImage = destination->grabTextureForRead(false);
    int k = 0;
    bool first = true;
    for (const auto& style : mLayerStyles) {
        buffers->pushDestination(styleBuffers[k]);
        Driver::GL()->glClear(GL_COLOR_BUFFER_BIT);
        style->setLayerTexture(layerImage, readTexture);
        // The first style needs something to build on, so the plain layer picture is copied into
        // buffer 0 and the style then draws into buffer 1. A second style reads buffer 1 and
        // writes buffer 0.
        if (first) {
            mStyleCopyPass->setBlendMode(BlendModeNormal);
            mStyleCopyPass->draw(layerImage, time);
            buffers->popDestination(false);
            k = 1 - k;
            buffers->pushDestination(styleBuffers[k]);
            clearColor();
            first = false;
        }
        style->draw(styleBuffers[1 - k]->grabTextureForRead(false), time);
        buffers->popDestination(false);
        // After the swap k names the buffer to write next and 1 - k holds the latest result. One
        // style leaves k = 0 with the picture in buffer 1; two leave k = 1 with it in buffer 0.
        k = 1 - k;
    }
    const int compW = mParentComp->width(true);
    const int compH = mParentComp->height(true);
    mStyleBlendPass->setAlpha(getCurrentAlpha());
    mStyleBlendPass->setBlendMode(BlendModeNormal);
    // The styled picture is blended over the same background the layer was given, into the
    // destination that is current again after the pops. Both are composition-sized, hence the
    // identity transform.
    mStyleBlendPass->setPreviousTexture(readTexture);
    mStyleBlendPass->setViewSize(compW, compH);
    mStyleBlendPass->setSourceTextureSize(compW, compH);
    mStyleBlendPass->setTransForm(Affine());
    mStyleBlendPass->draw(styleBuffers[1 - k]->grabTextureForRead(false), time);
    // The buffers go back only now, after the final blend has read the last result, and the
    // layer's own destination goes with them because each style was given its texture.
    mParentComp->restoreDestination(styleBuffers[0]);
    mParentComp->restoreDestination(styleBuffers[1]);
    mParentComp->restoreDestination(destination);
}

} // namespace Core
} // namespace Orvane
