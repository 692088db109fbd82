#include <algorithm>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "gpu/Driver.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLRenderDestination.h"

// The pictures that compositions hold between their draws. Each composition
// keeps the picture it drew (and the textures it draws it with) so that
// every layer showing it at that time, in this frame or a later one, takes
// it without drawing it again. The job's keeper holds them with everything
// else a job keeps between frames, under its one budget and policy; a
// picture let go is drawn again when next shown, the same pixels.

namespace Orvane {
namespace Core {

size_t RenderComp::heldPictureBytes() const {
    if (mCompDestination == nullptr) {
        return 0;
    }
    const size_t pixels = static_cast<size_t>(std::max(width(true), 0)) * static_cast<size_t>(std::max(height(true), 0));
    return pixels * 4u * (mMadeTextures.size() + (mDepthBuffer ? 1u : 0u));
}

void RenderComp::notePictureUse() {
    RenderManager* owner = manager();
    if (owner != nullptr) {
        mHeldPicture.keep(owner->sharedFrameKeeper(), static_cast<int64_t>(heldPictureBytes()));
    }
}

bool RenderComp::canLetGoOfPictures() const {
    const bool customOutput = mFlipPass != nullptr && mFlipPass->useCustomOutputDestination();
    return mDrawsInProgress == 0 && !isMainComp() && !customOutput;
}

namespace {

// Keeps `object` of the size in `pool`, the oldest going past `limit`.
template <typename Pool, typename Owned>
void keepFree(Pool& pool, int width, int height, Owned object, size_t limit) {
    if (!object) {
        return;
    }
    pool.push_back({width, height, std::move(object)});
    if (pool.size() > limit) {
        pool.erase(pool.begin());
    }
}

// The pooled object of the size, taken out; empty when there is none.
template <typename Owned, typename Pool> Owned takeFree(Pool& pool, int width, int height) {
    for (auto it = pool.begin(); it != pool.end(); ++it) {
        if (it->width == width && it->height == height) {
            Owned object = std::move(it->object);
            pool.erase(it);
            return object;
        }
    }
    return Owned();
}

} // namespace

void RenderComp::releasePictures() {
    forgetPictures();
    mCompDestination.reset();
    RenderComp* budget = frameBudgetOwner();
    const int w = width(true);
    const int h = height(true);
    for (OwnedTexture& made : mMadeTextures) {
        std::replace(mTextures.begin(), mTextures.end(), made.get(), 0u);
        keepFree(budget->mFreePictureTextures, w, h, std::move(made), kMaxFreePictureTextures);
    }
    mMadeTextures.clear();
    keepFree(budget->mFreeDepthBuffers, w, h, std::move(mDepthBuffer), kMaxFreeDepthBuffers);
    mDepthBuffer.reset();
    // Lent scratch destinations stay: a layer may still hold one.
    mFreeDestinations.clear();
    mHeldPicture.forget();
    budget->notePoolChange();
#if defined(__GLIBC__)
    // A software rasteriser keeps textures in the heap, where the allocator
    // holds freed blocks for the process and, once a large block was freed,
    // takes blocks of that size from the heap too. From the first picture
    // let go on, large blocks are mapped apart (their memory goes back when
    // freed) and what the heap holds free goes back once.
    static std::once_flag largeBlocksApart;
    std::call_once(largeBlocksApart, [] {
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
        malloc_trim(0);
    });
#endif
}

void RenderComp::releaseFreePictures() {
    mFreePictureTextures.clear();
    mFreeDepthBuffers.clear();
    // A picture let go in the same trim may have told the keeper of a fuller
    // pool since.
    mKeptFreePictures.forget();
}

void RenderComp::notePoolChange() {
    RenderManager* owner = manager();
    if (owner == nullptr) {
        return;
    }
    int64_t bytes = 0;
    for (const auto& texture : mFreePictureTextures) {
        bytes += int64_t{texture.width} * texture.height * 4;
    }
    for (const auto& depth : mFreeDepthBuffers) {
        bytes += int64_t{depth.width} * depth.height * 4;
    }
    mKeptFreePictures.keep(owner->sharedFrameKeeper(), bytes);
}

OwnedTexture RenderComp::takePictureTexture(int width, int height) {
    RenderComp* budget = frameBudgetOwner();
    OwnedTexture texture = takeFree<OwnedTexture>(budget->mFreePictureTextures, width, height);
    if (texture) {
        budget->notePoolChange();
        // A reader may have sampled it otherwise.
        OpenGLSuite* gl = Driver::GL();
        gl->glBindTexture(GL_TEXTURE_2D, texture.get());
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
    }
    return texture;
}

OwnedRenderBuffer RenderComp::takeDepthBuffer(int width, int height) {
    RenderComp* budget = frameBudgetOwner();
    OwnedRenderBuffer depth = takeFree<OwnedRenderBuffer>(budget->mFreeDepthBuffers, width, height);
    if (depth) {
        budget->notePoolChange();
    }
    return depth;
}

} // namespace Core
} // namespace Orvane
