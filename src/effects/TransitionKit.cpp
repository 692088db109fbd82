/*
 * Blends a layer into another layer's picture while both are moved, scaled, turned, shaken, bent
 * by a lens distortion and colour-adjusted. prepareForFrame reads the parameters for the frame
 * into fields, and drawSelf relies on those fields, so it has to come second. drawSelf finds the
 * other picture and the output size, rebuilds the shader if the edge mode changed, and calls
 * makeTransform once per picture. The shake comes from a fixed digit table indexed by time, so the
 * same time and settings give the same movement on every render.
 */
#include "effects/TransitionKit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "effects/LayerPicture.h"
#include "effects/TransitionKitDigits.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

const char* const kTransitionKitVertexSource = "attribute vec2 position;\n"
                                               "attribute vec2 input_uv;\n"
                                               "varying highp vec2 uv;\n"
                                               "void main() {\n"
                                               "    uv = input_uv;\n"
                                               "    gl_Position = vec4(position, 0.0, 1.0);\n"
                                               "}\n";

const char* const kTransitionKitFragmentSource =
    "varying highp vec2 uv;\n"
    "uniform sampler2D previousTexture;\n"
    "uniform sampler2D nextTexture;\n"
    "uniform highp float previousFlip;\n"
    "uniform highp float nextFlip;\n"
    "uniform highp float layerMode;\n"
    "uniform highp vec2 viewPort;\n"
    "uniform highp float factor;\n"
    "uniform highp float lensDistortion0;\n"
    "uniform highp float lensDistortion1;\n"
    "uniform highp float chromaticAberration;\n"
    "uniform highp mat3 transform0;\n"
    "uniform highp mat3 transform1;\n"
    "uniform highp vec4 tintColor;\n"
    "uniform highp float tint;\n"
    "uniform highp float hueAdjust;\n"
    "uniform highp float saturation;\n"
    "uniform highp float brightness;\n"
    "uniform highp float contrast;\n"
    "highp vec2 distort(highp vec2 u, highp float k) {\n"
    "    highp vec2 t = u - 0.5;\n"
    "    return (1.0 + k * dot(t, t)) * t + 0.5;\n"
    "}\n"
    "highp vec2 wrap(highp vec2 u) {\n"
    "#ifdef EDGE_WRAP\n"
    "    highp vec2 g = floor(u);\n"
    "    highp vec2 w = fract(u);\n"
    "    return mix(w, 1.0 - w, mod(g, layerMode));\n"
    "#else\n"
    "    return u;\n"
    "#endif\n"
    "}\n"
    "highp vec4 read(sampler2D s, highp vec2 u, highp float f) {\n"
    "    return texture2D(s, vec2(u.x, u.y * sign(f) + step(f, 0.0)));\n"
    "}\n"
    "highp vec4 pick(sampler2D s, highp vec2 u, highp float f, highp float k) {\n"
    "    highp vec4 c = read(s, wrap(distort(u, k)), f);\n"
    // Without aberration the three samples would be the same.
    "    if (chromaticAberration != 0.0) {\n"
    "        c.r = read(s, wrap(distort(u, k + chromaticAberration)), f).r;\n"
    "        c.b = read(s, wrap(distort(u, k - chromaticAberration)), f).b;\n"
    "    }\n"
    "    return c;\n"
    "}\n"
    "highp vec4 process(highp vec4 c) {\n"
    "    highp float lum = dot(c.rgb, vec3(0.2125, 0.7154, 0.0721));\n"
    "    c.rgb = mix(c.rgb, tintColor.rgb * lum, tint);\n"
    "    highp float Y = dot(c, vec4(0.299, 0.587, 0.114, 0.0));\n"
    "    highp float I = dot(c, vec4(0.595716, -0.274453, -0.321263, 0.0));\n"
    "    highp float Q = dot(c, vec4(0.211456, -0.522591, 0.31135, 0.0));\n"
    "    highp float chroma = sqrt(I * I + Q * Q);\n"
    "    highp float h = (chroma > 0.0 ? atan(Q, I) : 0.0) - hueAdjust;\n"
    "    I = chroma * cos(h);\n"
    "    Q = chroma * sin(h);\n"
    "    c.r = Y + 0.9563 * I + 0.6210 * Q;\n"
    "    c.g = Y - 0.2721 * I - 0.6474 * Q;\n"
    "    c.b = Y - 1.1070 * I + 1.7046 * Q;\n"
    "    c.rgb = mix(vec3(lum), c.rgb, saturation);\n"
    "    c.rgb += brightness;\n"
    "    c.rgb = (c.rgb - 0.5) * contrast + 0.5;\n"
    "    return c;\n"
    "}\n"
    "bool inside(highp vec2 u) {\n"
    "#ifdef EDGE_WRAP\n"
    "    return true;\n"
    "#else\n"
    "    highp vec2 g = floor(u);\n"
    "    return abs(g.x) + abs(g.y) <= 0.0001;\n"
    "#endif\n"
    "}\n"
    "void main() {\n"
    "    highp vec3 q = vec3(gl_FragCoord.x, viewPort.y - gl_FragCoord.y, 1.0);\n"
    "    highp vec3 q0 = transform0 * q;\n"
    "    highp vec3 q1 = transform1 * q;\n"
    "    highp vec2 uv0 = vec2(q0.x / viewPort.x, 1.0 - q0.y / viewPort.y);\n"
    "    highp vec2 uv1 = vec2(q1.x / viewPort.x, 1.0 - q1.y / viewPort.y);\n"
    "    highp vec4 start = vec4(0.0);\n"
    "    highp vec4 end = vec4(0.0);\n"
    "    if (inside(uv0)) {\n"
    "        start = process(pick(previousTexture, uv0, previousFlip, lensDistortion0));\n"
    "    }\n"
    "    if (inside(uv1)) {\n"
    "        end = process(pick(nextTexture, uv1, nextFlip, lensDistortion1));\n"
    "    }\n"
    "    gl_FragColor = mix(start, end, factor);\n"
    "}\n";

