/*
 * Runs the shared life of a pass: draw() readies the frame, records the source, binds a
 * destination of the pass's own if it uses one, and hands over to drawSelf(). That destination is
 * created lazily, sized through destinationSize(), width(), height() and the pixel budget, and
 * then reused until unprepare() drops it. mSourceTexture holds the source only while a draw runs,
 * so for a pass without its own destination getOutputTexture() has something to return only during
 * that time.
 */
#include "gpu/RenderPass.h"

#include "foundation/Assert.h"
#include "foundation/DeclaredSizeBudget.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"

namespace Orvane {
namespace Core {

RenderPass::RenderPass(RenderPassParent* parent, bool useNewDestination, int width, int height)
    : mWidth(width), mHeight(height), mParent(parent), mUseNewDestination(useNewDestination),
      mSourceTexture() {}

// mDestination and mBoundLogged are left at their defaults, so the copy builds its own destination
// and may log the budget line again.
RenderPass::RenderPass(const RenderPass& other)
    : GLBase(other), mWidth(other.mWidth), mHeight(other.mHeight), mParent(other.mParent),
      mUseNewDestination(other.mUseNewDestination), mSourceTexture() {}

RenderPass::~RenderPass() = default;

void RenderPass::drawSelf(GLTexture, const TimeUnit&) {}

void RenderPass::setParent(RenderPassParent* parent) {
    mParent = parent;
}

GLRenderDestination* RenderPass::getDestination() {
    return mDestination.get();
}

void RenderPass::contentLoaded() {}

void RenderPass::unprepare() {
    mDestination.reset();
}

void RenderPass::prepareForFrame(const TimeUnit&) {}

void RenderPass::loadFromJson(const rapidjson::Value&, Config*) {}

int RenderPass::width(bool scaled) const {
    if (mParent == nullptr) {
        return mWidth;
    }
    // Zero is tested per axis: a pass of 0 x 200 takes the parent's width but keeps its own height
    // of 200, converted by the ratio when scaled is asked for.
    if (mWidth == 0) {
        return mParent->width(scaled);
    }
    return scaled ? mParent->convertByResolutionRatio(mWidth) : mWidth;
}

int RenderPass::height(bool scaled) const {
    if (mParent == nullptr) {
        return mHeight;
    }
    if (mHeight == 0) {
        return mParent->height(scaled);
    }
    return scaled ? mParent->convertByResolutionRatio(mHeight) : mHeight;
}

void RenderPass::destinationSize(int& width, int& height) {
    width = this->width(true);
    height = this->height(true);
    holdToBudget(width, height);
}

void RenderPass::holdToBudget(int& width, int& height) {
    int outputWidth = 0;
    int outputHeight = 0;
    if (mParent != nullptr) {
        mParent->outputSize(outputWidth, outputHeight);
    }
    const int fullWidth = width;
    const int fullHeight = height;
    // The fit comes first because it rewrites both sizes in place; placed behind mBoundLogged, the
    // short circuit would skip the scaling once the line had been logged.
    if (fitDeclaredPixelBudget(width, height, outputWidth, outputHeight) && !mBoundLogged) {
        mBoundLogged = true;
        JWLogWarn(
            "Destination of %dx%d drawn at %dx%d: %lld pixels is past the budget of %lld for a %dx%d output",
            fullWidth, fullHeight, width, height,
            static_cast<long long>(fullWidth) * static_cast<long long>(fullHeight),
            static_cast<long long>(declaredPixelBudget(outputWidth, outputHeight)), outputWidth,
            outputHeight);
    }
}

GLTexture RenderPass::getOutputTexture() {
    if (mUseNewDestination) {
        return mDestination != nullptr ? mDestination->grabTextureForRead(false) : GLTexture();
    }
    return mSourceTexture;
}

GLTexture RenderPass::getSourceTexture() const {
    return mSourceTexture;
}

void RenderPass::draw(GLTexture source, const TimeUnit& time) {
    prepareForFrame(time);
    mSourceTexture = source;

    GLFrameBufferManager* manager = nullptr;
    if (mUseNewDestination) {
        manager = mParent != nullptr ? mParent->frameBufferManager() : nullptr;
        // Without a manager there is nowhere to push the own destination;
        // drawing into whatever is bound would overwrite someone else's target.
        if (!QZ_ASSERT(manager != nullptr)) {
            mSourceTexture = GLTexture();
            return;
        }
        // Sized once, at creation: a later setWidth(), setHeight() or change of ratio takes effect
        // only after unprepare() and another draw.
        if (mDestination == nullptr) {
            int w = 0;
            int h = 0;
            destinationSize(w, h);
            mDestination = std::make_unique<GLRenderDestination>(w, h, -1, true, -1);
        }
        manager->pushDestination(mDestination.get());
        Driver::GL()->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        Driver::GL()->glClear(GL_COLOR_BUFFER_BIT);
    }

    drawSelf(source, time);

    // Non-null only if the destination was pushed above, so push and pop stay paired even if
    // drawSelf() changes mUseNewDestination.
    if (manager != nullptr) {
        manager->popDestination(false);
    }
    mSourceTexture = GLTexture();
}

bool RenderPass::hasAnimation() const {
    return false;
}

} // namespace Core
} // namespace Orvane
