/*
 * Keeps a stack of render destinations and a pool of stencil buffers. A push binds the destination
 * and puts it on top; a pop removes the top and binds the one below again, so the frame buffer in
 * use follows the stack. Pushes and pops must therefore pair up on the thread whose GL context
 * owns the frame buffers.
 */
#include "gpu/GLFrameBufferManager.h"

#include <algorithm>

#include "gpu/Driver.h"

namespace Orvane {
namespace Core {

GLFrameBufferManager::GLFrameBufferManager() = default;

GLFrameBufferManager::~GLFrameBufferManager() {
    // A destination pushed more than once (passes push theirs again by
    // pointer) is deleted once.
    std::sort(mDestinations.begin(), mDestinations.end());
    // Unique only drops neighbours, hence the sort before it: A, B, A becomes A, A, B and then A,
    // B.
    mDestinations.erase(std::unique(mDestinations.begin(), mDestinations.end()), mDestinations.end());
    for (GLRenderDestination* destination : mDestinations) {
        delete destination;
    }
    mDestinations.clear();
}

GLRenderDestination* GLFrameBufferManager::pushDestination(int width, int height) {
    // The first -1 asks for a new texture, the second for a new frame buffer.
    GLRenderDestination* destination = new GLRenderDestination(width, height, -1, true, -1);
    pushDestination(destination);
    return destination;
}

void GLFrameBufferManager::pushDestination(GLRenderDestination* destination) {
    if (destination != nullptr) {
        destination->bindDestination();
    }
    // A null entry is stacked too, so that its pop still pairs with this push.
    mDestinations.push_back(destination);
}

GLRenderDestination* GLFrameBufferManager::popDestination(bool deleteIt) {
    if (mDestinations.empty()) {
        return nullptr;
    }
    GLRenderDestination* top = mDestinations.back();
    mDestinations.pop_back();
    // A deleting pop must take the last entry of a destination, because an equal pointer further
    // down would be bound later.
    if (deleteIt && top != nullptr) {
        delete top;
    }
    if (mDestinations.empty()) {
        Driver::GL()->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else if (mDestinations.back() != nullptr) {
        // Binding also sets the viewport back to the lower destination's size. A null entry below
        // binds nothing.
        mDestinations.back()->bindDestination();
    }
    return top;
}

GLRenderDestination* GLFrameBufferManager::currentDestination() const {
    return mDestinations.empty() ? nullptr : mDestinations.back();
}

StencilBuffer* GLFrameBufferManager::getStencilBuffer(int width, int height) {
    for (auto it = mStencilBuffers.begin(); it != mStencilBuffers.end(); ++it) {
        if ((*it)->suitable(width, height)) {
            // The buffer leaves its owner before the erase, which would otherwise delete it.
            StencilBuffer* buffer = it->release();
            mStencilBuffers.erase(it);
            return buffer;
        }
    }
    return new StencilBuffer(width, height);
}

void GLFrameBufferManager::releaseStencilBuffer(StencilBuffer* buffer) {
    // Adding a pooled buffer again would give it two owners and delete it twice.
    const auto same = [buffer](const std::unique_ptr<StencilBuffer>& pooled) { return pooled.get() == buffer; };
    if (buffer == nullptr || std::any_of(mStencilBuffers.begin(), mStencilBuffers.end(), same)) {
        return;
    }
    mStencilBuffers.emplace_back(buffer);
}

} // namespace Core
} // namespace Orvane