// param_index values read into each field.
enum Index {
    // These numbers index mParamRefs directly, so each must stay below kParamCount. Numbers left
    // out, such as 4 and 14, are looked up by loadParams but not read.
    kNextLayer = 1,
    kEdgeMode = 2,
    kProgress = 3,
    kCentre = 5,
    kOffsetX = 6,
    kOffsetY = 7,
    kPositionAction = 8,
    kScaleX = 9,
    kScaleY = 10,
    kScaleAction = 11,
    kRotation = 12,
    kRotationAction = 13,
    kPositionShake = 16,
    kRotationShake = 17,
    kScaleShake = 18,
    kShakeFrequency = 19,
    kUniformShake = 20,
    kLensDistortion = 23,
    kChromaticAberration = 24,
    kLensAction = 25,
    kTintColor = 28,
    kTintAmount = 29,
    kHue = 30,
    kSaturation = 31,
    kBrightness = 32,
    kContrast = 33,
};

} // namespace

TransitionKit::TransitionKit(RenderLayer* layer) : GeneralEffectBase(layer), mShader(nullptr) {
    setDefaults();
    for (GeneralEffectParam1*& ref : mParamRefs) {
        ref = nullptr;
    }
}

TransitionKit::TransitionKit(const TransitionKit& other) : GeneralEffectBase(other), mShader(nullptr) {
    setDefaults();
    // The references are looked up through this object instead of being taken from the other one.
    // Values the other had read for a frame are not carried over; they come with the next
    // readFrame.
    loadParams();
}

TransitionKit::~TransitionKit() = default;

void TransitionKit::setDefaults() {
    mShaderDirty = true;
    mShaderBuilds = 0;
    mNextLayerName.clear();
    mEdgeMode = 0;
    mProgress = 0.0f;
    mCentre = Vec2();
    mOffsetX = mOffsetY = 0.0f;
    mPositionAction = mScaleAction = mRotationAction = mLensAction = 0;
    mScaleX = mScaleY = 0.0f;
    mRotation = 0.0f;
    mLensDistortion = mChromaticAberration = 0.0f;
    mPositionShake = mRotationShake = mScaleShake = mShakeFrequency = 0.0f;
    mUniformShake = false;
    mCurrentPositionShake = Vec2();
    mCurrentScaleShake = Vec2();
    mCurrentRotationShake = 0.0f;
    mTintColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    // Zero is neutral for all five, also for saturation and contrast, because drawSelf adds 1 to
    // those two.
    mTint = mHue = mSaturation = mBrightness = mContrast = 0.0f;
}

