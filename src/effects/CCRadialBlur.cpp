/*
 * Averages samples along a line through a centre point (zoom) or along an arc around it (spin).
 * The type decides the shader's text, so prepareForFrame drops the program when the type changes
 * and drawSelf builds it again through buildShader. Amount, quality and centre are plain uniforms
 * and can change each frame without a rebuild. Parameters are read through pointers in mParams,
 * which must be looked up again whenever the parameters are loaded or copied.
 */
#include "effects/CCRadialBlur.h"

#include <algorithm>
#include <cmath>

#include "composition/layers/RenderLayer.h"
#include "effects/EffectVertexShaders.h"
#include "effects/WarpEffectSupport.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// main is left open here; fragmentSource appends a loop and the closing lines. read returns zero
// outside the image and mirrors y for a negative flip, so 0.25 reads 0.75. pos is in pixels
// counted from the top. The pixel itself counts as the first sample, with weight 1.
const char* const kCommonSource =
    "uniform sampler2D texture;\n"
    "uniform float flip;\n"
    "uniform vec2 texSize;\n"
    "uniform vec2 center;\n"
    "uniform float blur;\n"
    "uniform float quality;\n"
    "varying vec2 textureCoords;\n"
    "vec4 read(vec2 q) {\n"
    "    bool inside = q.x >= 0.0 && q.x < 1.0 && q.y >= 0.0 && q.y < 1.0;\n"
    "    return texture2D(texture, vec2(q.x, q.y * sign(flip) + step(flip, 0.0))) * float(inside);\n"
    "}\n"
    "vec2 rot(float a, vec2 v) {\n"
    "    return vec2(v.x * cos(a) - v.y * sin(a), v.x * sin(a) + v.y * cos(a));\n"
    "}\n"
    "void main() {\n"
    "    vec2 p = textureCoords;\n"
    "    vec4 F = read(p);\n"
    "    vec2 pos = vec2(p.x, 1.0 - p.y) * texSize;\n"
    "    float stepSize = 1.0 / pow(quality, 1.5);\n"
    "    float weight = 1.0;\n"
    "    float samples = 1.0;\n"
    "    float samplesA = 1.0;\n"
    "    vec3 colour = F.rgb;\n"
    "    float alpha = F.a;\n"
    "    vec4 s;\n";

// Zoom: `bound` pixels at most; `second` adds the mirrored sample.
std::string zoomLoop(float divisor, bool weighted, bool second) {
    std::string s;
    // Strength is the share of the distance to the centre that gets blurred. An amount of 50 with
    // divisor 200 gives 0.25, so a pixel 120 pixels away is averaged over 30. At quality 25 the
    // step is 8, and samples fall at 1, 9, 17 and 25.
    s += "    float strength = abs(blur) / " + std::to_string(divisor) + ";\n";
    s += "    vec2 dir = pos - center;\n";
    s += "    float len = length(dir) * strength;\n";
    s += "    stepSize = min(stepSize, len);\n";
    // GLSL ES wants a constant loop bound, so the real length is enforced by the break. It also
    // comes before the division: at the centre len is 0 and the loop ends at once, leaving the
    // pixel as it was.
    s += "    for (int n = 0; n < 250; ++n) {\n";
    s += "        float i = 1.0 + float(n) * stepSize;\n";
    s += "        if (i > 250.0 || i > len) break;\n";
    s += "        float percent = i / len;\n";
    if (weighted) {
        // The weight falls linearly with distance and reaches 0 at the far end.
        s += "        weight = 1.0 - percent;\n";
    }
    s += "        vec2 q = pos - percent * dir * strength;\n";
    s += "        s = read(vec2(q.x / texSize.x, 1.0 - q.y / texSize.y));\n";
    // Colour is weighted by alpha and samples adds up the same weight, so transparent pixels do
    // not darken the average.
    s += "        colour += s.rgb * s.a * weight; alpha += s.a; samples += s.a * weight; samplesA += weight;\n";
    if (second) {
        s += "        q = pos + percent * dir * strength;\n";
        s += "        s = read(vec2(q.x / texSize.x, 1.0 - q.y / texSize.y));\n";
        s += "        colour += s.rgb * s.a * weight; alpha += s.a; samples += s.a * weight; samplesA += "
             "weight;\n";
    }
    s += "    }\n";
    return s;
}

std::string spinLoop(bool weighted, bool both) {
    std::string s;
    s += "    float dist = length(pos - center);\n";
    // Converts degrees to radians. The path is an arc whose length grows with the radius: 90
    // degrees at 100 pixels is about 157 pixels, so outer pixels take more samples at the same
    // step.
    s += "    float radial = blur * 0.017453292519943;\n";
    s += "    float curveLength = abs(dist * radial);\n";
    s += "    stepSize = min(stepSize, curveLength);\n";
    s += "    for (int n = 0; n < 2001; ++n) {\n";
    s += "        float i = 1.0 + float(n) * stepSize;\n";
    s += both ? "        if (i > 2000.0 || i > curveLength) break;\n"
              : "        if (i >= 2000.0 || i > curveLength) break;\n";
    s += "        float percent = i / curveLength;\n";
    if (weighted) {
        s += "        weight = 1.0 - percent;\n";
    }
    // percent is the fraction of the arc covered, so the same fraction of the angle turns the
    // pixel around the centre.
    s += "        vec2 r = rot(radial * percent, pos - center) + center;\n";
    s += "        s = read(vec2(r.x / texSize.x, 1.0 - r.y / texSize.y));\n";
    s += "        colour += s.rgb * s.a * weight; alpha += s.a; samples += s.a * weight; samplesA += weight;\n";
    if (both) {
        // The opposite turn covers the full angle as well, so this variant spans twice the angle
        // of the one-sided one.
        s += "        r = rot(-radial * percent, pos - center) + center;\n";
        s += "        s = read(vec2(r.x / texSize.x, 1.0 - r.y / texSize.y));\n";
        s += "        colour += s.rgb * s.a * weight; alpha += s.a; samples += s.a * weight; samplesA += "
             "weight;\n";
    }
    s += "    }\n";
    return s;
}

} // namespace

