#pragma once

#include <memory>

namespace Orvane {
namespace Core {

class GLShader;

// What the effects that generate their shaders share: the program they draw
// with when their settings have no shader, which copies the input.
class GeneratedShaderSupport {
public:
    GeneratedShaderSupport() = delete;

    // The standard vertex source with a fragment that copies "texture";
    // "position" on attribute 0, "inCoords" on 1.
    static std::unique_ptr<GLShader> makeCopyProgram();
};

} // namespace Core
} // namespace Orvane
