/*
 * Holds GLSL functions that take all their input as arguments and declare no uniforms, so an
 * effect can place them before main() and feed them from uniforms of its own.
 */
#include "effects/ColorShaderChunks.h"

namespace Orvane {
namespace Core {

// A positive hueAdjust lowers the angle: I 0.2 and Q 0 turned by half pi give I 0 and Q -0.2.
const char* const ColorShaderChunks::kHueRotation =
    "vec3 rotateHueYIQ(vec3 c, float hueAdjust) {\n"
    "    float Y = dot(c, vec3(0.299, 0.587, 0.114));\n"
    "    float I = dot(c, vec3(0.595716, -0.274453, -0.321263));\n"
    "    float Q = dot(c, vec3(0.211456, -0.522591, 0.31135));\n"
    "    float hue = atan(Q, I) - hueAdjust;\n"
    "    float chroma = sqrt(I * I + Q * Q);\n"
    "    I = chroma * cos(hue);\n"
    "    Q = chroma * sin(hue);\n"
    "    return vec3(Y + 0.9563 * I + 0.6210 * Q, Y - 0.2721 * I - 0.6474 * Q, Y - 1.1070 * I + 1.7046 * "
    "Q);\n"
    "}\n";

const char* const ColorShaderChunks::kChannelPush =
    "float pushChannel(float x, float p) {\n"
    "    return mix(mix(x, 0.0, abs(p)), mix(x, 1.0, abs(p)), step(0.0, p));\n"
    "}\n";

const char* const ColorShaderChunks::kSaturation =
    "vec3 applySaturation(vec3 c, float saturation) {\n"
    "    float luminance = dot(c, vec3(0.2125, 0.7154, 0.0721));\n"
    "    return mix(vec3(luminance), c, saturation);\n"
    "}\n";

} // namespace Core
} // namespace Orvane
