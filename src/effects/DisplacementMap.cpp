#include "effects/DisplacementMap.h"

#include <string>

#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "effects/LayerPicture.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

const char* const kVertexSource = "attribute vec3 position;\n"
                                  "attribute vec2 input_uv;\n"
                                  "varying highp vec2 uv;\n"
                                  "void main() {\n"
                                  "    uv = input_uv;\n"
                                  "    gl_Position = vec4(position, 1.0);\n"
                                  "}\n";

const char* const kCommonSource =
    "varying highp vec2 uv;\n"
    "uniform sampler2D videoTexture;\n"
    "uniform highp float v_flip;\n"
    "uniform highp float mapGamma;\n"
    "uniform highp float invertMap;\n"
    "uniform highp float showMap;\n"
    "uniform highp float reflect;\n"
    "uniform highp vec2 displaceOffset;\n"
    "uniform highp vec2 displaceCenter;\n"
    "uniform highp vec2 displaceScale;\n"
    "uniform highp float displaceRotation;\n"
    "uniform highp float displaceAlpha;\n"
    "uniform int edgeType;\n"
    "uniform highp float chromaticAberration;\n"
    "uniform highp vec2 viewPort;\n"
    "highp mat2 rotate(highp float a) {\n"
    "    return mat2(cos(a), -sin(a), sin(a), cos(a));\n"
    "}\n"
    "highp mat2 rotateScale(highp float a, highp vec2 s) {\n"
    "    return mat2(cos(a) * s.x, -sin(a) * s.y, sin(a) * s.x, cos(a) * s.y);\n"
    "}\n"
    "highp float hash1(highp vec2 p) {\n"
    "    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);\n"
    "}\n"
    "highp vec3 hash3(highp vec2 p) {\n"
    "    highp vec3 q = vec3(dot(p, vec2(127.1, 311.7)), dot(p, vec2(269.5, 183.3)),\n"
    "                        dot(p, vec2(419.2, 371.9)));\n"
    "    return fract(sin(q) * 43758.5453);\n"
    "}\n"
    "highp float mirrorAxis(highp float p) {\n"
    "    highp float f = fract(p);\n"
    "    return mod(floor(p), 2.0) < 0.5 ? f : 1.0 - f;\n"
    "}\n"
    // Edge handling; z of the result is the alpha factor.
    "highp vec3 edge(highp vec2 p) {\n"
    "    if (edgeType == 0) {\n"
    "        highp vec2 inside = step(vec2(0.0), p) * (1.0 - step(vec2(1.0), p));\n"
    "        return vec3(p, inside.x * inside.y);\n"
    "    }\n"
    "    if (edgeType == 1) {\n"
    "        return vec3(abs(fract(p)), 1.0);\n"
    "    }\n"
    "    if (edgeType == 2) {\n"
    "        return vec3(mirrorAxis(p.x), mirrorAxis(p.y), 1.0);\n"
    "    }\n"
    "    return vec3(p, 1.0);\n"
    "}\n"
    "highp vec4 displace(highp vec2 pos, highp float a, highp float aa) {\n"
    "    highp mat2 m = rotateScale(displaceRotation * a, vec2(1.0) - (displaceScale - vec2(1.0)) * a);\n"
    "    highp vec2 p = m * pos - displaceOffset * a * viewPort;\n"
    "    highp vec3 tc = edge(p / viewPort + displaceCenter);\n"
    "    highp vec4 c = texture2D(videoTexture, vec2(tc.x, (1.0 - tc.y) * sign(v_flip) + step(v_flip, 0.0)));\n"
    "    return vec4(c.rgb, (c.a + displaceAlpha * aa) * tc.z);\n"
    "}\n"
    "highp float mapValue();\n"
    "void main() {\n"
    "    highp float a = pow(mapValue(), mapGamma);\n"
    "    a = mix(a, 1.0 - a, invertMap);\n"
    "    highp float av = mix(a, (a - 0.5) * 2.0, reflect);\n"
    "    highp vec2 pos = (vec2(uv.x, 1.0 - uv.y) - displaceCenter) * viewPort;\n"
    "    highp vec4 c = displace(pos, av, av);\n"
    // Without aberration the three samples would be the same.
    "    if (chromaticAberration != 0.0) {\n"
    "        c.r = displace(pos, av - chromaticAberration, av).r;\n"
    "        c.b = displace(pos, av + chromaticAberration, av).b;\n"
    "    }\n"
    "    gl_FragColor = mix(c, vec4(a, a, a, 1.0), showMap);\n"
    "}\n";

