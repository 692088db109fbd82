/*
 * Remaps each colour channel from an input range to an output range with a gamma curve between.
 * The setters store the levels by kind, one vector each for input black, gamma, input white and
 * the two outputs, with red, green and blue in x, y and z. The shader can thus treat all three
 * channels in one vector expression.
 */
#include "effects/LevelAdjustment.h"

#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// Equal black and white points would divide by zero; the mapping then turns
// into a hard threshold instead of NaN pixels.
std::string levelsFragment() {
    // With black 0.2, white 0.8 and gamma 2, a value of 0.35 becomes 0.15 / 0.6 = 0.25, and its
    // square root 0.5 then picks the middle of the output range. Gamma is a divisor, so it must
    // not be 0.
    return ColorCorrectionEffect::fragmentSource(
        "uniform vec3 levelMinimum;\n"
        "uniform vec3 levelMiddle;\n"
        "uniform vec3 levelMaximum;\n"
        "uniform vec3 minOutput;\n"
        "uniform vec3 maxOutput;\n",
        "    vec3 range = max(levelMaximum - levelMinimum, vec3(1e-5));\n"
        "    c.rgb = mix(minOutput, maxOutput,\n"
        "                pow(min(max(c.rgb - levelMinimum, vec3(0.0)) / range, vec3(1.0)), 1.0 / "
        "levelMiddle));\n");
}

} // namespace

// Black 0, gamma 1 and white 1 leave values between 0 and 1 unchanged on the input side.
LevelAdjustment::LevelAdjustment(RenderLayer* layer) : ColorCorrectionEffect(layer, levelsFragment()) {
    set(0.0f, 1.0f, 1.0f);
}

LevelAdjustment::LevelAdjustment(const LevelAdjustment& other)
    : ColorCorrectionEffect(other), mInputBlack(other.mInputBlack), mGamma(other.mGamma),
      mInputWhite(other.mInputWhite), mOutputBlack(other.mOutputBlack), mOutputWhite(other.mOutputWhite) {}

std::string LevelAdjustment::matchName() const {
    return "JW_Level_Adjustment";
}

// The member pointer selects the same component in all five vectors, so one body serves every
// channel.
void LevelAdjustment::setChannel(float Vec3::*channel, float inBlack, float gamma, float inWhite,
                                 float outBlack, float outWhite) {
    mInputBlack.*channel = inBlack;
    mGamma.*channel = gamma;
    mInputWhite.*channel = inWhite;
    mOutputBlack.*channel = outBlack;
    mOutputWhite.*channel = outWhite;
}

void LevelAdjustment::setRed(float inBlack, float gamma, float inWhite, float outBlack, float outWhite) {
    setChannel(&Vec3::x, inBlack, gamma, inWhite, outBlack, outWhite);
}

void LevelAdjustment::setGreen(float inBlack, float gamma, float inWhite, float outBlack, float outWhite) {
    setChannel(&Vec3::y, inBlack, gamma, inWhite, outBlack, outWhite);
}

void LevelAdjustment::setBlue(float inBlack, float gamma, float inWhite, float outBlack, float outWhite) {
    setChannel(&Vec3::z, inBlack, gamma, inWhite, outBlack, outWhite);
}

// Overwrites any levels set earlier for a single channel, so it must come before setRed, setGreen
// or setBlue.
void LevelAdjustment::set(float inBlack, float gamma, float inWhite, float outBlack, float outWhite) {
    setRed(inBlack, gamma, inWhite, outBlack, outWhite);
    setGreen(inBlack, gamma, inWhite, outBlack, outWhite);
    setBlue(inBlack, gamma, inWhite, outBlack, outWhite);
}

void LevelAdjustment::setUniforms(GLShader& shader) {
    shader.setUniform3f("levelMinimum", mInputBlack);
    shader.setUniform3f("levelMiddle", mGamma);
    shader.setUniform3f("levelMaximum", mInputWhite);
    shader.setUniform3f("minOutput", mOutputBlack);
    shader.setUniform3f("maxOutput", mOutputWhite);
}

} // namespace Core
} // namespace Orvane
