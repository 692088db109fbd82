/*
 * Raises colour channels to a power through a 256-entry lookup texture. Loading fills the list of
 * gammas, and preparing a frame picks the current one. Setting the uniforms then refills the table
 * only if that gamma differs from the one it was made for, and hands it to the shader on texture
 * unit 1. The fragment text and the table must agree on the table's size and on where each entry
 * lies.
 */
#include "effects/GammaEffect.h"

#include <algorithm>
#include <cmath>

#include <rapidjson/document.h>

#include "effects/EffectFrameData.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

const float kDefaultGamma = 1.0f;

// The 8-bit input has 256 values per channel: a table of their powers,
// looked up at the texel each value names, replaces three powers a pixel.
std::string gammaFragment() {
    // A channel value v / 255 becomes (v + 0.5) / 256, the centre of texel v: 128 reads at 128.5 /
    // 256. The factors hold only for a table 256 texels wide.
    return ColorCorrectionEffect::fragmentSource(
        "uniform sampler2D powers;\n",
        "    highp vec3 at = c.rgb * (255.0 / 256.0) + 0.5 / 256.0;\n"
        "    c.rgb = vec3(texture2D(powers, vec2(at.r, 0.5)).r, texture2D(powers, vec2(at.g, 0.5)).r,\n"
        "                 texture2D(powers, vec2(at.b, 0.5)).r);\n");
}

const int kTableSize = 256;

} // namespace

GammaEffect::GammaEffect(RenderLayer* layer)
    : ColorCorrectionEffect(layer, gammaFragment()), mGamma(kDefaultGamma), mTable(), mTableGamma(0.0f),
      mTableValid(false) {}

// A copy takes no texture along, so it makes and fills its own when its uniforms are first set.
GammaEffect::GammaEffect(const GammaEffect& other)
    : ColorCorrectionEffect(other), mGammas(other.mGammas), mGamma(kDefaultGamma), mTable(), mTableGamma(0.0f),
      mTableValid(false) {}

std::string GammaEffect::matchName() const {
    return "JW_Gamma";
}

bool GammaEffect::hasAnimation() const {
    return mGammas.size() > 1;
}

void GammaEffect::loadFromJson(const rapidjson::Value& object, Config* config) {
    if (const rapidjson::Value* data = EffectFrameData::dataOf(object)) {
        mGammas = EffectFrameData::readNumbers(*data, config);
    }
}

void GammaEffect::prepareForFrame(const TimeUnit& time) {
    pickFrame(mGammas, time.frame(), mGamma);
    RenderEffect::prepareForFrame(time);
}

void GammaEffect::setUniforms(GLShader& shader) {
    OpenGLSuite* gl = Driver::GL();
    if (!mTable) {
        mTable = OwnedTexture::generate();
        gl->glActiveTexture(GL_TEXTURE1);
        gl->glBindTexture(GL_TEXTURE_2D, mTable.get());
        // Nearest filtering returns one entry unblended. The minifying filter must not ask for
        // mipmaps either, as only level 0 is uploaded.
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    if (!mTableValid || mTableGamma != mGamma) {
        // As the GPU writes a power: clamped to [0, 1], NaN as 0, rounded.
        unsigned char table[kTableSize * 4];
        for (int i = 0; i < kTableSize; ++i) {
            // For gamma 2, entry 128 is 0.502 squared, about 0.252, stored as 64. A negative gamma
            // makes entry 0 infinite, which the clamp below turns into 255.
            const double power = std::pow(i / 255.0, static_cast<double>(mGamma));
            const double value = power >= 0.0 ? std::min(power, 1.0) : 0.0;
            const auto byte = static_cast<unsigned char>(std::lround(value * 255.0));
            table[4 * i] = byte;
            table[4 * i + 1] = byte;
            table[4 * i + 2] = byte;
            table[4 * i + 3] = 255;
        }
        gl->glActiveTexture(GL_TEXTURE1);
        gl->glBindTexture(GL_TEXTURE_2D, mTable.get());
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTableSize, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, table);
        mTableGamma = mGamma;
        mTableValid = true;
    }
    shader.setUniformTexture("powers", GL_TEXTURE_2D, static_cast<int>(mTable.get()), 1);
    // Unit 0 becomes active again, so that later binds that choose no unit leave the table bound
    // on unit 1.
    gl->glActiveTexture(GL_TEXTURE0);
}

} // namespace Core
} // namespace Orvane