const char* const kLayerMapSource =
    "uniform sampler2D mapTexture;\n"
    "uniform highp float m_flip;\n"
    "uniform int mapChannel;\n"
    "highp float mapValue() {\n"
    "    highp vec4 c = texture2D(mapTexture, vec2(uv.x, uv.y * sign(m_flip) + step(m_flip, 0.0)));\n"
    "    if (mapChannel == 0) {\n"
    "        return dot(c.rgb, vec3(0.2125, 0.7154, 0.0721));\n"
    "    }\n"
    "    if (mapChannel == 1) {\n"
    "        return c.r;\n"
    "    }\n"
    "    if (mapChannel == 2) {\n"
    "        return c.g;\n"
    "    }\n"
    "    if (mapChannel == 3) {\n"
    "        return c.b;\n"
    "    }\n"
    "    return c.a;\n"
    "}\n";

const char* const kPatternMapSource =
    "uniform highp vec2 columnsRows;\n"
    "uniform highp vec2 patternOffset;\n"
    "uniform highp float patternRotation;\n"
    "uniform highp float patternBlur;\n"
    "uniform highp vec2 patternRandom;\n"
    "uniform highp float patternRandomSeed;\n"
    "uniform highp float colorRandomSeed;\n"
    "highp float mapValue() {\n"
    "    highp vec2 st = vec2(uv.x, 1.0 - uv.y) - 0.5;\n"
    "    highp vec2 pos = rotate(patternRotation) * (st * viewPort) - patternOffset * viewPort;\n"
    "    highp vec2 block = viewPort / columnsRows;\n"
    "    highp float k = 1.0 + 63.0 * pow(1.0 - patternBlur, 6.0);\n"
    "    highp vec2 i = floor(pos / block);\n"
    "    highp vec2 f = fract(pos / block);\n"
    "    highp vec2 sum = vec2(0.0);\n"
    "    for (int y = -2; y <= 2; ++y) {\n"
    "        for (int x = -2; x <= 2; ++x) {\n"
    "            highp vec2 g = vec2(float(x), float(y));\n"
    "            highp vec3 o = hash3(i + g + patternRandomSeed) * vec3(patternRandom, 1.0);\n"
    "            highp vec2 d = g - f + o.xy;\n"
    "            highp float w = pow(1.0 - smoothstep(0.0, 1.414, length(d)), k);\n"
    "            sum += vec2(hash1(i + g + colorRandomSeed) * w, w);\n"
    "        }\n"
    "    }\n"
    "    return sum.x / sum.y;\n"
    "}\n";

const char* const kCopyFragmentSource = "varying highp vec2 textureCoords;\n"
                                        "uniform sampler2D texture;\n"
                                        "void main() {\n"
                                        "    gl_FragColor = texture2D(texture, textureCoords);\n"
                                        "}\n";

// Parameter indices of the pattern group and of the group read in every mode.
constexpr int kPatternIndices[10] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
constexpr int kCommonIndices[14] = {19, 20, 21, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34};

GLShader* makeShader(int mode) {
    const std::string fragment =
        std::string(kCommonSource) + (mode == DisplacementMap::kModePattern ? kPatternMapSource : kLayerMapSource);
    GLShader* shader = new GLShader(kVertexSource, fragment);
    shader->addAttributeBinding("position", 0);
    shader->addAttributeBinding("input_uv", 1);
    return shader;
}

} // namespace

DisplacementMap::DisplacementMap(RenderLayer* layer)
    : GeneralEffectBase(layer), mMode(kModePattern), mMapChannel(0), mMapGamma(1.0f), mInvertMap(false),
      mShowMap(false), mVertexBuffer(0), mShader(nullptr), mShaderMode(-1), mCopyShader(nullptr),
      mBadModeLogged(false) {
    loadParams();
}

DisplacementMap::DisplacementMap(const DisplacementMap& other)
    : GeneralEffectBase(other), mMode(kModePattern), mMapChannel(0), mMapGamma(1.0f), mInvertMap(false),
      mShowMap(false), mVertexBuffer(0), mShader(nullptr), mShaderMode(-1), mCopyShader(nullptr),
      mBadModeLogged(false) {
    loadParams();
}

