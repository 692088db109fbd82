#pragma once

#include "gpu/GLBase.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

// An 8-bit stencil renderbuffer of a fixed size, pooled by GLFrameBufferManager.
class StencilBuffer : public GLBase {
public:
    // Allocates the storage; the renderbuffer binding is left as it was.
    StencilBuffer(int width, int height);
    StencilBuffer(const StencilBuffer&) = delete;
    StencilBuffer& operator=(const StencilBuffer&) = delete;

    // True when the size is exactly width x height.
    bool suitable(int width, int height) const;

    int renderBuffer() const { return static_cast<int>(mRenderBuffer.get()); }
    int width() const { return mWidth; }
    int height() const { return mHeight; }

private:
    OwnedRenderBuffer mRenderBuffer;
    int mWidth;
    int mHeight;
};

} // namespace Core
} // namespace Orvane
