/*
 * Draws up to twenty transformed copies of the input in one fragment pass, each cut by a distance
 * function. Loading the JSON refreshes the parameter pointers, prepareForFrame turns them into
 * plain values, and drawSelf builds the program if needed and uploads those values as uniforms.
 * The shape's function is compiled into the program, so a new shape type drops the program, while
 * everything else changes through uniforms alone. Each copy is handed over as an inverse
 * transform, because the shader starts from an output pixel and looks up where it came from.
 */
#include "effects/ShapeEcho.h"

#include <algorithm>
#include <cmath>

#include "composition/layers/RenderLayer.h"
#include "effects/GeneratedShaderSupport.h"
#include "effects/WarpEffectSupport.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// Echoes scaled below this on an axis have no usable inverse.
const float kMinScale = 1e-3f;

const char* const kShapeEchoVertexSource = "attribute vec2 position;\n"
                                           "attribute vec2 inCoords;\n"
                                           "varying vec2 uv;\n"
                                           "void main() {\n"
                                           "    gl_Position = vec4(position, 0.0, 1.0);\n"
                                           "    uv = inCoords;\n"
                                           "}\n";

// Positions are pixels with uv.y inverted. The loop runs from the highest echo down to 0, so echo
// 0 ends up on top. The picture shows where d is above 0, and d2edge is non-zero only below d = 1,
// fading over `shadowSize`, or staying solid over it for a stroke. clampUV mirrors coordinates
// outside the picture: 1.25 reads 0.75 and -0.25 reads 0.25. shapeFunc is only declared here;
// buildShader appends its body, and without one the program can't link.
const char* const kShapeEchoCommonSource =
    "uniform sampler2D videoTexture;\n"
    "uniform float flip;\n"
    "uniform vec2 viewPort;\n"
    "uniform float shapeSize1;\n"
    "uniform float shapeSize2;\n"
    "uniform vec2 center;\n"
    "uniform float drawShadow;\n"
    "uniform float shadowSize;\n"
    "uniform float shadowAlpha;\n"
    "uniform vec4 shadowColor;\n"
    "uniform int instances;\n"
    "uniform float shapeSize1Offset;\n"
    "uniform float shapeSize2Offset;\n"
    "uniform float opacityOffset;\n"
    "uniform float bgAlpha;\n"
    "uniform float alphaFactor;\n"
    "uniform mat3 transforms[20];\n"
    "uniform float skipped[20];\n"
    "uniform mat3 shapeTransform;\n"
    "varying vec2 uv;\n"
    "const float SQRT_2 = 1.4142135623730951;\n"
    "float shapeFunc(vec2 u, vec2 o, float a, float b);\n"
    "float d2alpha(float d) {\n"
    "    return smoothstep(0.0, 1.0, d);\n"
    "}\n"
    "float d2edge(float d, float w) {\n"
    "    float e = d - 1.0;\n"
    "    float shadow = 1.0 - smoothstep(0.0, w, abs(e));\n"
    "    float stroke = 1.0 - smoothstep(w, w + 1.0, abs(e));\n"
    "    return clamp(mix(mix(stroke, shadow, drawShadow), 0.0, step(0.0, e)), 0.0, 1.0);\n"
    "}\n"
    "vec4 blendColor(vec4 back, vec4 front) {\n"
    "    return vec4((1.0 - front.a) * back.rgb + front.a * front.rgb, front.a + back.a * (1.0 - front.a));\n"
    "}\n"
    "vec2 clampUV(vec2 t) {\n"
    "    vec2 x = abs(t);\n"
    "    vec2 f = fract(x);\n"
    "    vec2 even = step(mod(floor(x), 2.0), vec2(0.5));\n"
    "    return mix(1.0 - f, f, even);\n"
    "}\n"
    "vec4 drawLayer(vec2 p, int k) {\n"
    "    float fk = float(k);\n"
    "    vec2 q = (transforms[k] * vec3(p, 1.0)).xy;\n"
    "    float d = alphaFactor * shapeFunc((shapeTransform * vec3(q, 1.0)).xy, center,\n"
    "                                      shapeSize1 + shapeSize1Offset * fk, shapeSize2 + shapeSize2Offset * fk);\n"
    "    vec4 c = texture2D(videoTexture, clampUV(vec2(q.x / viewPort.x,\n"
    "                                                  (1.0 - q.y / viewPort.y) * sign(flip) + step(flip, 0.0))));\n"
    "    c.a *= d2alpha(d);\n"
    "    float edge = d2edge(d, shadowSize);\n"
    "    vec4 shadow = vec4(shadowColor.rgb, shadowColor.a * edge * edge * shadowAlpha);\n"
    "    c = blendColor(shadow, c);\n"
    "    c.a *= clamp(1.0 - opacityOffset * fk, 0.0, 1.0);\n"
    "    return c;\n"
    "}\n"
    "void main() {\n"
    "    vec2 p = vec2(uv.x, 1.0 - uv.y) * viewPort;\n"
    "    vec4 bg = texture2D(videoTexture, vec2(uv.x, uv.y * sign(flip) + step(flip, 0.0)));\n"
    "    bg.a *= bgAlpha;\n"
    "    for (int i = 0; i < 20; ++i) {\n"
    "        if (i >= instances) break;\n"
    "        int k = instances - 1 - i;\n"
    "        if (skipped[k] < 0.5) {\n"
    "            bg = blendColor(bg, drawLayer(p, k));\n"
    "        }\n"
    "    }\n"
    "    gl_FragColor = bg;\n"
    "}\n";

