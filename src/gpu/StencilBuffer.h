#pragma once

#include "gpu/GLBase.h"

namespace Orvane {
namespace Core {

// An 8-bit stencil renderbuffer of a fixed size, pooled by GLFrameBufferManager.
class StencilBuffer : public GLBase {
public:
    // Allocates the storage; the renderbuffer binding is left as it was.
    StencilBuffer(int width, int height);
    // Deletes the renderbuffer.
    ~StencilBuffer() override;

    StencilBuffer(const StencilBuffer&) = delete;
    StencilBuffer& operator=(const StencilBuffer&) = delete;

    // True when the size is exactly width x height.
    bool suitable(int width, int height) const;

    int renderBuffer() const { return mRenderBuffer; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }

private:
    // -1 once deleted.
    int mRenderBuffer;
    int mWidth;
    int mHeight;
};

} // namespace Core
} // namespace Orvane
