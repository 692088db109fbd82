/*
 * Draws the input with its red, green and blue channels read through separate shift-and-zoom
 * transforms, then lightened or darkened. Loading fills either the plain values or a set of
 * curves, and a flag records which. For curves, the per-frame step writes the picked values into
 * the same plain fields, so drawing reads one place in both cases and must come after that step.
 * Drawing composes the transforms in output pixels, packs them into the shader's layout and
 * uploads them. The shader wraps each read position round the picture and takes alpha from the
 * unshifted pixel.
 */
#include "effects/ChannelShift.h"

#include <rapidjson/document.h>

#include "effects/EffectDataFile.h"
#include "effects/EffectFrameData.h"
#include "effects/WarpEffectSupport.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

const char* const kChannelShiftVertexSource =
    "attribute vec2 position;\n"
    "attribute vec2 input_uv;\n"
    "uniform float flip;\n"
    "varying vec2 uv;\n"
    "varying vec2 outPos;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    uv = vec2(input_uv.x, input_uv.y * sign(flip) + step(flip, 0.0));\n"
    "    outPos = input_uv;\n"
    "}\n";

// The transforms work on the upright output and the flip applies only to
// the read, so a vertical shift moves an upside-down input the same way.
const char* const kChannelShiftFragmentSource =
    "uniform sampler2D videoTexture;\n"
    "uniform vec3 channelOpacity;\n"
    "uniform vec2 viewSize;\n"
    "uniform float rTransform[6];\n"
    "uniform float gTransform[6];\n"
    "uniform float bTransform[6];\n"
    "uniform float flip;\n"
    "varying vec2 uv;\n"
    "varying vec2 outPos;\n"
    "vec2 readAt(float t[6]) {\n"
    "    vec2 p = outPos * viewSize;\n"
    "    vec2 q = fract(vec2(t[0] * p.x + t[2] * p.y + t[4], t[1] * p.x + t[3] * p.y + t[5]) / viewSize);\n"
    "    return vec2(q.x, q.y * sign(flip) + step(flip, 0.0));\n"
    "}\n"
    "float lighten(float v, float o) {\n"
    "    return o >= 0.0 ? mix(v, 1.0, o) : mix(v, 0.0, -o);\n"
    "}\n"
    "void main() {\n"
    "    float r = lighten(texture2D(videoTexture, readAt(rTransform)).r, channelOpacity.r);\n"
    "    float g = lighten(texture2D(videoTexture, readAt(gTransform)).g, channelOpacity.g);\n"
    "    float b = lighten(texture2D(videoTexture, readAt(bTransform)).b, channelOpacity.b);\n"
    "    gl_FragColor = vec4(r, g, b, texture2D(videoTexture, uv).a);\n"
    "}\n";

// Which way red, green and blue move for orders 1 to 6; any other order
// moves all three alike.
const int kOrderSigns[6][3] = {{-1, 0, 1}, {-1, 1, 0}, {0, -1, 1}, {1, -1, 0}, {0, 1, -1}, {1, 0, -1}};

// The caller owns the returned program; both constructors put it straight into mProgram. The
// attribute names must match those in the vertex source.
GLShader* makeChannelShiftProgram() {
    auto* program = new GLShader(kChannelShiftVertexSource, kChannelShiftFragmentSource);
    program->addAttributeBinding("position", 0);
    program->addAttributeBinding("input_uv", 1);
    return program;
}

} // namespace

ChannelShift::ChannelShift(RenderLayer* layer)
    : RenderEffect(layer), mAnimated(false), mOrder(1), mAngle(0.0f), mDistance(0.0f),
      mScale(1.0f, 1.0f, 1.0f), mProgram(makeChannelShiftProgram()) {
    mScaleCurve.values.assign(3, Vec3(1.0f, 1.0f, 1.0f));
}

// The transforms are left out because drawSelf composes all three afresh before it uploads them.
ChannelShift::ChannelShift(const ChannelShift& other)
    : RenderEffect(other), mAnimated(other.mAnimated), mOrder(other.mOrder), mAngle(other.mAngle),
      mDistance(other.mDistance), mScale(other.mScale), mLightness(other.mLightness),
      mAngleCurve(other.mAngleCurve), mDistanceCurve(other.mDistanceCurve), mScaleCurve(other.mScaleCurve),
      mLightnessCurve(other.mLightnessCurve), mProgram(makeChannelShiftProgram()) {}

// Defined here, where GLShader is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
ChannelShift::~ChannelShift() = default;

std::string ChannelShift::matchName() const {
    return "JW_Channel_Shift";
}

// True once a data file has been read as an object, even if that file holds none of the known
// curves.
bool ChannelShift::hasAnimation() const {
    return mAnimated;
}