// Regular polygon distance with a start angle and a sector.
std::string polygon(const char* offset, const char* sector) {
    // Rounds the pixel's angle to the nearest multiple of `sector` and projects the pixel onto
    // that direction, so `a` is the distance from the centre to a side, not to a corner. The
    // number of sides is a full turn divided by `sector`: 2.0944 gives three. `b` has no effect.
    return std::string("float shapeFunc(vec2 u, vec2 o, float a, float b) {\n"
                       "    vec2 P = o - u;\n"
                       "    float alpha = atan(P.x, P.y) + ") +
           offset +
           ";\n"
           "    return cos(floor(0.5 + alpha / " +
           sector + ") * " + sector +
           " - alpha) * length(P) - a;\n"
           "}\n";
}

} // namespace

ShapeEcho::ShapeEcho(RenderLayer* layer)
    : GeneralEffectBase(layer), mShapeType(0), mSize1(300.0f), mSize2(50.0f), mShapeRotation(0.0f),
      mOutside(true), mHideBase(true), mShadowMode(true), mShadowSize(100.0f), mShadowOpacity(0.4f),
      mStrokeWidth(10.0f), mStrokeOpacity(1.0f), mInstances(5), mSize1Step(0.0f), mSize2Step(0.0f),
      mScaleStep(0.1f, 0.1f), mRotationStep(0.0f), mOpacityStep(0.0f), mProgram(nullptr), mCopying(false),
      mNoProgramWarned(false) {
    loadParams();
}

// The echo settings start from the defaults, not from the values of `other`, and the parameter
// pointers are looked up through this object rather than copied.
ShapeEcho::ShapeEcho(const ShapeEcho& other)
    : GeneralEffectBase(other), mShapeType(0), mSize1(300.0f), mSize2(50.0f), mShapeRotation(0.0f),
      mOutside(true), mHideBase(true), mShadowMode(true), mShadowSize(100.0f), mShadowOpacity(0.4f),
      mStrokeWidth(10.0f), mStrokeOpacity(1.0f), mInstances(5), mSize1Step(0.0f), mSize2Step(0.0f),
      mScaleStep(0.1f, 0.1f), mRotationStep(0.0f), mOpacityStep(0.0f), mProgram(nullptr), mCopying(false),
      mNoProgramWarned(false) {
    loadParams();
}