CCRadialBlur::CCRadialBlur(RenderLayer* layer)
    : GeneralEffectBase(layer), mProgram(nullptr), mType(6), mAmount(0.0f),
      mQuality(10.0f), mParams{nullptr, nullptr, nullptr, nullptr} {}

CCRadialBlur::CCRadialBlur(const CCRadialBlur& other)
    : GeneralEffectBase(other), mProgram(nullptr), mType(other.mType), mAmount(other.mAmount),
      mQuality(other.mQuality), mParams{nullptr, nullptr, nullptr, nullptr} {
    // The pointers are looked up in this object, since copying them would tie it to the other
    // effect's parameters.
    cacheParams();
}

CCRadialBlur::~CCRadialBlur() = default;

// Parameter indices start at 1: type, amount, quality and centre land in slots 0 to 3.
void CCRadialBlur::cacheParams() {
    for (int i = 0; i < 4; ++i) {
        mParams[i] = paramForIndex(i + 1);
    }
}

void CCRadialBlur::loadFromJson(const rapidjson::Value& object, Config* config) {
    GeneralEffectBase::loadFromJson(object, config);
    cacheParams();
}

void CCRadialBlur::prepareForFrame(const TimeUnit& time) {
    const long long frame = time.frame();
    int type = mType;
    // The type is read into a local so that it can be compared before mType changes. Resetting the
    // program is what makes buildShader generate the new text.
    if (LoadParamValueForFrame(mParams[0], frame, &type, false) && type != mType) {
        mType = type;
        mProgram.reset();
    }
    LoadParamValueForFrame(mParams[1], frame, &mAmount, false);
    LoadParamValueForFrame(mParams[2], frame, &mQuality, false);
    LoadParamValueForFrame(mParams[3], frame, &mCenter);
    RenderEffect::prepareForFrame(time);
}

std::string CCRadialBlur::fragmentSource(int type) {
    std::string s = kCommonSource;
    switch (type) {
    case 1:
        s += zoomLoop(200.0f, false, false);
        break;
    case 2:
        s += zoomLoop(200.0f, true, false);
        break;
    case 3:
        // Samples go both ways here, so the divisor is doubled: each side covers half the length
        // and the whole span equals that of type 1.
        s += zoomLoop(400.0f, false, true);
        break;
    case 5:
        s += spinLoop(false, false);
        break;
    case 6:
        s += spinLoop(false, true);
        break;
    case 7:
        s += spinLoop(true, false);
        break;
    // Other types, 4 among them, copy the pixel. This closes main itself and must return before
    // the averaging lines are added.
    default:
        s += "    gl_FragColor = F;\n}\n";
        return s;
    }
    // Both counters start at 1 and the added weights are not negative, so neither division can
    // meet 0.
    s += "    gl_FragColor = vec4(colour / samples, alpha / samplesA);\n}\n";
    return s;
}

void CCRadialBlur::buildShader() {
    if (mProgram == nullptr) {
        mProgram = std::make_unique<GLShader>(kPassThroughVertexSource, fragmentSource(mType));
        mProgram->addAttributeBinding("position", 0);
        mProgram->addAttributeBinding("inCoords", 1);
    }
}

void CCRadialBlur::drawSelf(GLTexture input, const TimeUnit&) {
    if (input.id == 0) {
        return;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    buildShader();
    if (!beginEffectQuad(mProgram.get(), mVertexBuffer.get(), input)) {
        return;
    }
    int width = 0;
    int height = 0;
    outputSize(width, height);
    Vec2 offset;
    if (RenderLayer* layer = parentLayer()) {
        offset = layer->layerSizeExtendData().mOffset;
    }
    // A quality of 0 would make the step infinite, one above 100 multiplies
    // the reads without making the blur finer.
    const float quality = std::isfinite(mQuality) ? std::min(100.0f, std::max(1.0f, mQuality)) : 10.0f;
    mProgram->setUniform2f("texSize", static_cast<float>(width), static_cast<float>(height));
    // The centre is given in layer pixels; the offset shifts it along with a layer whose area was
    // extended, and scaling brings it to the render pixels the shader measures in.
    mProgram->setUniform2f("center", WarpEffectSupport::scaled(*this, offset + mCenter));
    // The sign sets the direction of a spin; zoom takes the absolute value.
    mProgram->setUniform1f("blur", -mAmount);
    // The shader's step is this value to the power -1.5: quality 100 steps 1 pixel, quality 10
    // about 31.6.
    mProgram->setUniform1f("quality", quality / 100.0f);
    drawEffectQuad(mProgram.get());
}

} // namespace Core
} // namespace Orvane
