#include "media/MediaTexture.h"

#include <string>

#include "gpu/Driver.h"
#include "gpu/GLAllocationFailure.h"

namespace Orvane {
namespace Core {

namespace {

// Drops errors left by earlier calls so the upload judges only its own.
void clearGLErrors(OpenGLSuite* gl) {
    for (int i = 0; i < 16 && gl->glGetError() != GL_NO_ERROR; ++i) {
    }
}

} // namespace

OwnedTexture MediaTexture::create() {
    OpenGLSuite* gl = Driver::GL();
    OwnedTexture texture = OwnedTexture::generate();
    const GLuint name = texture.get();
    if (name == 0) {
        return texture;
    }
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, name);
    gl->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

unsigned int MediaTexture::upload(unsigned int name, int width, int height, const void* pixels, bool allocate,
                                  unsigned int format) {
    OpenGLSuite* gl = Driver::GL();
    clearGLErrors(gl);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, name);
    // Rows are packed at width x 4 bytes, which an alignment of 8 would misread
    // for odd widths; the caller's setting is put back afterwards.
    GLint alignment = 4;
    gl->glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (allocate) {
        gl->glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE,
                         pixels);
    } else {
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
    }
    const GLenum error = gl->glGetError();
    // A picture the driver had no memory (or no size) for would leave its
    // layer missing from the frame: the frame fails.
    if (allocate) {
        GLAllocationFailure::noteTexture("picture texture", width, height, error);
    }
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    return error;
}

} // namespace Core
} // namespace Orvane
