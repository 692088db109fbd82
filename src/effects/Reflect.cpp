/*
 * Draws a layer together with its mirror image across a floor line that can be tilted, where the
 * image can be faded, tinted, skewed and blurred. The current values come from a fixed list, from
 * setters or from per-frame tracks, and a change to them marks the geometry stale. Before a frame
 * is drawn, the values are brought up to date, the quads of the layer and its reflection are
 * computed, and the layer's size record is enlarged to hold both. Drawing relies on those quads:
 * it renders the reflection, passes it through one or two blurs when asked, then puts the layer on
 * top.
 */
#include "effects/Reflect.h"

#include <algorithm>
#include <cmath>

#include <rapidjson/document.h>

#include "composition/layers/RenderLayer.h"
#include "effects/EffectDataFile.h"
#include "effects/WarpEffectSupport.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

const float kDegrees = 0.0174533f;
// Falloffs of exactly 0 or 1 would divide by zero, a skew of 90 degrees has
// no tangent.
const float kMinFalloff = 0.001f;
const float kMaxFalloff = 0.999f;
const float kMaxSkew = 89.9f;
// The inline form is read by position, so this is the shortest array accepted; elements past it
// are ignored.
const int kInlineCount = 16;
// A coordinate beyond any view, in pixels.
const float kUnbounded = 1.0e6f;

// Positions are pixels of the source frame (y down), placed in the box.
const char* const kQuadVertexSource =
    "attribute vec2 position;\n"
    "attribute vec2 input_uv;\n"
    "uniform lowp float flip;\n"
    "uniform highp vec4 box;\n"
    "uniform mat4 projection;\n"
    "varying highp vec2 uv;\n"
    "varying highp vec2 pixel;\n"
    "void main() {\n"
    "    pixel = position;\n"
    "    gl_Position = projection * vec4(position.x - box.x - box.z * 0.5, box.w * 0.5 - (position.y - box.y),\n"
    "                                    0.0, 1.0);\n"
    "    uv = vec2(input_uv.x, flip < 0.0 ? 1.0 - input_uv.y : input_uv.y);\n"
    "}\n";

const char* const kReflectionFragmentSource =
    "uniform sampler2D texture;\n"
    "uniform vec4 tintColor;\n"
    "uniform highp float opacity;\n"
    "uniform highp float distance;\n"
    "uniform highp float max_dist;\n"
    "uniform highp float falloff;\n"
    "uniform highp float angle;\n"
    "uniform highp vec2 floorPoint;\n"
    "varying highp vec2 uv;\n"
    "varying highp vec2 pixel;\n"
    "void main() {\n"
    "    highp vec2 m = vec2(cos(angle + 1.5707963), sin(angle + 1.5707963));\n"
    "    highp float d = dot(pixel - floorPoint, m);\n"
    "    highp float reach = max_dist * distance;\n"
    "    if (d < -0.1 || d > reach) {\n"
    "        discard;\n"
    "    }\n"
    "    highp float o = abs(falloff - 0.5) / 0.5 * reach;\n"
    "    highp float span = reach - o;\n"
    "    highp float k = span > 0.0 ? 1.0 - (d - o * step(0.5, falloff)) / span : 0.0;\n"
    "    vec4 c = texture2D(texture, uv);\n"
    "    gl_FragColor = vec4(c.rgb * tintColor.rgb, c.a * opacity * clamp(k, 0.0, 1.0));\n"
    "}\n";

// Draws a quad given in clip space over the whole view; scaling by half the view size turns -1 ...
// 1 into pixels counted from the centre with y up, the frame in which the fragment stage expects
// its floor and reach values.
const char* const kBlurVertexSource = "attribute vec2 position;\n"
                                      "attribute vec2 input_uv;\n"
                                      "uniform highp vec2 viewSize;\n"
                                      "varying highp vec2 uv;\n"
                                      "varying highp vec2 pixel;\n"
                                      "void main() {\n"
                                      "    pixel = position * viewSize * 0.5;\n"
                                      "    gl_Position = vec4(position, 0.0, 1.0);\n"
                                      "    uv = input_uv;\n"
                                      "}\n";