ShapeEcho::~ShapeEcho() = default;

void ShapeEcho::loadParams() {
    // The position in this table is the parameter's index, which prepareForFrame uses directly.
    for (int i = 0; i < 27; ++i) {
        mParams[i] = paramForIndex(i);
    }
}

void ShapeEcho::loadFromJson(const rapidjson::Value& object, Config* config) {
    GeneralEffectBase::loadFromJson(object, config);
    // Must follow the base's loading, so that the table holds the parameters as they stand after
    // it.
    loadParams();
}

void ShapeEcho::prepareForFrame(const TimeUnit& time) {
    const long long f = time.frame();
    // The value starts as `fallback`, and most callers pass the field's current value, so a
    // parameter that writes nothing leaves the setting as it was.
    auto number = [&](int index, float fallback) {
        float value = fallback;
        LoadParamValueForFrame(mParams[index], f, &value, false);
        return value;
    };
    // Same as `number`, but with the last argument true. It serves the opacities and the scale
    // step, which are used as fractions: the default 0.4 is a shadow opacity of 40 percent.
    auto percent = [&](int index, float fallback) {
        float value = fallback;
        LoadParamValueForFrame(mParams[index], f, &value, true);
        return value;
    };
    auto colour = [&](int index, Color& target) { LoadParamValueForFrame(mParams[index], f, &target); };
    const float typeValue = number(1, 1.0f);
    // The range is cut before the cast, since converting a float that doesn't fit an int is
    // undefined. A value of 1e9 becomes 100, which has no shape; NaN and infinity become 0, which
    // has none either.
    const int type = std::isfinite(typeValue) ? static_cast<int>(std::max(-2.0f, std::min(typeValue, 100.0f))) : 0;
    if (type != mShapeType) {
        mShapeType = type;
        // The old program contains the old shape's distance function. Resetting it makes
        // buildShader compile a new one at the next draw.
        mProgram.reset();
    }
    mSize1 = number(2, mSize1);
    mSize2 = number(3, mSize2);
    LoadParamValueForFrame(mParams[4], f, &mCenter);
    mShapeRotation = number(5, mShapeRotation);
    // Switches are on only at exactly 1; any other number turns them off.
    mOutside = number(6, mOutside ? 1.0f : 0.0f) == 1.0f;
    mHideBase = number(7, mHideBase ? 1.0f : 0.0f) == 1.0f;
    mShadowMode = number(9, mShadowMode ? 1.0f : 0.0f) == 1.0f;
    mShadowSize = number(10, mShadowSize);
    colour(11, mShadowColor);
    mShadowOpacity = percent(12, mShadowOpacity);
    mStrokeWidth = number(13, mStrokeWidth);
    colour(14, mStrokeColor);
    mStrokeOpacity = percent(15, mStrokeOpacity);
    const float instances = number(18, static_cast<float>(mInstances));
    // The shader holds 20 echo transforms.
    mInstances = std::isfinite(instances)
                     ? static_cast<int>(std::max(0.0f, std::min(instances, static_cast<float>(kMaxInstances))))
                     : 0;
    mSize1Step = number(19, mSize1Step);
    mSize2Step = number(20, mSize2Step);
    mPositionStep = Vec2(number(21, mPositionStep.x), number(22, mPositionStep.y));
    mScaleStep = Vec2(percent(23, mScaleStep.x), percent(24, mScaleStep.y));
    mRotationStep = number(25, mRotationStep);
    mOpacityStep = percent(26, mOpacityStep);
    RenderEffect::prepareForFrame(time);
}

