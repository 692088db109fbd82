#include "effects/PatternEffectSupport.h"

#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// The standard vertex stage, which also hands on the output's own
// coordinate: the pattern is laid out on the output, so that an input stored
// upside down gives the same picture.
const char* const kPatternVertexSource =
    "attribute vec2 position;\n"
    "attribute vec2 inCoords;\n"
    "uniform lowp float flip;\n"
    "varying vec2 uv;\n"
    "varying vec2 place;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    uv = vec2(inCoords.x, inCoords.y * sign(flip) + step(flip, 0.0));\n"
    "    place = inCoords;\n"
    "}\n";

// `uv` reads the input under the pixel; `place` is where the pixel lies on
// the output; toTexture turns such a place into an input coordinate.
const char* const kFragmentHeader =
    "uniform sampler2D videoTexture;\n"
    "uniform lowp float flip;\n"
    "uniform vec2 viewPort;\n"
    "varying vec2 uv;\n"
    "varying vec2 place;\n"
    "vec2 toTexture(vec2 t) {\n"
    "    return vec2(t.x, t.y * sign(flip) + step(flip, 0.0));\n"
    "}\n";

} // namespace

GLShader* PatternEffectSupport::makeProgram(const std::string& fragmentSource) {
    GLShader* program = new GLShader(kPatternVertexSource, kFragmentHeader + fragmentSource);
    program->addAttributeBinding("position", 0);
    program->addAttributeBinding("inCoords", 1);
    return program;
}

} // namespace Core
} // namespace Orvane
