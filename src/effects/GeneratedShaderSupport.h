#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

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

    // The program for an effect's current settings: `vertexSource` with
    // `fragment`, `attributes` bound in order from 0. Settings without a
    // shader give an empty fragment: the copy program is made instead, so
    // the picture passes unchanged. `copying` says which of the two was made;
    // `warn` is called for the first copy only (`warned` remembers it over
    // the effect's life).
    static std::unique_ptr<GLShader> makeProgramOrCopy(const char* vertexSource, const std::string& fragment,
                                                       std::initializer_list<const char*> attributes,
                                                       bool& copying, bool& warned,
                                                       const std::function<void()>& warn);
};

} // namespace Core
} // namespace Orvane