// Each function is negative inside its shape and positive outside, which is what lets
// `alphaFactor` swap the kept side by changing the sign. `u` is the pixel, `o` the centre, `a` and
// `b` the two sizes.
std::string ShapeEcho::shapeFunc(int type) {
    switch (type) {
    case 1:
        return "float shapeFunc(vec2 u, vec2 o, float a, float b) {\n"
               "    return length(u - o) - a;\n"
               "}\n";
    // A ring between radius `b` and radius `a`.
    case 2:
        return "float shapeFunc(vec2 u, vec2 o, float a, float b) {\n"
               "    vec2 P = o - u;\n"
               "    return max(length(P) - a, -(length(P) - b));\n"
               "}\n";
    // A cross turned by 45 degrees. Its arms reach a / 2 from the centre and are a / 2 - b wide to
    // either side: sizes 300 and 50 give a reach of 150 and a half width of 100.
    case 3:
        return "float shapeFunc(vec2 u, vec2 o, float a, float b) {\n"
               "    vec2 P = o - u;\n"
               "    float x = SQRT_2 / 2.0 * (P.x - P.y);\n"
               "    float y = SQRT_2 / 2.0 * (P.x + P.y);\n"
               "    return max(min(max(abs(x - b), abs(x + b)), max(abs(y - b), abs(y + b))), "
               "max(abs(x), abs(y))) - a / 2.0;\n"
               "}\n";
    case 4:
        return polygon("1.0471975511965976", "2.0943951023931953");
    // A rectangle with half extents `a` and `b`. The first term measures outside it, the second
    // gives the negative depth inside.
    case 5:
        return "float shapeFunc(vec2 u, vec2 o, float a, float b) {\n"
               "    vec2 d = max((o - vec2(a, b)) - u, u - (o + vec2(a, b)));\n"
               "    return length(max(vec2(0.0), d)) + min(0.0, max(d.x, d.y));\n"
               "}\n";
    case 6:
        return polygon("0.5235987755982988", "1.0471975511965976");
    case 7:
        return polygon("0.39269908169872414", "0.7853981633974483");
    // A T within a square of side `a`: the crossbar lies flush with one side of the square. With
    // sizes 300 and 50 it spans -50 to 150, so it is 200 thick, as is the stem.
    case 8:
        return "float shapeFunc(vec2 u, vec2 o, float a, float b) {\n"
               "    vec2 P = o - u;\n"
               "    float x = -P.y;\n"
               "    float y = P.x;\n"
               "    return max(min(max(abs(x), abs(x - 2.0 * b)), max(abs(y - b), abs(y + b))), "
               "max(abs(x), abs(y))) - a / 2.0;\n"
               "}\n";
    // A square of half side `a`, turned by 45 degrees, with one quadrant cut away, which leaves a
    // chevron. `b` is not used.
    case 9:
        return "float shapeFunc(vec2 u, vec2 o, float a, float b) {\n"
               "    vec2 P = o - u;\n"
               "    float x = (P.x - P.y) / SQRT_2;\n"
               "    float y = (P.x + P.y) / SQRT_2;\n"
               "    return max(max(abs(x), abs(y)) - a, -(max(abs(x - a), abs(y - a)) - a));\n"
               "}\n";
    default:
        return std::string();
    }
}

void ShapeEcho::buildShader() {
    if (mProgram != nullptr) {
        return;
    }
    const std::string shape = shapeFunc(mShapeType);
    // An unknown type passes an empty fragment source instead of the common part alone. drawSelf
    // reads `mCopying` afterwards to learn whether it has the echo program or only a plain copy.
    mProgram = GeneratedShaderSupport::makeProgramOrCopy(
        kShapeEchoVertexSource, shape.empty() ? std::string() : std::string(kShapeEchoCommonSource) + shape,
        {"position", "inCoords"}, mCopying, mNoProgramWarned,
        [this] { JWLogWarn("JW_Shape_Echo: no shape %d; the layer is drawn unchanged.", mShapeType); });
}

