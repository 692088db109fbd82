/*
 * Draws a layer with its pixels shifted, rotated, scaled and recoloured by the value of a map,
 * which is either a generated pattern of blended cells or one channel of another layer's picture.
 * The parameter pointers are looked up once after loading. prepareForFrame() turns them into the
 * frame's values, and drawSelf() relies on those, so it has to run after prepareForFrame(). The
 * values both fill the uniforms and choose the shader variant, which is built on first use and
 * kept. generateSourceTime() reads the mode and the map layer's name on its own, without touching
 * the frame's values.
 */
#include "effects/DisplacementMap.h"

#include <algorithm>
#include <cmath>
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

constexpr float kDisplacementMapDegreesToRadians = 0.017453292f;

// Positions are taken as clip-space coordinates, so no projection is applied and uv is handed on
// unchanged.
const char* const kDisplacementMapVertexSource = "attribute vec3 position;\n"
                                                 "attribute vec2 input_uv;\n"
                                                 "varying highp vec2 uv;\n"
                                                 "void main() {\n"
                                                 "    uv = input_uv;\n"
                                                 "    gl_Position = vec4(position, 1.0);\n"
                                                 "}\n";

// Part shared by both kinds of map; mapValue() is only declared here and comes from the source
// appended after it. Sampling works backwards: displace() finds the point of the input that lands
// on this pixel, in pixels from the centre, so rotation is not skewed on areas that are not
// square. The scale is therefore inverse: scale 1.5 at map value 1 gives the factor 1 - 0.5 = 0.5,
// which samples half as far from the centre and shows the picture twice as large. A map value of 0
// leaves the pixel where it is.
const char* const kDisplacementMapCommonSource =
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
    "#if EDGE_TYPE == 0\n"
    "    highp vec2 inside = step(vec2(0.0), p) * (1.0 - step(vec2(1.0), p));\n"
    "    return vec3(p, inside.x * inside.y);\n"
    "#elif EDGE_TYPE == 1\n"
    "    return vec3(abs(fract(p)), 1.0);\n"
    "#elif EDGE_TYPE == 2\n"
    "    return vec3(mirrorAxis(p.x), mirrorAxis(p.y), 1.0);\n"
    "#else\n"
    "    return vec3(p, 1.0);\n"
    "#endif\n"
    "}\n"
    "highp vec4 displace(highp vec2 pos, highp float a, highp float aa) {\n"
    "#if ROTATE\n"
    "    highp mat2 m = rotateScale(displaceRotation * a, vec2(1.0) - (displaceScale - vec2(1.0)) * a);\n"
    "#else\n"
    "    highp vec2 s = vec2(1.0) - (displaceScale - vec2(1.0)) * a;\n"
    "    highp mat2 m = mat2(s.x, 0.0, 0.0, s.y);\n"
    "#endif\n"
    "    highp vec2 p = m * pos - displaceOffset * a * viewPort;\n"
    "    highp vec3 tc = edge(p / viewPort + displaceCenter);\n"
    "    highp vec4 c = texture2D(videoTexture, vec2(tc.x, (1.0 - tc.y) * sign(v_flip) + step(v_flip, 0.0)));\n"
    "    return vec4(c.rgb, (c.a + displaceAlpha * aa) * tc.z);\n"
    "}\n"
    "highp float mapValue();\n"
    "void main() {\n"
    "#if MAP_GAMMA\n"
    "    highp float a = pow(mapValue(), mapGamma);\n"
    "#else\n"
    "    highp float a = mapValue();\n"
    "#endif\n"
    "    a = mix(a, 1.0 - a, invertMap);\n"
    "    highp float av = mix(a, (a - 0.5) * 2.0, reflect);\n"
    "    highp vec2 pos = (vec2(uv.x, 1.0 - uv.y) - displaceCenter) * viewPort;\n"
    "    highp vec4 c = displace(pos, av, av);\n"
    // Without aberration the three samples would be the same.
    "#if ABERRATION\n"
    "    c.r = displace(pos, av - chromaticAberration, av).r;\n"
    "    c.b = displace(pos, av + chromaticAberration, av).b;\n"
    "#endif\n"
    "    gl_FragColor = mix(c, vec4(a, a, a, 1.0), showMap);\n"
    "}\n";

// Uses uv from the common source, so it has to follow it. Channel 0 is the weighted brightness, 1
// to 3 are red, green and blue, and every other number reads alpha.
const char* const kLayerMapSource =
    "uniform sampler2D mapTexture;\n"
    "uniform highp float m_flip;\n"
    "uniform int mapChannel;\n"
    "highp float mapValue() {\n"
    "    highp vec4 c = texture2D(mapTexture, vec2(uv.x, uv.y * sign(m_flip) + step(m_flip, 0.0)));\n"
    "#if MAP_CHANNEL == 0\n"
    "    return dot(c.rgb, vec3(0.2125, 0.7154, 0.0721));\n"
    "#elif MAP_CHANNEL == 1\n"
    "    return c.r;\n"
    "#elif MAP_CHANNEL == 2\n"
    "    return c.g;\n"
    "#elif MAP_CHANNEL == 3\n"
    "    return c.b;\n"
    "#else\n"
    "    return c.a;\n"
    "#endif\n"
    "}\n";