// In a centred, y-up pixel frame of the box: a smear away from the floor
// (style 1) or along it to both sides (style 2) that grows with distance.
// The input is transparent outside the rectangle [reachLow, reachHigh]; a
// pixel whose line of samples misses it would only add transparent samples,
// so it takes one, which gives the same result and lets the loop end early.
// reachInverse is 1 / the sample direction (huge for a zero component).
const char* const kBlurFragmentSource =
    "uniform sampler2D texture;\n"
    "uniform highp vec2 viewSize;\n"
    "uniform highp vec2 reachLow;\n"
    "uniform highp vec2 reachHigh;\n"
    "uniform highp vec2 reachInverse;\n"
    "uniform highp float max_dist;\n"
    "uniform highp float angle;\n"
    "uniform highp vec2 floor_pos;\n"
    "uniform highp float amount;\n"
    "uniform highp float offset;\n"
    "uniform highp float falloff;\n"
    "uniform int style;\n"
    "varying highp vec2 uv;\n"
    "varying highp vec2 pixel;\n"
    "void main() {\n"
    "    highp vec2 m = vec2(cos(angle + 1.5707963), -sin(angle + 1.5707963));\n"
    "    highp float d = dot(pixel - floor_pos, m);\n"
    "    if (d < -0.1) {\n"
    "        discard;\n"
    "    }\n"
    "    highp float o = abs(falloff - 0.5) / 0.5 * max_dist;\n"
    "    highp float span = max_dist - o;\n"
    "    highp float r = (span > 0.0 ? (d - o * step(0.5, falloff)) / span : 0.0) + offset;\n"
    "    highp float s = amount * step(0.0, r) * (falloff > 0.5 ? 1.0 : 2.5) * r;\n"
    "    highp float len = floor(s * max_dist);\n"
    "    highp float n = min(len, 40.0);\n"
    "    if (n <= 0.0) {\n"
    "        gl_FragColor = texture2D(texture, uv);\n"
    "        return;\n"
    "    }\n"
    "    highp vec2 g = style == 2 ? vec2(cos(angle), -sin(angle)) : m;\n"
    "    highp vec2 ta = (reachLow - pixel) * reachInverse;\n"
    "    highp vec2 tb = (reachHigh - pixel) * reachInverse;\n"
    "    highp float enter = max(max(min(ta.x, tb.x), min(ta.y, tb.y)), style == 2 ? -len : 0.0);\n"
    "    highp float leave = min(min(max(ta.x, tb.x), max(ta.y, tb.y)), len);\n"
    "    n = enter <= leave ? n : min(n, 1.0);\n"
    "    highp vec2 stepUv = g * (len / n) / viewSize;\n"
    "    vec3 rgb = vec3(0.0);\n"
    "    float a = 0.0;\n"
    "    float count = 0.0;\n"
    "    for (int i = 0; i < 40; ++i) {\n"
    "        if (float(i) >= n) {\n"
    "            break;\n"
    "        }\n"
    "        vec4 c = texture2D(texture, uv + stepUv * float(i));\n"
    "        rgb += c.rgb * c.a;\n"
    "        a += c.a;\n"
    "        count += 1.0;\n"
    "        if (style == 2) {\n"
    "            c = texture2D(texture, uv - stepUv * float(i));\n"
    "            rgb += c.rgb * c.a;\n"
    "            a += c.a;\n"
    "            count += 1.0;\n"
    "        }\n"
    "    }\n"
    "    gl_FragColor = a > 0.0 ? vec4(rgb / a, a / count) : vec4(0.0);\n"
    "}\n";

// Here n points to the layer's side of the floor, opposite to the reflection's m. Unless full is
// set, pixels beyond the floor are dropped so that the reflection shows there. Both stages allow
// 0.1 pixel past the line, so they overlap slightly instead of leaving a gap along the floor.
const char* const kSourceFragmentSource =
    "uniform sampler2D texture;\n"
    "uniform highp float angle;\n"
    "uniform highp vec2 floorPoint;\n"
    "uniform int full;\n"
    "varying highp vec2 uv;\n"
    "varying highp vec2 pixel;\n"
    "void main() {\n"
    "    highp vec2 n = vec2(cos(angle - 1.5707963), sin(angle - 1.5707963));\n"
    "    if (full == 0 && dot(pixel - floorPoint, n) < -0.1) {\n"
    "        discard;\n"
    "    }\n"
    "    gl_FragColor = texture2D(texture, uv);\n"
    "}\n";

// The slots are fixed here because bindQuad and drawBlur feed the position to attribute 0 and the
// texture coordinate to attribute 1 by number, for whichever of the programs is in use.
std::unique_ptr<GLShader> makeProgram(const char* vertex, const char* fragment) {
    auto program = std::make_unique<GLShader>(vertex, fragment);
    program->addAttributeBinding("position", 0);
    program->addAttributeBinding("input_uv", 1);
    return program;
}

// A NaN or infinite falloff becomes 0.5, the even fade; the finite test has to come first, because
// min and max give no dependable result for NaN.
float clampFalloff(float value) {
    return std::isfinite(value) ? std::min(std::max(value, kMinFalloff), kMaxFalloff) : 0.5f;
}

// Stores the value and tells whether it differed, which is what decides if the geometry is
// computed again. This form compares exactly and serves the float and int values; points and
// colours take the overloads below.
template <typename T> bool updateValue(T& current, const T& value) {
    if (current == value) {
        return false;
    }
    current = value;
    return true;
}

// Differences within the tolerance are not stored. The comparison is with the value last kept, so
// a slow drift is still taken over once it adds up to more than the tolerance.
bool updateValue(Vec2& current, const Vec2& value) {
    if (Vec2::equalWithTolerance(current, value, 1e-6f)) {
        return false;
    }
    current = value;
    return true;
}

bool updateValue(Color& current, const Color& value) {
    if (std::fabs(current.r() - value.r()) <= 1e-6f && std::fabs(current.g() - value.g()) <= 1e-6f &&
        std::fabs(current.b() - value.b()) <= 1e-6f && std::fabs(current.a() - value.a()) <= 1e-6f) {
        return false;
    }
    current = value;
    return true;
}

// When the track has no value for the frame, the && stops before updateValue, so the current value
// stays and no change is reported.
template <typename T> bool applyTrack(const Reflect::Track<T>& track, long long frame, T& current) {
    T value = current;
    return track.valueAt(frame, value) && updateValue(current, value);
}

// Fills a track from {"index": start, "value": [...]}, emptied first: the
// start is held to 0 ... 2^32 - 1 and `read` skips the elements it refuses.
template <typename T, typename Read>
void readTrack(const rapidjson::Value& object, Reflect::Track<T>& track, Read read) {
    track = Reflect::Track<T>();
    track.parse(object, BakedIndex::unsignedSaturated, read);
}