void TransitionKit::loadFromJson(const rapidjson::Value& object, Config* config) {
    GeneralEffectBase::loadFromJson(object, config);
    loadParams();
}

void TransitionKit::loadParams() {
    for (int i = 0; i < kParamCount; ++i) {
        mParamRefs[i] = paramForIndex(i);
    }
}

float TransitionKit::resolutionScaled(float value) const {
    return mManager != nullptr ? mManager->getRenderSettings().convertByResolutionRatio(value) : value;
}

// Loads the values of frame n, then turns the centre and the position shake from pixels of a
// reference size into fractions of it. makeTransform multiplies them by the layer's own sizes
// again, so authored pixels follow a layer of another size.
bool TransitionKit::readFrame(long long n) {
    GeneralEffectParam1* const* p = mParamRefs;
    LoadParamValueForFrame(p[kNextLayer], n, &mNextLayerName);
    const bool edgeChanged = LoadParamValueForFrame(p[kEdgeMode], n, &mEdgeMode, true);
    LoadParamValueForFrame(p[kProgress], n, &mProgress, true);
    LoadParamValueForFrame(p[kCentre], n, &mCentre);
    LoadParamValueForFrame(p[kOffsetX], n, &mOffsetX, true);
    LoadParamValueForFrame(p[kOffsetY], n, &mOffsetY, true);
    LoadParamValueForFrame(p[kPositionAction], n, &mPositionAction, true);
    LoadParamValueForFrame(p[kScaleX], n, &mScaleX, true);
    LoadParamValueForFrame(p[kScaleY], n, &mScaleY, true);
    LoadParamValueForFrame(p[kScaleAction], n, &mScaleAction, true);
    LoadParamValueForFrame(p[kRotation], n, &mRotation, false);
    LoadParamValueForFrame(p[kRotationAction], n, &mRotationAction, true);
    LoadParamValueForFrame(p[kPositionShake], n, &mPositionShake, false);
    LoadParamValueForFrame(p[kRotationShake], n, &mRotationShake, false);
    LoadParamValueForFrame(p[kScaleShake], n, &mScaleShake, true);
    LoadParamValueForFrame(p[kShakeFrequency], n, &mShakeFrequency, false);
    LoadParamValueForFrame(p[kUniformShake], n, &mUniformShake);
    LoadParamValueForFrame(p[kLensDistortion], n, &mLensDistortion, true);
    LoadParamValueForFrame(p[kChromaticAberration], n, &mChromaticAberration, true);
    LoadParamValueForFrame(p[kLensAction], n, &mLensAction, true);
    LoadParamValueForFrame(p[kTintColor], n, &mTintColor);
    LoadParamValueForFrame(p[kTintAmount], n, &mTint, true);
    LoadParamValueForFrame(p[kHue], n, &mHue, true);
    LoadParamValueForFrame(p[kSaturation], n, &mSaturation, true);
    LoadParamValueForFrame(p[kBrightness], n, &mBrightness, true);
    LoadParamValueForFrame(p[kContrast], n, &mContrast, true);
    // Keeps a flag that is already set: frames can be prepared without being drawn, and only
    // buildShader clears it.
    mShaderDirty = mShaderDirty || edgeChanged;

    Vec2i reference = orignalDataRatio();
    // Falls back to the layer's source size when no reference is given. Without a layer the
    // reference stays 0 and the divisions below are skipped.
    if (reference.x == 0 && reference.y == 0) {
        RenderLayer* layer = parentLayer();
        reference = layer != nullptr ? layer->layerSizeExtendData().mSourceSize : Vec2i();
    }
    // A reference of no size leaves the values as authored.
    if (reference.x != 0) {
        // Divides the fields in place, so it depends on the fresh values loaded above; dividing
        // twice would shrink them. With a reference width of 1920, a centre of 960 becomes 0.5 and
        // a shake of 192 becomes 0.1, which is 128 pixels on a layer 1280 wide.
        mCentre.x /= static_cast<float>(reference.x);
        mPositionShake /= static_cast<float>(reference.x);
    }
    if (reference.y != 0) {
        mCentre.y /= static_cast<float>(reference.y);
    }
    // Without a centre the pictures turn and scale about the layer's middle,
    // and stay in place at rest.
    if (p[kCentre] == nullptr) {
        mCentre = Vec2(0.5f, 0.5f);
    }
    return edgeChanged;
}