// Each cell has a random grey, and the result is their average weighted by nearness, so it stays
// between the lowest and highest grey. The exponent k sets how hard the borders are: blur 0 gives
// 1 + 63 = 64, where the nearest cell all but decides alone, blur 0.5 gives 1 + 63 / 64, about
// 1.98, and blur 1 gives 1, the softest mix. The pattern is turned about the middle of the area,
// in pixels.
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
    "    for (int y = CELL_Y_FIRST; y <= CELL_Y_LAST; ++y) {\n"
    "        for (int x = CELL_X_FIRST; x <= CELL_X_LAST; ++x) {\n"
    "            highp vec2 g = vec2(float(x), float(y));\n"
    "#if PATTERN_RANDOM\n"
    "            highp vec3 o = hash3(i + g + patternRandomSeed) * vec3(patternRandom, 1.0);\n"
    "            highp vec2 d = g - f + o.xy;\n"
    "#else\n"
    "            highp vec2 d = g - f;\n"
    "#endif\n"
    "            highp float w = pow(1.0 - smoothstep(0.0, 1.414, length(d)), k);\n"
    "            sum += vec2(hash1(i + g + colorRandomSeed) * w, w);\n"
    "        }\n"
    "    }\n"
    "    return sum.x / sum.y;\n"
    "}\n";

const char* const kDisplacementMapCopyFragmentSource =
    "varying highp vec2 textureCoords;\n"
    "uniform sampler2D texture;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(texture, textureCoords);\n"
    "}\n";

// Parameter indices of the pattern group and of the group read in every mode.
constexpr int kPatternIndices[10] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
// The order matters: readFrame() addresses these by slot, so slot 0 (index 19) must stay the map
// gamma and slot 13 (index 34) the chromatic aberration. An index inserted in the middle shifts
// every later value.
constexpr int kCommonIndices[14] = {19, 20, 21, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34};

// Pattern cells whose distance from the pixel is 1.414 or more weigh
// exactly 0. A cell g (-2..2 per axis) lies at g - f + o from the pixel,
// with f in [0, 1] and o in [0, randomness): the first and last g per axis
// that can come nearer than 1.5 (a margin over 1.414 for rounding).
void cellRange(float randomness, int& first, int& last) {
    // Converting an infinite or NaN bound to int is undefined, so such a randomness takes the
    // widest range instead.
    if (!std::isfinite(randomness)) {
        first = -2;
        last = 2;
        return;
    }
    // A negative randomness moves cells the other way, so the offset spans from the smaller to the
    // larger of 0 and the randomness.
    const float low = std::min(randomness, 0.0f);
    const float high = std::max(randomness, 0.0f);
    // Adding 1 after floor, and taking 1 off after ceil, keeps only whole numbers strictly inside
    // the bounds. Randomness 0 gives floor(-1.5) + 1 = -1 and ceil(2.5) - 1 = 2, four cells per
    // axis; randomness 0.6 gives floor(-2.1) + 1 = -2, so five.
    first = std::max(-2, static_cast<int>(std::floor(-1.5f - high)) + 1);
    last = std::min(2, static_cast<int>(std::ceil(2.5f - low)) - 1);
}

// The defines go first because the #if lines of both later parts test them, and the map source
// goes last because it uses the uniforms and helper functions of the common part. A mode other
// than the pattern gets the layer map.
std::unique_ptr<GLShader> makeDisplacementMapShader(int mode, const std::string& defines) {
    const std::string fragment =
        defines + kDisplacementMapCommonSource +
        (mode == DisplacementMap::kModePattern ? kPatternMapSource : kLayerMapSource);
    auto shader = std::make_unique<GLShader>(kDisplacementMapVertexSource, fragment);
    // The slots have to match the attribute numbers drawSelf() uses when it points them into the
    // quad buffer.
    shader->addAttributeBinding("position", 0);
    shader->addAttributeBinding("input_uv", 1);
    return shader;
}

} // namespace

DisplacementMap::DisplacementMap(RenderLayer* layer)
    : GeneralEffectBase(layer), mMode(kModePattern), mMapChannel(0), mMapGamma(1.0f), mInvertMap(false),
      mShowMap(false), mVertexBuffer(), mCopyShader(), mBadModeLogged(false) {
    loadParams();
}