// [x, y] and [r, g, b, a]: any array, its missing or non-number elements
// taking the defaults.
bool readPoint(const rapidjson::Value& v, const Vec2*, Vec2& out) {
    float xy[2] = {0.0f, 0.0f};
    if (!v.IsArray()) {
        return false;
    }
    Json::numbers(v, xy, 2);
    out = Vec2(xy[0], xy[1]);
    return true;
}

bool readColor(const rapidjson::Value& v, const Color*, Color& out) {
    float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (!v.IsArray()) {
        return false;
    }
    Json::numbers(v, rgba, 4);
    out = Color(rgba[0], rgba[1], rgba[2], rgba[3]);
    return true;
}

// Gives a track a single entry, used by the constructor so that each track holds a default before
// any file is read.
template <typename T> Reflect::Track<T> oneValue(const T& value) {
    Reflect::Track<T> track;
    track.append(value);
    return track;
}

// A vertex is four floats, x, y, u, v, so 16 bytes with the texture coordinate at byte 8; bindQuad
// passes the same stride and offsets and must change along with this.
void setQuadVertex(float* quad, int i, const Vec2& position, float u, float v) {
    quad[4 * i] = position.x;
    quad[4 * i + 1] = position.y;
    quad[4 * i + 2] = u;
    quad[4 * i + 3] = v;
}

} // namespace

// The tracks start with one default entry each: full distance and opacity, white tint, even
// falloffs, no skew and no blur. The quads are not valid yet, and the quad buffers are left empty
// until drawing needs them.
Reflect::Reflect(RenderLayer* layer)
    : RenderEffect(layer), mFloorTrack(oneValue(Vec2())), mAngleTrack(oneValue(0.0f)),
      mDistanceTrack(oneValue(100.0f)), mFalloffTrack(oneValue(0.5f)), mSkewTrack(oneValue(0.0f)),
      mColorTrack(oneValue(Color(1.0f, 1.0f, 1.0f, 1.0f))), mAlphaTrack(oneValue(100.0f)),
      mBlurTypeTrack(oneValue(static_cast<int>(kBlurOnePass))), mBlurAmountTrack(oneValue(0.0f)),
      mBlurOffsetTrack(oneValue(0.0f)), mBlurFalloffTrack(oneValue(0.5f)),
      mBlendStyleTrack(oneValue(static_cast<int>(kBlendClipped))), mHasAnimation(false), mStale(true),
      mHasQuads(false), mMaxDistance(0.0f), mSourceQuad{}, mReflectionQuad{},
      mReflectionProgram(makeProgram(kQuadVertexSource, kReflectionFragmentSource)),
      mBlurProgram(makeProgram(kBlurVertexSource, kBlurFragmentSource)),
      mSourceProgram(makeProgram(kQuadVertexSource, kSourceFragmentSource)), mQuadBuffer(), mViewBuffer(),
      mTooLargeLogged(false) {}

// Values and tracks are copied, but the programs are built anew and the buffers start empty, so no
// GL object is shared between the two effects. Geometry is not taken over either: mStale and
// mHasQuads make the copy compute its own quads before it can draw.
Reflect::Reflect(const Reflect& other)
    : RenderEffect(other), mValues(other.mValues), mFloorTrack(other.mFloorTrack),
      mAngleTrack(other.mAngleTrack), mDistanceTrack(other.mDistanceTrack),
      mFalloffTrack(other.mFalloffTrack), mSkewTrack(other.mSkewTrack), mColorTrack(other.mColorTrack),
      mAlphaTrack(other.mAlphaTrack), mBlurTypeTrack(other.mBlurTypeTrack),
      mBlurAmountTrack(other.mBlurAmountTrack), mBlurOffsetTrack(other.mBlurOffsetTrack),
      mBlurFalloffTrack(other.mBlurFalloffTrack), mBlendStyleTrack(other.mBlendStyleTrack),
      mHasAnimation(other.mHasAnimation), mStale(true), mHasQuads(false),
      mMaxDistance(0.0f), mSourceQuad{}, mReflectionQuad{},
      mReflectionProgram(makeProgram(kQuadVertexSource, kReflectionFragmentSource)),
      mBlurProgram(makeProgram(kBlurVertexSource, kBlurFragmentSource)),
      mSourceProgram(makeProgram(kQuadVertexSource, kSourceFragmentSource)), mQuadBuffer(), mViewBuffer(),
      mTooLargeLogged(false) {}

// Deleting through a unique_ptr needs the complete type, so the destructor is defined here, where
// the GL classes are included.
Reflect::~Reflect() = default;

std::string Reflect::matchName() const {
    return "VIDEOCOPILOT VCReflect";
}

// True only after a track file was read successfully; a fixed list, or a load that failed, leaves
// it false, and the tracks are then not consulted.
bool Reflect::hasAnimation() const {
    return mHasAnimation;
}

// Both computeVertex, which widens the area for the blur, and drawSelf, which runs it, ask this
// method. They have to agree, or the smear would be cut off or the area enlarged for nothing.
bool Reflect::blurActive() const {
    return mValues.blurAmount > 0.01f && mValues.blurFalloff < 0.99f;
}