void TransitionKit::prepareForFrame(const TimeUnit& time) {
    // The result can be ignored here because an edge mode change is also kept in mShaderDirty.
    readFrame(time.frame());
    RenderEffect::prepareForFrame(time);
}

float TransitionKit::ActionProgress(float x, ActionMode mode) {
    // Mode 0 goes out and back: progress 0.25 gives 0.5, 0.5 gives 1, and 1 gives 0 again. Other
    // modes follow the progress as it is.
    return mode == 0 ? 1.0f - std::fabs(1.0f - 2.0f * x) : x;
}

// Gives count repeatable pseudo-random values from -amplitude to just under +amplitude. Index and
// component form one number, whose sine in degrees times 10000 picks a place in the digit table;
// six digits from there become a fraction. Digits 750000 would give 0.75, and so half the
// amplitude.
void TransitionKit::GetDstValueForIndex(unsigned index, float* out, unsigned count, float amplitude) {
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t m = static_cast<uint32_t>(index) * static_cast<uint32_t>(count) + i;
        const float s = static_cast<float>(static_cast<double>(sinf(static_cast<float>(m) * 0.017453292f)) * 10000.0);
        // Converting a negative float to an unsigned integer is undefined, so a sine of 0 or below
        // reads from the table's start.
        uint32_t k = s > 0.0f ? static_cast<uint32_t>(s) : 0u;
        // The loop below reads up to k + 5, so this limit needs a table of at least 10022 digits.
        if (k > 10016u) {
            k = 0;
        }
        uint32_t v = 0;
        for (uint32_t j = 0; j < 6; ++j) {
            v = v * 10u + static_cast<uint32_t>(TransitionKitDigits::kDigits[k + j] - '0');
        }
        out[i] = ((static_cast<float>(v) / 1000000.0f) - 0.5f) * 2.0f * amplitude;
    }
}

// Smooth noise over time: the values at whole steps come from GetDstValueForIndex and the time
// between is blended linearly. At 1.3 seconds and frequency 2 the position is 2.6, so the result
// is 0.4 of value 2 plus 0.6 of value 3. count may be at most 2, the size of the local arrays.
void TransitionKit::GetResultForFrame(double t, float* out, unsigned count, float amplitude, float frequency) {
    // Negative times read index 0 rather than extrapolating from it.
    const double x = std::max(0.0, t * static_cast<double>(frequency));
    const double whole = std::floor(x);
    // Limited before the cast, since converting a double beyond the unsigned range is undefined.
    const unsigned d = whole < 4294967295.0 ? static_cast<unsigned>(whole) : 4294967295u;
    const double r = x - static_cast<double>(d);
    // On a whole step one lookup is enough. Frequency 0 also ends here and gives the constant
    // value of index 0, not zero.
    if (std::fabs(r) <= 1e-6) {
        GetDstValueForIndex(d, out, count, amplitude);
        return;
    }
    float a[2];
    float b[2];
    GetDstValueForIndex(d, a, count, amplitude);
    GetDstValueForIndex(d + 1, b, count, amplitude);
    for (unsigned i = 0; i < count; ++i) {
        out[i] = static_cast<float>((1.0 - r) * a[i] + r * b[i]);
    }
}

