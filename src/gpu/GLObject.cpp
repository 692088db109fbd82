/*
 * Makes and deletes the GL names that the GLObject template owns, choosing the GL call by object
 * kind. The template stores the context that was current when it took a name and hands it back to
 * destroy, which compares it with the current one before touching GL. Neither switch has a
 * default, so a new kind needs a case in both.
 */
#include "gpu/GLObject.h"

#include "gpu/Driver.h"
#include "gpu/GLContextPool.h"

namespace Orvane {
namespace Core {
namespace GLObjectDetail {

unsigned int generate(GLObjectKind kind) {
    OpenGLSuite* gl = Driver::GL();
    // Stays 0 when GL writes no name, which the owner then treats as empty.
    GLuint name = 0;
    switch (kind) {
    case GLObjectKind::kTexture:
        gl->glGenTextures(1, &name);
        break;
    case GLObjectKind::kFrameBuffer:
        gl->glGenFramebuffers(1, &name);
        break;
    case GLObjectKind::kRenderBuffer:
        gl->glGenRenderbuffers(1, &name);
        break;
    case GLObjectKind::kBuffer:
        gl->glGenBuffers(1, &name);
        break;
    case GLObjectKind::kVertexArray:
        gl->glGenVertexArrays(1, &name);
        break;
    case GLObjectKind::kProgram:
        name = gl->glCreateProgram();
        break;
    // No call fits here without a shader type, so the result is 0.
    case GLObjectKind::kShader:
        break;
    case GLObjectKind::kQuery:
        gl->glGenQueries(1, &name);
        break;
    }
    return name;
}

void destroy(GLObjectKind kind, unsigned int name, void* context) {
    // With no context current the comparison also fails for a real name, so no GL call is made
    // then.
    if (name == 0 || currentContext() != context) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    switch (kind) {
    case GLObjectKind::kTexture:
        gl->glDeleteTextures(1, &name);
        break;
    case GLObjectKind::kFrameBuffer:
        gl->glDeleteFramebuffers(1, &name);
        break;
    case GLObjectKind::kRenderBuffer:
        gl->glDeleteRenderbuffers(1, &name);
        break;
    case GLObjectKind::kBuffer:
        gl->glDeleteBuffers(1, &name);
        break;
    case GLObjectKind::kVertexArray:
        gl->glDeleteVertexArrays(1, &name);
        break;
    case GLObjectKind::kProgram:
        gl->glDeleteProgram(name);
        break;
    case GLObjectKind::kShader:
        gl->glDeleteShader(name);
        break;
    case GLObjectKind::kQuery:
        gl->glDeleteQueries(1, &name);
        break;
    }
}

// Keeps the context pool's header out of GLObject.h, which only needs this declaration.
void* currentContext() {
    return GLContextGetCurrentContext();
}

} // namespace GLObjectDetail
} // namespace Core
} // namespace Orvane
