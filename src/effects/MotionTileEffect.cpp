/*
 * Draws a layer's incoming image as a grid of tiles with one fragment shader pass. Loading appends
 * per-frame values to mFrames; for each frame prepareForFrame copies one entry into mCurrent and
 * writes the new area into the layer's size record. drawSelf reads both mCurrent and that record,
 * so preparation has to come first or the tiles use the values of an earlier frame. Programs are
 * made on demand, one for each combination of shift direction and mirroring.
 */
#include "effects/MotionTileEffect.h"

#include <cmath>
#include <string>

#include <rapidjson/document.h>

#include "composition/layers/RenderLayer.h"
#include "effects/EffectDataFile.h"
#include "effects/WarpEffectSupport.h"
#include "foundation/Affine.h"
#include "foundation/JsonRead.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// Passes the quad through unchanged. The fragment shader works out its texture coordinates from
// gl_FragCoord and the uniforms, so nothing is handed on as a varying.
const char* const kMotionTileVertexSource = "attribute vec2 position;\n"
                                            "attribute vec2 inCoords;\n"
                                            "void main() {\n"
                                            "    gl_Position = vec4(position, 0.0, 1.0);\n"
                                            "}\n";

// SHIFT_ROWS (else columns) and MIRROR are defined per program: branches on
// settings would cost every pixel on a software rasteriser.
const char* const kMotionTileFragmentSource =
    "uniform sampler2D texture;\n"
    "uniform lowp float flip;\n"
    "uniform highp vec2 origin;\n"
    "uniform highp vec2 sourceSize;\n"
    "uniform highp mat3 affine;\n"
    "uniform highp vec2 center;\n"
    "uniform highp vec2 viewPort;\n"
    "uniform highp vec2 tileSize;\n"
    "uniform highp float offsetPhase;\n"

    "bool isOdd(float i) {\n"
    "    return mod(i, 2.0) > 0.5;\n"
    "}\n"
    "void main() {\n"
    "    highp vec2 pixel = vec2(gl_FragCoord.x, viewPort.y - gl_FragCoord.y);\n"
    "    highp vec2 o = pixel - origin - center + tileSize / 2.0;\n"
    "    highp vec2 index = sign(o) * (floor(abs(o) / tileSize) + step(o, vec2(0.0)));\n"
    "    highp vec2 coords = (affine * vec3(pixel - origin, 1.0)).xy;\n"
    "    coords = mod(coords, sourceSize) / sourceSize;\n"
    "    coords.y = 1.0 - coords.y;\n"
    "#if SHIFT_ROWS\n"
    "    if (isOdd(index.y)) {\n"
    "        coords.x = mod(coords.x - offsetPhase + 2.0, 2.0);\n"
    "    }\n"
    "#if MIRROR\n"
    "    if (isOdd(index.y)) {\n"
    "        coords.y = 1.0 - coords.y;\n"
    "    }\n"
    "    if (!isOdd(index.x) && mod(coords.x, 2.0) > 1.0) {\n"
    "        coords.x = 1.0 - mod(coords.x, 1.0);\n"
    "    }\n"
    "    if (isOdd(index.x) && mod(coords.x, 2.0) < 1.0) {\n"
    "        coords.x = 1.0 - mod(coords.x, 1.0);\n"
    "    }\n"
    "#endif\n"
    "#else\n"
    "    if (isOdd(index.x)) {\n"
    "        coords.y = coords.y + offsetPhase;\n"
    "    }\n"
    "#if MIRROR\n"
    "    if (isOdd(index.x)) {\n"
    "        coords.x = 1.0 - coords.x;\n"
    "    }\n"
    "    if (!isOdd(index.y) && mod(coords.y, 2.0) > 1.0) {\n"
    "        coords.y = 1.0 - mod(coords.y, 1.0);\n"
    "    }\n"
    "    if (isOdd(index.y) && mod(coords.y, 2.0) < 1.0) {\n"
    "        coords.y = 1.0 - mod(coords.y, 1.0);\n"
    "    }\n"
    "#endif\n"
    "#endif\n"
    "    coords = mod(coords, 1.0);\n"
    "    gl_FragColor = texture2D(texture, vec2(coords.x, coords.y * sign(flip) + step(flip, 0.0)));\n"
    "}\n";

