/*
 * Draws the input through one of two glitch shaders, chosen by type and animated by time
 * multiplied by speed. loadFromJson takes fixed values from an array or per-frame lists from a
 * data file, and prepareForFrame moves the lists' values for the current frame into mType and
 * mSpeed. A change of type only sets mRebuild; the shader itself is built in drawSelf, when the
 * next picture is drawn. Speed is passed as part of a uniform and needs no rebuild.
 */
#include "effects/SuperGlitch.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include <rapidjson/document.h>

#include "effects/EffectDataFile.h"
#include "effects/EffectVertexShaders.h"
#include "foundation/JsonRead.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// The pattern changes 36 times per unit of iTime and holds in between.
const char* const kSliceSource =
    "uniform sampler2D videoTexture;\n"
    "uniform float iTime;\n"
    "uniform vec2 texSize;\n"
    "varying vec2 uv;\n"
    "const float AMT = 0.2;\n"
    "const float SPEED = 0.6;\n"
    "float random2d(vec2 n) {\n"
    "    return fract(sin(dot(n, vec2(12.9898, 4.1414))) * 43758.5453);\n"
    "}\n"
    "float randomRange(vec2 seed, float lo, float hi) {\n"
    "    return lo + random2d(seed) * (hi - lo);\n"
    "}\n"
    "float insideRange(float v, float bottom, float top) {\n"
    "    return step(bottom, v) - step(top, v);\n"
    "}\n"
    "void main() {\n"
    "    float t = floor(iTime * SPEED * 60.0);\n"
    "    vec4 outColor = texture2D(videoTexture, uv);\n"
    "    for (float i = 0.0; i < 5.0; i += 1.0) {\n"
    "        if (i >= 10.0 * AMT) break;\n"
    "        float sliceY = random2d(vec2(t, 2345.0 + i));\n"
    "        float sliceH = random2d(vec2(t, 9035.0 + i)) * 0.25;\n"
    "        float offset = randomRange(vec2(t, 9625.0 + i), -AMT / 2.0, AMT / 2.0);\n"
    "        if (insideRange(uv.y, sliceY, fract(sliceY + sliceH)) == 1.0) {\n"
    "            outColor = texture2D(videoTexture, vec2(uv.x + offset, uv.y));\n"
    "        }\n"
    "    }\n"
    "    float m = AMT / 6.0;\n"
    "    float rnd = random2d(vec2(t, 9545.0));\n"
    "    vec2 d = vec2(randomRange(vec2(t, 9545.0), -m, m), randomRange(vec2(t, 7205.0), -m, m));\n"
    "    vec4 shifted = texture2D(videoTexture, uv + d);\n"
    "    if (rnd < 0.33) {\n"
    "        outColor.r = shifted.r;\n"
    "    } else if (rnd < 0.66) {\n"
    "        outColor.g = shifted.g;\n"
    "    } else {\n"
    "        outColor.b = shifted.b;\n"
    "    }\n"
    "    gl_FragColor = outColor;\n"
    "}\n";

// Works in pixels, in bands whose height r is a random value below 4 that changes with iTime. The
// upper seven eighths of each band's range are displaced by a sine, the rest by a fixed amount:
// with r = 2 that is 8 pixels in x and 1 in y. Red and blue are multiplied by samples from
// opposite sides, which separates the colours. Multiplying two samples darkens the picture, and
// the final factor of 1.5 brings some brightness back.
const char* const kWaveSource =
    "uniform sampler2D videoTexture;\n"
    "uniform float iTime;\n"
    "uniform vec2 texSize;\n"
    "varying vec2 uv;\n"
    "float rand(vec2 c) {\n"
    "    return fract(sin(dot(c, vec2(12.9898, 78.233))) * 43758.5453);\n"
    "}\n"
    "void main() {\n"
    "    vec2 p = uv * texSize;\n"
    "    float r = rand(vec2(iTime, iTime)) * 4.0;\n"
    "    vec4 c;\n"
    "    if (mod(p.y, r) > r / 8.0) {\n"
    "        float o = sin(p.y / r * iTime) * r * 2.0;\n"
    "        vec2 q = vec2(p.x + o, p.y + o / 2.0) / texSize;\n"
    "        c = texture2D(videoTexture, q);\n"
    "        c.r *= texture2D(videoTexture, q + o * r * vec2(0.005, 0.0)).r;\n"
    "        c.g *= texture2D(videoTexture, q).g;\n"
    "        c.b *= texture2D(videoTexture, q - o * r * vec2(0.005, 0.0)).b;\n"
    "    } else {\n"
    "        vec2 q = vec2(p.x - r * 4.0, p.y + r / 2.0) / texSize;\n"
    "        c = texture2D(videoTexture, q);\n"
    "        c.r *= texture2D(videoTexture, q + r * vec2(0.05, 0.0)).r;\n"
    "        c.g *= texture2D(videoTexture, q).g;\n"
    "        c.b *= texture2D(videoTexture, q - r * vec2(0.05, 0.0)).b;\n"
    "    }\n"
    "    gl_FragColor = c * 1.5;\n"
    "}\n";

} // namespace