// Parameter pointers are looked up again in this effect instead of being taken from the other one.
// Programs, buffer and frame values are not carried over either: they are built or read when this
// copy is first used.
DisplacementMap::DisplacementMap(const DisplacementMap& other)
    : GeneralEffectBase(other), mMode(kModePattern), mMapChannel(0), mMapGamma(1.0f), mInvertMap(false),
      mShowMap(false), mVertexBuffer(), mCopyShader(), mBadModeLogged(false) {
    loadParams();
}

DisplacementMap::~DisplacementMap() = default;

void DisplacementMap::loadFromJson(const rapidjson::Value& object, Config* config) {
    GeneralEffectBase::loadFromJson(object, config);
    // Has to follow the base class's loading, so that the cached pointers refer to the parameters
    // as they stand afterwards.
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
    // The mode is read first because it decides which group follows. Values of the group that is
    // not read keep what an earlier frame left in them, which does no harm as drawSelf() sets only
    // the uniforms of the current mode.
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
    // The values are read before the base class prepares, so they already belong to this frame
    // when it runs.
    readFrame(time.frame());
    RenderEffect::prepareForFrame(time);
}

void DisplacementMap::generateSourceTime(const TimeUnit& time, SourceTimes& times) {
    // Works on local copies that start from the current values: this may be asked for another time
    // than the prepared one, and must not change what drawSelf() will use.
    int mode = mMode;
    LoadParamValueForFrame(mModeParam, time.frame(), &mode, true);
    // A pattern is computed in the shader and needs no other layer, so no source time is added for
    // it.
    if (mode == kModePattern) {
        return;
    }
    std::string name = mMapLayerName;
    LoadParamValueForFrame(mMapLayerParam, time.frame(), &name);
    LayerPicture::forwardSourceTime(*this, getLayerFromParam(name, time), time, times);
}

// Draws the input unchanged, for a mode that names neither kind of map. Its program is built only
// when such a mode turns up, and then kept.
void DisplacementMap::copyInput(GLTexture input) {
    if (mCopyShader == nullptr) {
        mCopyShader = std::make_unique<GLShader>(kStandardVertexSource, kDisplacementMapCopyFragmentSource);
        mCopyShader->addAttributeBinding("position", 0);
        mCopyShader->addAttributeBinding("inCoords", 1);
    }
    makeEffectQuadBuffer(mVertexBuffer);
    if (beginEffectQuad(mCopyShader.get(), mVertexBuffer.get(), input)) {
        drawEffectQuad(mCopyShader.get());
    }
}

GLShader* DisplacementMap::shaderForFrame() {
    // Branches on settings cost every pixel on a software rasteriser: each
    // combination gets its own program, keyed by its defines.
    const DisplacementData& d = mDisplacement;
    std::string defines;
    const auto define = [&defines](const char* name, int value) {
        defines += std::string("#define ") + name + " " + std::to_string(value) + "\n";
    };
    // Edge types outside 0 to 2 all become 3, the branch that samples the point as it is. Folding
    // them together also keeps stray numbers from each adding a program: types 7 and 9 share one.
    define("EDGE_TYPE", d.mEdgeType >= 0 && d.mEdgeType <= 2 ? d.mEdgeType : 3);
    define("ROTATE", d.mRotation != 0.0f ? 1 : 0);
    // With aberration the input is sampled three times per pixel instead of once, so the variant
    // without it is worth having.
    define("ABERRATION", d.mChromaticAberration != 0.0f ? 1 : 0);
    define("MAP_GAMMA", mMapGamma != 1.0f ? 1 : 0);
    if (mMode == kModeLayer) {
        define("MAP_CHANNEL", mMapChannel >= 0 && mMapChannel <= 3 ? mMapChannel : 4);
    } else {
        const Vec2& random = mPattern.mRandomness;
        define("PATTERN_RANDOM", random.x != 0.0f || random.y != 0.0f ? 1 : 0);
        // The cell range goes in as defines because loops in GLSL ES 1.00 need constant bounds. It
        // also saves work: with no randomness a pixel visits 4 x 4 = 16 cells, with randomness 1
        // on both axes 5 x 5 = 25.
        int first = 0;
        int last = 0;
        cellRange(random.x, first, last);
        define("CELL_X_FIRST", first);
        define("CELL_X_LAST", last);
        cellRange(random.y, first, last);
        define("CELL_Y_FIRST", first);
        define("CELL_Y_LAST", last);
    }
    // A key seen for the first time inserts an empty pointer, and filling it through the reference
    // stores the program in the map. The map keeps ownership, so callers must not delete what is
    // returned.
    std::unique_ptr<GLShader>& shader = mShaders[std::to_string(mMode) + "\n" + defines];
    if (shader == nullptr) {
        shader = makeDisplacementMapShader(mMode, defines);
    }
    return shader.get();
}

