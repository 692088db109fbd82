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

// The budget of the pictures that compositions hold between their draws.
// Each composition keeps the picture it drew (and the textures it draws it
// with) so that every layer showing it at that time, in this frame or a
// later one, takes it without drawing it again. Nothing else bounds their
// sum: a frame showing many large compositions would hold all of them at
// once. Past the budget, pictures that nothing still drawing can read are
// let go, the least recently shown first.

namespace Orvane {
namespace Core {

size_t RenderComp::heldPictureBytes() const {
    if (mCompDestination == nullptr) {
        return 0;
    }
    const size_t pixels = static_cast<size_t>(std::max(width(true), 0)) * static_cast<size_t>(std::max(height(true), 0));
    return pixels * 4u * (mMadeTextures.size() + (mDepthBuffer ? 1u : 0u));
}

void RenderComp::notePictureUse(RenderComp* budget) {
    const uint64_t stamp = ++budget->mPictureUseClock;
    if (mPictureUseFrame != budget->mFrameSerial) {
        mPictureUseFrame = budget->mFrameSerial;
        mFirstPictureUse = stamp;
    }
    mLastPictureUse = stamp;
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
}

OwnedTexture RenderComp::takePictureTexture(int width, int height) {
    OwnedTexture texture = takeFree<OwnedTexture>(frameBudgetOwner()->mFreePictureTextures, width, height);
    if (texture) {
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
    return takeFree<OwnedRenderBuffer>(frameBudgetOwner()->mFreeDepthBuffers, width, height);
}

void RenderComp::trimHeldPictures(uint64_t since) {
    RenderComp* budget = frameBudgetOwner();
    // A trim from further out may let go of more than the last one could.
    if (budget->mHeldPictureBytes <= budget->mHeldPictureCheck && since >= budget->mHeldPictureCheckSince) {
        return;
    }
    RenderManager* owner = manager();
    if (owner == nullptr) {
        return;
    }
    // A picture first shown in this frame before this draw began may still
    // be read by a drawing in progress (a matte taken before its layer's
    // own source was drawn); one shown only by layers drawn since is done
    // with.
    // Pictures of earlier frames not shown yet in this one may be shown
    // later in it: only the outermost draw lets them go, once what it has
    // drawn so far is let go first.
    const bool outermost = budget->mDrawDepth <= 1;
    size_t total = 0;
    std::vector<RenderComp*> idle;
    for (RenderComp* comp : owner->registeredComps()) {
        const size_t bytes = comp->heldPictureBytes();
        total += bytes;
        const bool shown = comp->mPictureUseFrame == budget->mFrameSerial;
        const bool done = shown ? comp->mFirstPictureUse > since : outermost;
        const bool customOutput = comp->mFlipPass != nullptr && comp->mFlipPass->useCustomOutputDestination();
        if (bytes > 0 && done && comp->mDrawsInProgress == 0 && !comp->isMainComp() && !customOutput) {
            idle.push_back(comp);
        }
    }
    // Pictures shown in this frame go first: they are wanted again in the
    // next frame at the earliest, the others maybe later in this one.
    const uint64_t frame = budget->mFrameSerial;
    std::sort(idle.begin(), idle.end(), [frame](const RenderComp* a, const RenderComp* b) {
        const bool aShown = a->mPictureUseFrame == frame;
        const bool bShown = b->mPictureUseFrame == frame;
        if (aShown != bShown) {
            return aShown;
        }
        return a->mLastPictureUse < b->mLastPictureUse;
    });
    bool released = false;
    for (RenderComp* comp : idle) {
        if (total <= kMaxHeldPictureBytes) {
            break;
        }
        total -= comp->heldPictureBytes();
        comp->releasePictures();
        released = true;
    }
#if defined(__GLIBC__)
    // A software rasteriser keeps textures in the heap, where the allocator
    // holds freed blocks for the process and, once a large block was freed,
    // takes blocks of that size from the heap too. From the first picture
    // let go on, large blocks are mapped apart (their memory goes back when
    // freed) and what the heap holds free goes back once.
    static std::once_flag largeBlocksApart;
    if (released) {
        std::call_once(largeBlocksApart, [] {
            mallopt(M_MMAP_THRESHOLD, 1 << 20);
            malloc_trim(0);
        });
    }
#endif
    // Held past the budget by drawings in progress: looked over again once
    // more pictures are made, or from a draw that began earlier.
    budget->mHeldPictureBytes = total;
    budget->mHeldPictureCheck = std::max(total, kMaxHeldPictureBytes);
    budget->mHeldPictureCheckSince = since;
}

} // namespace Core
} // namespace Orvane
