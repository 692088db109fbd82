#include "effects/PatternEffectSupport.h"

#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// The standard vertex stage with the coordinate named "uv".
const char* const kVertexSource = "attribute vec2 position;\n"
                                  "attribute vec2 inCoords;\n"
                                  "uniform lowp float flip;\n"
                                  "varying vec2 uv;\n"
                                  "void main() {\n"
                                  "    gl_Position = vec4(position, 0.0, 1.0);\n"
                                  "    uv = vec2(inCoords.x, inCoords.y * sign(flip) + step(flip, 0.0));\n"
                                  "}\n";

} // namespace

GLShader* PatternEffectSupport::makeProgram(const std::string& fragmentSource) {
    GLShader* program = new GLShader(kVertexSource, fragmentSource);
    program->addAttributeBinding("position", 0);
    program->addAttributeBinding("inCoords", 1);
    return program;
}

} // namespace Core
} // namespace Orvane