DisplacementMap::~DisplacementMap() {
    delete mShader;
    delete mCopyShader;
    if (mVertexBuffer != 0) {
        Driver::GL()->glDeleteBuffers(1, &mVertexBuffer);
    }
}

void DisplacementMap::loadFromJson(const rapidjson::Value& object, Config* config) {
    GeneralEffectBase::loadFromJson(object, config);
    loadParams();
}

void DisplacementMap::loadParams() {
    mModeParam = paramForIndex(2);
    for (int i = 0; i < 10; ++i) {
        mPatternParams[i] = paramForIndex(kPatternIndices[i]);
    }
    mMapLayerParam = paramForIndex(16);
    mMapChannelParam = paramForIndex(17);
    for (int i = 0; i < 14; ++i) {
        mCommonParams[i] = paramForIndex(kCommonIndices[i]);
    }
}

void DisplacementMap::readFrame(long long frame) {
    LoadParamValueForFrame(mModeParam, frame, &mMode, true);
    if (mMode == kModePattern) {
        GeneralEffectParam1* const* p = mPatternParams;
        LoadParamValueForFrame(p[0], frame, &mPattern.mColumns, false);
        LoadParamValueForFrame(p[1], frame, &mPattern.mRows, false);
        LoadParamValueForFrame(p[2], frame, &mPattern.mOffset.x, true);
        LoadParamValueForFrame(p[3], frame, &mPattern.mOffset.y, true);
        LoadParamValueForFrame(p[4], frame, &mPattern.mRotation, false);
        LoadParamValueForFrame(p[5], frame, &mPattern.mBlur, true);
        LoadParamValueForFrame(p[6], frame, &mPattern.mRandomness.x, true);
        LoadParamValueForFrame(p[7], frame, &mPattern.mRandomness.y, true);
        LoadParamValueForFrame(p[8], frame, &mPattern.mSeed, false);
        LoadParamValueForFrame(p[9], frame, &mPattern.mColorSeed, false);
    } else {
        LoadParamValueForFrame(mMapLayerParam, frame, &mMapLayerName);
        LoadParamValueForFrame(mMapChannelParam, frame, &mMapChannel, true);
    }
    GeneralEffectParam1* const* c = mCommonParams;
    LoadParamValueForFrame(c[0], frame, &mMapGamma, false);
    LoadParamValueForFrame(c[1], frame, &mInvertMap);
    LoadParamValueForFrame(c[2], frame, &mShowMap);
    LoadParamValueForFrame(c[3], frame, &mDisplacement.mReflect);
    LoadParamValueForFrame(c[4], frame, &mDisplacement.mOffset.x, true);
    LoadParamValueForFrame(c[5], frame, &mDisplacement.mOffset.y, true);
    LoadParamValueForFrame(c[6], frame, &mDisplacement.mCenter.x, true);
    LoadParamValueForFrame(c[7], frame, &mDisplacement.mCenter.y, true);
    LoadParamValueForFrame(c[8], frame, &mDisplacement.mScale.x, true);
    LoadParamValueForFrame(c[9], frame, &mDisplacement.mScale.y, true);
    LoadParamValueForFrame(c[10], frame, &mDisplacement.mRotation, false);
    LoadParamValueForFrame(c[11], frame, &mDisplacement.mAlpha, true);
    LoadParamValueForFrame(c[12], frame, &mDisplacement.mEdgeType, true);
    LoadParamValueForFrame(c[13], frame, &mDisplacement.mChromaticAberration, true);
}

void DisplacementMap::prepareForFrame(const TimeUnit& time) {
    readFrame(time.frame());
    RenderEffect::prepareForFrame(time);
}

void DisplacementMap::generateSourceTime(const TimeUnit& time, SourceTimes& times) {
    int mode = mMode;
    LoadParamValueForFrame(mModeParam, time.frame(), &mode, true);
    if (mode == kModePattern) {
        return;
    }
    std::string name = mMapLayerName;
    LoadParamValueForFrame(mMapLayerParam, time.frame(), &name);
    LayerPicture::forwardSourceTime(*this, getLayerFromParam(name, time), time, times);
}

