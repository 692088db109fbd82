/*
 * Hides part of each parallel stripe by scaling the alpha of the pixels that fall in it. Loading
 * fills either four static values or four curves, and prepareForFrame copies the curve values for
 * the frame into the same four fields, so drawSelf need not know where they came from. The shader
 * measures distance from a start corner that corners() chooses by quadrant, which makes the
 * distance run from zero at that corner to its largest at the opposite one. The stripes are then
 * counted outwards from the middle of that span.
 */
#include "effects/VenetianBlindsEffect.h"

#include <cmath>
#include <utility>

#include <rapidjson/document.h>

#include "effects/EffectDataFile.h"
#include "effects/EffectFrameData.h"
#include "effects/WarpEffectSupport.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// Stripes run along `on` and are measured from the middle line of the area;
// the part of each stripe next to one edge is cut, the edge changing side at
// the middle so the cut runs on across it.
const char* const kVenetianBlindsFragmentSource =
    "varying vec2 textureCoords;\n"
    "uniform sampler2D texture;\n"
    "uniform vec2 startPoint;\n"
    "uniform vec4 corner;\n"
    "uniform float completion;\n"
    "uniform float angle;\n"
    "uniform float width;\n"
    "uniform float feather;\n"
    "float lineDistance(vec2 p, vec2 a, vec2 b) {\n"
    "    vec2 d = b - a;\n"
    "    return abs(d.y * p.x - d.x * p.y + b.x * a.y - b.y * a.x) / length(d);\n"
    "}\n"
    "void main() {\n"
    "    float t = angle * 0.017453292519943;\n"
    "    vec2 on = vec2(sin(t), cos(t));\n"
    "    float maxDist = (lineDistance(corner.xy, vec2(0.0), on) + lineDistance(corner.zw, vec2(0.0), on)) * "
    "0.5;\n"
    "    float dist = lineDistance(gl_FragCoord.xy, startPoint, startPoint + on);\n"
    "    float side = step(maxDist, dist);\n"
    "    dist = abs(dist - maxDist);\n"
    "    float local = mod(dist, width);\n"
    "    float limit = width * mix(1.0 - completion, completion, side);\n"
    "    float alpha = step(limit, local);\n"
    "    alpha = mix(1.0 - alpha, alpha, side);\n"
    "    vec4 c = texture2D(texture, textureCoords);\n"
    "    gl_FragColor = vec4(c.rgb, c.a * alpha);\n"
    "}\n";

// Example for the shader: direction 0, area 100 wide, stripes of 20, completion 0.25. The middle
// line is x = 50; to its right local 0 to 5 is cut (x 50 to 55), to its left local 15 to 20 is cut
// (x 30 to 35), so the cuts stay 20 apart across the middle. The program is returned raw and the
// caller owns it.
GLShader* makeVenetianBlindsProgram() {
    auto* program = new GLShader(RenderEffect::kStandardVertexSource, kVenetianBlindsFragmentSource);
    program->addAttributeBinding("position", 0);
    program->addAttributeBinding("inCoords", 1);
    return program;
}

} // namespace

VenetianBlindsEffect::VenetianBlindsEffect(RenderLayer* layer)
    : RenderEffect(layer), mAnimated(false), mProgram(makeVenetianBlindsProgram()), mCompletion(0.0f),
      mDirection(0.0f), mWidth(0.0f), mFeather(0.0f) {}

// mVertexBuffer is left out because drawSelf makes it on demand. mAnimated has to travel with the
// curves, or the copy would stay on the current values.
VenetianBlindsEffect::VenetianBlindsEffect(const VenetianBlindsEffect& other)
    : RenderEffect(other), mAnimated(other.mAnimated), mCompletionCurve(other.mCompletionCurve),
      mDirectionCurve(other.mDirectionCurve), mWidthCurve(other.mWidthCurve),
      mFeatherCurve(other.mFeatherCurve), mProgram(makeVenetianBlindsProgram()),
      mCompletion(other.mCompletion), mDirection(other.mDirection), mWidth(other.mWidth),
      mFeather(other.mFeather) {}

// Defined here, where GLShader is a complete type, because the unique_ptr member must be able to
// delete it.
VenetianBlindsEffect::~VenetianBlindsEffect() = default;

std::string VenetianBlindsEffect::matchName() const {
    return "ADBE Venetian Blinds";
}

bool VenetianBlindsEffect::hasAnimation() const {
    // Tells that the values came from a data file, not that they change: a file whose curves hold
    // one value each still counts as animated.
    return mAnimated;
}