void ShapeEcho::drawSelf(GLTexture input, const TimeUnit&) {
    if (input.id == 0) {
        return;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    buildShader();
    if (!beginEffectQuad(mProgram.get(), mVertexBuffer.get(), input)) {
        return;
    }
    // The copying program has none of the echo uniforms, so drawing ends here.
    if (mCopying) {
        drawEffectQuad(mProgram.get());
        return;
    }
    int width = 0;
    int height = 0;
    outputSize(width, height);
    Vec2 offset;
    if (RenderLayer* layer = parentLayer()) {
        offset = layer->layerSizeExtendData().mOffset;
    }
    auto scaled = [&](float value) { return WarpEffectSupport::scaled(*this, value); };
    // The centre is a position, so it takes the area's offset before scaling. Sizes and steps are
    // lengths and are only scaled.
    const Vec2 c = WarpEffectSupport::scaled(*this, mCenter + offset);
    mProgram->setUniformTexture("videoTexture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    mProgram->setUniform2f("viewPort", static_cast<float>(width), static_cast<float>(height));
    mProgram->setUniform1f("shapeSize1", scaled(mSize1));
    mProgram->setUniform1f("shapeSize2", scaled(mSize2));
    mProgram->setUniform2f("center", c);
    mProgram->setUniform1f("drawShadow", mShadowMode ? 1.0f : 0.0f);
    // Shadow and stroke share the same three uniforms; `drawShadow` tells the shader which profile
    // to apply to them.
    mProgram->setUniform1f("shadowSize", scaled(mShadowMode ? mShadowSize : mStrokeWidth));
    mProgram->setUniform1f("shadowAlpha", mShadowMode ? mShadowOpacity : mStrokeOpacity);
    mProgram->setUniform4f("shadowColor", mShadowMode ? mShadowColor : mStrokeColor);
    mProgram->setUniform1i("instances", mInstances);
    mProgram->setUniform1f("shapeSize1Offset", scaled(mSize1Step));
    mProgram->setUniform1f("shapeSize2Offset", scaled(mSize2Step));
    mProgram->setUniform1f("opacityOffset", mOpacityStep);
    mProgram->setUniform1f("bgAlpha", mHideBase ? 0.0f : 1.0f);
    // At 1 the picture is kept outside the shape, leaving a hole; at -1 it is kept inside.
    mProgram->setUniform1f("alphaFactor", mOutside ? 1.0f : -1.0f);

    const Vec2 step = WarpEffectSupport::scaled(*this, mPositionStep);
    float skipped[kMaxInstances] = {};
    for (int k = 0; k < mInstances; ++k) {
        const float fk = static_cast<float>(k);
        // Steps grow linearly from echo 0, which is untouched. With a scale step of 0.1, echo 5
        // has scale 0.5, echo 10 vanishes, and echo 12 has -0.2, which is drawn mirrored.
        const Vec2 scale(1.0f - fk * mScaleStep.x, 1.0f - fk * mScaleStep.y);
        Affine forward;
        forward.set(c, Vec2(c.x - fk * step.x, c.y - fk * step.y), scale, fk * mRotationStep);
        // A vanishing echo would garble the frame through its inverse.
        if (!(std::fabs(scale.x) >= kMinScale && std::fabs(scale.y) >= kMinScale) ||
            !forward.inverse(mTransforms[k])) {
            // The comparisons above are negated as a whole so that a NaN scale also lands here.
            // The default transform replaces anything a failed inverse may have left, since the
            // whole range is uploaded.
            skipped[k] = 1.0f;
            mTransforms[k] = Affine();
        }
    }
    if (mInstances > 0) {
        mProgram->setUniformMatrix3f("transforms", mTransforms, mInstances);
    }
    // All 20 entries are sent, even with fewer echoes; the entries past the last echo are 0 and
    // are not reached by the shader's loop.
    mProgram->setUniform1fv("skipped", skipped, kMaxInstances);
    Affine shape;
    // Turns only the cut-out about the centre. The shader applies it to the distance lookup, not
    // to the texture lookup, so the picture inside an echo keeps its own rotation.
    shape.set(c, c, Vec2(1.0f, 1.0f), mShapeRotation);
    mProgram->setUniformMatrix3f("shapeTransform", &shape, 1);
    drawEffectQuad(mProgram.get());
}

} // namespace Core
} // namespace Orvane
