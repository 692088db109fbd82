/*
 * Fills a layer with one colour or a gradient, using a shader assembled from text pieces for the
 * current fill type and blend mode. Preparing a frame reads the parameters into points, a radius
 * and a set of colour stops, and drops the program when the type or mode has changed. Drawing then
 * builds a program if there is none, uploads that state as uniforms and draws the quad. When no
 * shader exists for the type or mode, the picture is drawn unchanged.
 */
#include "effects/JWFill.h"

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

// A flip of 1 keeps atcoord.y; -1 gives 1 - atcoord.y, because step then adds the 1.
const char* const kJWFillVertexSource =
    "attribute vec2 avertex;\n"
    "attribute vec2 atcoord;\n"
    "uniform float flip;\n"
    "varying vec2 textureCoords;\n"
    "void main() {\n"
    "    gl_Position = vec4(avertex, 0.0, 1.0);\n"
    "    textureCoords = vec2(atcoord.x, atcoord.y * sign(flip) + step(flip, 0.0));\n"
    "}\n";

// The macros name slots of the nine floats that drawSelf packs into ufrag, so both places must
// change together. The array size 11 must match kMaxStops, and so must the loop bound in
// fragmentSource.
const char* const kJWFillHeader = "uniform sampler2D videoTexture;\n"
                                  "uniform vec2 viewPort;\n"
                                  "uniform vec3 ufrag[3];\n"
                                  "uniform vec4 ucolors[11];\n"
                                  "uniform float ucolorStops[11];\n"
                                  "varying vec2 textureCoords;\n"
                                  "#define extent ufrag[0].xy\n"
                                  "#define complexPoint ufrag[1].yz\n"
                                  "#define radius ufrag[2].x\n"
                                  "#define numColors int(ufrag[2].y)\n";

// Modes 0 and 5 share a function because they differ only in how fragmentSource writes the result.
// Mode 4 doubles the product where base is below 0.5 and uses the inverted form elsewhere, decided
// for each channel.
const char* blendSource(int mode) {
    switch (mode) {
    case 0:
    case 5:
        return "vec3 blend(vec3 base, vec3 fill) { return fill; }\n";
    case 1:
        return "vec3 blend(vec3 base, vec3 fill) { return base * fill; }\n";
    case 2:
        return "vec3 blend(vec3 base, vec3 fill) { return min(base + fill, vec3(1.0)); }\n";
    case 3:
        return "vec3 blend(vec3 base, vec3 fill) { return 1.0 - (1.0 - base) * (1.0 - fill); }\n";
    case 4:
        return "vec3 blend(vec3 base, vec3 fill) {\n"
               "    return mix(1.0 - 2.0 * (1.0 - base) * (1.0 - fill), 2.0 * base * fill, "
               "vec3(lessThan(base, vec3(0.5))));\n"
               "}\n";
    default:
        return nullptr;
    }
}

// The gradient parameter t of the fragment; linear with start = end gives
// 0, radial with no radius 1.
const char* parameterSource(int type) {
    switch (type) {
    // Here complexPoint is the start and extent the end. With a start of (0, 0), an end of (100,
    // 0) and a fragment at (25, 0), the dot product is 2500 and rr 10000, so t is 0.25.
    case 1:
        return "    vec2 r = complexPoint - extent;\n"
               "    float rr = dot(r, r);\n"
               "    float t = rr > 0.0 ? dot(complexPoint - pt, r) / rr : 0.0;\n";
    // Here extent is the focal point and complexPoint the centre. L is the distance from the focal
    // point through the fragment to the circle, and t is the fragment's share of it. With centre
    // (0, 0), radius 100, focal point (50, 0) and fragment (75, 0), dl is 25, p is -50 and L is
    // 50, so t is 0.5.
    case 2:
        return "    vec2 fd = extent - complexPoint;\n"
               "    vec2 d = extent - pt;\n"
               "    float t = 1.0;\n"
               "    float dl = length(d);\n"
               "    if (radius > 0.0 && dl > 0.0) {\n"
               "        vec2 dn = normalize(vec2(-d.y, d.x));\n"
               "        float c = dot(fd, dn);\n"
               "        float p = dot(fd, d) / dl;\n"
               "        float L = sqrt(max(radius * radius - c * c, 0.0)) + p;\n"
               "        t = L > 0.0 ? min(1.0, dl / L) : 1.0;\n"
               "    } else if (radius > 0.0) {\n"
               "        t = 0.0;\n"
               "    }\n";
    // The factor is 1 / (2 pi), which turns the angle into a share of a full turn. Subtracting the
    // floor wraps negative angles: -90 degrees gives -0.25 and then 0.75.
    case 3:
        return "    vec2 s = pt - complexPoint;\n"
               "    float k = atan(s.y, s.x) * 0.15915494309;\n"
               "    float t = clamp(k - floor(k), 0.0, 1.0);\n";
    default:
        return nullptr;
    }
}

} // namespace

JWFill::JWFill(RenderLayer* layer)
    : GeneralEffectBase(layer), mFillType(0), mBlendMode(0), mRadius(0.0f), mProgram(nullptr),
      mCopying(false), mNoProgramWarned(false) {
    loadParams();
}