// Places the picture's pivot in the output, with scale and turn, and returns the inverse, because
// the shader goes from output pixels to picture pixels. which is 1 for the previous picture and -1
// for the next. Also stores the shake it used in the mCurrent fields.
void TransitionKit::makeTransform(const TimeUnit& time, int which, const Vec2& size, Affine& affine) {
    const double t = time.seconds();
    const float pP = ActionProgress(mProgress, mPositionAction);
    const float pS = ActionProgress(mProgress, mScaleAction);
    const float pR = ActionProgress(mProgress, mRotationAction);
    RenderLayer* layer = parentLayer();
    LayerSizeExtendData record;
    if (layer != nullptr) {
        record = layer->layerSizeExtendData();
    }
    // The layer's width sets the strength for both axes, so the vertical shake reaches as many
    // pixels as the horizontal one.
    const float amplitude = resolutionScaled(mPositionShake * static_cast<float>(record.mSize.x));
    float shake[2];
    if (mUniformShake) {
        // One value for both axes keeps the movement on a diagonal and the scaling even. The
        // progress slows the shake here and also weights it below, so nothing shakes while the
        // progress value is 0.
        GetResultForFrame(t, shake, 1, amplitude, mShakeFrequency * pP);
        mCurrentPositionShake = Vec2(shake[0], shake[0]);
        GetResultForFrame(t, shake, 1, mScaleShake, mShakeFrequency * pS);
        mCurrentScaleShake = Vec2(shake[0], shake[0]);
    } else {
        GetResultForFrame(t, shake, 2, amplitude, mShakeFrequency * pP);
        mCurrentPositionShake = Vec2(shake[0], shake[1]);
        GetResultForFrame(t, shake, 2, mScaleShake, mShakeFrequency * pS);
        mCurrentScaleShake = Vec2(shake[0], shake[1]);
    }
    GetResultForFrame(t, shake, 1, mRotationShake, mShakeFrequency * pR);
    mCurrentRotationShake = shake[0];

    const Vec2 offset(mOffsetX * size.x, mOffsetY * size.y);
    const float sx = 1.0f + mScaleX;
    const float sy = 1.0f + mScaleY;
    // The pivot has to be in the same resolution-scaled pixels as size, or the picture would shift
    // when the render resolution changes.
    const Vec2 pivot(resolutionScaled(mCentre.x * static_cast<float>(record.mSourceSize.x) + record.mOffset.x),
                     resolutionScaled(mCentre.y * static_cast<float>(record.mSourceSize.y) + record.mOffset.y));
    const Vec2 middle(size.x * 0.5f, size.y * 0.5f);
    const Vec2 moved = (offset + mCurrentPositionShake) * pP;
    // Runs from 1 at rest to the full scale: with sx 1.5, no shake and pS 0.5 the result is 1.25.
    const Vec2 scaled((1.0f - pS) + pS * (sx + mCurrentScaleShake.x), (1.0f - pS) + pS * (sy + mCurrentScaleShake.y));
    const float turn = pR * (mRotation + mCurrentRotationShake);
    Affine placement;
    // With position action 0 both pictures share one placement and travel together. Otherwise the
    // next picture takes the branch below, for its scale and rotation too.
    if (which == 1 || mPositionAction == 0) {
        placement.set(pivot, middle + moved, scaled, turn);
    } else {
        // The next picture starts displaced the opposite way and arrives at rest. With an offset
        // of 500 pixels and no shake, the previous one goes from 0 to 500 while the next goes from
        // -500 to 0; with the other actions also non-zero, scale ends at 1 and turn at 0. A scale
        // parameter of -1 makes sx 0, hence the tests before dividing.
        const Vec2 inverseScale(sx != 0.0f ? scaled.x / sx : 0.0f, sy != 0.0f ? scaled.y / sy : 0.0f);
        placement.set(pivot, middle - offset + moved, inverseScale, -mRotation + turn);
    }
    affine = placement.getInverse();
}

void TransitionKit::buildShader() {
    if (mShader != nullptr && !mShaderDirty) {
        return;
    }
    // The define must stand before the code that tests it. All non-zero edge modes compile to the
    // same text and are told apart by layerMode at draw time.
    const std::string fragment =
        std::string(mEdgeMode != 0 ? "#define EDGE_WRAP\n" : "") + kTransitionKitFragmentSource;
    mShader = std::make_unique<GLShader>(kTransitionKitVertexSource, fragment);
    mShader->addAttributeBinding("position", 0);
    mShader->addAttributeBinding("input_uv", 1);
    mShaderDirty = false;
    ++mShaderBuilds;
}

