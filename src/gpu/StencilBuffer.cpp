/*
 * Allocates stencil storage of one fixed size and answers whether a wanted size matches it.
 */
#include "gpu/StencilBuffer.h"

#include "gpu/Driver.h"

namespace Orvane {
namespace Core {

StencilBuffer::StencilBuffer(int width, int height)
    : mRenderBuffer(OwnedRenderBuffer::generate()), mWidth(width), mHeight(height) {
    OpenGLSuite* gl = Driver::GL();
    const GLuint name = mRenderBuffer.get();
    GLint saved = 0;
    // glRenderbufferStorage acts on the bound renderbuffer, so the new one is bound for the call
    // and the caller's binding is put back after it.
    gl->glGetIntegerv(GL_RENDERBUFFER_BINDING, &saved);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, name);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(saved));
}

bool StencilBuffer::suitable(int width, int height) const {
    return width == mWidth && height == mHeight;
}

} // namespace Core
} // namespace Orvane
