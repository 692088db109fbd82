#include "effects/GeneratedShaderSupport.h"

#include "composition/effects/RenderEffect.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

std::unique_ptr<GLShader> GeneratedShaderSupport::makeCopyProgram() {
    auto program = std::make_unique<GLShader>(RenderEffect::kStandardVertexSource,
                                              "uniform sampler2D texture;\n"
                                              "varying vec2 textureCoords;\n"
                                              "void main() {\n"
                                              "    gl_FragColor = texture2D(texture, textureCoords);\n"
                                              "}\n");
    program->addAttributeBinding("position", 0);
    program->addAttributeBinding("inCoords", 1);
    return program;
}

} // namespace Core
} // namespace Orvane
