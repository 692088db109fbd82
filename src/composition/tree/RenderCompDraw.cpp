// Composition drawing: ping-pong textures, 3D batches, depth peeling, the
// destination pool, cameras and the flip pass.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <unordered_set>

#include "composition/layers/CompositeRenderPass.h"
#include "composition/layers/RenderCameraLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "foundation/Log.h"
#include "foundation/TimeUnit.h"
#include "gpu/Driver.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLBase.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"

namespace Orvane {
namespace Core {

void RenderComp::draw(GLTexture texture, const TimeUnit&) {
    // Each layer's track matte is made once per time in the whole drawing.
    const RenderAVLayer::MattePass mattes;
    // A composition always draws at its own current time.
    RenderPass::draw(texture, currentLocalTime());
}

namespace {

// The batch layer as a layer with content, null for other kinds.
RenderAVLayer* asAVLayer(RenderLayer* layer) {
    return layer != nullptr && (layer->layerType() & kLayerTypeAV) != 0 ? static_cast<RenderAVLayer*>(layer)
                                                                        : nullptr;
}

RenderCameraLayer* asCamera(RenderLayer* layer) {
    return layer != nullptr && (layer->layerType() & kLayerTypeCamera) != 0
               ? static_cast<RenderCameraLayer*>(layer)
               : nullptr;
}

void setOITDepth(RenderLayer* layer, unsigned texture) {
    if (RenderAVLayer* av = asAVLayer(layer)) {
        av->useOITLastDepthTexture(texture);
    }
}

// The composition source of a layer, null when its source draws no composition.
AVSource* compSourceOf(RenderLayer* layer) {
    RenderAVLayer* av = asAVLayer(layer);
    if (av == nullptr) {
        return nullptr;
    }
    AVSource* source = av->layerSource();
    return source != nullptr && source->sourceComp() != nullptr ? source : nullptr;
}

// Whether `layer` is a collapsed precomposition without styles, mask or
// effects: such a layer is flattened, its layers drawn straight into the
// composition that draws it.
bool flattens(RenderLayer* layer) {
    RenderAVLayer* av = asAVLayer(layer);
    return av != nullptr && (layer->layerType() & kLayerTypeCompSource) != 0 &&
           (layer->layerType() & kLayerTypeCollapse) != 0 && !av->break3DDepthTest();
}

// The precomposition of a flattened layer's source whose layers draw into
// `self`'s picture while `self` draws the layers of `source`; null when
// there is none or it is one of those two.
RenderComp* flattenedPrecomp(AVSource* layerSource, const RenderComp* self, const RenderComp* source) {
    RenderComp* precomp = layerSource != nullptr ? layerSource->sourceComp() : nullptr;
    return precomp != self && precomp != source ? precomp : nullptr;
}

void clearColor(OpenGLSuite* gl) {
    gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

// An RGBA texture of w x h for a composition's pictures, sampled linearly
// and clamped at its edges.
OwnedTexture makeCompPictureTexture(int w, int h) {
    OpenGLSuite* gl = Driver::GL();
    OwnedTexture made = OwnedTexture::generate();
    gl->glBindTexture(GL_TEXTURE_2D, made.get());
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    return made;
}

} // namespace

void RenderComp::prepareForFrame(const TimeUnit& time) {
    // The topmost camera (last in load order) that shows at this time wins;
    // without one the camera of an earlier frame stays.
    for (auto it = mCameras.rbegin(); it != mCameras.rend(); ++it) {
        RenderCameraLayer* camera = *it;
        if (camera != nullptr && camera->enabled() && camera->visibleAt(time)) {
            mActiveCamera = camera;
            break;
        }
    }
    // Layers without content are never drawn, but others use their
    // transforms and projections.
    for (RenderLayer* layer : layers()) {
        if (!layer->visibleAt(time)) {
            layer->unprepare();
        } else if (!layer->layerHasContent()) {
            layer->prepareForFrame(time);
        }
    }

    const int w = width(true);
    const int h = height(true);
    const size_t heldBefore = heldPictureBytes();
    // Taking from the pool tells the keeper, which may trim: the picture
    // being made counts as drawn so that it is not let go half made.
    ++mDrawsInProgress;
    OpenGLSuite* gl = Driver::GL();
    for (size_t slot = 0; slot < mTextures.size() && slot < 2; ++slot) {
        if (mTextures[slot] != 0) {
            continue;
        }
        OwnedTexture made = takePictureTexture(w, h);
        if (!made) {
            made = makeCompPictureTexture(w, h);
        }
        mTextures[slot] = made.get();
        mMadeTextures.push_back(std::move(made));
    }
    if (mCompDestination == nullptr) {
        mCompDestination =
            std::make_unique<GLRenderDestination>(w, h, static_cast<int>(readTexture().id), false, -1);
    }
    if (!mDepthBuffer) {
        mDepthBuffer = takeDepthBuffer(w, h);
    }
    if (!mDepthBuffer) {
        GLint previous = 0;
        gl->glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
        mDepthBuffer = OwnedRenderBuffer::generate();
        gl->glBindRenderbuffer(GL_RENDERBUFFER, mDepthBuffer.get());
        gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        gl->glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
    }
    if (heldPictureBytes() != heldBefore) {
        notePictureUse();
    }
    --mDrawsInProgress;
}

RenderComp* RenderComp::frameBudgetOwner() {
    RenderManager* owner = manager();
    return owner != nullptr ? static_cast<RenderComp*>(owner) : this;
}

bool RenderComp::enterNesting(RenderComp* budget) {
    if (budget->mDrawDepth >= kMaxNesting) {
        if (!budget->mNestingLogged) {
            budget->mNestingLogged = true;
            JWLogError("RenderComp: composition %s nests deeper than %d compositions, drawn empty", writtenName().c_str(),
                       kMaxNesting);
        }
        return false;
    }
    ++budget->mDrawDepth;
    return true;
}

void RenderComp::drawSelf(GLTexture, const TimeUnit& time) {
    GLFrameBufferManager* buffers = frameBufferManager();
    if (mCompDestination == nullptr || buffers == nullptr) {
        return;
    }
    // Every composition drawn inside one frame shares the frame's budget of
    // sleeping query polls.
    RenderComp* budget = frameBudgetOwner();
    if (budget->mDrawDepth == 0) {
        budget->mOITQueryPollsLeft = kOITQueryPollsPerFrame;
        ++budget->mFrameSerial;
    }
    if (!enterNesting(budget)) {
        return;
    }
    ++mDrawsInProgress;
    notePictureUse();
    // The picture of another time drawn in this frame may still be shown
    // by other layers (or be in use as one's input): it is kept aside.
    keepHeldPicture(budget);

    buffers->pushDestination(mCompDestination.get());
    // Every layer clears the texture it draws into, so nothing is cleared
    // here: a clear queued now would be waited for by the uploads of the
    // layers' sources below.
    flipReadAndWrite();
    mBelowOpaque = false;
    mResultOpaque = false;
    bool first = true;
    DrawBatch batch;
    std::deque<FlattenStep> steps;
    layersReserve(this, batch, first, time, nullptr, steps);
    drawLayers(batch, nullptr, first, time);
    if (first) {
        // No layer drew: the picture is empty. The software rasteriser keeps
        // a clear with nothing drawn after it pending, and drops it when the
        // texture is detached below: the flush carries it out.
        clearColor(Driver::GL());
        Driver::GL()->glFlush();
    }
    // The last target becomes the read texture. The new write texture is
    // not cleared: the flip pass covers all of it, and a layer clears it
    // before drawing there.
    flipReadAndWrite();

    // A plain copy into the composition's own texture is left out; one into
    // a custom output is still needed there.
    if (shouldDrawFlipVerticalPass() && (mFlipPass->useCustomOutputDestination() || !flipPassIsPlainCopy())) {
        drawFlipPass();
    } else {
        mCompDestination->setTexture(readTexture().id, false, true);
        buffers->popDestination(false);
        mFlipPassDrawn = false;
    }
    --budget->mDrawDepth;
    --mDrawsInProgress;
    mPictureHeld = true;
    mPictureKey = pictureKey(time, mCurrentOwner);
    mPictureFrame = budget->mFrameSerial;
    if (budget->mDrawDepth == 0) {
        budget->releaseFramePictures();
    }
}

bool RenderComp::canKeepPictures() const {
    return !isMainComp() && mCompDestination != nullptr && mTextures.size() >= 2 &&
           mTextures[0] != mTextures[1] && ownsTexture(mReadIndex) &&
           (mFlipPass == nullptr || !mFlipPass->useCustomOutputDestination());
}

OwnedTexture* RenderComp::readSlotTexture() {
    const unsigned name = mTextures[static_cast<size_t>(mReadIndex)];
    for (OwnedTexture& made : mMadeTextures) {
        if (made.get() == name && name != 0) {
            return &made;
        }
    }
    return nullptr;
}

void RenderComp::keepHeldPicture(RenderComp* budget) {
    if (!mPictureHeld || mPictureFrame != budget->mFrameSerial || !canKeepPictures()) {
        return;
    }
    const int w = width(true);
    const int h = height(true);
    const size_t bytes = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)) * 4u;
    OwnedTexture* held = readSlotTexture();
    if (held == nullptr || budget->mKeptPictureBytes + bytes > kMaxKeptPictureBytes) {
        return;
    }
    OwnedTexture fresh = makeCompPictureTexture(w, h);
    if (!fresh) {
        return;
    }
    mKeptPictures[mPictureKey] = std::move(*held);
    *held = std::move(fresh);
    mTextures[static_cast<size_t>(mReadIndex)] = held->get();
    mCompDestination->setTexture(held->get(), false, false);
    mPictureHeld = false;
    budget->mKeptPictureBytes += bytes;
    if (mKeptFrame != budget->mFrameSerial) {
        mKeptFrame = budget->mFrameSerial;
        budget->mPictureKeepers.push_back(this);
    }
}

bool RenderComp::showPicture(const TimeUnit& time, const RenderAVLayer* owner) {
    const PictureKey key = pictureKey(time, owner);
    const uint64_t frame = frameBudgetOwner()->mFrameSerial;
    if (mPictureHeld && mPictureKey == key) {
        // Shown in this frame: kept aside if another time is drawn after.
        mPictureFrame = frame;
        notePictureUse();
        return true;
    }
    auto kept = mKeptPictures.find(key);
    if (kept == mKeptPictures.end()) {
        return false;
    }
    OwnedTexture* slot = canKeepPictures() ? readSlotTexture() : nullptr;
    if (slot == nullptr) {
        mKeptPictures.clear();
        return false;
    }
    OwnedTexture picture = std::move(kept->second);
    mKeptPictures.erase(kept);
    if (mPictureHeld && mPictureFrame == frame) {
        // Its place taken, the picture held is kept aside in turn.
        mKeptPictures[mPictureKey] = std::move(*slot);
    }
    *slot = std::move(picture);
    mTextures[static_cast<size_t>(mReadIndex)] = slot->get();
    mCompDestination->setTexture(slot->get(), false, false);
    mPictureHeld = true;
    mPictureKey = key;
    mPictureFrame = frame;
    notePictureUse();
    return true;
}

void RenderComp::releaseFramePictures() {
    for (RenderComp* keeper : mPictureKeepers) {
        keeper->mKeptPictures.clear();
    }
    mPictureKeepers.clear();
    mKeptPictureBytes = 0;
}

void RenderComp::drawFlipPass() {
    GLFrameBufferManager* buffers = frameBufferManager();
    if (mFlipPass->useCustomOutputDestination()) {
        if (mDrawFinalToReadTextureFirst) {
            if (!flipPassIsPlainCopy()) {
                mFlipPass->setJustCopy(false);
                mFlipPass->setForceUnuseCustomOutputDestination(true);
                mFlipPass->draw(readTexture(), currentLocalTime());
                // The picture in the write texture becomes the read one.
                mReadIndex = 1 - mReadIndex;
            }
            mCompDestination->setTexture(readTexture().id, false, true);
            buffers->popDestination(false);
            mFlipPass->setForceUnuseCustomOutputDestination(false);
            if (!mReadTextureOnly) {
                mFlipPass->setJustCopy(true);
                mFlipPass->draw(readTexture(), currentLocalTime());
            }
        } else {
            buffers->popDestination(false);
            mFlipPass->setJustCopy(false);
            mFlipPass->draw(readTexture(), currentLocalTime());
        }
    } else {
        mFlipPass->setJustCopy(false);
        mFlipPass->draw(readTexture(), currentLocalTime());
        // The flipped image sits in the write texture: it becomes the read one.
        mReadIndex = 1 - mReadIndex;
        buffers->popDestination(false);
    }
    mFlipPassDrawn = true;
}

void RenderComp::layersReserve(RenderComp* source, DrawBatch& batch, bool& first, const TimeUnit& time,
                               const FlattenStep* via, std::deque<FlattenStep>& steps) {
    if (source == nullptr) {
        return;
    }
    for (RenderLayer* layer : source->layers()) {
        if (!layer->enabled() || !layer->visibleAtCurrentTime()) {
            continue;
        }
        layer->preparePropertyForFrame(time);
        if (!layer->layerHasContent()) {
            continue;
        }
        RenderAVLayer* av = asAVLayer(layer);
        const long type = layer->layerType();
        if (flattens(layer)) {
            AVSource* avSource = av->layerSource();
            if (RenderComp* precomp = flattenedPrecomp(avSource, this, source)) {
                RenderComp* budget = frameBudgetOwner();
                if (precomp->enterNesting(budget)) {
                    avSource->update(av, layer->parentTimeToSourceTime(time), false);
                    // The batch may hold this precomposition's layers reached
                    // through other collapsed layers as well: each is drawn
                    // with the owner and time recorded here.
                    steps.push_back(FlattenStep{precomp, av, precomp->currentLocalTime(), via});
                    const FlattenStep* step = &steps.back();
                    layersReserve(precomp, batch, first, step->time, step, steps);
                    --budget->mDrawDepth;
                }
                continue;
            }
        }
        if ((type & kLayerType3D) != 0) {
            const bool alone =
                (type & kLayerTypeAdjustment) != 0 || (av != nullptr && av->break3DDepthTest());
            if (!alone) {
                batch.push_back(BatchEntry{layer, time, via});
                continue;
            }
        }
        if (!batch.empty()) {
            // The batch's layers are drawn each with its own flattening:
            // this layer's is set again after them.
            drawLayers(batch, nullptr, first, time);
            batch.clear();
            restoreFlattening(via);
        }
        drawLayers(batch, layer, first, time);
    }
}

void RenderComp::restoreFlattening(const FlattenStep* step) {
    for (; step != nullptr; step = step->outer) {
        step->comp->setCurrentCompTime(step->time);
        step->comp->setCurrentOwner(step->owner);
    }
}

void RenderComp::drawLayers(const DrawBatch& batch, RenderLayer* single, bool& first, const TimeUnit& time) {
    OpenGLSuite* gl = Driver::GL();
    if (batch.size() > 1 && mOITBlend) {
        drawPeeledBatch(batch, first, time);
        mBelowOpaque = false; // peeled layers are not followed
    } else if (!batch.empty()) {
        drawDepthBatch(batch, first);
    }
    if (!batch.empty()) {
        mResultOpaque = false;
    }

    if (single == nullptr) {
        return;
    }
    if (single->isAdjustmentLayer() && single->numValidEffects() == 0) {
        return;
    }
    if (first && fillsBackgroundUnder(single)) {
        // The layer is laid over the background colour here, as the flip
        // pass would lay it: the picture is then opaque and that pass is
        // left out. The flush carries the clear out before the texture is
        // detached (see the empty frame in drawSelf).
        gl->glClearColor(mBackgroundColor.r(), mBackgroundColor.g(), mBackgroundColor.b(), 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glFlush();
        mBelowOpaque = true;
        mResultOpaque = true;
        first = false;
    }
    flipReadAndWrite();
    const GLTexture background = first ? GLTexture() : readTexture();
    // A layer whose content is copied over the whole frame needs no clear
    // before: the software rasteriser would make the copy wait for it. Its
    // composite pass clears after all if it does not copy.
    RenderAVLayer* av = asAVLayer(single);
    CompositeRenderPass* pass = av != nullptr ? av->compositeRenderPass() : nullptr;
    if (pass != nullptr && av->copiesContentOverFrame(background)) {
        pass->setTargetUncleared(true);
    } else {
        clearColor(gl);
    }
    if (single->is3D()) {
        mCompDestination->setAttachment(GL_DEPTH_ATTACHMENT, depthBuffer(), false);
        gl->glEnable(GL_DEPTH_TEST);
        gl->glClearDepthf(1.0f);
        gl->glClear(GL_DEPTH_BUFFER_BIT);
        setOITDepth(single, 0);
        single->draw(background, time);
        mCompDestination->removeAttachment(GL_DEPTH_ATTACHMENT);
        gl->glDisable(GL_DEPTH_TEST);
    } else {
        gl->glDisable(GL_DEPTH_TEST);
        setOITDepth(single, 0);
        single->draw(background, time);
    }
    if (pass != nullptr && pass->targetUncleared()) {
        // The layer drew nothing here after all.
        pass->setTargetUncleared(false);
        clearColor(gl);
    }
    if (pass != nullptr && pass->drewInPlace()) {
        // The layer was blended into the read texture: that one holds the
        // result, as the write texture does after any other layer.
        flipReadAndWrite();
    }
    const bool opaqueFrame = av != nullptr && av->drawsOpaqueFrame();
    // Compositing over opaque pixels leaves them opaque; layer styles are
    // not followed, so they end the opaque run.
    if (mBelowOpaque) {
        mBelowOpaque = av == nullptr || av->numberLayerStyle() == 0;
    } else {
        mBelowOpaque = opaqueFrame;
    }
    // Stricter: only a bare layer (normal blending, nothing that could take
    // alpha away from what lies below) keeps an opaque picture opaque.
    if (opaqueFrame) {
        mResultOpaque = true;
    } else if (av == nullptr || !av->isBareLayer()) {
        mResultOpaque = false;
    }
    first = false;
}

void RenderComp::drawDepthBatch(const DrawBatch& batch, bool& first) {
    OpenGLSuite* gl = Driver::GL();
    mCompDestination->setAttachment(GL_DEPTH_ATTACHMENT, depthBuffer(), false);
    bool depthCleared = false;
    for (const auto& entry : batch) {
        RenderLayer* layer = entry.layer;
        if (layer->isAdjustmentLayer() && layer->numValidEffects() == 0) {
            continue;
        }
        swapReadAndWrite();
        if (!depthCleared) {
            gl->glEnable(GL_DEPTH_TEST);
            gl->glClearDepthf(1.0f);
            gl->glClear(GL_DEPTH_BUFFER_BIT);
            depthCleared = true;
        }
        setOITDepth(layer, 0);
        restoreFlattening(entry.flattening);
        layer->draw(first ? GLTexture() : readTexture(), entry.time);
        first = false;
    }
    mCompDestination->removeAttachment(GL_DEPTH_ATTACHMENT);
    gl->glDisable(GL_DEPTH_TEST);
}

void RenderComp::drawPeeledBatch(const DrawBatch& batch, bool& first, const TimeUnit& time) {
    OpenGLSuite* gl = Driver::GL();
    GLFrameBufferManager* buffers = frameBufferManager();

    // Clip planes fitted to the batch keep the depth textures precise.
    RenderCameraLayer* camera = asCamera(cameraLayer());
    float n = std::numeric_limits<float>::max();
    float f = 0.0f;
    bool measured = false;
    for (const auto& entry : batch) {
        RenderAVLayer* av = asAVLayer(entry.layer);
        if (av == nullptr) {
            continue;
        }
        restoreFlattening(entry.flattening);
        const Vec2 limits = av->getLimitDistanceToCamera(entry.time, true);
        if (limits.x > limits.y) {
            continue; // no camera distance for this layer
        }
        n = std::min(n, limits.x);
        f = std::max(f, limits.y);
        measured = true;
    }
    // Without any measured layer the planes stay as they are (fitting to the
    // empty range would put the near plane at the largest float).
    if (camera != nullptr && measured) {
        const float range = std::max(f - std::max(n, 0.0f), 10.0f);
        const float nearPlane = std::max(n - range * 0.1f, 1.0f);
        camera->setNearFar(nearPlane, nearPlane + 1.0f + range * 1.1f, true);
    }

    swapReadAndWrite();
    // Each precomposition is drawn once and its texture reused by every pass.
    for (const auto& entry : batch) {
        if (AVSource* source = compSourceOf(entry.layer)) {
            source->setCacheCompTextureForOIT(true);
            restoreFlattening(entry.flattening);
            entry.layer->prepareForFrame(entry.time);
        }
    }
    swapOITReadAndWrite(true);

    bool samplesPassed = false;
    int passes = 0;
    for (; passes < kOITMaxPasses; ++passes) {
        GLRenderDestination* target = mOITDestinations[static_cast<size_t>(1 - mOITIndex)].get();
        buffers->pushDestination(target);
        GLTexture background;
        if (passes == 0) {
            background = first ? GLTexture() : readTexture();
            first = false;
        } else {
            background = GLTexture(
                static_cast<unsigned>(mOITDestinations[static_cast<size_t>(mOITIndex)]->texture()), false);
        }
        if (background.id != 0) {
            gl->glDisable(GL_DEPTH_TEST);
            mCopyPass->draw(background, time);
        }
        gl->glEnable(GL_DEPTH_TEST);
        gl->glClearDepthf(0.0f);
        gl->glClear(GL_DEPTH_BUFFER_BIT);

        GLint active = 0;
        gl->glGetQueryiv(GL_ANY_SAMPLES_PASSED, GL_CURRENT_QUERY, &active);
        const bool measured = active == 0;
        if (measured) {
            gl->glBeginQuery(GL_ANY_SAMPLES_PASSED, mOcclusionQuery.get());
        } else {
            JWLogError("OIT Error");
        }
        const unsigned lastDepth = mOITDepthTextures[static_cast<size_t>(mOITIndex)].get();
        for (const auto& entry : batch) {
            setOITDepth(entry.layer, lastDepth);
            restoreFlattening(entry.flattening);
            entry.layer->draw(background, entry.time);
        }
        if (measured) {
            gl->glEndQuery(GL_ANY_SAMPLES_PASSED);
        }
        buffers->popDestination(false);
        swapOITReadAndWrite(false);
        if (measured) {
            samplesPassed = occlusionQueryResult();
        }
        if (!samplesPassed) {
            ++passes;
            break;
        }
    }
    mLastOITPasses = passes;

    for (const auto& entry : batch) {
        setOITDepth(entry.layer, 0);
        if (AVSource* source = compSourceOf(entry.layer)) {
            source->setCacheCompTextureForOIT(false);
        }
    }
    gl->glDisable(GL_DEPTH_TEST);
    mCopyPass->draw(
        GLTexture(static_cast<unsigned>(mOITDestinations[static_cast<size_t>(mOITIndex)]->texture()), false),
        time);
    if (camera != nullptr) {
        camera->setNearFar(1.0f, 200000.0f, true);
    }
}

bool RenderComp::occlusionQueryResult() {
    OpenGLSuite* gl = Driver::GL();
    RenderComp* budget = frameBudgetOwner();
    GLuint available = 0;
    for (int poll = 0; poll < kOITQueryPollsPerPass; ++poll) {
        gl->glGetQueryObjectuiv(mOcclusionQuery.get(), GL_QUERY_RESULT_AVAILABLE, &available);
        if (available != 0 || budget->mOITQueryPollsLeft <= 0) {
            break;
        }
        --budget->mOITQueryPollsLeft;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Past the budget the result is read at once: GL then waits only for
    // the drawing itself, never for our sleeps.
    GLuint samples = 0;
    gl->glGetQueryObjectuiv(mOcclusionQuery.get(), GL_QUERY_RESULT, &samples);
    return samples != 0;
}

void RenderComp::flipReadAndWrite() {
    mReadIndex = 1 - mReadIndex;
    if (mCompDestination != nullptr) {
        mCompDestination->setTexture(writeTexture().id, false, true);
    }
}

void RenderComp::swapReadAndWrite() {
    flipReadAndWrite();
    if (mCompDestination != nullptr) {
        clearColor(Driver::GL());
    }
}

void RenderComp::swapOITReadAndWrite(bool clear) {
    OpenGLSuite* gl = Driver::GL();
    GLFrameBufferManager* buffers = frameBufferManager();
    const int w = width(true);
    const int h = height(true);
    if (mOITDestinations.empty()) {
        const bool es3 = GLBase::getOpenGLVersion() > 2;
        for (int i = 0; i < 2; ++i) {
            gl->glActiveTexture(GL_TEXTURE0);
            OwnedTexture depthTexture = OwnedTexture::generate();
            const GLuint depth = depthTexture.get();
            gl->glBindTexture(GL_TEXTURE_2D, depth);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            if (es3) {
                gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, w, h, 0, GL_DEPTH_COMPONENT,
                                 GL_FLOAT, nullptr);
            } else {
                gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT,
                                 GL_UNSIGNED_INT, nullptr);
            }
            gl->glBindTexture(GL_TEXTURE_2D, 0);
            auto destination = std::make_unique<GLRenderDestination>(w, h, -1, true, -1);
            buffers->pushDestination(destination.get());
            destination->setAttachment(GL_DEPTH_ATTACHMENT, static_cast<int>(depth), true);
            buffers->popDestination(false);
            mOITDestinations.push_back(std::move(destination));
            mOITDepthTextures.push_back(std::move(depthTexture));
        }
    }
    if (mCopyPass == nullptr) {
        mCopyPass = std::make_unique<FullScreenRenderPass>(this, false, 0, -1);
        mCopyPass->setJustCopy(true);
    }
    if (!mOcclusionQuery) {
        mOcclusionQuery = OwnedQuery::generate();
    }
    mOITIndex = 1 - mOITIndex;
    if (clear) {
        for (const auto& destination : mOITDestinations) {
            buffers->pushDestination(destination.get());
            gl->glEnable(GL_DEPTH_TEST);
            gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            // Clamped by GL to 1.0, the far plane.
            gl->glClearDepthf(2.0f);
            gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            buffers->popDestination(false);
        }
    }
}

bool RenderComp::shouldDrawFlipVerticalPass() {
    if (!mFlipPassEnabled) {
        return false;
    }
    if (JwSecondsGreaterThan(mBackgroundColor.a(), 0.0, true)) {
        if (mFlipPass == nullptr) {
            mFlipPass = std::make_unique<FullScreenRenderPass>(this, false, 0, -1);
            mFlipPass->setBackgroundColor(mBackgroundColor);
        }
        return true;
    }
    return mFlipPass != nullptr && (mFlipPass->forceFlip() || mFlipPass->useCustomOutputDestination());
}

bool RenderComp::fillsBackgroundUnder(RenderLayer* layer) {
    // Laying the first layer over the colour gives the flip pass's picture
    // (the colour laid under all the layers) only when every layer of the
    // frame lays itself over what lies below by normal compositing: that
    // is associative, so the colour may go under first. Any other blend
    // mode, an adjustment layer or a layer style works with the pixels
    // below, and where the first layer leaves the frame transparent they
    // would meet the colour instead of transparency. A layer that covers
    // the frame opaquely hides the colour: it is drawn alone. (Asked before
    // the layer draws, that answer may be a frame old; either way the
    // picture is right, only its cost differs.)
    RenderAVLayer* av = asAVLayer(layer);
    return av != nullptr && av->isBareLayer() && mBackgroundColor.a() >= 1.0f &&
           shouldDrawFlipVerticalPass() && !mFlipPass->forceFlip() && !av->drawsOpaqueFrame() &&
           composesNormally(this, true);
}

bool RenderComp::composesNormally(RenderComp* source, bool atCurrentTime) {
    std::unordered_set<const RenderComp*> answered;
    return composesNormally(source, atCurrentTime, answered);
}

bool RenderComp::composesNormally(RenderComp* source, bool atCurrentTime,
                                  std::unordered_set<const RenderComp*>& answered) {
    // Asked while the frame draws: the layers are only looked at, never set
    // up (a layer already drawn keeps what it drew with).
    for (RenderLayer* layer : source->layers()) {
        // The layers that draw nothing, as layersReserve and drawLayers skip them.
        if (!layer->enabled() || (atCurrentTime && !layer->showsAtCurrentTime()) ||
            !layer->layerHasContent() || (layer->isAdjustmentLayer() && layer->numValidEffects() == 0)) {
            continue;
        }
        RenderComp* precomp =
            flattens(layer) ? flattenedPrecomp(asAVLayer(layer)->currentSource(), this, source) : nullptr;
        if (precomp != nullptr) {
            // Its layers draw here. Its time moves only when it is reached,
            // so each of its layers counts whatever its time: the answer is
            // the same for every layer that flattens it, asked once.
            if (answered.count(precomp) == 0) {
                if (!composesNormally(precomp, false, answered)) {
                    return false;
                }
                answered.insert(precomp);
            }
            continue;
        }
        // A mask, effects, a track matte, 3D or a collapsed precomposition
        // drawn as one layer shape only the layer's own picture; the blend
        // mode, an adjustment layer and layer styles take in what lies below.
        RenderAVLayer* av = asAVLayer(layer);
        if (av == nullptr || layer->isAdjustmentLayer() || av->blendMode() != BlendModeNormal ||
            av->numberLayerStyle() != 0) {
            return false;
        }
    }
    return true;
}

bool RenderComp::flipPassIsPlainCopy() const {
    // Over an opaque picture the background colour cannot show: without a
    // forced flip the pass would copy it unchanged.
    return mResultOpaque && mFlipPass != nullptr && !mFlipPass->forceFlip();
}

GLRenderDestination* RenderComp::getDestination() {
    return mCompDestination.get();
}

GLTexture RenderComp::readTexture() const {
    return GLTexture(mTextures[static_cast<size_t>(mReadIndex)], false);
}

GLTexture RenderComp::writeTexture() const {
    return GLTexture(mTextures[static_cast<size_t>(1 - mReadIndex)], false);
}

void RenderComp::setDistTextures(unsigned read, unsigned write) {
    forgetPictures();
    mTextures[static_cast<size_t>(mReadIndex)] = read;
    mTextures[static_cast<size_t>(1 - mReadIndex)] = write;
    // A name we made stays ours wherever it now sits; one that left both
    // slots is freed, foreign names are never freed.
    mMadeTextures.erase(std::remove_if(mMadeTextures.begin(), mMadeTextures.end(),
                                       [this](const OwnedTexture& made) {
                                           return made.get() != mTextures[0] && made.get() != mTextures[1];
                                       }),
                        mMadeTextures.end());
}

bool RenderComp::ownsTexture(int slot) const {
    if (slot < 0 || slot >= 2 || mTextures[static_cast<size_t>(slot)] == 0) {
        return false;
    }
    const unsigned name = mTextures[static_cast<size_t>(slot)];
    // A name in both slots is owned once, by the first.
    if (slot == 1 && mTextures[0] == name) {
        return false;
    }
    return std::any_of(mMadeTextures.begin(), mMadeTextures.end(),
                       [name](const OwnedTexture& made) { return made.get() == name; });
}

void RenderComp::releaseCompTextures() {
    // Slots holding a name we made are left empty; foreign names stay.
    for (const OwnedTexture& made : mMadeTextures) {
        std::replace(mTextures.begin(), mTextures.end(), made.get(), 0u);
    }
    mMadeTextures.clear();
}

bool RenderComp::hasOutputTexture() const {
    return (mFlipPassDrawn && mFlipPass != nullptr && mFlipPass->useCustomOutputDestination()) ||
           mCompDestination != nullptr;
}

GLTexture RenderComp::getOutputTexture() {
    if (mFlipPassDrawn && mFlipPass != nullptr && mFlipPass->useCustomOutputDestination()) {
        if (mDrawFinalToReadTextureFirst && mFlipPass->customOutput() == 0) {
            return readTexture();
        }
        return mFlipPass->getOutputTexture();
    }
    if (mCompDestination == nullptr) {
        JWLogWarn("Comp %s cannot get the output texture! Do not reuse collapsed comp!", writtenName().c_str());
        return GLTexture();
    }
    return readTexture();
}

GLRenderDestination* RenderComp::generateDestination() {
    if (mFreeDestinations.empty()) {
        mUsedDestinations.push_back(
            std::make_unique<GLRenderDestination>(width(true), height(true), -1, true, -1));
    } else {
        mUsedDestinations.splice(mUsedDestinations.end(), mFreeDestinations, mFreeDestinations.begin());
    }
    return mUsedDestinations.back().get();
}

void RenderComp::restoreDestination(GLRenderDestination* destination) {
    auto lent = std::find_if(mUsedDestinations.begin(), mUsedDestinations.end(),
                             [destination](const auto& used) { return used.get() == destination; });
    if (lent != mUsedDestinations.end()) {
        mFreeDestinations.splice(mFreeDestinations.end(), mUsedDestinations, lent);
    }
}

RenderLayer* RenderComp::cameraLayer() {
    if (mCurrentOwner != nullptr && mCurrentOwner->isCollapse() && mCurrentOwner->parentComp() != nullptr) {
        return mCurrentOwner->parentComp()->cameraLayer();
    }
    if (mActiveCamera != nullptr) {
        return mActiveCamera;
    }
    return getDefaultCamera();
}

RenderCameraLayer* RenderComp::getDefaultCamera() {
    if (mDefaultCamera != nullptr) {
        return mDefaultCamera.get();
    }
    mDefaultCamera = std::make_unique<RenderCameraLayer>(this);
    const float w = static_cast<float>(width(false));
    const float h = static_cast<float>(height(false));
    mDefaultCamera->setFilmSize(width(false), height(false), false);
    // The composition's width fills a 39.6 degree horizontal view.
    const float halfAngle = 39.6f * static_cast<float>(M_PI / 180.0) * 0.5f;
    const float focal = (static_cast<float>(mDefaultCamera->getFilmWidth()) * 0.5f) / std::tan(halfAngle);
    mDefaultCamera->setFocalLength(focal, true);
    mDefaultCamera->setTransformAtTime(Vec3(0.0f, 0.0f, 0.0f), Vec3(w * 0.5f, h * 0.5f, -focal),
                                       Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 1.0f, 1.0f), 0);
    return mDefaultCamera.get();
}

RenderLayer* RenderComp::nextDrawingLayer(RenderLayer* layer, unsigned) {
    if (layer == nullptr) {
        return nullptr;
    }
    bool found = false;
    for (RenderLayer* candidate : layers()) {
        if (found) {
            if (candidate->enabled() && candidate->layerHasContent() && candidate->visibleAtCurrentTime()) {
                return candidate;
            }
        } else if (candidate->layerID() == layer->layerID()) {
            found = true;
        }
    }
    return nullptr;
}

} // namespace Core
} // namespace Orvane
