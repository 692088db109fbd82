#pragma once

namespace Orvane {
namespace Core {

// GLSL functions that several colour effects splice into their fragment
// stages, so that the same adjustment gives the same numbers everywhere.
class ColorShaderChunks {
public:
    ColorShaderChunks() = delete;

    // vec3 rotateHueYIQ(vec3 c, float hueAdjust): turns the colour's hue by
    // hueAdjust radians in the YIQ plane, keeping Y and the chroma.
    static const char* const kHueRotation;
    // float pushChannel(float x, float p): moves x towards 1 by p when p is
    // not negative, towards 0 by |p| otherwise.
    static const char* const kChannelPush;
    // vec3 applySaturation(vec3 c, float saturation): mixes from the grey of
    // the same luminance (0 grey, 1 unchanged, above 1 stronger).
    static const char* const kSaturation;
};

} // namespace Core
} // namespace Orvane