// Takes either an array of fixed values or a data file with one track per property. Clearing the
// flag first means that a load that fails leaves the effect without animation, holding the values
// it had.
void Reflect::loadFromJson(const rapidjson::Value& object, Config* config) {
    mHasAnimation = false;
    const rapidjson::Value* data = Json::member(object, "data");
    if (data == nullptr) {
        return;
    }
    if (data->IsArray()) {
        const rapidjson::Value& a = *data;
        if (a.Size() < static_cast<rapidjson::SizeType>(kInlineCount)) {
            return;
        }
        // All elements are converted into a local array before anything is stored, so one that is
        // not a number rejects the whole list and leaves mValues as it was.
        float v[kInlineCount];
        for (rapidjson::SizeType i = 0; i < static_cast<rapidjson::SizeType>(kInlineCount); ++i) {
            if (!Json::number(a[i], v[i])) {
                return;
            }
        }
        AnimationData values;
        values.floorPosition = Vec2(v[0], v[1]);
        values.angle = v[2];
        values.distance = v[3];
        values.falloff = v[4];
        values.skew = v[5];
        values.color = Color(v[6], v[7], v[8], v[9]);
        values.alpha = v[10];
        // The two integers are read again from the JSON element and not converted from v, since
        // casting a float that is out of int range is undefined. Their entries in v only prove
        // that the elements are numbers.
        Json::saturatedInt(a[11], values.blurType);
        values.blurAmount = v[12];
        values.blurOffset = v[13];
        values.blurFalloff = v[14];
        Json::saturatedInt(a[15], values.blendStyle);
        mValues = values;
        mStale = true;
        return;
    }
    rapidjson::Document document;
    // On failure the tracks are untouched and the animation flag is still false.
    if (!EffectDataFile::readObject(*data, config, document)) {
        return;
    }
    mHasAnimation = true;
    mStale = true;
    // Members that are not objects and names not listed here are passed over. A property the file
    // does not mention keeps the track it already had, which after construction is the single
    // default entry.
    for (const auto& member : document.GetObject()) {
        if (!member.value.IsObject()) {
            continue;
        }
        const std::string key(member.name.GetString(), member.name.GetStringLength());
        const rapidjson::Value& v = member.value;
        if (key == "floor_pos") {
            readTrack(v, mFloorTrack, readPoint);
        } else if (key == "angle") {
            readTrack(v, mAngleTrack, BakedEntry::number);
        } else if (key == "distance") {
            readTrack(v, mDistanceTrack, BakedEntry::number);
        } else if (key == "falloff") {
            readTrack(v, mFalloffTrack, BakedEntry::number);
        } else if (key == "skew") {
            readTrack(v, mSkewTrack, BakedEntry::number);
        } else if (key == "color") {
            readTrack(v, mColorTrack, readColor);
        } else if (key == "alpha") {
            readTrack(v, mAlphaTrack, BakedEntry::number);
        } else if (key == "blur_type") {
            readTrack(v, mBlurTypeTrack, BakedEntry::saturatedInteger);
        } else if (key == "blur_amount") {
            readTrack(v, mBlurAmountTrack, BakedEntry::number);
        } else if (key == "blur_offset") {
            readTrack(v, mBlurOffsetTrack, BakedEntry::number);
        } else if (key == "blur_falloff") {
            readTrack(v, mBlurFalloffTrack, BakedEntry::number);
        } else if (key == "blend_style") {
            readTrack(v, mBlendStyleTrack, BakedEntry::saturatedInteger);
        }
    }
}

// The operator |= evaluates its right side every time, so every track is applied; joining the
// calls with || would stop at the first change and leave later properties at the previous frame.
void Reflect::applyFrame(long long frame) {
    bool changed = false;
    changed |= applyTrack(mFloorTrack, frame, mValues.floorPosition);
    changed |= applyTrack(mAngleTrack, frame, mValues.angle);
    changed |= applyTrack(mDistanceTrack, frame, mValues.distance);
    changed |= applyTrack(mFalloffTrack, frame, mValues.falloff);
    changed |= applyTrack(mSkewTrack, frame, mValues.skew);
    changed |= applyTrack(mColorTrack, frame, mValues.color);
    changed |= applyTrack(mAlphaTrack, frame, mValues.alpha);
    changed |= applyTrack(mBlurTypeTrack, frame, mValues.blurType);
    changed |= applyTrack(mBlurAmountTrack, frame, mValues.blurAmount);
    changed |= applyTrack(mBlurOffsetTrack, frame, mValues.blurOffset);
    changed |= applyTrack(mBlurFalloffTrack, frame, mValues.blurFalloff);
    changed |= applyTrack(mBlendStyleTrack, frame, mValues.blendStyle);
    // The flag is only raised here, never lowered, so a change made by a setter or a load is not
    // lost when the tracks report none. computeVertex lowers it.
    mStale = mStale || changed;
}

