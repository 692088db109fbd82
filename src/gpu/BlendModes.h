#pragma once

#include <string>

namespace Orvane {
namespace Core {

// The authoring tool's 29 layer blend modes. Each mode has a GLSL function
// vec3 f(vec3 base, vec3 blend) that blending shaders splice in and call with
// the colour below first; both colours are straight-alpha RGB in 0..1.
enum BlendMode : int {
    BlendModeNormal = 0,
    BlendModeLighten = 1,
    BlendModeDarken = 2,
    BlendModeMultiply = 3,
    BlendModeAverage = 4,
    BlendModeAdd = 5,
    BlendModeSubtract = 6,
    BlendModeDifference = 7,
    BlendModeNegation = 8,
    BlendModeExclusion = 9,
    BlendModeScreen = 10,
    BlendModeOverlay = 11,
    BlendModeSoftLight = 12,
    BlendModeHardLight = 13,
    BlendModeColorDodge = 14,
    BlendModeColorBurn = 15,
    BlendModeLinearDodge = 16,
    BlendModeLinearBurn = 17,
    BlendModeLinearLight = 18,
    BlendModeVividLight = 19,
    BlendModePinLight = 20,
    BlendModeHardMix = 21,
    BlendModeReflect = 22,
    BlendModeGlow = 23,
    BlendModePhoenix = 24,
    BlendModeHue = 25,
    BlendModeSaturation = 26,
    BlendModeColor = 27,
    BlendModeLuminosity = 28,
};

// Number of blend modes (values 0 to kBlendModeCount - 1).
constexpr int kBlendModeCount = 29;

// One entry of the table of blend function names.
struct BlendNameEntry {
    int mode;
    char name[40];
};

class BlendModes {
public:
    // Mode number and GLSL function name, in mode order.
    static const BlendNameEntry StaticBlendNames[kBlendModeCount];

    // Whether `value` numbers one of the modes. Readers of files and host
    // calls check it where a number comes in, so that no other value becomes
    // a BlendMode.
    static constexpr bool IsBlendMode(int value) { return value >= 0 && value < kBlendModeCount; }

    // The GLSL function name, such as "BlendNormal". Out of range is a broken
    // precondition: it is reported and gives "".
    static std::string GetBlendName(BlendMode mode);
    // The GLSL text defining the function and its helpers, ending in a
    // newline; "" out of range.
    static std::string GetBlendDefineStr(BlendMode mode);
    // The mode's display name, such as "Soft Light"; "" out of range.
    static std::string GetBlendDisplayName(BlendMode mode);
};

} // namespace Core
} // namespace Orvane
