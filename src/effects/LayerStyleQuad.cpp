#include "effects/LayerStyleQuad.h"

#include "composition/effects/RenderEffect.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

void LayerStyleQuad::makeBuffer(unsigned int& buffer) {
    if (buffer != 0) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    gl->glGenBuffers(1, &buffer);
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl->glBufferData(GL_ARRAY_BUFFER, sizeof(RenderEffect::kEffectQuad), RenderEffect::kEffectQuad,
                     GL_STATIC_DRAW);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void LayerStyleQuad::draw(GLShader& shader, unsigned int buffer) {
    OpenGLSuite* gl = Driver::GL();
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);
    shader.setAttribute2fv(0, reinterpret_cast<const float*>(0), 16);
    shader.setAttribute2fv(1, reinterpret_cast<const float*>(8), 16);
    gl->glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    shader.disableVertexAttributeArray(0);
    shader.disableVertexAttributeArray(1);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void LayerStyleQuad::release(GLShader*& shader, unsigned int& buffer) {
    delete shader;
    shader = nullptr;
    if (buffer != 0) {
        Driver::GL()->glDeleteBuffers(1, &buffer);
        buffer = 0;
    }
}

} // namespace Core
} // namespace Orvane