// Computes both quads, the greatest depth of the reflection and the area that holds everything.
// The reckoning is in source pixels with y down; the quad positions are scaled to the render
// resolution when stored, while mExtent and mMaxDistance stay unscaled and are scaled by drawSelf.
void Reflect::computeVertex(const LayerSizeExtendData& record) {
    const Rect layout(record.mOffset, Vec2(static_cast<float>(record.mSize.x), static_cast<float>(record.mSize.y)));
    // The previous result is kept while the values, the input's placement and the source size are
    // all the same. The placement matters because the texture coordinates are derived from it.
    if (!mStale && mHasQuads && layout.x == mInputLayout.x && layout.y == mInputLayout.y &&
        layout.z == mInputLayout.z && layout.w == mInputLayout.w && record.mSourceSize == mSourceSize) {
        return;
    }
    mSourceSize = record.mSourceSize;
    const float w = static_cast<float>(mSourceSize.x);
    const float h = static_cast<float>(mSourceSize.y);
    // The corners go round the rectangle, since both quads are drawn as triangle fans; another
    // order would fold them.
    const Vec2 corners[4] = {Vec2(0.0f, 0.0f), Vec2(0.0f, h), Vec2(w, h), Vec2(w, 0.0f)};
    const float a = mValues.angle * kDegrees;
    const Vec2 along(std::cos(a), std::sin(a));
    // Points to the layer's side of the floor: angle 0 gives about (0, -1), which is up in this
    // frame.
    const Vec2 normal(std::cos(a - 90.0f * kDegrees), std::sin(a - 90.0f * kDegrees));
    const Vec2& f = mValues.floorPosition;
    // Near 90 degrees the tangent grows without limit, so the skew is held short of it; a value
    // that is not finite counts as no skew.
    const float skew = std::isfinite(mValues.skew) ? std::min(std::max(mValues.skew, -kMaxSkew), kMaxSkew) : 0.0f;
    const float shear = std::tan(skew * kDegrees);

    mMaxDistance = 0.0f;
    // Starting from the layer's own rectangle makes the area contain the layer even when the
    // reflection lies wholly inside it.
    Vec2 low(0.0f, 0.0f);
    Vec2 high(w, h);
    for (int i = 0; i < 4; ++i) {
        const Vec2& c = corners[i];
        const Vec2 rel = c - f;
        const Vec2 projected = along * rel.dot(along);
        // Only corners on the layer's side count, as only that part is mirrored into view. For a
        // 100 x 100 layer with the floor at (50, 80) and angle 0, the top corners lie 80 above it
        // and the bottom ones 20 below, so the depth is 80.
        if (rel.dot(normal) > 0.0f) {
            mMaxDistance = std::max(mMaxDistance, (rel - projected).length());
        }
        // The input texture may already be larger than the source, which then sits in it at
        // mOffset. With a width of 120, an offset of 10 and a source 100 wide, u runs from 10/120
        // to 110/120. v is turned over because texture rows count from the bottom.
        const float u = (c.x + record.mOffset.x) / layout.z;
        const float v = 1.0f - (c.y + record.mOffset.y) / layout.w;
        setQuadVertex(mSourceQuad, i, WarpEffectSupport::scaled(*this, c), u, v);

        // Twice the step from the corner to its foot on the floor line lands on the mirror image:
        // with the floor at y = 80, (0, 0) goes to (0, 160) and (0, 100) to (0, 60).
        Vec2 mirrored = c + (projected - rel) * 2.0f;
        // The shift along the floor grows with the distance from it, so points on the line stay
        // put. At a skew of 45 degrees the tangent is 1, and a point 80 below a level floor moves
        // 80 to the right.
        mirrored = mirrored - along * ((mirrored - f).dot(normal) * shear);
        low = Vec2(std::min(low.x, mirrored.x), std::min(low.y, mirrored.y));
        high = Vec2(std::max(high.x, mirrored.x), std::max(high.y, mirrored.y));
        setQuadVertex(mReflectionQuad, i, WarpEffectSupport::scaled(*this, mirrored), u, v);
    }
    mExtent = Rect(std::round(low.x), std::round(low.y), std::round(high.x - low.x), std::round(high.y - low.y));
    if (blurActive()) {
        // The margin is added on every side because the smear can run in either direction along a
        // tilted floor. A depth of 80 and an amount of 25 give e = 40, which makes the area 80
        // wider and 80 higher.
        const float e = 2.0f * mMaxDistance * mValues.blurAmount / 100.0f;
        mExtent = Rect(mExtent.x - e, mExtent.y - e, mExtent.z + 2.0f * e, mExtent.w + 2.0f * e);
    }
    // Must follow the blur margin, as it is the final area that has to fit a texture.
    holdExtent();
    mHasQuads = true;
    mStale = false;
    mInputLayout = layout;
}

void Reflect::holdExtent() {
    // A steep skew throws the reflection far along the floor: an area past
    // the largest texture could not be drawn at all, so it is held to it,
    // keeping the layer and as much of the reflection on each side as fits.
    const int largest = WarpEffectSupport::largestTexture();
    if (largest <= 0) {
        return;
    }
    // Tests the side after scaling, the size the texture will really have; a square is passed
    // because scaled works on a pair.
    auto fits = [&](int side) { return WarpEffectSupport::scaled(*this, Vec2i(side, side)).x <= largest; };
    // Shortens one axis. low is where the area starts relative to the layer, so zero or negative,
    // and content is the layer's own length, which is not given up.
    auto hold = [&](float& low, float& extent, float content) {
        if (fits(Json::saturatedInteger<int>(extent))) {
            return;
        }
        // The longest side that fits, by halving: the rounding at the
        // resolution ratio leaves no closed form.
        int good = 0;
        // The loop keeps good as a length taken to fit and bad as one known not to, and ends when
        // they are neighbours.
        int bad = Json::saturatedInteger<int>(extent);
        while (bad - good > 1) {
            const int middle = good + (bad - good) / 2;
            (fits(middle) ? good : bad) = middle;
        }
        const float spare = static_cast<float>(good) - content;
        if (spare < 0.0f) {
            return; // the layer alone is too large: not drawn, with its own line
        }
        const float before = -low;
        const float after = extent + low - content;
        // The spare length is halved between the sides, but a side that needs less gives the rest
        // to the other. With content 1000, 3000 before it, 1000 after it and a limit of 4096,
        // spare is 3096; the far side needs only 1000, so 2096 is kept before, not 1548.
        const float keptBefore = std::min(before, std::max(spare / 2.0f, spare - after));
        low = -std::floor(keptBefore);
        extent = static_cast<float>(good);
    };
    const Rect original = mExtent;
    hold(mExtent.x, mExtent.z, static_cast<float>(mSourceSize.x));
    hold(mExtent.y, mExtent.w, static_cast<float>(mSourceSize.y));
    if (!mHeldLogged && (mExtent.z != original.z || mExtent.w != original.w)) {
        JWLogWarn("(VIDEOCOPILOT VCReflect) area %.0f x %.0f held to %.0f x %.0f, the largest texture (%d); the "
                  "reflection beyond is cut off",
                  static_cast<double>(original.z), static_cast<double>(original.w), static_cast<double>(mExtent.z),
                  static_cast<double>(mExtent.w), largest);
        mHeldLogged = true;
    }
}

