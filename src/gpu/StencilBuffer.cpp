#include "gpu/StencilBuffer.h"

#include "gpu/Driver.h"

namespace Orvane {
namespace Core {

StencilBuffer::StencilBuffer(int width, int height) : mRenderBuffer(-1), mWidth(width), mHeight(height) {
    OpenGLSuite* gl = Driver::GL();
    GLuint name = 0;
    gl->glGenRenderbuffers(1, &name);
    mRenderBuffer = static_cast<int>(name);
    GLint saved = 0;
    gl->glGetIntegerv(GL_RENDERBUFFER_BINDING, &saved);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, name);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(saved));
}

StencilBuffer::~StencilBuffer() {
    if (mRenderBuffer >= 0) {
        GLuint name = static_cast<GLuint>(mRenderBuffer);
        Driver::GL()->glDeleteRenderbuffers(1, &name);
    }
    mRenderBuffer = -1;
}

bool StencilBuffer::suitable(int width, int height) const {
    return width == mWidth && height == mHeight;
}

} // namespace Core
} // namespace Orvane