void TransitionKit::drawSelf(GLTexture input, const TimeUnit& time) {
    makeEffectQuadBuffer(mVertexBuffer);
    GLTexture next = mManager != nullptr ? mManager->transparentTexture() : GLTexture();
    if (!isIndependent()) {
        next = LayerPicture::texture(*this, getLayerFromParam(mNextLayerName, time), input, time, next);
    }
    Vec2 size;
    RenderLayer* layer = parentLayer();
    if (isIndependent()) {
        size = Vec2(resolutionScaled(static_cast<float>(width(false))),
                    resolutionScaled(static_cast<float>(height(false))));
    } else if (layer != nullptr) {
        const Vec2i record = layer->layerSizeExtendData().mSize;
        size = Vec2(resolutionScaled(static_cast<float>(record.x)), resolutionScaled(static_cast<float>(record.y)));
    }
    // Reached when the sizes above came out as 0 on both sides; the layer's own width and height
    // are then used without resolution scaling.
    if (size.x == 0.0f && size.y == 0.0f && layer != nullptr) {
        size = Vec2(static_cast<float>(layer->width(true)), static_cast<float>(layer->height(true)));
    }
    // The shader divides gl_FragCoord, which counts output pixels, by this size, so a fraction is
    // dropped: 1279.5 becomes 1279.
    size = Vec2(std::floor(size.x), std::floor(size.y));

    buildShader();
    OpenGLSuite* gl = Driver::GL();
    // An earlier pass may have left blending on; the transition replaces
    // the pixels.
    gl->glDisable(GL_BLEND);
    mShader->useProgram();
    gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.get());
    mShader->setAttribute2fv(0, reinterpret_cast<const float*>(0), 16);
    mShader->setAttribute2fv(1, reinterpret_cast<const float*>(8), 16);
    mShader->setUniformTexture("previousTexture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    mShader->setUniform1f("previousFlip", input.flipped ? -1.0f : 1.0f);
    mShader->setUniformTexture("nextTexture", GL_TEXTURE_2D, static_cast<int>(next.id), 1);
    mShader->setUniform1f("nextFlip", next.flipped ? -1.0f : 1.0f);
    // The shader takes the tile number modulo this value. Mode 1 always gives 0 and repeats the
    // picture, so 1.25 reads 0.25; mode 2 gives 1 on odd tiles and mirrors them, so 1.25 reads
    // 0.75.
    mShader->setUniform1f("layerMode", static_cast<float>(mEdgeMode));
    mShader->setUniform2f("viewPort", size);
    mShader->setUniform1f("factor", mProgress);
    const float pL = ActionProgress(mProgress, mLensAction);
    mShader->setUniform1f("lensDistortion0", -mLensDistortion * pL);
    // With lens action 0 both pictures bend alike, most at half progress. Otherwise the previous
    // one bends away from flat while the next one settles to flat: distortion 0.4 at progress 0.25
    // gives -0.1 and 0.3.
    mShader->setUniform1f("lensDistortion1",
                          mLensAction != 0 ? mLensDistortion * (1.0f - pL) : -mLensDistortion * pL);
    mShader->setUniform1f("chromaticAberration", mChromaticAberration * pL);
    Affine previous;
    Affine following;
    // Both calls use the same time and parameters, so the two pictures share one shake and the
    // second call stores the same values again.
    makeTransform(time, 1, size, previous);
    makeTransform(time, -1, size, following);
    mShader->setUniformMatrix3f("transform0", &previous, 1);
    mShader->setUniformMatrix3f("transform1", &following, 1);
    // The colour changes always go out and back, whatever the other actions are, so they peak at
    // half progress and are gone at both ends.
    const float pC = ActionProgress(mProgress, 0);
    mShader->setUniform4f("tintColor", mTintColor);
    mShader->setUniform1f("tint", mTint * pC);
    // The hue is given in turns and becomes radians: 0.5 at half progress is half a circle.
    mShader->setUniform1f("hueAdjust", mHue * pC * 6.2831855f);
    // A saturation of -1 reaches 0 at half progress, which leaves only the luminance.
    mShader->setUniform1f("saturation", mSaturation * pC + 1.0f);
    mShader->setUniform1f("brightness", mBrightness * pC);
    mShader->setUniform1f("contrast", mContrast * pC + 1.0f);
    drawEffectQuad(mShader.get());
}

void TransitionKit::generateSourceTime(const TimeUnit& time, SourceTimes& times) {
    // Works on a local copy, because the time asked for may differ from the prepared frame and
    // mNextLayerName must keep the name that drawSelf will use.
    std::string name = mNextLayerName;
    LoadParamValueForFrame(mParamRefs[kNextLayer], time.frame(), &name);
    LayerPicture::forwardSourceTime(*this, getLayerFromParam(name, time), time, times);
}

} // namespace Core
} // namespace Orvane
