#include "effects/GaussianBlurEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <rapidjson/document.h>

#include "composition/tree/RenderManager.h"
#include "effects/EffectDataFile.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

const float kDefaultSigma = 2.0f;
const int kDefaultSampleRadius = 4;
// From this sigma on the radius formula shrinks again (its peak lies near
// 61.94); the largest radius is held instead.
const float kSigmaOfMaxRadius = 62.0f;
// Texels drawn past the shown part: the composite's widest resampling
// (bicubic) reads two beyond a sample, and its edges one more.
const int kShownMargin = 4;
// What a bilinear read at a tap's offset reaches past the offset.
const int kTapReach = 2;

Color nilColor() {
    Color color;
    color.setNil();
    return color;
}

int pairCount(int radius) {
    return radius / 2;
}

// Radii of one class share their shader text: 0 copies; 1..7 read that
// many pairs at coordinates from the vertex stage (an unrolled kernel, as
// cheap per pixel as one with constant weights); 8 adds the loop for wider
// kernels.
int programClassOf(int radius) {
    const int pairs = pairCount(radius);
    return pairs <= GaussianBlurEffect::kMaxVertexPairs ? pairs : GaussianBlurEffect::kMaxVertexPairs + 1;
}

int vertexPairCount(int radius) {
    const int pairs = pairCount(radius);
    return pairs < GaussianBlurEffect::kMaxVertexPairs ? pairs : GaussianBlurEffect::kMaxVertexPairs;
}

const char* const kGaussianBlurCopyFragmentSource = "varying vec2 textureCoords;\n"
                                                    "uniform sampler2D texture;\n"
                                                    "void main() {\n"
                                                    "    gl_FragColor = texture2D(texture, textureCoords);\n"
                                                    "}\n";

// See drawPremultiplied.
const char* const kPremultiplyFragmentSource = "varying vec2 textureCoords;\n"
                                               "uniform sampler2D texture;\n"
                                               "void main() {\n"
                                               "    vec4 c = texture2D(texture, textureCoords);\n"
                                               "    gl_FragColor = vec4(c.rgb * c.a, c.a);\n"
                                               "}\n";

const char* const kColorCopyFragmentSource =
    "varying vec2 textureCoords;\n"
    "uniform sampler2D texture;\n"
    "uniform vec4 color;\n"
    "void main() {\n"
    "    gl_FragColor = vec4(color.rgb, texture2D(texture, textureCoords).a);\n"
    "}\n";

} // namespace

GaussianBlurEffect::GaussianBlurEffect(RenderLayer* layer)
    : RenderEffect(layer), mProgram(nullptr), mColor(nilColor()),
      mSampleRadius(kDefaultSampleRadius), mSigma(kDefaultSigma), mCentreWeight(1.0f), mChanged(true),
      mProgramClass(-1), mProgramColored(false) {}

GaussianBlurEffect::GaussianBlurEffect(RenderManager* manager, bool useNewDestination)
    : RenderEffect(manager, useNewDestination), mProgram(nullptr), mColor(nilColor()),
      mSampleRadius(kDefaultSampleRadius), mSigma(kDefaultSigma), mCentreWeight(1.0f), mChanged(true),
      mProgramClass(-1), mProgramColored(false) {}

GaussianBlurEffect::GaussianBlurEffect(const GaussianBlurEffect& other)
    : RenderEffect(other), mProgram(nullptr), mAmounts(other.mAmounts),
      mColor(other.mColor), mSampleRadius(other.mSampleRadius), mSigma(other.mSigma), mCentreWeight(1.0f),
      mChanged(true), mProgramClass(-1), mProgramColored(false) {}

GaussianBlurEffect::~GaussianBlurEffect() = default;

std::string GaussianBlurEffect::matchName() const {
    return "JW_Gaussian_Blur";
}

bool GaussianBlurEffect::hasAnimation() const {
    return mAmounts.size() > 1;
}

void GaussianBlurEffect::addAnimation(float amount) {
    mAmounts.push_back(amount);
}