// Sizes of 0 or less (and no frames at all) mean 100 %.
float positiveOrWhole(float fraction) {
    // The comparison is false for NaN and isfinite rejects infinity, so callers can divide by the
    // result and the shader never gets a tile size of zero from the settings.
    return fraction > 0.0f && std::isfinite(fraction) ? fraction : 1.0f;
}

} // namespace

bool MotionTileEffect::DataPack::loadFromJson(const rapidjson::Value& array) {
    float v[9];
    // All nine numbers are checked before the first member is written, which is what leaves the
    // pack untouched on failure.
    if (!WarpEffectSupport::readNumbers(array, 9, v)) {
        return false;
    }
    // The centre stays in pixels, while the four sizes turn from percent into fractions, so 50
    // becomes 0.5.
    mCenter = Vec2(v[0], v[1]);
    mTileWidth = v[2] / 100.0f;
    mTileHeight = v[3] / 100.0f;
    mOutputWidth = v[4] / 100.0f;
    mOutputHeight = v[5] / 100.0f;
    int32_t flag = 0;
    EffectDataFile::toInt(array[6], flag);
    mMirror = flag != 0;
    mPhase = v[7];
    EffectDataFile::toInt(array[8], flag);
    mHorizontalShift = flag != 0;
    return true;
}

MotionTileEffect::MotionTileEffect(RenderLayer* layer)
    : RenderEffect(layer), mVertexBuffer(), mTooLargeLogged(false) {}

MotionTileEffect::MotionTileEffect(const MotionTileEffect& other)
    : RenderEffect(other), mVertexBuffer(), mFrames(other.mFrames), mCurrent(other.mCurrent),
      mTooLargeLogged(false) {}

MotionTileEffect::~MotionTileEffect() = default;

std::string MotionTileEffect::matchName() const {
    return "ADBE Tile";
}

bool MotionTileEffect::hasAnimation() const {
    return mFrames.size() > 1;
}

// The inner fmod keeps the sign of its input and gives a value between -2 and 2; adding 2 and
// taking fmod again makes it non-negative. For example -90 degrees gives -0.25, then 1.75, and 450
// degrees gives 1.25. The range covers two tiles, not one, because a mirrored pattern repeats only
// after two.
float MotionTileEffect::offsetPhase(float degrees) {
    return std::fmod(std::fmod(degrees / 360.0f, 2.0f) + 2.0f, 2.0f);
}