void DisplacementMap::copyInput(GLTexture input) {
    if (mCopyShader == nullptr) {
        mCopyShader = new GLShader(kStandardVertexSource, kCopyFragmentSource);
        mCopyShader->addAttributeBinding("position", 0);
        mCopyShader->addAttributeBinding("inCoords", 1);
    }
    makeEffectQuadBuffer(mVertexBuffer);
    if (beginEffectQuad(mCopyShader, mVertexBuffer, input)) {
        drawEffectQuad(mCopyShader);
    }
}

void DisplacementMap::drawSelf(GLTexture input, const TimeUnit& time) {
    if (input.id == 0) {
        return;
    }
    if (mMode != kModePattern && mMode != kModeLayer) {
        if (!mBadModeLogged) {
            JWLogWarn("(JW_Displacement_Map) unknown displacement mode %d; the layer is drawn unchanged.", mMode);
            mBadModeLogged = true;
        }
        copyInput(input);
        return;
    }
    GLTexture map = mManager != nullptr ? mManager->transparentTexture() : GLTexture();
    if (mMode == kModeLayer && !isIndependent()) {
        map = LayerPicture::texture(*this, getLayerFromParam(mMapLayerName, time), input, time, map);
    }
    makeEffectQuadBuffer(mVertexBuffer);
    if (mShader == nullptr || mShaderMode != mMode) {
        delete mShader;
        mShader = makeShader(mMode);
        mShaderMode = mMode;
    }
    int viewWidth = width(false);
    int viewHeight = height(false);
    if (!isIndependent()) {
        if (RenderLayer* layer = parentLayer()) {
            const Vec2i size = layer->layerSizeExtendData().mSize;
            const bool empty = size.x == 0 && size.y == 0;
            viewWidth = empty ? layer->width(false) : size.x;
            viewHeight = empty ? layer->height(false) : size.y;
        }
    }
    OpenGLSuite* gl = Driver::GL();
    // An earlier pass may have left blending on; this pass replaces pixels.
    gl->glDisable(GL_BLEND);
    gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer);
    mShader->useProgram();
    mShader->setAttribute3fv(0, reinterpret_cast<const float*>(0), 16);
    mShader->setAttribute2fv(1, reinterpret_cast<const float*>(8), 16);
    mShader->setUniformTexture("videoTexture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    mShader->setUniform1f("v_flip", input.flipped ? -1.0f : 1.0f);
    if (mMode == kModeLayer) {
        mShader->setUniformTexture("mapTexture", GL_TEXTURE_2D, static_cast<int>(map.id), 1);
        mShader->setUniform1f("m_flip", map.flipped ? -1.0f : 1.0f);
        mShader->setUniform1i("mapChannel", mMapChannel);
    } else {
        mShader->setUniform2f("columnsRows", static_cast<float>(mPattern.mColumns),
                              static_cast<float>(mPattern.mRows));
        mShader->setUniform2f("patternOffset", mPattern.mOffset);
        mShader->setUniform1f("patternRotation", mPattern.mRotation * kDegreesToRadians);
        mShader->setUniform1f("patternBlur", mPattern.mBlur);
        mShader->setUniform2f("patternRandom", mPattern.mRandomness);
        mShader->setUniform1f("patternRandomSeed", static_cast<float>(mPattern.mSeed) / 10000.0f);
        mShader->setUniform1f("colorRandomSeed", static_cast<float>(mPattern.mColorSeed) / 10000.0f);
    }
    const DisplacementData& d = mDisplacement;
    mShader->setUniform1f("mapGamma", mMapGamma);
    mShader->setUniform1f("invertMap", mInvertMap ? 1.0f : 0.0f);
    mShader->setUniform1f("showMap", mShowMap ? 1.0f : 0.0f);
    mShader->setUniform1f("reflect", d.mReflect ? 1.0f : 0.0f);
    mShader->setUniform2f("displaceOffset", d.mOffset);
    mShader->setUniform2f("displaceCenter", d.mCenter);
    mShader->setUniform2f("displaceScale", d.mScale);
    mShader->setUniform1f("displaceRotation", d.mRotation * kDegreesToRadians);
    mShader->setUniform1f("displaceAlpha", d.mAlpha);
    mShader->setUniform1i("edgeType", d.mEdgeType);
    mShader->setUniform1f("chromaticAberration", d.mChromaticAberration * 0.1f);
    mShader->setUniform2f("viewPort", static_cast<float>(viewWidth), static_cast<float>(viewHeight));
    drawEffectQuad(mShader);
}

} // namespace Core
} // namespace Orvane