void GaussianBlurEffect::loadFromJson(const rapidjson::Value& object, Config* config) {
    if (!object.IsObject()) {
        return;
    }
    auto data = object.FindMember("data");
    if (data == object.MemberEnd()) {
        return;
    }
    int32_t amount = 0;
    if (data->value.IsNumber()) {
        EffectDataFile::toInt(data->value, amount);
        addAnimation(static_cast<float>(amount));
        return;
    }
    if (!data->value.IsString()) {
        return;
    }
    rapidjson::Document document;
    const std::string name(data->value.GetString(), data->value.GetStringLength());
    if (!EffectDataFile::read(config, name, document) || !document.IsArray()) {
        return;
    }
    for (const rapidjson::Value& element : document.GetArray()) {
        if (EffectDataFile::toInt(element, amount)) {
            addAnimation(static_cast<float>(amount));
        }
    }
}

void GaussianBlurEffect::prepareForFrame(const TimeUnit& time) {
    RenderEffect::prepareForFrame(time);
    if (!mAmounts.empty()) {
        setBlurScale(mAmounts[frameListIndex(time.frame(), mAmounts.size())]);
    }
}

void GaussianBlurEffect::unprepare() {
    if (mProgram != nullptr) {
        mProgram.reset();
        mChanged = true;
    }
    mPremultiplyProgram.reset();
    RenderEffect::unprepare();
}

float GaussianBlurEffect::sigmaForAmount(float amount) {
    return std::round(amount);
}

int GaussianBlurEffect::sampleRadiusForSigma(float sigma) {
    // Also false for NaN.
    if (!(sigma >= 1.0f)) {
        return 0;
    }
    if (sigma >= kSigmaOfMaxRadius) {
        return kMaxSampleRadius;
    }
    // The distance at which the kernel's value falls to 1/256 of its centre
    // weight at sigma 1 / sqrt(2 pi), in single precision.
    const float twoPi = 6.28318530718f;
    const float argument = std::sqrt(twoPi * sigma * sigma) / 256.0f;
    if (argument >= 1.0f) {
        return 0;
    }
    const float a = std::sqrt(-2.0f * sigma * sigma * std::log(argument));
    int radius = static_cast<int>(std::floor(a));
    if (radius % 2 != 0) {
        ++radius;
    }
    return radius;
}

void GaussianBlurEffect::setBlurScale(float amount) {
    if (sigmaForAmount(amount) == mSigma) {
        return;
    }
    const float scaled =
        mManager != nullptr ? mManager->getRenderSettings().convertByResolutionRatio(amount) : amount;
    mSigma = sigmaForAmount(scaled);
    mSampleRadius = sampleRadiusForSigma(mSigma);
    mChanged = true;
}

void GaussianBlurEffect::setColor(const Color& color) {
    if (color != mColor) {
        mColor = color;
        mChanged = true;
    }
}

void GaussianBlurEffect::setShownMiddle(float widthPart, float heightPart) {
    mShownWidthPart = widthPart;
    mShownHeightPart = heightPart;
}

bool GaussianBlurEffect::shownSpan(float part, int extent, int reach, int& first, int& count) const {
    // Also true for NaN: the whole axis.
    if (!(part < 1.0f) || extent <= 0) {
        return false;
    }
    // Symmetric about the middle, so it holds whichever way rows are stored.
    const double middle = extent / 2.0;
    const double half = std::max(0.0f, part) * extent / 2.0;
    const int from = std::max(0, static_cast<int>(std::floor(middle - half)) - reach);
    const int to = std::min(extent, static_cast<int>(std::ceil(middle + half)) + reach);
    first = from;
    count = to - from;
    return count < extent;
}

