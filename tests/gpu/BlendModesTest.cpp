/*
 * Checks the lookup of blend modes: display name, shader function name and shader source text. The
 * first test walks all modes against a table of expected names, the second looks for the helper
 * functions that composite modes need, and the third passes values outside the enum. Shader text
 * is searched for signatures, not compiled, so a mistake inside a formula would not show up here.
 */
#include <gtest/gtest.h>

#include <string>

#include "gpu/BlendModes.h"

namespace Orvane {
namespace Core {
namespace {

struct Names {
    const char* display;
    const char* function;
};

// Indexed by the numeric value of BlendMode, so the rows must follow the enum's order. Extra rows
// do not compile, but too few leave null pointers at the end, so a new mode needs its row here.
const Names kNames[kBlendModeCount] = {
    {"Normal", "BlendNormal"},
    {"Lighten", "BlendLighten"},
    {"Darken", "BlendDarken"},
    {"Multiply", "BlendMultiply"},
    {"Average", "BlendAverage"},
    {"Add", "BlendAdd"},
    {"Subtract", "BlendSubtract"},
    {"Difference", "BlendDifference"},
    {"Negation", "BlendNegation"},
    {"Exclusion", "BlendExclusion"},
    {"Screen", "BlendScreen"},
    {"Overlay", "BlendOverlay"},
    {"Soft Light", "BlendSoftLight"},
    {"Hard Light", "BlendHardLight"},
    {"Color Dodge", "BlendColorDodge"},
    {"Color Burn", "BlendColorBurn"},
    {"Linear Dodge", "BlendLinearDodge"},
    {"Linear Burn", "BlendLinearBurn"},
    {"Linear Light", "BlendLinearLight"},
    {"Vivid Light", "BlendVividLight"},
    {"Pin Light", "BlendPinLight"},
    {"Hard Mix", "BlendHardMix"},
    {"Reflect", "BlendReflect"},
    {"Glow", "BlendGlow"},
    {"Phoenix", "BlendPhoenix"},
    {"Hue", "BlendHue"},
    {"Saturation", "BlendSaturation"},
    {"Color", "BlendColor"},
    {"Luminosity", "BlendLuminosity"},
};

TEST(BlendModesTest, NamesAndDefinitionsOfEveryMode) {
    for (int i = 0; i < kBlendModeCount; ++i) {
        const BlendMode mode = static_cast<BlendMode>(i);
        // Adds the mode's number to failure messages, which would otherwise not tell which loop
        // pass failed.
        SCOPED_TRACE(i);
        EXPECT_EQ(BlendModes::GetBlendDisplayName(mode), kNames[i].display);
        EXPECT_EQ(BlendModes::GetBlendName(mode), kNames[i].function);
        // The library's own table must also be in enum order, since it is reached by index.
        EXPECT_EQ(BlendModes::StaticBlendNames[i].mode, i);

        const std::string define = BlendModes::GetBlendDefineStr(mode);
        // An assertion that stops the test, because calling back() on an empty string is
        // undefined.
        ASSERT_FALSE(define.empty());
        EXPECT_EQ(define.back(), '\n');
        // The definition must use the same function name that GetBlendName returns, or generated
        // calls would not resolve.
        EXPECT_NE(define.find("vec3 " + std::string(kNames[i].function) + "(vec3 base, vec3 blend)"),
                  std::string::npos);
    }
}

TEST(BlendModesTest, ModesBuiltOnOthersCarryTheirHelpers) {
    // Each text compiles alone, so borrowed formulas travel with it.
    const struct {
        // A mode appears once per helper it needs, so Linear Light has two rows. A mode that
        // borrows another mode's formula should get a row here.
        BlendMode mode;
        const char* helper;
    } cases[] = {
        {BlendModeHardLight, "float BlendOverlayf("},
        {BlendModeLinearLight, "float BlendLinearBurnf("},
        {BlendModeLinearLight, "float BlendLinearDodgef("},
        {BlendModeVividLight, "float BlendColorBurnf("},
        {BlendModeVividLight, "float BlendColorDodgef("},
        {BlendModePinLight, "float BlendDarkenf("},
        {BlendModePinLight, "float BlendLightenf("},
        {BlendModeHardMix, "float BlendVividLightf("},
        {BlendModeGlow, "float BlendReflectf("},
        {BlendModeHue, "vec3 RGBToHSL("},
        {BlendModeSaturation, "float HueToRGB("},
        {BlendModeLuminosity, "vec3 HSLToRGB("},
    };
    for (const auto& c : cases) {
        EXPECT_NE(BlendModes::GetBlendDefineStr(c.mode).find(c.helper), std::string::npos)
            << BlendModes::GetBlendDisplayName(c.mode) << " lacks " << c.helper;
    }
}

TEST(BlendModesTest, OutOfRangeGivesEmptyTexts) {
    // Value 12 is in range and acts as a control before the invalid ones: counting from 0, it is
    // the Soft Light row of kNames.
    EXPECT_EQ(BlendModes::GetBlendDisplayName(static_cast<BlendMode>(12)), "Soft Light");
    EXPECT_EQ(BlendModes::GetBlendName(static_cast<BlendMode>(12)), "BlendSoftLight");
    // With 29 modes, 28 is the last valid value, so 29 tests the exact edge; -1 tests the lower
    // side and 1000 a value far outside.
    for (int value : {29, -1, 1000}) {
        const BlendMode mode = static_cast<BlendMode>(value);
        EXPECT_EQ(BlendModes::GetBlendDefineStr(mode), "");
        EXPECT_EQ(BlendModes::GetBlendDisplayName(mode), "");
        // A broken precondition: reported, and no read past the table.
        EXPECT_EQ(BlendModes::GetBlendName(mode), "");
    }
}

} // namespace
} // namespace Core
} // namespace Orvane