// Makes no GL objects; mRebuild and the empty mProgram leave that to drawSelf.
SuperGlitch::SuperGlitch(RenderLayer* layer)
    : RenderEffect(layer), mAnimated(false), mRebuild(true), mType(1), mSpeed(1.0f), mVertexBuffer(),
      mProgram(nullptr) {}

// Copies the lists and current values but not the program or the buffer, so the copy builds its
// own at its first draw.
SuperGlitch::SuperGlitch(const SuperGlitch& other)
    : RenderEffect(other), mAnimated(other.mAnimated), mRebuild(true), mTypeKeyframes(other.mTypeKeyframes),
      mSpeeds(other.mSpeeds), mType(other.mType), mSpeed(other.mSpeed), mVertexBuffer(), mProgram(nullptr) {}

SuperGlitch::~SuperGlitch() = default;

std::string SuperGlitch::matchName() const {
    return "JW_Super_Glitch";
}

// True only after loadFromJson has read a data file; values from an array stay fixed.
bool SuperGlitch::hasAnimation() const {
    return mAnimated;
}

void SuperGlitch::loadFromJson(const rapidjson::Value& object, Config* config) {
    mAnimated = false;
    const rapidjson::Value* data = Json::member(object, "data");
    if (data == nullptr) {
        return;
    }
    if (data->IsArray()) {
        const auto& array = *data;
        // Both entries are optional, and one that is missing leaves its current value in place.
        if (array.Size() > 0) {
            Json::saturatedInt(array[0], mType);
        }
        if (array.Size() > 1) {
            Json::number(array[1], mSpeed);
        }
        return;
    }
    rapidjson::Document document;
    // A failed read returns with mAnimated still false, so the effect keeps its present type and
    // speed.
    if (!EffectDataFile::readObject(*data, config, document)) {
        return;
    }
    mAnimated = true;
    const rapidjson::Value* type = Json::member(document, "type");
    if (type != nullptr && type->IsObject()) {
        EffectDataFile::readHeldKeys(*type, mTypeKeyframes, false, &mType);
    }
    const rapidjson::Value* speed = Json::member(document, "speed");
    if (speed != nullptr && speed->IsObject()) {
        mSpeeds.parse(*speed, BakedIndex::saturated, BakedEntry::number);
        const rapidjson::Value* values = Json::member(*speed, "value");
        if (values != nullptr && values->IsArray() && !mSpeeds.empty()) {
            // Taken at load time because prepareForFrame ignores lists with fewer than two
            // entries; a list with one speed takes effect only through this line.
            mSpeed = mSpeeds.front();
        }
    }
}

void SuperGlitch::prepareForFrame(const TimeUnit& time) {
    if (mAnimated) {
        const long long frame = time.frame();
        // Lists with a single entry need no lookup per frame, as their value cannot change.
        if (mTypeKeyframes.size() >= 2) {
            const int32_t type = EffectDataFile::heldKey(mTypeKeyframes, frame);
            // Rebuilding only on a real change avoids compiling a shader on every frame.
            if (type != mType) {
                mType = type;
                mRebuild = true;
            }
        }
        if (mSpeeds.size() >= 2) {
            mSpeeds.valueAt(frame, mSpeed);
        }
    }
    RenderEffect::prepareForFrame(time);
}

std::string SuperGlitch::fragmentSource(int32_t type) {
    // Every type other than 1, including 0 and negative numbers, selects the wave shader.
    return type == 1 ? kSliceSource : kWaveSource;
}

void SuperGlitch::drawSelf(GLTexture input, const TimeUnit& time) {
    // Without an input texture nothing is drawn, and a pending rebuild waits for a later call.
    if (input.id == 0) {
        return;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    if (mRebuild || mProgram == nullptr) {
        // Uses mType as prepareForFrame left it, so that must run first for the frame's type to
        // show. The flag is cleared only once the new program is in place.
        mProgram = std::make_unique<GLShader>(kFlippableUvVertexSource, fragmentSource(mType));
        mProgram->addAttributeBinding("position", 0);
        mProgram->addAttributeBinding("input_uv", 1);
        mRebuild = false;
    }
    // Blending goes off like the standard quad: an earlier pass may leave it
    // on, and the glitch overwrites its output.
    if (!beginEffectQuad(mProgram.get(), mVertexBuffer.get(), input)) {
        return;
    }
    int width = 0;
    int height = 0;
    outputSize(width, height);
    mProgram->setUniformTexture("videoTexture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    // The whole time is scaled by the current speed, not summed up frame by frame. At 2 seconds
    // and speed 0.5, iTime is 1 and the slice shader's step is floor(1 * 0.6 * 60) = 36.
    mProgram->setUniform1f("iTime", static_cast<float>(time.seconds()) * mSpeed);
    // The wave shader multiplies uv by this size to measure its bands in output pixels, then
    // divides by it again before sampling.
    mProgram->setUniform2f("texSize", static_cast<float>(width), static_cast<float>(height));
    drawEffectQuad(mProgram.get());
}

} // namespace Core
} // namespace Orvane