// The program is not shared: the copy takes over the type and mode and builds its own program at
// its first draw.
JWFill::JWFill(const JWFill& other)
    : GeneralEffectBase(other), mFillType(other.mFillType), mBlendMode(other.mBlendMode), mRadius(0.0f),
      mProgram(nullptr), mCopying(false), mNoProgramWarned(false) {
    loadParams();
}

JWFill::~JWFill() = default;

// Caches the parameters so that frames need no lookup by index. Parameter n sits at mParams[n -
// 1]. Each stop takes five indices, of which the first three are read as colour, opacity and
// position: 13 to 15 for the first stop, 18 to 20 for the second.
void JWFill::loadParams() {
    for (int i = 0; i < 11; ++i) {
        mParams[i] = paramForIndex(i + 1);
    }
    for (int i = 0; i < kMaxStops; ++i) {
        for (int k = 0; k < 3; ++k) {
            mStopParams[i][k] = paramForIndex(13 + 5 * i + k);
        }
    }
}

// The lookup has to follow the base's load, because the cached pointers must refer to the loaded
// parameters.
void JWFill::loadFromJson(const rapidjson::Value& object, Config* config) {
    GeneralEffectBase::loadFromJson(object, config);
    loadParams();
}

// mStops maps a position to an index in mColours. Replacing a colour in place keeps the indices of
// the other stops valid and the positions unique, so the last of several stops at one position
// wins.
void JWFill::insertColorRecord(float position, const Color& colour) {
    auto found = mStops.find(position);
    if (found != mStops.end()) {
        mColours[found->second] = colour;
        return;
    }
    mStops.emplace(position, mColours.size());
    mColours.push_back(colour);
    mPositions.push_back(position);
}

void JWFill::sortedStops(std::vector<Color>& colours, std::vector<float>& positions) const {
    colours.clear();
    positions.clear();
    for (const auto& stop : mStops) {
        colours.push_back(mColours[stop.second]);
        positions.push_back(stop.first);
    }
}

void JWFill::prepareForFrame(const TimeUnit& time) {
    const long long f = time.frame();
    mStops.clear();
    mColours.clear();
    mPositions.clear();
    float value = 0.0f;
    LoadParamValueForFrame(mParams[0], f, &value, false);
    const float typeValue = value - 1.0f;
    // The stored number counts from 1, so 1 becomes type 0. Limiting the value first keeps the
    // cast within int, and a value that is not finite becomes -1, which has no shader.
    const int type = std::isfinite(typeValue) ? static_cast<int>(std::max(-2.0f, std::min(typeValue, 100.0f))) : -1;
    if (type != mFillType) {
        mFillType = type;
        mProgram.reset();
    }
    value = 0.0f;
    LoadParamValueForFrame(mParams[9], f, &value, false);
    const float blendValue = value - 1.0f;
    const int blend =
        std::isfinite(blendValue) ? static_cast<int>(std::max(-2.0f, std::min(blendValue, 100.0f))) : -1;
    if (blend != mBlendMode) {
        mBlendMode = blend;
        mProgram.reset();
    }
    // Both helpers take the parameter's own number, counted from 1, hence the index - 1.
    auto point = [&](int index) {
        Vec2 p;
        LoadParamValueForFrame(mParams[index - 1], f, &p);
        return p;
    };
    auto number = [&](int index) {
        float v = 0.0f;
        LoadParamValueForFrame(mParams[index - 1], f, &v, false);
        return v;
    };
    switch (mFillType) {
    case 0: {
        Color colour;
        LoadParamValueForFrame(mParams[1], f, &colour);
        insertColorRecord(0.0f, colour);
        break;
    }
    case 1:
        mPointB = point(3);
        mPointA = point(4);
        break;
    case 2: {
        mPointB = point(6);
        mRadius = number(5);
        // The focal offset is a percentage of the radius: 50 with a radius of 200 gives 100. It is
        // laid out along x from the centre and then turned around it.
        float d = number(8) / 100.0f * mRadius;
        // A focal point on or beyond the circle has no defined gradient; it
        // is kept one pixel inside.
        if (mRadius > 0.0f && d >= mRadius) {
            d = mRadius - 1.0f;
        }
        mPointA = Vec2(mPointB.x + d, mPointB.y);
        mPointA.rotateAround(-number(7), mPointB);
        break;
    }
    case 3:
        mPointB = point(9);
        break;
    default:
        break;
    }
    if (mFillType >= 1 && mFillType <= 3) {
        // The parameter holds one less than the number of stops, so 1 reads two. Comparing as
        // floats avoids casting a huge count to int, and kMaxStops bounds the loop.
        const float count = number(11) + 1.0f;
        for (int i = 0; i < kMaxStops && static_cast<float>(i) < count; ++i) {
            Color colour;
            LoadParamValueForFrame(mStopParams[i][0], f, &colour);
            float opacity = 0.0f;
            float position = 0.0f;
            LoadParamValueForFrame(mStopParams[i][1], f, &opacity, false);
            LoadParamValueForFrame(mStopParams[i][2], f, &position, false);
            colour.set(colour.r(), colour.g(), colour.b(), opacity / 100.0f);
            insertColorRecord(position / 100.0f, colour);
        }
    }
    RenderEffect::prepareForFrame(time);
}

