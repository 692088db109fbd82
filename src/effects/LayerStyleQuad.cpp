/*
 * Keeps a quad's vertices in a buffer the caller owns and draws them with the caller's shader. The
 * buffer must be made before drawing; after a release, makeBuffer fills a new one.
 */
#include "effects/LayerStyleQuad.h"

#include "composition/effects/RenderEffect.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

void LayerStyleQuad::makeBuffer(OwnedBuffer& buffer) {
    if (buffer) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    buffer = OwnedBuffer::generate();
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffer.get());
    gl->glBufferData(GL_ARRAY_BUFFER, sizeof(RenderEffect::kEffectQuad), RenderEffect::kEffectQuad,
                     GL_STATIC_DRAW);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void LayerStyleQuad::draw(GLShader& shader, unsigned int buffer) {
    OpenGLSuite* gl = Driver::GL();
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Each vertex is four floats, 16 bytes: attribute 0 starts at byte 0, attribute 1 at byte 8.
    // These are offsets into the bound buffer, so binding must come first.
    shader.setAttribute2fv(0, reinterpret_cast<const float*>(0), 16);
    shader.setAttribute2fv(1, reinterpret_cast<const float*>(8), 16);
    gl->glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    shader.disableVertexAttributeArray(0);
    shader.disableVertexAttributeArray(1);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void LayerStyleQuad::release(std::unique_ptr<GLShader>& shader, OwnedBuffer& buffer) {
    shader.reset();
    buffer.reset();
}

} // namespace Core
} // namespace Orvane
