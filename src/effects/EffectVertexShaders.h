#pragma once

namespace Orvane {
namespace Core {

// Vertex shaders several effects share.

// Passes the quad's texture coordinates through as they are.
inline constexpr const char* kPassThroughVertexSource = "attribute vec2 position;\n"
                                                        "attribute vec2 inCoords;\n"
                                                        "varying vec2 textureCoords;\n"
                                                        "void main() {\n"
                                                        "    gl_Position = vec4(position, 0.0, 1.0);\n"
                                                        "    textureCoords = inCoords;\n"
                                                        "}\n";

// Turns the texture coordinates upside down when the uniform flip is
// negative (1 keeps them), for effects whose fragment shaders read uv.
inline constexpr const char* kFlippableUvVertexSource =
    "attribute vec2 position;\n"
    "attribute vec2 input_uv;\n"
    "uniform float flip;\n"
    "varying vec2 uv;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    uv = vec2(input_uv.x, input_uv.y * sign(flip) + step(flip, 0.0));\n"
    "}\n";

} // namespace Core
} // namespace Orvane
