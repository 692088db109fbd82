/*
 * Builds the shader programs of effects whose fragment code is generated at run time. An empty
 * fragment leads to the plain copy program, and other text is paired with the caller's vertex
 * source. Both flags belong to the caller, so this code keeps no state between calls.
 */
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

std::unique_ptr<GLShader>
GeneratedShaderSupport::makeProgramOrCopy(const char* vertexSource, const std::string& fragment,
                                          std::initializer_list<const char*> attributes, bool& copying,
                                          bool& warned, const std::function<void()>& warn) {
    // Rewritten on every call, unlike `warned`, which is only ever set, so a later non-empty
    // fragment clears it.
    copying = fragment.empty();
    if (copying) {
        if (!warned) {
            warn();
            warned = true;
        }
        return makeCopyProgram();
    }
    auto program = std::make_unique<GLShader>(vertexSource, fragment);
    int location = 0;
    // List order decides the locations: {"position", "inCoords"} gives 0 and 1, the same as the
    // copy program.
    for (const char* attribute : attributes) {
        program->addAttributeBinding(attribute, location++);
    }
    return program;
}

} // namespace Core
} // namespace Orvane