void VenetianBlindsEffect::loadFromJson(const rapidjson::Value& object, Config* config) {
    mAnimated = false;
    const rapidjson::Value* data = EffectFrameData::dataOf(object);
    if (data == nullptr) {
        return;
    }
    if (data->IsArray()) {
        const std::vector<EffectFrameData::Frame> frames = EffectFrameData::readArrays(*data, config, 4);
        if (!frames.empty()) {
            // Only the first row is used, since the inline form is static. Completion arrives in
            // percent and is kept as a share, so 25 becomes 0.25.
            const EffectFrameData::Frame& f = frames.front();
            mCompletion = static_cast<float>(f[0] / 100.0);
            mDirection = static_cast<float>(f[1]);
            mWidth = static_cast<float>(f[2]);
            mFeather = static_cast<float>(f[3]);
        }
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
    mAnimated = true;
    // Each row ties a member name to its scale and to references to the curve and the current
    // value, so the loop writes straight into the fields. The 0.01 does for completion what the
    // division by 100 does for the inline form.
    const struct {
        const char* name;
        float factor;
        EffectCurve<float>& curve;
        float& current;
    } members[] = {{"completion", 0.01f, mCompletionCurve, mCompletion},
                   {"direction", 1.0f, mDirectionCurve, mDirection},
                   {"width", 1.0f, mWidthCurve, mWidth},
                   {"feather", 1.0f, mFeatherCurve, mFeather}};
    for (const auto& m : members) {
        auto member = document.FindMember(m.name);
        // The order of the tests matters: the member must exist before it is read, and the curve
        // must hold a value before front() is taken. A member that fails a test leaves its current
        // value as it was, without stopping the others.
        if (member != document.MemberEnd() &&
            EffectCurveReader::readFloats(member->value, m.factor, m.curve) && !m.curve.empty()) {
            m.current = m.curve.values.front();
        }
    }
}

void VenetianBlindsEffect::prepareForFrame(const TimeUnit& time) {
    if (mAnimated) {
        const long long frame = time.frame();
        // A one-value curve was applied when it was read.
        const std::pair<const EffectCurve<float>*, float*> curves[] = {{&mCompletionCurve, &mCompletion},
                                                                       {&mDirectionCurve, &mDirection},
                                                                       {&mWidthCurve, &mWidth},
                                                                       {&mFeatherCurve, &mFeather}};
        for (const auto& curve : curves) {
            if (curve.first->size() > 1) {
                curve.first->pick(frame, *curve.second);
            }
        }
    }
    RenderEffect::prepareForFrame(time);
}

// Picks the corner where the distance across the stripes starts, so that all of the area lies on
// one side of the line through it; the shader takes an absolute distance and could not tell the
// two sides apart. The corner pair spans the area across the stripes, and half that span gives the
// middle line. At 45 degrees the start is (0, h) and the pair is (w, 0) and (0, h).
VenetianBlindsEffect::Corners VenetianBlindsEffect::corners(float angle, const Vec2& size) {
    // fmod keeps the sign of the angle, so -30 stays -30 here and becomes 330 below. Each quadrant
    // includes its lower bound: exactly 90 belongs to the second.
    float a = std::fmod(angle, 360.0f);
    if (a < 0.0f) {
        a += 360.0f;
    }
    // A tiny negative turn rounds up to a full one.
    if (a >= 360.0f) {
        a = 0.0f;
    }
    const float w = size.x;
    const float h = size.y;
    if (a < 90.0f) {
        return {Vec2(0.0f, h), Vec4(w, 0.0f, 0.0f, h)};
    }
    if (a < 180.0f) {
        return {Vec2(w, h), Vec4(0.0f, 0.0f, w, h)};
    }
    if (a < 270.0f) {
        return {Vec2(w, 0.0f), Vec4(w, 0.0f, 0.0f, h)};
    }
    return {Vec2(0.0f, 0.0f), Vec4(0.0f, 0.0f, w, h)};
}

void CalculateCorner(GLShader& shader, float angle, const Vec2& size, const char* startName,
                     const char* cornerName) {
    const VenetianBlindsEffect::Corners c = VenetianBlindsEffect::corners(angle, size);
    shader.setUniform2f(startName, c.start);
    shader.setUniform4f(cornerName, c.corner);
}

// Draws nothing for an empty input or when the quad cannot be started. The uniforms are set
// between beginEffectQuad and drawEffectQuad, as they go to the program in use.
void VenetianBlindsEffect::drawSelf(GLTexture input, const TimeUnit&) {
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
    // The size is that of the output in pixels because the shader compares these corners with
    // gl_FragCoord. The angle uniform below stays unreduced, as sine and cosine repeat with each
    // turn.
    CalculateCorner(*mProgram, mDirection, Vec2(static_cast<float>(width), static_cast<float>(height)),
                    "startPoint", "corner");
    mProgram->setUniform1f("completion", mCompletion);
    mProgram->setUniform1f("angle", mDirection);
    // The stripe period: below one pixel (or not a number) the shading has
    // no meaning, so it is held to one.
    const float stripe = WarpEffectSupport::scaled(*this, mWidth);
    // Comparisons with NaN are false, so writing the test this way sends NaN to 1 as well. A width
    // of 0.4 also gives 1, while 12.5 passes through; a zero would leave the shader's mod
    // undefined.
    mProgram->setUniform1f("width", stripe >= 1.0f ? stripe : 1.0f);
    mProgram->setUniform1f("feather", WarpEffectSupport::scaled(*this, mFeather));
    drawEffectQuad(mProgram.get());
}

} // namespace Core
} // namespace Orvane
