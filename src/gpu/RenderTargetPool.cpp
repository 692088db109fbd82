/*
 * Recycles render targets by exact size. giveBack() appends a target to mFree, trims the list from
 * the front and registers the new item with the keeper, if there is one; take() undoes this,
 * withdrawing a matching item from both and handing the bare target to the caller. The keeper can
 * also drop an item through letGo(), so a later take() may find fewer targets than were given
 * back.
 */
#include "gpu/RenderTargetPool.h"

#include "gpu/Driver.h"
#include "gpu/GLRenderDestination.h"

namespace Orvane {
namespace Core {

RenderTargetPool::FreeTarget::FreeTarget(RenderTargetPool* pool, std::unique_ptr<GLRenderDestination> free)
    : target(std::move(free)), mPool(pool) {}

RenderTargetPool::FreeTarget::~FreeTarget() {
    forget();
}

// The erase destroys this very object, so nothing may touch a member or the iterator afterwards;
// hence the immediate return.
void RenderTargetPool::FreeTarget::letGo() {
    std::list<std::unique_ptr<FreeTarget>>& list = mPool->mFree;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == this) {
            // Deletes this item and its target.
            list.erase(it);
            return;
        }
    }
}

RenderTargetPool::RenderTargetPool() = default;

RenderTargetPool::~RenderTargetPool() {
    mFree.clear();
}

std::unique_ptr<GLRenderDestination> RenderTargetPool::take(int width, int height) {
    for (auto it = mFree.begin(); it != mFree.end(); ++it) {
        GLRenderDestination* free = (*it)->target.get();
        if (free->width() != width || free->height() != height) {
            continue;
        }
        (*it)->forget();
        // Moved out before the erase, which would otherwise delete the target along with its item.
        std::unique_ptr<GLRenderDestination> target = std::move((*it)->target);
        mFree.erase(it);
        // A reader may have sampled it otherwise; a new target reads so.
        OpenGLSuite* gl = Driver::GL();
        gl->glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(target->texture()));
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        return target;
    }
    return std::make_unique<GLRenderDestination>(width, height, -1, true, -1);
}

void RenderTargetPool::giveBack(std::unique_ptr<GLRenderDestination> target) {
    if (target == nullptr || !target->attachments().empty() || !target->ownsTexture() ||
        target->isCustomFrameBuffer() || target->texture() <= 0) {
        return;
    }
    // Read before the move below empties target. At four bytes per RGBA pixel, 1920 x 1080 gives
    // 8,294,400; the cast makes the whole product 64-bit.
    const int64_t bytes = static_cast<int64_t>(target->width()) * target->height() * 4;
    mFree.push_back(std::make_unique<FreeTarget>(this, std::move(target)));
    while (mFree.size() > kMaxFree) {
        mFree.pop_front();
    }
    if (mKeeper != nullptr) {
        // Kept as used now; a trim this starts may let go of it at once.
        mFree.back()->keep(mKeeper, bytes);
    }
}

} // namespace Core
} // namespace Orvane