// Brings the geometry up to date and enlarges the record if the area demands it; the result tells
// whether the record was changed. The tracks have to be applied first, because computeVertex works
// from mValues.
bool Reflect::willExtendLayerSize(LayerSizeExtendData& record, long long frame) {
    if (mHasAnimation) {
        applyFrame(frame);
    }
    computeVertex(record);
    // Tested only after computeVertex, because a layer that keeps its size still needs the quads
    // for drawing.
    if (WarpEffectSupport::keepsLayerSize(parentLayer()) || !mHasQuads) {
        return false;
    }
    if (mExtent.x == 0.0f && mExtent.y == 0.0f && mExtent.z == static_cast<float>(record.mLastSize.x) &&
        mExtent.w == static_cast<float>(record.mLastSize.y)) {
        return false;
    }
    // The step is the difference to the offset before this effect, so it must be taken before
    // mOffset is overwritten. With an old offset of 10 and an area starting at -30, the new offset
    // is 30 and the step 20.
    record.mStepOffset = Vec2(-mExtent.x - record.mOffset.x, -mExtent.y - record.mOffset.y);
    record.mOffset = Vec2(-mExtent.x, -mExtent.y);
    record.mSize = Vec2i(Json::saturatedInteger<int>(mExtent.z), Json::saturatedInteger<int>(mExtent.w));
    return true;
}

// Repeats the sizing step on the layer's own record, so that values and quads belong to this frame
// when drawSelf runs. Without a parent layer only the base class is prepared.
void Reflect::prepareForFrame(const TimeUnit& time) {
    if (RenderLayer* layer = parentLayer()) {
        willExtendLayerSize(layer->layerSizeExtendData(), time.frame());
    }
    RenderEffect::prepareForFrame(time);
}

// Uploads the vertices anew for each draw, since both quads share one buffer. While a buffer is
// bound, the pointer arguments are byte offsets into it, 0 for the position and 8 for the texture
// coordinate. The buffer stays bound; drawSelf releases it at the end.
void Reflect::bindQuad(GLShader* program, const float* quad) {
    OpenGLSuite* gl = Driver::GL();
    gl->glBindBuffer(GL_ARRAY_BUFFER, mQuadBuffer.get());
    gl->glBufferData(GL_ARRAY_BUFFER, 16 * sizeof(float), quad, GL_DYNAMIC_DRAW);
    program->setAttribute2fv(0, reinterpret_cast<const float*>(0), 16);
    program->setAttribute2fv(1, reinterpret_cast<const float*>(8), 16);
}