void MotionTileEffect::loadFromJson(const rapidjson::Value& object, Config* config) {
    if (!object.IsObject()) {
        return;
    }
    auto data = object.FindMember("data");
    if (data == object.MemberEnd()) {
        return;
    }
    // An inline array is a single frame, so it adds at most one entry. Frames are appended and
    // earlier ones are not cleared.
    DataPack pack;
    if (data->value.IsArray()) {
        if (pack.loadFromJson(data->value)) {
            mFrames.push_back(pack);
        }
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
    // Elements that do not parse are left out, so list positions count only the valid entries.
    for (const rapidjson::Value& element : document.GetArray()) {
        DataPack entry;
        if (entry.loadFromJson(element)) {
            mFrames.push_back(entry);
        }
    }
}

void MotionTileEffect::prepareForFrame(const TimeUnit& time) {
    // Updates mCurrent and the layer's size record before the base class prepares the effect.
    // Without a parent layer there is no record to change, and mCurrent stays as it was.
    if (RenderLayer* layer = parentLayer()) {
        willExtendLayerSize(layer->layerSizeExtendData(), time.frame());
    }
    RenderEffect::prepareForFrame(time);
}

bool MotionTileEffect::willExtendLayerSize(LayerSizeExtendData& record, long long frame) {
    // The frame's values are chosen before any early return, because drawSelf needs them even when
    // the layer keeps its size. With no frames the defaults in mCurrent remain.
    if (!mFrames.empty()) {
        mCurrent = mFrames[frameListIndex(frame, mFrames.size())];
    }
    if (WarpEffectSupport::keepsLayerSize(parentLayer())) {
        return false;
    }
    // Works from the size the previous step left. A 200 x 100 image with output fractions 1.5 and
    // 1.0 gives 300 x 100 and a grow of (50, 0). A fraction below 1 gives a negative grow, which
    // crops evenly on both sides.
    const int w = record.mLastSize.x;
    const int h = record.mLastSize.y;
    const int width = Json::saturatedInteger<int>(static_cast<float>(w) * positiveOrWhole(mCurrent.mOutputWidth));
    const int height = Json::saturatedInteger<int>(static_cast<float>(h) * positiveOrWhole(mCurrent.mOutputHeight));
    if (width == w && height == h) {
        return false;
    }
    // Keeps the incoming image centred in the new area.
    const Vec2 grow(static_cast<float>((width - w) / 2), static_cast<float>((height - h) / 2));
    // mOffset adds up over the steps that resize the layer, while mStepOffset holds this step's
    // share alone.
    record.mOffset += grow;
    record.mStepOffset = grow;
    record.mSize = Vec2i(width, height);
    return true;
}

void MotionTileEffect::drawSelf(GLTexture input, const TimeUnit&) {
    RenderLayer* layer = parentLayer();
    if (input.id == 0 || layer == nullptr) {
        return;
    }
    const LayerSizeExtendData& record = layer->layerSizeExtendData();
    // The record and the tile centre are in layer units; all four values are scaled the same way
    // so that they agree with the pixels being rendered.
    const Vec2 origin = WarpEffectSupport::scaled(*this, record.mOffset);
    const Vec2i source = WarpEffectSupport::scaled(*this, record.mLastSize);
    const Vec2i view = WarpEffectSupport::scaled(*this, record.mSize);
    const Vec2 center = WarpEffectSupport::scaled(*this, mCurrent.mCenter);
    // The shader divides by the source size, so an empty source must stop here.
    if (source.x <= 0 || source.y <= 0 ||
        !WarpEffectSupport::fitsTexture(view.x, view.y, "ADBE Tile", mTooLargeLogged)) {
        return;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    // Gives an index from 0 to 3 into mPrograms: shifting rows with mirroring is 2 + 1 = 3,
    // shifting columns without it is 0.
    const int variant = (mCurrent.mHorizontalShift ? 2 : 0) + (mCurrent.mMirror ? 1 : 0);
    std::unique_ptr<GLShader>& program = mPrograms[variant];
    if (program == nullptr) {
        // The defines must stand in front of the source, since its #if lines test them. They have
        // to follow the same two flags as the index above, or a slot would hold the wrong variant.
        program = std::make_unique<GLShader>(
            kMotionTileVertexSource, std::string("#define SHIFT_ROWS ") +
                                         (mCurrent.mHorizontalShift ? "1" : "0") + "\n#define MIRROR " +
                                         (mCurrent.mMirror ? "1" : "0") + "\n" + kMotionTileFragmentSource);
        program->addAttributeBinding("position", 0);
        program->addAttributeBinding("inCoords", 1);
    }
    if (!beginEffectQuad(program.get(), mVertexBuffer.get(), input)) {
        return;
    }
    // The matrix scales by the inverse of the tile size: a tile of half the width needs a factor
    // of 2, so that crossing one tile runs through the whole source width.
    const float tileWidth = positiveOrWhole(mCurrent.mTileWidth);
    const float tileHeight = positiveOrWhole(mCurrent.mTileHeight);
    const Vec2 sourceSize(static_cast<float>(source.x), static_cast<float>(source.y));
    Affine affine;
    affine.set(center, sourceSize * 0.5f, Vec2(1.0f / tileWidth, 1.0f / tileHeight), 0.0f);
    program->setUniform2f("origin", origin);
    program->setUniform2f("sourceSize", sourceSize);
    program->setUniformMatrix3f("affine", &affine, 1);
    program->setUniform2f("center", center);
    // The height turns the bottom-up gl_FragCoord.y into the top-down pixel rows that origin and
    // center use.
    program->setUniform2f("viewPort", static_cast<float>(view.x), static_cast<float>(view.y));
    // Tile 0 is centred on the tile centre. With a source width of 200 and a fraction of 0.5 the
    // tile is 100 wide, so tile 0 reaches 50 pixels to each side; a pixel 60 to the left has o =
    // -10 and falls into tile -1. Odd indices are the ones shifted and mirrored.
    program->setUniform2f("tileSize", sourceSize.x * tileWidth, sourceSize.y * tileHeight);
    program->setUniform1f("offsetPhase", offsetPhase(mCurrent.mPhase));
    drawEffectQuad(program.get());
}

} // namespace Core
} // namespace Orvane