void ChannelShift::loadFromJson(const rapidjson::Value& object, Config* config) {
    // Cleared first, so a reload with static or unreadable data does not go on playing the curves
    // of an earlier load.
    mAnimated = false;
    const rapidjson::Value* data = EffectFrameData::dataOf(object);
    if (data == nullptr) {
        return;
    }
    if (data->IsArray()) {
        const std::vector<EffectFrameData::Frame> frames = EffectFrameData::readArrays(*data, config, 9);
        if (frames.empty()) {
            return;
        }
        const EffectFrameData::Frame& f = frames.front();
        int32_t order = 1;
        // The order is taken as an integer from the JSON itself, not from the converted frame,
        // since it selects a row of kOrderSigns.
        EffectDataFile::toInt((*data)[0], order);
        mOrder = order;
        mAngle = static_cast<float>(f[1]);
        mDistance = static_cast<float>(f[2]);
        mScale = Vec3(static_cast<float>(f[3] / 100.0), static_cast<float>(f[4] / 100.0),
                      static_cast<float>(f[5] / 100.0));
        // Lightness runs either side of 0. A value of -50 becomes -0.5, and the shader then takes
        // a channel of 0.4 halfway to black, 0.2; +50 takes it halfway to white, 0.7.
        mLightness = Vec3(static_cast<float>(f[6] / 100.0), static_cast<float>(f[7] / 100.0),
                          static_cast<float>(f[8] / 100.0));
        return;
    }
    if (!data->IsString()) {
        return;
    }
    rapidjson::Document document;
    if (!EffectDataFile::read(config, std::string(data->GetString(), data->GetStringLength()), document) ||
        !document.IsObject()) {
        return;
    }
    // Set only after the file has parsed; on the earlier returns the previous values stay and are
    // drawn as static ones.
    mAnimated = true;
    for (const auto& member : document.GetObject()) {
        const std::string name(member.name.GetString(), member.name.GetStringLength());
        if (name == "order") {
            int32_t order = 0;
            // A value that can't be read as an integer leaves the earlier order in place.
            if (EffectDataFile::toInt(member.value, order)) {
                mOrder = order;
            }
        } else if (name == "angle") {
            EffectCurveReader::readFloats(member.value, 1.0f, mAngleCurve);
        } else if (name == "distance") {
            EffectCurveReader::readFloats(member.value, 1.0f, mDistanceCurve);
        } else if (name == "scale") {
            // The factor 0.01 turns the file's percentages into the fractions that the array form
            // gets by dividing by 100.
            EffectCurveReader::readVec3s(member.value, 0.01f, mScaleCurve);
        } else if (name == "lightness") {
            EffectCurveReader::readVec3s(member.value, 0.01f, mLightnessCurve);
        }
    }
}

void ChannelShift::prepareForFrame(const TimeUnit& time) {
    if (mAnimated) {
        const long long frame = time.frame();
        mAngleCurve.pick(frame, mAngle);
        mDistanceCurve.pick(frame, mDistance);
        mScaleCurve.pick(frame, mScale);
        mLightnessCurve.pick(frame, mLightness);
    }
    RenderEffect::prepareForFrame(time);
}

void ChannelShift::composeTransform(const Vec2& size) {
    static const int kAlike[3] = {1, 1, 1};
    // Order 1 picks {-1, 0, 1}. With distance 10 and angle 0, red is read 10 pixels to the left,
    // green in place and blue 10 pixels to the right. The range check also keeps an order from the
    // JSON from indexing outside the table.
    const int* signs = mOrder >= 1 && mOrder <= 6 ? kOrderSigns[mOrder - 1] : kAlike;
    const float distance = WarpEffectSupport::scaled(*this, mDistance);
    const float scales[3] = {mScale.x, mScale.y, mScale.z};
    const Vec2 centre(size.x * 0.5f, size.y * 0.5f);
    for (int channel = 0; channel < 3; ++channel) {
        Vec2 shift(static_cast<float>(signs[channel]) * distance, 0.0f);
        shift.rotate(mAngle);
        // The zoom is the reciprocal because the transform runs from output to input: scale 2
        // gives 0.5, so reads stay closer to the centre and the channel looks twice as large.
        // Scale 0 would divide by zero; zoom 0 makes the whole area read a single point.
        const float zoom = scales[channel] == 0.0f ? 0.0f : 1.0f / scales[channel];
        // Used as it is, not inverted: it maps the output to the input.
        mTransforms[channel].set(centre, Vec2(centre.x + shift.x, centre.y - shift.y), Vec2(zoom, zoom),
                                 0.0f);
    }
}

void ChannelShift::packTransform(const Affine& affine, float out[6]) {
    // Affine::transform gives x' = a x + b y + tx, y' = c x + d y + ty.
    out[0] = affine.a;
    // The two cross terms change places: the shader multiplies t[1] by x for the new y and t[2] by
    // y for the new x. Copied in field order, the matrix would be transposed.
    out[1] = affine.c;
    out[2] = affine.b;
    out[3] = affine.d;
    out[4] = affine.tx;
    out[5] = affine.ty;
}

void ChannelShift::drawSelf(GLTexture input, const TimeUnit&) {
    if (input.id == 0) {
        return;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    if (!beginEffectQuad(mProgram.get(), mVertexBuffer.get(), input)) {
        return;
    }
    int width = 0;
    int height = 0;
    outputSize(width, height);
    const Vec2 size(static_cast<float>(width), static_cast<float>(height));
    // The same size goes to the transforms and to viewSize, since the shader scales positions up
    // by viewSize, transforms them in pixels and divides by it again.
    composeTransform(size);
    mProgram->setUniformTexture("videoTexture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    mProgram->setUniform3f("channelOpacity", mLightness);
    mProgram->setUniform2f("viewSize", size);
    const char* const names[3] = {"rTransform", "gTransform", "bTransform"};
    for (int channel = 0; channel < 3; ++channel) {
        float packed[6];
        packTransform(mTransforms[channel], packed);
        mProgram->setUniform1fv(names[channel], packed, 6);
    }
    // Drawn over the transparent clear, premultiplied blending leaves the
    // colour as computed; it goes off again so the next pass starts clean.
    OpenGLSuite* gl = Driver::GL();
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    drawEffectQuad(mProgram.get());
    gl->glDisable(GL_BLEND);
}

} // namespace Core
} // namespace Orvane