// The box, the floor and the distance must be in scaled pixels like the quad. Blending is off, so
// colour and alpha are written as they are, which the blur needs when it reads them back.
void Reflect::drawReflection(GLTexture input, const Rect& box, const Vec2& floor, float maxDistance) {
    Driver::GL()->glDisable(GL_BLEND);
    GLShader* p = mReflectionProgram.get();
    p->useProgram();
    bindQuad(p, mReflectionQuad);
    p->setUniform1f("flip", input.flipped ? -1.0f : 1.0f);
    p->setUniformTexture("texture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    p->setUniform4f("box", box.x, box.y, box.z, box.w);
    p->setUniformMatrix4f("projection", mProjection, 1);
    p->setUniform4f("tintColor", mValues.color);
    p->setUniform1f("opacity", mValues.alpha / 100.0f);
    // A percentage of the greatest depth: 50 with a depth of 80 ends the reflection 40 pixels from
    // the floor.
    p->setUniform1f("distance", mValues.distance / 100.0f);
    p->setUniform1f("max_dist", maxDistance);
    p->setUniform1f("falloff", clampFalloff(mValues.falloff));
    p->setUniform1f("angle", mValues.angle * kDegrees);
    p->setUniform2f("floorPoint", floor);
    Driver::GL()->glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    p->disableVertexAttributeArray(0);
    p->disableVertexAttributeArray(1);
}

// Smears the input over the whole view, away from the floor for style 1 and along it for style 2.
// reach bounds the area where the input may hold anything, in centred pixels with y up.
void Reflect::drawBlur(GLTexture input, const Rect& box, const Vec2& floor, float maxDistance, int style,
                       const Rect& reach) {
    OpenGLSuite* gl = Driver::GL();
    gl->glDisable(GL_BLEND);
    if (!mViewBuffer) {
        makeEffectQuadBuffer(mViewBuffer);
    }
    GLShader* p = mBlurProgram.get();
    p->useProgram();
    gl->glBindBuffer(GL_ARRAY_BUFFER, mViewBuffer.get());
    p->setAttribute2fv(0, reinterpret_cast<const float*>(0), 16);
    p->setAttribute2fv(1, reinterpret_cast<const float*>(8), 16);
    p->setUniformTexture("texture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    p->setUniform2f("viewSize", box.z, box.w);
    p->setUniform1f("max_dist", maxDistance);
    p->setUniform1f("angle", mValues.angle * kDegrees);
    // Moves the floor into the centred frame with y up. In a box at (0, 0) of 100 x 160, the floor
    // point (50, 120) becomes (0, -40).
    p->setUniform2f("floor_pos", floor.x - box.x - box.z / 2.0f, box.w / 2.0f - (floor.y - box.y));
    // An amount of 10 becomes 0.3. At full depth and falloff 0.5 the shader multiplies that by
    // 2.5, so a depth of 80 gives a smear of about 60 pixels, taken in at most 40 samples some 1.5
    // pixels apart.
    p->setUniform1f("amount", mValues.blurAmount / 100.0f * 3.0f);
    p->setUniform1f("offset", mValues.blurOffset / 100.0f);
    p->setUniform1f("falloff", clampFalloff(mValues.blurFalloff));
    p->setUniform1i("style", style);
    const float a = mValues.angle * kDegrees;
    // Has to be the same direction the shader steps in for this style, or its test for lines that
    // miss the reflection would drop samples that count.
    const Vec2 direction = style == 2 ? Vec2(std::cos(a), -std::sin(a))
                                      : Vec2(std::cos(a + 90.0f * kDegrees), -std::sin(a + 90.0f * kDegrees));
    const auto inverse = [](float v) { return std::fabs(v) < 1e-6f ? 1e20f : 1.0f / v; };
    p->setUniform2f("reachLow", reach.x, reach.y);
    p->setUniform2f("reachHigh", reach.x + reach.z, reach.y + reach.w);
    p->setUniform2f("reachInverse", inverse(direction.x), inverse(direction.y));
    gl->glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    p->disableVertexAttributeArray(0);
    p->disableVertexAttributeArray(1);
}

// The style that draws over shows the whole layer, blended by its alpha. Otherwise the layer is
// cut at the floor and written without blending, replacing what is under it, transparent pixels
// included.
void Reflect::drawSource(GLTexture input, const Rect& box, const Vec2& floor) {
    OpenGLSuite* gl = Driver::GL();
    const bool over = mValues.blendStyle == kBlendOver;
    if (over) {
        gl->glEnable(GL_BLEND);
        // Alpha has its own factors so that coverage adds up; using source alpha for it too would
        // multiply the layer's alpha by itself and thin out soft edges.
        gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        gl->glDisable(GL_BLEND);
    }
    GLShader* p = mSourceProgram.get();
    p->useProgram();
    bindQuad(p, mSourceQuad);
    p->setUniform1f("flip", input.flipped ? -1.0f : 1.0f);
    p->setUniformTexture("texture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    p->setUniform4f("box", box.x, box.y, box.z, box.w);
    p->setUniformMatrix4f("projection", mProjection, 1);
    p->setUniform1f("angle", mValues.angle * kDegrees);
    p->setUniform2f("floorPoint", floor);
    p->setUniform1i("full", over ? 1 : 0);
    gl->glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    p->disableVertexAttributeArray(0);
    p->disableVertexAttributeArray(1);
    gl->glDisable(GL_BLEND);
}

// Finds the bounds of the reflection quad in the blur shader's frame, so the blur can skip pixels
// whose samples would all be empty. The conversion of each point mirrors the one in the quad
// vertex stage and must stay equal to it.
Rect Reflect::reflectionReach(const Rect& box) const {
    float low[2] = {kUnbounded, kUnbounded};
    float high[2] = {-kUnbounded, -kUnbounded};
    for (int i = 0; i < 4; ++i) {
        const float point[2] = {mReflectionQuad[4 * i] - box.x - box.z * 0.5f,
                                box.w * 0.5f - (mReflectionQuad[4 * i + 1] - box.y)};
        for (int k = 0; k < 2; ++k) {
            low[k] = std::min(low[k], point[k]);
            high[k] = std::max(high[k], point[k]);
        }
    }
    // Linear filtering reads a texel beyond; a side at the edge of the view
    // also holds every read past it (the texture clamps to its edge).
    const float half[2] = {box.z * 0.5f, box.w * 0.5f};
    // With half a view of 90, a low side at -89 becomes -91, which is past the edge, and so counts
    // as unbounded.
    for (int k = 0; k < 2; ++k) {
        low[k] = low[k] - 2.0f <= -half[k] ? -kUnbounded : low[k] - 2.0f;
        high[k] = high[k] + 2.0f >= half[k] ? kUnbounded : high[k] + 2.0f;
    }
    return Rect(low[0], low[1], high[0] - low[0], high[1] - low[1]);
}

// Keeps the render target while the size stays the same. The old one is released before the new
// one is made, so both do not take up memory at once. The member keeps ownership of the returned
// pointer.
GLRenderDestination* Reflect::blurDestination(std::unique_ptr<GLRenderDestination>& destination, int width,
                                              int height) {
    if (destination == nullptr || destination->width() != width || destination->height() != height) {
        destination.reset();
        destination = std::make_unique<GLRenderDestination>(width, height, -1, true, -1);
    }
    return destination.get();
}

// Draws into the destination that is current on entry; with blur on, the reflection takes a detour
// through one or two targets of its own. Nothing is drawn without an input, a layer, computed
// quads or a view that fits a texture.
void Reflect::drawSelf(GLTexture input, const TimeUnit&) {
    RenderLayer* layer = parentLayer();
    if (input.id == 0 || layer == nullptr) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    if (!mQuadBuffer) {
        mQuadBuffer = OwnedBuffer::generate();
    }
    const LayerSizeExtendData& record = layer->layerSizeExtendData();
    const Vec2i view = WarpEffectSupport::scaled(*this, record.mSize);
    if (!WarpEffectSupport::fitsTexture(view.x, view.y, "VIDEOCOPILOT VCReflect", mTooLargeLogged)) {
        return;
    }
    // A layer that keeps its size is drawn in its own frame, so whatever part of the reflection
    // falls outside is cut off.
    const Rect extent = WarpEffectSupport::keepsLayerSize(layer)
                            ? Rect(0.0f, 0.0f, static_cast<float>(record.mSize.x), static_cast<float>(record.mSize.y))
                            : mExtent;
    if (view != mProjectionSize) {
        mProjection = WarpEffectSupport::centredProjection(view.x, view.y);
        mProjectionSize = view;
    }
    if (!mHasQuads) {
        return;
    }
    const Rect box(WarpEffectSupport::scaled(*this, extent.x), WarpEffectSupport::scaled(*this, extent.y),
                   WarpEffectSupport::scaled(*this, extent.z), WarpEffectSupport::scaled(*this, extent.w));
    const Vec2 floor = WarpEffectSupport::scaled(*this, mValues.floorPosition);
    const float maxDistance = WarpEffectSupport::scaled(*this, mMaxDistance);
    GLFrameBufferManager* frameBuffers = mParent != nullptr ? mParent->frameBufferManager() : nullptr;
    // Without a frame buffer manager there is nowhere to render the intermediate image, so the
    // reflection is drawn directly and stays sharp.
    const bool blur = blurActive() && frameBuffers != nullptr;

    if (blur) {
        frameBuffers->pushDestination(blurDestination(mBlurA, view.x, view.y));
        // With alpha 0 the empty pixels add no colour to the smear, which weights each sample by
        // its alpha.
        gl->glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    drawReflection(input, box, floor, maxDistance);
    if (blur) {
        // The target must be taken off before its texture is read; the clear that follows then
        // applies to the output.
        frameBuffers->popDestination(false);
        gl->glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        const Rect reflection = reflectionReach(box);
        // The first pass goes into the second target because a texture cannot be read while it is
        // being drawn to. Any other blur type gets the single pass away from the floor.
        if (mValues.blurType == kBlurTwoPasses) {
            frameBuffers->pushDestination(blurDestination(mBlurB, view.x, view.y));
            gl->glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            drawBlur(mBlurA->grabTextureForRead(false), box, floor, maxDistance, 1, reflection);
            frameBuffers->popDestination(false);
            // The first pass may have smeared anywhere: no bound.
            drawBlur(mBlurB->grabTextureForRead(false), box, floor, maxDistance, 2,
                     Rect(-kUnbounded, -kUnbounded, 2.0f * kUnbounded, 2.0f * kUnbounded));
        } else {
            drawBlur(mBlurA->grabTextureForRead(false), box, floor, maxDistance, 1, reflection);
        }
    }
    // The layer comes last so that it covers the reflection and is not blurred.
    if (mValues.blendStyle != kBlendReflectionOnly) {
        drawSource(input, box, floor);
    }
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The setters store what they are given without checking; falloffs and skew are brought into range
// only where they are used. When a track file is loaded, the next frame's track value replaces
// what was set here.
void Reflect::setFloorPosition(const Vec2& position) {
    mValues.floorPosition = position;
    mStale = true;
}

void Reflect::setAngle(float degrees) {
    mValues.angle = degrees;
    mStale = true;
}

void Reflect::setDistance(float percent) {
    mValues.distance = percent;
    mStale = true;
}

void Reflect::setFalloff(float falloff) {
    mValues.falloff = falloff;
    mStale = true;
}

void Reflect::setSkew(float degrees) {
    mValues.skew = degrees;
    mStale = true;
}

// Tint and opacity do not enter the geometry and are read at drawing time; marking it stale merely
// costs one more computation.
void Reflect::setTintColor(const Color& color) {
    mValues.color = color;
    mStale = true;
}

void Reflect::setAlpha(float percent) {
    mValues.alpha = percent;
    mStale = true;
}

void Reflect::setBlurType(BlurType type) {
    mValues.blurType = type;
    mStale = true;
}

void Reflect::setBlurAmount(float percent) {
    mValues.blurAmount = percent;
    mStale = true;
}

// Shifts the point where the blur begins: 10 adds 0.1 to the relative depth, so the image is
// already smeared at the floor, while a negative value keeps it sharp until the depth makes up for
// it.
void Reflect::setBlurOffset(float percent) {
    mValues.blurOffset = percent;
    mStale = true;
}

// From 0.99 upwards the blur is switched off altogether, see blurActive.
void Reflect::setBlurFalloff(float falloff) {
    mValues.blurFalloff = falloff;
    mStale = true;
}

void Reflect::setBlendStyle(BlendStyle style) {
    mValues.blendStyle = style;
    mStale = true;
}

} // namespace Core
} // namespace Orvane
