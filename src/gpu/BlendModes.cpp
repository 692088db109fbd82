/*
 * Generates the GLSL blend functions that the blend passes paste into their fragment shaders, and
 * maps each mode to its function name and display name. Small builders wrap a formula into a
 * function over whole colours, over single channels or over hue, saturation and lightness, and
 * buildDefine chooses among them by mode. In the generated functions, base is the colour below and
 * blend is the layer on top. The texts are generated together on the first request for a valid
 * mode and then served from a table. The function names, the table order and the mode values have
 * to stay in step.
 */
#include "gpu/BlendModes.h"

#include "foundation/Assert.h"

namespace Orvane {
namespace Core {

// Looked up by position, not by the number in the entry, so an entry must sit at the index of its
// mode. Each name must also equal the vec3 function that buildDefine generates for that mode,
// because shaders call it by this name.
const BlendNameEntry BlendModes::StaticBlendNames[kBlendModeCount] = {
    {0, "BlendNormal"},       {1, "BlendLighten"},     {2, "BlendDarken"},       {3, "BlendMultiply"},
    {4, "BlendAverage"},      {5, "BlendAdd"},         {6, "BlendSubtract"},     {7, "BlendDifference"},
    {8, "BlendNegation"},     {9, "BlendExclusion"},   {10, "BlendScreen"},      {11, "BlendOverlay"},
    {12, "BlendSoftLight"},   {13, "BlendHardLight"},  {14, "BlendColorDodge"},  {15, "BlendColorBurn"},
    {16, "BlendLinearDodge"}, {17, "BlendLinearBurn"}, {18, "BlendLinearLight"}, {19, "BlendVividLight"},
    {20, "BlendPinLight"},    {21, "BlendHardMix"},    {22, "BlendReflect"},     {23, "BlendGlow"},
    {24, "BlendPhoenix"},     {25, "BlendHue"},        {26, "BlendSaturation"},  {27, "BlendColor"},
    {28, "BlendLuminosity"},
};

namespace {

// In the same order as StaticBlendNames, since it is also indexed by the mode's value.
const char* const kDisplayNames[kBlendModeCount] = {
    "Normal",       "Lighten",     "Darken",      "Multiply",   "Average",      "Add",
    "Subtract",     "Difference",  "Negation",    "Exclusion",  "Screen",       "Overlay",
    "Soft Light",   "Hard Light",  "Color Dodge", "Color Burn", "Linear Dodge", "Linear Burn",
    "Linear Light", "Vivid Light", "Pin Light",   "Hard Mix",   "Reflect",      "Glow",
    "Phoenix",      "Hue",         "Saturation",  "Color",      "Luminosity",
};

// Guards the indexing of the mode tables below.
bool inRange(BlendMode mode) {
    return BlendModes::IsBlendMode(static_cast<int>(mode));
}

// A function over whole colours.
std::string vectorFunction(const std::string& name, const std::string& body) {
    // The body is a GLSL expression over base and blend, so "base * blend" yields a function that
    // returns that product for the three channels at once.
    return "vec3 " + name + "(vec3 base, vec3 blend){\n    return " + body + ";\n}\n";
}

// The scalar helper "<name>f" of a per-channel formula.
std::string scalarFunction(const std::string& name, const std::string& body) {
    // The "f" keeps the helper apart from the vec3 function of the same mode: BlendScreen calls
    // BlendScreenf.
    return "float " + name + "f(float base, float blend){\n    return " + body + ";\n}\n";
}

// A function applying a scalar helper to r, g and b. With `swapped` the helper
// gets the layer's channel as base and the channel below as blend.
std::string channelFunction(const std::string& name, const std::string& helper, bool swapped) {
    // For helper BlendOverlayf the red channel becomes BlendOverlayf(base.r, blend.r), or
    // BlendOverlayf(blend.r, base.r) when swapped.
    const std::string a = swapped ? "blend" : "base";
    const std::string b = swapped ? "base" : "blend";
    return "vec3 " + name + "(vec3 base, vec3 blend){\n    return vec3(" + helper + "(" + a + ".r, " + b +
           ".r), " + helper + "(" + a + ".g, " + b + ".g), " + helper + "(" + a + ".b, " + b + ".b));\n}\n";
}

// Scalar formulas shared by several modes.
const char* const kLightenF = "max(blend, base)";
const char* const kDarkenF = "min(blend, base)";
// Multiplies the inverses, so the result is never darker than either input: 0.5 and 0.5 give 0.75.
const char* const kScreenF = "1.0 - ((1.0 - base) * (1.0 - blend))";
// The colour below picks the branch. With blend at 0.5, a base of 0.25 gives 0.25 and a base of
// 0.75 gives 0.75. At base 0.5 both branches equal blend, so there is no jump.
const char* const kOverlayF =
    "base < 0.5 ? (2.0 * base * blend) : (1.0 - 2.0 * (1.0 - base) * (1.0 - blend))";
// A layer value of 0.5 leaves the base unchanged in either branch; 0 gives base squared and 1
// gives its square root.
const char* const kSoftLightF = "(blend < 0.5) ? (2.0 * base * blend + base * base * (1.0 - 2.0 * blend)) : "
                                "(sqrt(base) * (2.0 * blend - 1.0) + 2.0 * base * (1.0 - blend))";
// A blend of 1 is returned directly, as it would make the divisor zero. With blend 0.5, a base of
// 0.25 gives 0.5, and 0.75 gives 1.5, capped at 1.
const char* const kColorDodgeF = "(blend == 1.0) ? blend : min(base / (1.0 - blend), 1.0)";
const char* const kColorBurnF = "(blend == 0.0) ? blend : max((1.0 - ((1.0 - base) / blend)), 0.0)";
// Scalar forms of Linear Dodge and, next, Linear Burn, needed as helpers by Linear Light; the two
// modes themselves use vec3 expressions in buildDefine.
const char* const kLinearDodgeF = "min(base + blend, 1.0)";
const char* const kLinearBurnF = "max(base + blend - 1.0, 0.0)";
const char* const kLinearLightF =
    "(blend < 0.5) ? BlendLinearBurnf(base, (2.0 * blend)) : BlendLinearDodgef(base, (2.0 * (blend - 0.5)))";
// The layer's lower half is stretched to 0..1 for the burn and its upper half for the dodge. At
// 0.5 the dodge gets 0 and returns the base, so the halves meet. Base 0.75 with blend 0.25 burns
// with 0.5 and gives 0.5.
const char* const kVividLightF =
    "(blend < 0.5) ? BlendColorBurnf(base, (2.0 * blend)) : BlendColorDodgef(base, (2.0 * (blend - 0.5)))";
// A dark layer value sets a ceiling and a bright one a floor: for base 0.75, a blend of 0.25 gives
// min(0.5, 0.75) = 0.5, and 0.75 gives max(0.5, 0.75) = 0.75.
const char* const kPinLightF =
    "(blend < 0.5) ? BlendDarkenf(base, (2.0 * blend)) : BlendLightenf(base, (2.0 * (blend - 0.5)))";
// Thresholds Vivid Light, so a channel ends up as 0 or 1. With blend 0.25, a base of 0.5 gives a
// vivid value of 0 and so 0, while 0.75 gives exactly 0.5 and so 1.
const char* const kHardMixF = "(BlendVividLightf(base, blend) < 0.5) ? 0.0 : 1.0";
const char* const kReflectF = "(blend == 1.0) ? blend : min(base * base / (1.0 - blend), 1.0)";
// Equal to 1 minus the absolute difference: 0.25 and 0.75 give 0.5, and equal inputs give 1.
const char* const kPhoenixF = "min(base, blend) - max(base, blend) + 1.0";

// Helpers of the four component modes: RGB <-> HSL with hue, saturation and
// lightness in 0..1.
const char* const kHSLHelpers = "vec3 RGBToHSL(vec3 color){\n"
                                "    vec3 hsl;\n"
                                "    float fmin = min(min(color.r, color.g), color.b);\n"
                                "    float fmax = max(max(color.r, color.g), color.b);\n"
                                "    float delta = fmax - fmin;\n"
                                "    hsl.z = (fmax + fmin) / 2.0;\n"
                                "    if (delta == 0.0) {\n"
                                "        hsl.x = 0.0;\n"
                                "        hsl.y = 0.0;\n"
                                "    } else {\n"
                                "        if (hsl.z < 0.5) {\n"
                                "            hsl.y = delta / (fmax + fmin);\n"
                                "        } else {\n"
                                "            hsl.y = delta / (2.0 - fmax - fmin);\n"
                                "        }\n"
                                "        float deltaR = (((fmax - color.r) / 6.0) + (delta / 2.0)) / delta;\n"
                                "        float deltaG = (((fmax - color.g) / 6.0) + (delta / 2.0)) / delta;\n"
                                "        float deltaB = (((fmax - color.b) / 6.0) + (delta / 2.0)) / delta;\n"
                                "        if (color.r == fmax) {\n"
                                "            hsl.x = deltaB - deltaG;\n"
                                "        } else if (color.g == fmax) {\n"
                                "            hsl.x = (1.0 / 3.0) + deltaR - deltaB;\n"
                                "        } else {\n"
                                "            hsl.x = (2.0 / 3.0) + deltaG - deltaR;\n"
                                "        }\n"
                                "        if (hsl.x < 0.0) {\n"
                                "            hsl.x += 1.0;\n"
                                "        } else if (hsl.x > 1.0) {\n"
                                "            hsl.x -= 1.0;\n"
                                "        }\n"
                                "    }\n"
                                "    return hsl;\n"
                                "}\n"
                                "float HueToRGB(float f1, float f2, float hue){\n"
                                "    if (hue < 0.0) {\n"
                                "        hue += 1.0;\n"
                                "    } else if (hue > 1.0) {\n"
                                "        hue -= 1.0;\n"
                                "    }\n"
                                "    float res;\n"
                                "    if ((6.0 * hue) < 1.0) {\n"
                                "        res = f1 + (f2 - f1) * 6.0 * hue;\n"
                                "    } else if ((2.0 * hue) < 1.0) {\n"
                                "        res = f2;\n"
                                "    } else if ((3.0 * hue) < 2.0) {\n"
                                "        res = f1 + (f2 - f1) * ((2.0 / 3.0) - hue) * 6.0;\n"
                                "    } else {\n"
                                "        res = f1;\n"
                                "    }\n"
                                "    return res;\n"
                                "}\n"
                                "vec3 HSLToRGB(vec3 hsl){\n"
                                "    vec3 rgb;\n"
                                "    if (hsl.y == 0.0) {\n"
                                "        rgb = vec3(hsl.z);\n"
                                "    } else {\n"
                                "        float f2;\n"
                                "        if (hsl.z < 0.5) {\n"
                                "            f2 = hsl.z * (1.0 + hsl.y);\n"
                                "        } else {\n"
                                "            f2 = (hsl.z + hsl.y) - (hsl.y * hsl.z);\n"
                                "        }\n"
                                "        float f1 = 2.0 * hsl.z - f2;\n"
                                "        rgb.r = HueToRGB(f1, f2, hsl.x + (1.0 / 3.0));\n"
                                "        rgb.g = HueToRGB(f1, f2, hsl.x);\n"
                                "        rgb.b = HueToRGB(f1, f2, hsl.x - (1.0 / 3.0));\n"
                                "    }\n"
                                "    return rgb;\n"
                                "}\n";

// A component mode: the three helpers, then the function that recombines the
// hue, saturation and lightness of the base (b) and the layer (s).
std::string hslFunction(const std::string& name, const std::string& combined) {
    // The helpers go in front of the function that calls them. The combined argument is a vec3 of
    // hue, saturation and lightness built from b and s. For a pure red layer, s is (0, 1, 0.5);
    // with BlendColor over mid grey the lightness 0.5 comes from the base, and the result is pure
    // red.
    return std::string(kHSLHelpers) + "vec3 " + name +
           "(vec3 base, vec3 blend){\n    vec3 b = RGBToHSL(base);\n    vec3 s = RGBToHSL(blend);\n"
           "    return HSLToRGB(" +
           combined + ");\n}\n";
}

// Writes the scalar helper first, since the vec3 function calls it and GLSL needs the definition
// ahead of the call. The "f" added here must match the one in scalarFunction.
std::string perChannel(const std::string& name, const char* formula) {
    return scalarFunction(name, formula) + channelFunction(name, name + "f", false);
}

// Returns the whole text a shader needs for one mode, with helpers ahead of their callers. Several
// modes repeat the same helper, which causes no clash as long as a shader includes the text of a
// single mode.
std::string buildDefine(int mode) {
    switch (mode) {
    case BlendModeNormal:
        return vectorFunction("BlendNormal", "blend");
    case BlendModeLighten:
        return perChannel("BlendLighten", kLightenF);
    case BlendModeDarken:
        return perChannel("BlendDarken", kDarkenF);
    case BlendModeMultiply:
        return vectorFunction("BlendMultiply", "base * blend");
    case BlendModeAverage:
        return vectorFunction("BlendAverage", "(base + blend) / 2.0");
    case BlendModeAdd:
        return vectorFunction("BlendAdd", "min(base + blend, vec3(1.0))");
    // Adds and then takes off 1, so a white layer leaves the base as it is and a black one gives
    // black; 0.75 and 0.5 give 0.25.
    case BlendModeSubtract:
        return vectorFunction("BlendSubtract", "max(base + blend - vec3(1.0), vec3(0.0))");
    case BlendModeDifference:
        return vectorFunction("BlendDifference", "abs(base - blend)");
    // Adds up to a sum of 1 and falls again beyond it: 0.25 and 0.5 give 0.75, while 0.75 and 0.75
    // give 0.5.
    case BlendModeNegation:
        return vectorFunction("BlendNegation", "vec3(1.0) - abs(vec3(1.0) - base - blend)");
    // A white layer inverts the base and a black one leaves it unchanged.
    case BlendModeExclusion:
        return vectorFunction("BlendExclusion", "base + blend - 2.0 * base * blend");
    case BlendModeScreen:
        return perChannel("BlendScreen", kScreenF);
    case BlendModeOverlay:
        return perChannel("BlendOverlay", kOverlayF);
    case BlendModeSoftLight:
        return perChannel("BlendSoftLight", kSoftLightF);
    // Overlay with its inputs exchanged, so the layer picks the branch. The scalar Overlay helper
    // is enough here; its vec3 function is not generated.
    case BlendModeHardLight:
        return scalarFunction("BlendOverlay", kOverlayF) +
               channelFunction("BlendHardLight", "BlendOverlayf", true);
    case BlendModeColorDodge:
        return perChannel("BlendColorDodge", kColorDodgeF);
    case BlendModeColorBurn:
        return perChannel("BlendColorBurn", kColorBurnF);
    case BlendModeLinearDodge:
        return vectorFunction("BlendLinearDodge", "min(base + blend, vec3(1.0))");
    case BlendModeLinearBurn:
        return vectorFunction("BlendLinearBurn", "max(base + blend - vec3(1.0), vec3(0.0))");
    case BlendModeLinearLight:
        return scalarFunction("BlendLinearBurn", kLinearBurnF) +
               scalarFunction("BlendLinearDodge", kLinearDodgeF) +
               perChannel("BlendLinearLight", kLinearLightF);
    // The burn and dodge helpers must precede the Vivid Light formula, which calls both.
    case BlendModeVividLight:
        return scalarFunction("BlendColorBurn", kColorBurnF) +
               scalarFunction("BlendColorDodge", kColorDodgeF) + perChannel("BlendVividLight", kVividLightF);
    case BlendModePinLight:
        return scalarFunction("BlendDarken", kDarkenF) + scalarFunction("BlendLighten", kLightenF) +
               perChannel("BlendPinLight", kPinLightF);
    // The chain is three deep: Hard Mix calls Vivid Light, which calls burn and dodge, so the
    // helpers are written in the reverse of the call order.
    case BlendModeHardMix:
        return scalarFunction("BlendColorBurn", kColorBurnF) +
               scalarFunction("BlendColorDodge", kColorDodgeF) +
               scalarFunction("BlendVividLight", kVividLightF) + perChannel("BlendHardMix", kHardMixF);
    case BlendModeReflect:
        return perChannel("BlendReflect", kReflectF);
    // Reflect with its inputs exchanged: the layer is squared and divided by 1 - base, and a base
    // of 1 takes the early return.
    case BlendModeGlow:
        return scalarFunction("BlendReflect", kReflectF) +
               channelFunction("BlendGlow", "BlendReflectf", true);
    case BlendModePhoenix:
        return perChannel("BlendPhoenix", kPhoenixF);
    case BlendModeHue:
        // The sign factors drop the saturation to 0 under a grey or black layer.
        return hslFunction("BlendHue", "vec3(s.x, b.y * sign(s.y) * sign(s.z), b.z)");
    // A grey layer has saturation 0, so the result is a grey of the base's lightness.
    case BlendModeSaturation:
        return hslFunction("BlendSaturation", "vec3(b.x, s.y, b.z)");
    case BlendModeColor:
        return hslFunction("BlendColor", "vec3(s.x, s.y, b.z)");
    // Keeps the hue and saturation of the base and takes just the lightness from the layer, the
    // opposite choice to BlendColor.
    case BlendModeLuminosity:
        return hslFunction("BlendLuminosity", "vec3(b.x, b.y, s.z)");
    default:
        return std::string();
    }
}

} // namespace

// Asserts on an invalid mode, unlike the two lookups below, which return an empty string without
// one.
std::string BlendModes::GetBlendName(BlendMode mode) {
    if (!QZ_ASSERT(inRange(mode))) {
        return std::string();
    }
    return StaticBlendNames[static_cast<int>(mode)].name;
}

std::string BlendModes::GetBlendDefineStr(BlendMode mode) {
    if (!inRange(mode)) {
        return std::string();
    }
    // Built once; the texts never change.
    static const std::string* const kDefines = [] {
        // Static, so that the pointer returned by the lambda stays valid after it ends. The
        // language runs the initialisation of kDefines once, even if several threads make the
        // first call together.
        static std::string defines[kBlendModeCount];
        for (int i = 0; i < kBlendModeCount; ++i) {
            defines[i] = buildDefine(i);
        }
        return defines;
    }();
    // Returned by value, so callers can append to their copy without touching the table.
    return kDefines[static_cast<int>(mode)];
}

std::string BlendModes::GetBlendDisplayName(BlendMode mode) {
    if (!inRange(mode)) {
        return std::string();
    }
    return kDisplayNames[static_cast<int>(mode)];
}

} // namespace Core
} // namespace Orvane
