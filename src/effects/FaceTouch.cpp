/*
 * Generates a one-pass fragment program as text, keeps it until its text has to change, and draws
 * the input through it. For each frame the parameter pointers found at load time are read and
 * passed mostly through setters that clamp. The setters raise a shared rebuild flag only when the
 * integer kernel size or the set of toning stages changes; drawing then builds the program if
 * needed and sends the remaining values as uniforms. In the shader, pixels that pass a hue test
 * are blurred first, and toning then applies to all pixels.
 */
#include "effects/FaceTouch.h"

#include <algorithm>
#include <cmath>

#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "effects/EffectVertexShaders.h"
#include "effects/GaussianBlurEffect.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"
#include "template/RenderSettings.h"

namespace Orvane {
namespace Core {

namespace {

// The spatial sigma is in output pixels, the colour sigma in colour units of 0 to 1. A neighbour
// 0.1 away in one channel keeps exp(-0.5), about 0.61 of its weight, while one 0.3 away keeps
// about 0.01, so strong edges survive the blur.
const float kSpatialSigma = 10.0f;
const float kColourSigma = 0.1f;

const char* const kFaceTouchDeclarations = "varying vec2 textureCoords;\n"
                                           "uniform sampler2D videoTexture;\n"
                                           "uniform float skinColorRange;\n"
                                           "uniform float redden;\n"
                                           "uniform float whitening;\n"
                                           "uniform float pinking;\n"
                                           "uniform float skinHue;\n"
                                           "uniform vec2 viewSize;\n"
                                           "uniform lowp float flip;\n"
                                           "vec4 colourOut;\n"
                                           "const vec3 luma = vec3(0.299, 0.587, 0.114);\n";

// Moves towards the inverted square, which lifts midtones and leaves 0 and 1 in place. For a grey
// of 0.5 and whitening 0.3 the mix weight is 0.15 and the target 0.75, giving 0.5375.
const char* const kWhitenStage =
    "    rgb = clamp(mix(rgb, 1.0 - (1.0 - rgb) * (1.0 - rgb), whitening * dot(luma, rgb)), 0.0, 1.0);\n";

// r1 brightens slightly, r2 uses a mix weight above 1 to push colours away from their grey, and r3
// draws blue halfway to green. The square root then lifts r3, more so where the pixel is bright.
const char* const kReddenStage =
    "    {\n"
    "        vec3 r1 = mix(rgb, 1.0 - (1.0 - rgb) * (1.0 - rgb), 0.2 * redden);\n"
    "        vec3 r2 = mix(vec3(dot(r1, luma)), r1, 1.0 + redden);\n"
    "        vec3 r3 = mix(r2.xyy, r2, 0.5);\n"
    "        float l = dot(r3, luma);\n"
    "        rgb = clamp(mix(r2, mix(r3, sqrt(r3), l), redden * l), 0.0, 1.0);\n"
    "    }\n";

// The two weights of each channel add up to 1, so black and white stay fixed. A channel value of
// 0.25 becomes about 0.35 in red, 0.39 in green and 0.44 in blue at full mix.
const char* const kPinkingStage =
    "    {\n"
    "        vec3 p = vec3(0.41 * sqrt(rgb.r) + 0.59 * rgb.r, 0.568 * sqrt(rgb.g) + 0.432 * rgb.g,\n"
    "                      0.7640001 * sqrt(rgb.b) + 0.2359999 * rgb.b);\n"
    "        rgb = clamp(mix(rgb, p, pinking * dot(luma, rgb)), 0.0, 1.0);\n"
    "    }\n";

// Hue distance is measured around the circle, so hues near 0 and near 1
// count as close.
const char* const kSkinFunctions =
    "vec3 rgb2hsv(vec3 c) {\n"
    "    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);\n"
    "    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));\n"
    "    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));\n"
    "    float d = q.x - min(q.w, q.y);\n"
    "    float e = 1.0e-10;\n"
    "    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);\n"
    "}\n"
    "float skinTest(vec3 rgb, float range) {\n"
    "    float d = rgb2hsv(rgb).x - skinHue;\n"
    "    if (abs(d) > 0.5) {\n"
    "        d = d - sign(d);\n"
    "    }\n"
    "    return 1.0 - smoothstep(range - 0.01, range, abs(d) / 0.5);\n"
    "}\n";

} // namespace

FaceTouch::FaceTouch(RenderLayer* layer) : GeneralEffectBase(layer) {
    init();
}

FaceTouch::FaceTouch(RenderManager* manager, bool useNewDestination)
    : GeneralEffectBase(manager, useNewDestination) {
    init();
}

void FaceTouch::init() {
    // Made by name without JSON, it still answers its registered name, so a
    // copied layer can clone it.
    mMatchName = "JW_Face_Touch";
}

// The program, vertex buffer and rebuild flag keep their defaults, so the copy builds its own
// program at its first draw. Stage flags travel with their strengths because setStage only reacts
// to a difference between them. The parameter pointers are looked up again instead of being taken
// from the other effect.
FaceTouch::FaceTouch(const FaceTouch& other)
    : GeneralEffectBase(other), mBlurAmount(other.mBlurAmount), mSkinColorRange(other.mSkinColorRange),
      mWhiten(other.mWhiten), mRedden(other.mRedden), mPinking(other.mPinking), mWhitenOn(other.mWhitenOn),
      mReddenOn(other.mReddenOn), mPinkingOn(other.mPinkingOn), mSkinHue(other.mSkinHue) {
    resolveParams();
}

// Defined here because the header only forward-declares GLShader, and destroying the unique_ptr
// needs the full type.
FaceTouch::~FaceTouch() = default;

void FaceTouch::loadFromJson(const rapidjson::Value& object, Config* config) {
    GeneralEffectBase::loadFromJson(object, config);
    resolveParams();
}

void FaceTouch::resolveParams() {
    // A parameter of another type than a number is left out.
    auto number1D = [this](int index) {
        GeneralEffectParam1* param = paramForIndex(index);
        return param != nullptr && param->mType == kStreamType1D ? param : nullptr;
    };
    // An index that yields null leaves its blur or toning value as it was. The skin hue has no
    // parameter here and changes only through its setter.
    mBlurParam = number1D(1);
    mRangeParam = number1D(2);
    mWhitenParam = number1D(3);
    mReddenParam = number1D(4);
    mPinkingParam = number1D(5);
}

void FaceTouch::prepareForFrame(const TimeUnit& time) {
    const long long frame = time.frame();
    auto apply = [frame, this](GeneralEffectParam1* param, void (FaceTouch::*setter)(float)) {
        float value = 0.0f;
        if (param != nullptr) {
            LoadParamValueForFrame(param, frame, &value, false);
            (this->*setter)(value);
        }
    };
    apply(mBlurParam, &FaceTouch::setBlurAmount);
    // The template's range is used as given.
    LoadParamValueForFrame(mRangeParam, frame, &mSkinColorRange, false);
    apply(mWhitenParam, &FaceTouch::setWhiten);
    apply(mReddenParam, &FaceTouch::setRedden);
    apply(mPinkingParam, &FaceTouch::setPinking);
    RenderEffect::prepareForFrame(time);
}

void FaceTouch::setBlurAmount(float value) {
    value = std::clamp(value, 0.0f, 30.0f);
    // Only the integer part reaches the shader text, so going from 9.2 to 9.8 keeps the program.
    if (static_cast<int>(value) != static_cast<int>(mBlurAmount)) {
        mRebuild = true;
    }
    mBlurAmount = value;
}

// Stores the clamped strength and asks for a rebuild only when it crosses 1. Going from 30 to 60
// changes just a uniform; going from 30 to 0.5 removes the stage from the program.
void FaceTouch::setStage(float value, float& stored, bool& stage) {
    stored = std::clamp(value, 0.0f, 100.0f);
    const bool on = stored >= 1.0f;
    if (on != stage) {
        stage = on;
        mRebuild = true;
    }
}

void FaceTouch::setWhiten(float value) {
    setStage(value, mWhiten, mWhitenOn);
}

void FaceTouch::setRedden(float value) {
    setStage(value, mRedden, mReddenOn);
}

void FaceTouch::setPinking(float value) {
    setStage(value, mPinking, mPinkingOn);
}

void FaceTouch::setSkinColorRange(float value) {
    mSkinColorRange = std::clamp(value, 0.0f, 100.0f);
}

void FaceTouch::setSkinHue(float value) {
    mSkinHue = std::clamp(value, 0.0f, 1.0f);
}

// 0.39894 approximates 1 / sqrt(2 * pi). Sigma must not be 0, as it is a divisor.
float FaceTouch::normpdf(float x, float sigma) {
    return 0.39894f * std::exp(-0.5f * x * x / (sigma * sigma)) / sigma;
}

std::string FaceTouch::fragmentSource() const {
    const int n = static_cast<int>(mBlurAmount);
    // Radius of the square kernel: 9 gives 4 and thus 81 taps, 30 gives 14 and 841 taps. An even
    // size acts like the odd one below it, and 0, 1 and 2 all give radius 0.
    const int h = (n - 1) / 2;
    std::string s = kFaceTouchDeclarations;

    s += "vec4 colorAdjust(vec4 c) {\n";
    s += "    vec3 rgb = c.rgb;\n";
    // Each stage works on the rgb left by the one before, so changing this order changes the
    // picture.
    if (mWhitenOn) {
        s += kWhitenStage;
    }
    if (mReddenOn) {
        s += kReddenStage;
    }
    if (mPinkingOn) {
        s += kPinkingStage;
    }
    s += "    return vec4(rgb, c.a);\n";
    s += "}\n";
    s += kSkinFunctions;

    s += "vec3 bilateralBlur(vec4 c) {\n";
    if (h == 0) {
        // One tap: the pixel itself.
        s += "    return c.rgb;\n";
    } else {
        // A loop with constant bounds: unrolled into the text, the
        // (2h + 1)^2 taps took a minute to build at the largest kernel on a
        // software rasteriser. Both weights are normal densities; their
        // constant factors cancel in sum / Z, and the centre tap keeps Z >= 1.
        const std::string radius = std::to_string(h);
        // The sigmas go into the text as float literals, since GLSL ES does not convert an integer
        // operand in a float division.
        const std::string colourSigma2 = GaussianBlurEffect::formatShaderNumber(kColourSigma * kColourSigma);
        const std::string spatialSigma2 =
            GaussianBlurEffect::formatShaderNumber(kSpatialSigma * kSpatialSigma);
        s += "    vec3 sum = vec3(0.0);\n";
        s += "    float Z = 0.0;\n";
        s += "    for (int j = -" + radius + "; j <= " + radius + "; ++j) {\n";
        s += "        for (int k = -" + radius + "; k <= " + radius + "; ++k) {\n";
        // Dividing by viewSize makes one loop step one output pixel. A positive flip leaves y as
        // it is and a negative one gives 1 - y; flip must not be 0, which would send every tap to
        // y = 1.
        s += "            vec3 cc = texture2D(videoTexture, vec2(textureCoords.x + float(j) / viewSize.x,\n";
        s += "                (textureCoords.y + float(k) / viewSize.y) * sign(flip) + step(flip, "
             "0.0))).rgb;\n";
        // colourOut is a shader global that still holds the unblurred pixel here, because main
        // assigns the blurred result only after this function returns.
        s += "            vec3 d = cc - colourOut.rgb;\n";
        s += "            float factor = exp(-0.5 * dot(d, d) / " + colourSigma2 +
             " - 0.5 * float(j * j + k * k) / " + spatialSigma2 + ");\n";
        s += "            Z += factor;\n";
        s += "            sum += factor * cc;\n";
        s += "        }\n";
        s += "    }\n";
        s += "    return sum / Z;\n";
    }
    s += "}\n";

    s += "void main() {\n";
    s += "    vec2 uv = vec2(textureCoords.x, textureCoords.y * sign(flip) + step(flip, 0.0));\n";
    s += "    colourOut = texture2D(videoTexture, uv);\n";
    // The test acts as a switch: any result above 0 blurs the pixel fully. With range 0.1 and hue
    // 0.05, hues between about 0 and 0.1 pass, as the distance is measured against half the
    // circle.
    s += "    if (skinTest(colourOut.rgb, skinColorRange) > 0.0) {\n";
    s += "        colourOut = vec4(bilateralBlur(colourOut), colourOut.a);\n";
    s += "    }\n";
    s += "    gl_FragColor = colorAdjust(colourOut);\n";
    s += "}\n";
    return s;
}

void FaceTouch::buildShader() {
    // The flag stays raised until a build happens, so several setting changes between two draws
    // cost one build.
    if (!mRebuild && mProgram != nullptr) {
        return;
    }
    mProgram = std::make_unique<GLShader>(kPassThroughVertexSource, fragmentSource());
    mProgram->addAttributeBinding("position", 0);
    mProgram->addAttributeBinding("inCoords", 1);
    mRebuild = false;
}

void FaceTouch::drawSelf(GLTexture input, const TimeUnit&) {
    if (input.id == 0) {
        return;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    buildShader();
    int width = 0;
    int height = 0;
    outputSize(width, height);
    // The program has to be built before this call, which receives it, and the uniforms follow
    // only once it succeeds.
    if (!beginEffectQuad(mProgram.get(), mVertexBuffer.get(), input)) {
        return;
    }
    mProgram->setUniformTexture("videoTexture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    mProgram->setUniform2f("viewSize", static_cast<float>(width), static_cast<float>(height));
    // Strengths and range are kept as percentages and sent as fractions, so 30 becomes 0.3. They
    // are sent whether or not their stage is in the program.
    mProgram->setUniform1f("redden", mRedden / 100.0f);
    mProgram->setUniform1f("skinHue", mSkinHue);
    mProgram->setUniform1f("pinking", mPinking / 100.0f);
    mProgram->setUniform1f("whitening", mWhiten / 100.0f);
    mProgram->setUniform1f("skinColorRange", mSkinColorRange / 100.0f);
    drawEffectQuad(mProgram.get());
}

} // namespace Core
} // namespace Orvane