void DisplacementMap::drawSelf(GLTexture input, const TimeUnit& time) {
    if (input.id == 0) {
        return;
    }
    if (mMode != kModePattern && mMode != kModeLayer) {
        if (!mBadModeLogged) {
            // The map is read as a menu (one less than written): the line
            // names the number the template holds.
            JWLogWarn("(JW_Displacement_Map) param_index 2 \"map\" %lld is neither 1 (a pattern) nor 2 (a layer); "
                      "the layer is drawn unchanged.",
                      static_cast<long long>(mMode) + 1);
            mBadModeLogged = true;
        }
        copyInput(input);
        return;
    }
    // Stands in as the map when no layer picture is fetched, as for an independent effect, and is
    // also handed to the fetch itself.
    GLTexture map = mManager != nullptr ? mManager->transparentTexture() : GLTexture();
    if (mMode == kModeLayer && !isIndependent()) {
        map = LayerPicture::texture(*this, getLayerFromParam(mMapLayerName, time), input, time, map);
    }
    makeEffectQuadBuffer(mVertexBuffer);
    GLShader* shader = shaderForFrame();
    int viewWidth = width(false);
    int viewHeight = height(false);
    // The shader measures in pixels of the area really drawn, so an effect on a layer uses the
    // size earlier effects may have grown. A layer of 400 x 300 whose record says 500 x 400 is
    // measured as 500 x 400; a record of 0 x 0 falls back to the layer's own size.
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
    gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.get());
    shader->useProgram();
    shader->setAttribute3fv(0, reinterpret_cast<const float*>(0), 16);
    shader->setAttribute2fv(1, reinterpret_cast<const float*>(8), 16);
    shader->setUniformTexture("videoTexture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    // The shader turns this sign into a flip of v: with 1 it fetches at 1 - y, with -1 at -(1 - y)
    // + 1 = y, where y runs downwards.
    shader->setUniform1f("v_flip", input.flipped ? -1.0f : 1.0f);
    if (mMode == kModeLayer) {
        shader->setUniformTexture("mapTexture", GL_TEXTURE_2D, static_cast<int>(map.id), 1);
        shader->setUniform1f("m_flip", map.flipped ? -1.0f : 1.0f);
        shader->setUniform1i("mapChannel", mMapChannel);
    } else {
        shader->setUniform2f("columnsRows", static_cast<float>(mPattern.mColumns),
                              static_cast<float>(mPattern.mRows));
        shader->setUniform2f("patternOffset", mPattern.mOffset);
        shader->setUniform1f("patternRotation", mPattern.mRotation * kDisplacementMapDegreesToRadians);
        shader->setUniform1f("patternBlur", mPattern.mBlur);
        shader->setUniform2f("patternRandom", mPattern.mRandomness);
        // The seeds are added to whole cell numbers before hashing. Seed 2500 arrives as 0.25 and
        // gives new random values, whereas a whole-number shift would only hand each cell those of
        // a diagonal neighbour.
        shader->setUniform1f("patternRandomSeed", static_cast<float>(mPattern.mSeed) / 10000.0f);
        shader->setUniform1f("colorRandomSeed", static_cast<float>(mPattern.mColorSeed) / 10000.0f);
    }
    const DisplacementData& d = mDisplacement;
    shader->setUniform1f("mapGamma", mMapGamma);
    // These switches are 0 or 1 so that mix() can choose without a branch. A map value of 0.2
    // becomes 0.8 when inverted, and reflect then spreads it around the middle to (0.8 - 0.5) * 2
    // = 0.6, so values below 0.5 displace the opposite way.
    shader->setUniform1f("invertMap", mInvertMap ? 1.0f : 0.0f);
    shader->setUniform1f("showMap", mShowMap ? 1.0f : 0.0f);
    shader->setUniform1f("reflect", d.mReflect ? 1.0f : 0.0f);
    // A fraction of the area, not pixels: 0.1 on an area 500 wide moves the picture 50 pixels to
    // the right where the map value is 1.
    shader->setUniform2f("displaceOffset", d.mOffset);
    shader->setUniform2f("displaceCenter", d.mCenter);
    shader->setUniform2f("displaceScale", d.mScale);
    shader->setUniform1f("displaceRotation", d.mRotation * kDisplacementMapDegreesToRadians);
    shader->setUniform1f("displaceAlpha", d.mAlpha);
    shader->setUniform1i("edgeType", d.mEdgeType);
    // Shifts the map value for red and blue in opposite directions: a setting of 0.5 becomes 0.05,
    // so at map value 0.4 red is displaced by 0.35, green by 0.4 and blue by 0.45. Alpha follows
    // green.
    shader->setUniform1f("chromaticAberration", d.mChromaticAberration * 0.1f);
    shader->setUniform2f("viewPort", static_cast<float>(viewWidth), static_cast<float>(viewHeight));
    drawEffectQuad(shader);
}

} // namespace Core
} // namespace Orvane