void GaussianBlurEffect::computeKernel(int radius, float sigma, std::vector<float>& weights,
                                       std::vector<float>& pairWeights, std::vector<float>& pairOffsets) {
    weights.clear();
    pairWeights.clear();
    pairOffsets.clear();
    if (radius < 1) {
        return;
    }
    // The Gaussian's constant factor cancels in the normalisation, so it is
    // left out (it would be 0 for a huge sigma).
    const double s = static_cast<double>(sigma);
    std::vector<double> raw(static_cast<size_t>(radius) + 1);
    double sum = 0.0;
    for (int i = 0; i <= radius; ++i) {
        raw[i] = std::exp(-static_cast<double>(i) * i / (2.0 * s * s));
        sum += i == 0 ? raw[i] : 2.0 * raw[i];
    }
    weights.resize(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        raw[i] /= sum;
        weights[i] = static_cast<float>(raw[i]);
    }
    for (int k = 0; k < pairCount(radius); ++k) {
        const double wa = raw[2 * k + 1];
        const double wb = raw[2 * k + 2];
        const double weight = wa + wb;
        pairWeights.push_back(static_cast<float>(weight));
        pairOffsets.push_back(weight > 0.0
                                  ? static_cast<float>((wa * (2 * k + 1) + wb * (2 * k + 2)) / weight)
                                  : static_cast<float>(2 * k + 1.5));
    }
}

std::string GaussianBlurEffect::formatShaderNumber(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    std::string result(text);
    // GLSL ES has no implicit int to float conversion.
    if (result.find_first_of(".eEn") == std::string::npos) {
        result += ".0";
    }
    return result;
}

std::string GaussianBlurEffect::vertexShaderSource(int radius) {
    if (radius < 1) {
        return kStandardVertexSource;
    }
    const int vertexPairs = vertexPairCount(radius);
    std::string s;
    s += "attribute vec2 position;\n";
    s += "attribute vec2 inCoords;\n";
    s += "uniform lowp float flip;\n";
    s += "uniform highp vec2 texelOffset;\n";
    s += "uniform highp vec2 viewSize;\n";
    s += "uniform highp vec2 taps[" + std::to_string(kMaxPairs) + "];\n";
    s += "varying vec2 textureCoords;\n";
    s += "varying vec2 blurCoordinates[" + std::to_string(2 * vertexPairs + 1) + "];\n";
    s += "void main() {\n";
    s += "    gl_Position = vec4(position.x, position.y, 0.0, 1.0);\n";
    s += "    vec2 coords = vec2(inCoords.x, inCoords.y * sign(flip) + step(flip, 0.0));\n";
    s += "    vec2 singleStepOffset = vec2(texelOffset.x / viewSize.x, texelOffset.y / viewSize.y);\n";
    s += "    blurCoordinates[0] = coords;\n";
    for (int k = 0; k < vertexPairs; ++k) {
        const std::string tap = "taps[" + std::to_string(k) + "].y";
        s += "    blurCoordinates[" + std::to_string(2 * k + 1) + "] = coords + singleStepOffset * " + tap +
             ";\n";
        s += "    blurCoordinates[" + std::to_string(2 * k + 2) + "] = coords - singleStepOffset * " + tap +
             ";\n";
    }
    s += "    textureCoords = coords;\n";
    s += "}\n";
    return s;
}