std::string JWFill::fragmentSource(int fillType, int blendMode) {
    const char* blend = blendSource(blendMode);
    if (blend == nullptr || fillType < 0 || fillType > 3) {
        return std::string();
    }
    std::string s = kJWFillHeader;
    s += blend;
    s += "void main() {\n";
    s += "    vec4 base = texture2D(videoTexture, textureCoords);\n";
    if (fillType == 0) {
        s += "    vec4 fill = ucolors[0];\n";
    } else {
        s += "    vec2 pt = vec2(gl_FragCoord.x, viewPort.y - gl_FragCoord.y);\n";
        s += parameterSource(fillType);
        s += "    vec4 fill = ucolors[0];\n";
        // GLSL ES needs a constant loop bound, so the real count ends the loop by a break. Each
        // pass moves on to the next stop: with stops at 0, 0.5 and 1 and t at 0.75, the first pass
        // ends fully at colour 1 and the second halfway to colour 2. Unique ascending positions
        // matter, as smoothstep is undefined for equal edges.
        s += "    for (int i = 1; i < 11; ++i) {\n";
        s += "        if (i >= numColors) break;\n";
        s += "        fill = mix(fill, ucolors[i], smoothstep(ucolorStops[i - 1], ucolorStops[i], t));\n";
        s += "    }\n";
    }
    s += "    fill.a *= base.a;\n";
    if (blendMode == 5) {
        s += "    gl_FragColor = fill;\n";
    } else {
        // Colours are composited without premultiplied alpha: share is the fill's part of the
        // resulting alpha. An opaque base under a fill of alpha 0.5 gives a = 1 and share = 0.5,
        // an even mix of base and blended colour.
        s += "    float a = fill.a + base.a * (1.0 - fill.a);\n";
        s += "    float share = a > 0.0 ? fill.a / a : 0.0;\n";
        s += "    vec3 c = (1.0 - share) * base.rgb + share * ((1.0 - base.a) * fill.rgb + base.a * blend(base.rgb, "
             "fill.rgb));\n";
        s += "    gl_FragColor = vec4(c, a);\n";
    }
    s += "}\n";
    return s;
}

void JWFill::buildShader() {
    if (mProgram != nullptr) {
        return;
    }
    mProgram = GeneratedShaderSupport::makeProgramOrCopy(
        kJWFillVertexSource, fragmentSource(mFillType, mBlendMode), {"avertex", "atcoord"}, mCopying,
        mNoProgramWarned, [this] {
            // Adding 1 turns the internal values back into the numbering of the parameters.
            JWLogWarn("JW_Fill: no fill for type %d and blend mode %d; the layer is drawn unchanged.",
                      mFillType + 1, mBlendMode + 1);
        });
}

void JWFill::drawSelf(GLTexture input, const TimeUnit&) {
    if (input.id == 0) {
        return;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    buildShader();
    if (mCopying) {
        if (beginEffectQuad(mProgram.get(), mVertexBuffer.get(), input)) {
            drawEffectQuad(mProgram.get());
        }
        return;
    }
    if (!beginEffectQuad(mProgram.get(), mVertexBuffer.get(), input)) {
        return;
    }
    int width = 0;
    int height = 0;
    outputSize(width, height);
    mProgram->setUniformTexture("videoTexture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    mProgram->setUniform2f("viewPort", static_cast<float>(width), static_cast<float>(height));
    std::vector<Color> colours;
    std::vector<float> positions;
    sortedStops(colours, positions);
    // Only the used entries are uploaded, in ascending order. The solid shader never reads
    // ucolorStops, so that upload is left out for type 0.
    if (!colours.empty()) {
        std::vector<float> values;
        for (const Color& c : colours) {
            values.insert(values.end(), {c.r(), c.g(), c.b(), c.a()});
        }
        mProgram->setUniform4fv("ucolors", values.data(), static_cast<int>(colours.size()));
        if (mFillType != 0) {
            mProgram->setUniform1fv("ucolorStops", positions.data(), static_cast<int>(positions.size()));
        }
    }
    // The points are moved by the layer's offset before scaling, so the offset is scaled along
    // with them.
    Vec2 offset;
    if (RenderLayer* layer = parentLayer()) {
        offset = layer->layerSizeExtendData().mOffset;
    }
    const Vec2 a = WarpEffectSupport::scaled(*this, mPointA + offset);
    const Vec2 b = WarpEffectSupport::scaled(*this, mPointB + offset);
    const float frag[9] = {a.x, a.y, 1.0f, 0.0f, b.x, b.y, WarpEffectSupport::scaled(*this, mRadius),
                           static_cast<float>(colours.size()), 1.0f};
    mProgram->setUniform3fv("ufrag", frag, 3);
    drawEffectQuad(mProgram.get());
}

} // namespace Core
} // namespace Orvane
