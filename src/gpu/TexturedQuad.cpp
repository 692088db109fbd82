/*
 * Sets up and draws four-vertex textured quads, clearing the bindings it used afterwards.
 */
#include "gpu/TexturedQuad.h"

#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

void bindQuadAttributes(GLShader* shader) {
    shader->addAttributeBinding("position", 0);
    shader->addAttributeBinding("inCoords", 1);
}

void drawTexturedQuad(GLShader* shader, unsigned int vertexBuffer, unsigned int mode) {
    OpenGLSuite* gl = Driver::GL();
    gl->glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    // Stride 16 is four 4-byte floats; x and y start at byte 0, u and v at byte 8. Both are
    // offsets into the buffer bound above, so that bind must come first.
    shader->setAttribute2fv(0, reinterpret_cast<const float*>(0), 16);
    shader->setAttribute2fv(1, reinterpret_cast<const float*>(8), 16);
    gl->glDrawArrays(mode, 0, 4);

    shader->disableVertexAttributeArray(0);
    shader->disableVertexAttributeArray(1);
    shader->unuseProgram();
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace Core
} // namespace Orvane