std::string GaussianBlurEffect::fragmentShaderSource(int radius, bool colored) {
    if (radius < 1) {
        return colored ? kColorCopyFragmentSource : kGaussianBlurCopyFragmentSource;
    }
    const int vertexPairs = vertexPairCount(radius);
    std::string s;
    s += "uniform sampler2D texture;\n";
    s += "uniform highp vec2 texelOffset;\n";
    s += "uniform highp vec2 viewSize;\n";
    s += "uniform highp float centreWeight;\n";
    s += "uniform highp vec2 taps[" + std::to_string(kMaxPairs) + "];\n";
    s += "uniform int pairCount;\n";
    s += "uniform vec4 color;\n";
    s += "varying vec2 textureCoords;\n";
    s += "varying vec2 blurCoordinates[" + std::to_string(2 * vertexPairs + 1) + "];\n";
    // Both passes read premultiplied texels (see drawSelf): the first keeps
    // its sum so, the second gives straight alpha (firstPass 1 or 0).
    s += "uniform float firstPass;\n";
    s += "void main() {\n";
    s += "    lowp vec4 sum = vec4(0.0);\n";
    s += "    sum += texture2D(texture, blurCoordinates[0]) * centreWeight;\n";
    for (int k = 0; k < vertexPairs; ++k) {
        const std::string weight = "taps[" + std::to_string(k) + "].x";
        s += "    sum += texture2D(texture, blurCoordinates[" + std::to_string(2 * k + 1) + "]) * " + weight +
             ";\n";
        s += "    sum += texture2D(texture, blurCoordinates[" + std::to_string(2 * k + 2) + "]) * " + weight +
             ";\n";
    }
    // The pairs past the vertex stage's: a loop ended by the pair count, so
    // that every wider radius shares this program.
    if (pairCount(radius) > vertexPairs) {
        s += "    highp vec2 singleStepOffset = vec2(texelOffset.x / viewSize.x, texelOffset.y / "
             "viewSize.y);\n";
        s += "    for (int k = " + std::to_string(kMaxVertexPairs) + "; k < " + std::to_string(kMaxPairs) +
             "; ++k) {\n";
        s += "        if (k >= pairCount) {\n";
        s += "            break;\n";
        s += "        }\n";
        s += "        highp vec2 offset = singleStepOffset * taps[k].y;\n";
        s += "        sum += texture2D(texture, blurCoordinates[0] + offset) * taps[k].x;\n";
        s += "        sum += texture2D(texture, blurCoordinates[0] - offset) * taps[k].x;\n";
        s += "    }\n";
    }
    if (colored) {
        s += "    vec4 result = vec4(color.rgb, sum.a);\n";
    } else {
        // Where nothing covers the pixel the result is transparent black.
        s += "    vec4 result = sum.a > 0.0 ? vec4(sum.rgb / sum.a, sum.a) : vec4(0.0);\n";
    }
    s += "    gl_FragColor = mix(result, sum, firstPass);\n";
    s += "}\n";
    return s;
}

void GaussianBlurEffect::updateTaps() {
    std::vector<float> weights;
    std::vector<float> pairWeights;
    std::vector<float> pairOffsets;
    computeKernel(mSampleRadius, mSigma, weights, pairWeights, pairOffsets);
    mCentreWeight = weights.empty() ? 1.0f : weights[0];
    mTaps.assign(2 * kMaxPairs, 0.0f);
    for (size_t k = 0; k < pairWeights.size() && k < static_cast<size_t>(kMaxPairs); ++k) {
        mTaps[2 * k] = pairWeights[k];
        mTaps[2 * k + 1] = pairOffsets[k];
    }
}

void GaussianBlurEffect::drawPass(GLTexture input, float texelX, float texelY, int width, int height) {
    if (!beginEffectQuad(mProgram.get(), mVertexBuffer.get(), input)) {
        return;
    }
    // The vertical pass keeps its sum premultiplied for the horizontal one.
    mProgram->setUniform1f("firstPass", texelY != 0.0f ? 1.0f : 0.0f);
    mProgram->setUniform2f("viewSize", static_cast<float>(width), static_cast<float>(height));
    mProgram->setUniform2f("texelOffset", texelX, texelY);
    mProgram->setUniform1f("centreWeight", mCentreWeight);
    mProgram->setUniform2fv("taps", mTaps.data(), kMaxPairs);
    mProgram->setUniform1i("pairCount", pairCount(mSampleRadius));
    if (!mColor.isNil()) {
        mProgram->setUniform4f("color", mColor);
    }
    drawEffectQuad(mProgram.get());
}

void GaussianBlurEffect::drawCopy(GLTexture input) {
    if (!beginEffectQuad(mProgram.get(), mVertexBuffer.get(), input)) {
        return;
    }
    mProgram->setUniform4f("color", mColor);
    drawEffectQuad(mProgram.get());
}

