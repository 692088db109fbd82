#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "gpu/GLBase.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/RenderTargetPool.h"
#include "gpu/StencilBuffer.h"

namespace Orvane {
namespace Core {

// The stack of render destinations of one renderer and its pool of stencil
// buffers. A pass pushes its destination, draws and pops; the pop rebinds the
// destination below together with its viewport (frame buffer 0 when the stack
// becomes empty), so no pass saves or restores frame-buffer state itself.
class GLFrameBufferManager : public GLBase {
public:
    GLFrameBufferManager();
    // Deletes every destination still stacked and every pooled stencil buffer.
    ~GLFrameBufferManager() override;

    GLFrameBufferManager(const GLFrameBufferManager&) = delete;
    GLFrameBufferManager& operator=(const GLFrameBufferManager&) = delete;

    // Makes an own frame buffer with an own RGBA texture, binds and pushes it.
    // The caller owns the result.
    GLRenderDestination* pushDestination(int width, int height);
    // Binds the destination, then pushes it.
    void pushDestination(GLRenderDestination* destination);
    // Removes the top (deleting it when asked) and rebinds what lies below.
    // Returns the removed pointer (dangling after a deleting pop), or null when
    // the stack was empty.
    GLRenderDestination* popDestination(bool deleteIt);
    GLRenderDestination* currentDestination() const;
    size_t destinationCount() const { return mDestinations.size(); }

    // The first pooled buffer of exactly width x height (taken out of the pool),
    // else a new one. The caller owns it until it gives it back.
    StencilBuffer* getStencilBuffer(int width, int height);
    // Puts a buffer into the pool unless it is null or already there.
    void releaseStencilBuffer(StencilBuffer* buffer);
    size_t pooledStencilBufferCount() const { return mStencilBuffers.size(); }

    // Colour targets not in use, for passes that need one for a while.
    RenderTargetPool& targetPool() { return mTargetPool; }

private:
    std::vector<GLRenderDestination*> mDestinations;
    std::vector<std::unique_ptr<StencilBuffer>> mStencilBuffers;
    RenderTargetPool mTargetPool;
};

} // namespace Core
} // namespace Orvane