void GaussianBlurEffect::drawSelf(GLTexture input, const TimeUnit&) {
    if (input.id == 0) {
        return;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    // One program per size class and colour mode serves every amount in it:
    // the kernel is uniform data, so a new amount in the class costs no build.
    const int programClass = programClassOf(mSampleRadius);
    const bool colored = !mColor.isNil();
    if (mProgram == nullptr || programClass != mProgramClass || colored != mProgramColored) {
        mProgram = std::make_unique<GLShader>(vertexShaderSource(mSampleRadius),
                                              fragmentShaderSource(mSampleRadius, colored));
        mProgram->addAttributeBinding("position", 0);
        mProgram->addAttributeBinding("inCoords", 1);
        mProgramClass = programClass;
        mProgramColored = colored;
    }
    if (mChanged) {
        updateTaps();
        mChanged = false;
    }
    OpenGLSuite* gl = Driver::GL();
    gl->glDisable(GL_BLEND);

    if (mSampleRadius == 0) {
        drawCopy(input);
        return;
    }

    GLFrameBufferManager* frameBuffers = mParent != nullptr ? mParent->frameBufferManager() : nullptr;
    if (frameBuffers == nullptr) {
        return;
    }
    int width = 0;
    int height = 0;
    outputSize(width, height);
    // The intermediate target is needed only while the blur draws: it comes
    // from the pool and goes back after the second pass.
    // The input premultiplied, in the target bound for the output (the
    // horizontal pass clears and fills it later), else in one of the pool's.
    // A coloured blur keeps only the alpha, which needs none.
    std::unique_ptr<GLRenderDestination> spare;
    GLRenderDestination* bound = frameBuffers->currentDestination();
    GLTexture premultiplied = bound != nullptr ? bound->grabTextureForRead(false) : GLTexture();
    if (colored) {
        premultiplied = input;
    } else if (premultiplied.id == 0 || premultiplied.id == input.id || bound->width() != width ||
               bound->height() != height) {
        spare = frameBuffers->targetPool().take(width, height);
        frameBuffers->pushDestination(spare.get());
        drawPremultiplied(mPremultiplyProgram, mVertexBuffer, input);
        frameBuffers->popDestination(false);
        premultiplied = spare->grabTextureForRead(false);
    } else {
        drawPremultiplied(mPremultiplyProgram, mVertexBuffer, input);
    }
    std::unique_ptr<GLRenderDestination> passDestination = frameBuffers->targetPool().take(width, height);
    frameBuffers->pushDestination(passDestination.get());

    // Only the shown part is drawn: the horizontal pass's pixels there, and
    // the vertical pass's pixels that those read.
    int x = 0;
    int y = 0;
    int w = width;
    int h = height;
    bool limitX = shownSpan(mShownWidthPart, width, kShownMargin + mSampleRadius + kTapReach, x, w);
    bool limitY = shownSpan(mShownHeightPart, height, kShownMargin + kTapReach, y, h);
    if (limitX || limitY) {
        gl->glEnable(GL_SCISSOR_TEST);
        gl->glScissor(x, y, w, h);
    }
    // Vertical pass, over the premultiplied copy (upright) or the input.
    drawPass(premultiplied, 0.0f, 1.0f, width, height);
    frameBuffers->popDestination(false);

    // Horizontal pass into the destination bound by the caller, cleared
    // whole so that what is not drawn is transparent.
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    x = y = 0;
    w = width;
    h = height;
    limitX = shownSpan(mShownWidthPart, width, kShownMargin, x, w);
    limitY = shownSpan(mShownHeightPart, height, kShownMargin, y, h);
    if (limitX || limitY) {
        gl->glEnable(GL_SCISSOR_TEST);
        gl->glScissor(x, y, w, h);
    }
    drawPass(passDestination->grabTextureForRead(false), 1.0f, 0.0f, width, height);
    gl->glDisable(GL_SCISSOR_TEST);
    frameBuffers->targetPool().giveBack(std::move(passDestination));
    if (spare != nullptr) {
        frameBuffers->targetPool().giveBack(std::move(spare));
    }
}

void GaussianBlurEffect::drawPremultiplied(std::unique_ptr<GLShader>& program, OwnedBuffer& quad, GLTexture input) {
    if (program == nullptr) {
        program = std::make_unique<GLShader>(kStandardVertexSource, kPremultiplyFragmentSource);
        program->addAttributeBinding("position", 0);
        program->addAttributeBinding("inCoords", 1);
    }
    makeEffectQuadBuffer(quad);
    if (beginEffectQuad(program.get(), quad.get(), input)) {
        drawEffectQuad(program.get());
    }
}

} // namespace Core
} // namespace Orvane
