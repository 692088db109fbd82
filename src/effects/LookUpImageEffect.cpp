/*
 * Draws a layer through a colour table taken from another layer's texture, blended by an intensity
 * that can change per frame. loadFromJson stores the table reference, layout and intensities;
 * prepareForFrame then picks the frame's intensity, and drawSelf brings the table layer to the
 * same time, fetches its texture and draws a quad. The table layer is never cached: getLayer finds
 * it again for validity, animation, source times and drawing. hasAnimation and generateSourceTime
 * share the mAskingTable flag, which stops the recursion when layers use each other as tables.
 */
#include "effects/LookUpImageEffect.h"

#include <rapidjson/document.h>

#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderComp.h"
#include "effects/EffectDataFile.h"
#include "effects/EffectFrameData.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

const float kDefaultIntensity = 100.0f;

// With flip_previous at 1 the y coordinate passes unchanged (y * 1 + 0); at -1 it becomes 1 - y (y
// * -1 + 1). The value must not be 0, because sign(0) would collapse every row onto one.
const char* const kVertexSource =
    "attribute vec2 position;\n"
    "attribute vec2 inCoords;\n"
    "uniform lowp float flip_previous;\n"
    "varying vec2 textureCoords;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    textureCoords = vec2(inCoords.x, inCoords.y * sign(flip_previous) + step(flip_previous, 0.0));\n"
    "}\n";

} // namespace

// The program is left null here because its source depends on mType, which is known only after
// loadFromJson; drawSelf builds it. Index -1 matches no layer, so the effect stays invalid until a
// table is named.
LookUpImageEffect::LookUpImageEffect(RenderLayer* layer)
    : RenderEffect(layer), mShader(nullptr), mIntensity(kDefaultIntensity), mLayerIndex(-1),
      mType(kLayout512), mAskingTable(false) {}

LookUpImageEffect::LookUpImageEffect(const LookUpImageEffect& other)
    : RenderEffect(other), mShader(nullptr), mIntensities(other.mIntensities), mIntensity(kDefaultIntensity),
      mLayerIndex(other.mLayerIndex), mLayerId(other.mLayerId), mType(other.mType), mAskingTable(false) {}

// Defined here, where GLShader is a complete type; the header only forward declares it, and
// unique_ptr needs the full type to delete it.
LookUpImageEffect::~LookUpImageEffect() = default;

std::string LookUpImageEffect::matchName() const {
    return "JW_Look_Up_Image";
}

void LookUpImageEffect::loadFromJson(const rapidjson::Value& object, Config* config) {
    const rapidjson::Value* data = EffectFrameData::dataOf(object);
    // FindMember may only be called on a JSON object, so anything else leaves the constructor's
    // values in place.
    if (data == nullptr || !data->IsObject()) {
        return;
    }
    auto layer = data->FindMember("layer");
    if (layer != data->MemberEnd()) {
        // A string is a layer id and anything else is tried as an index. getLayer prefers a
        // non-empty id, so an index counts only without one.
        if (layer->value.IsString()) {
            mLayerId.assign(layer->value.GetString(), layer->value.GetStringLength());
        } else {
            EffectDataFile::toInt(layer->value, mLayerIndex);
        }
    }
    auto type = data->FindMember("type");
    if (type != data->MemberEnd()) {
        if (!EffectDataFile::toInt(type->value, mType)) {
            // An unknown number stays in mType, which makes isValid return false and drawSelf
            // return early.
            JWLogWarn("JW_Look_Up_Image: \"data\" \"type\" is not a number; the default 1 holds");
        } else if (mType != kLayout512 && mType != kLayout64) {
            JWLogWarn("JW_Look_Up_Image: \"data\" \"type\" %d is neither 1 (512 x 512) nor 2 (64 x 64); the layer "
                      "is drawn as it is",
                      mType);
        }
    }
    auto intensity = data->FindMember("intensity");
    if (intensity != data->MemberEnd()) {
        // Values are appended, so a second load on the same object would lengthen the list instead
        // of replacing it. Without this member the list stays empty and the default of 100 percent
        // applies.
        const std::vector<float> values = EffectFrameData::readNumbers(intensity->value, config);
        mIntensities.insert(mIntensities.end(), values.begin(), values.end());
    }
}

void LookUpImageEffect::prepareForFrame(const TimeUnit& time) {
    // An empty list has no element to index, so the intensity already held is kept.
    if (!mIntensities.empty()) {
        mIntensity = mIntensities[frameListIndex(time.frame(), mIntensities.size())];
    }
    RenderEffect::prepareForFrame(time);
}

RenderAVLayer* LookUpImageEffect::getLayer() const {
    RenderLayer* own = parentLayer();
    // An effect without a layer, or a layer outside a composition, has no list to search.
    RenderComp* comp = own != nullptr ? own->parentComp() : nullptr;
    if (comp == nullptr) {
        return nullptr;
    }
    RenderLayer* found = nullptr;
    if (!mLayerId.empty()) {
        found = comp->layer(mLayerId);
    } else {
        const std::vector<RenderLayer*> layers = comp->layers();
        const int count = static_cast<int>(layers.size());
        if (mLayerIndex >= 0 && mLayerIndex < count) {
            // The index counts from the end: with 5 layers, index 0 gives layers[4] and index 4
            // gives layers[0]. The range check above keeps the result inside the list.
            found = layers[static_cast<size_t>(count - 1 - mLayerIndex)];
        }
    }
    // Only a layer with content has a picture to read; a table cut at load
    // (it would read this layer back) is none.
    return inputCut(found) ? nullptr : dynamic_cast<RenderAVLayer*>(found);
}

std::vector<RenderLayer*> LookUpImageEffect::inputLayers() const {
    RenderAVLayer* table = getLayer();
    if (table == nullptr) {
        return {};
    }
    return {table};
}

bool LookUpImageEffect::isValid() {
    return (mType == kLayout512 || mType == kLayout64) && getLayer() != nullptr;
}

bool LookUpImageEffect::hasAnimation() const {
    // Two or more intensities can differ between frames, so the table need not be asked. A single
    // value is constant, and then only the table can animate.
    if (mIntensities.size() > 1) {
        return true;
    }
    // The table may be this effect's own layer, or a layer whose look-up
    // reads this one: the question comes back here and is not asked again.
    RenderAVLayer* table = getLayer();
    if (table == nullptr || mAskingTable) {
        return false;
    }
    // The flag is raised just for the nested call; a question that returns here meanwhile gets
    // false, which ends the loop without hiding an animation found elsewhere.
    mAskingTable = true;
    const bool animates = table->hasAnimation();
    mAskingTable = false;
    return animates;
}

void LookUpImageEffect::generateSourceTime(const TimeUnit& time, SourceTimes& times) {
    RenderAVLayer* table = getLayer();
    RenderLayer* own = parentLayer();
    // Nothing is added for a table that is hidden at this time or lacks the AV type bit, for this
    // effect's own layer (matched by id), or while a nested question is still running.
    if (table == nullptr || !table->visibleAt(time) || (table->layerType() & kLayerTypeAV) == 0 ||
        (own != nullptr && table->layerID() == own->layerID()) || mAskingTable) {
        return;
    }
    mAskingTable = true;
    table->generateSourceTime(time, times);
    mAskingTable = false;
}

void LookUpImageEffect::prepareTable(RenderAVLayer* table, const TimeUnit& time) {
    RenderLayer* own = parentLayer();
    // The id is compared as well as the pointer, so a different object carrying the same layer id
    // is also left alone.
    if (table == own || (own != nullptr && table->layerID() == own->layerID())) {
        return;
    }
    const bool withContent = (table->layerType() & kLayerTypeAV) != 0 && !mIndependent;
    // An AV table is prepared even while hidden, unless mIndependent is set; in the other cases it
    // must be visible at the time.
    if (withContent || table->visibleAt(time)) {
        table->prepareForFrame(time);
    }
}

// Any type other than kLayout512 yields the small layout, so callers check the type first, as
// drawSelf does. Blue picks the tile: in the large layout 0.5 becomes 31.5, so slices 31 and 32
// are mixed half and half, and slice 31 lies in row 3, column 7. Red and green move inside the
// tile: red 1 in column 0 gives u = 0.125 - 0.5 / 512, the centre of that tile's last texel, so
// filtering does not reach the next tile.
std::string LookUpImageEffect::fragmentShaderSource(int type) {
    // Half-texel inset and a span one texel short of a tile keep linear
    // filtering of the table inside each tile; blue is interpolated here.
    const bool large = type == kLayout512;
    const std::string tiles = large ? "8.0" : "4.0";
    const std::string scale = large ? "63.0" : "15.0";
    const std::string tileStep = large ? "0.125" : "0.25";
    const std::string halfTexel = large ? "(0.5 / 512.0)" : "(0.5 / 64.0)";
    const std::string span = large ? "(0.125 - 1.0 / 512.0)" : "(0.25 - 1.0 / 64.0)";
    return "varying vec2 textureCoords;\n"
           "uniform sampler2D texture;\n"
           "uniform sampler2D lookUpTexture;\n"
           "uniform lowp float flip_source;\n"
           "uniform float intensity;\n"
           "vec4 sliceColor(float slice, vec4 c) {\n"
           "    float row = floor(slice / " +
           tiles +
           ");\n"
           "    float column = slice - row * " +
           tiles +
           ";\n"
           "    float u = column * " +
           tileStep + " + " + halfTexel + " + " + span +
           " * c.r;\n"
           "    float v = 1.0 - (row * " +
           tileStep + " + " + halfTexel + " + " + span +
           " * c.g);\n"
           "    v = v * sign(flip_source) + step(flip_source, 0.0);\n"
           "    return texture2D(lookUpTexture, vec2(u, v));\n"
           "}\n"
           "void main() {\n"
           "    vec4 c = texture2D(texture, textureCoords);\n"
           "    float b = c.b * " +
           scale +
           ";\n"
           "    vec4 graded = mix(sliceColor(floor(b), c), sliceColor(ceil(b), c), fract(b));\n"
           "    gl_FragColor = mix(c, vec4(graded.rgb, c.a), intensity);\n"
           "}\n";
}

void LookUpImageEffect::drawSelf(GLTexture input, const TimeUnit& time) {
    RenderAVLayer* table = getLayer();
    if (input.id == 0 || (mType != kLayout512 && mType != kLayout64) || table == nullptr) {
        return;
    }
    // The table must reach this time before its texture is fetched, or the colours could come from
    // another frame. Program, buffer, blend and depth state are set only after both calls.
    prepareTable(table, time);
    const GLTexture lookUp = table->getSourceTexture();
    if (lookUp.id == 0) {
        return;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    if (mShader == nullptr) {
        // The layout is read once: the program stays for the effect's life.
        mShader = std::make_unique<GLShader>(kVertexSource, fragmentShaderSource(mType));
        mShader->addAttributeBinding("position", 0);
        mShader->addAttributeBinding("inCoords", 1);
    }
    OpenGLSuite* gl = Driver::GL();
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_DEPTH_TEST);
    mShader->useProgram();
    gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.get());
    // With a buffer bound, the pointers are byte offsets: each 16-byte vertex holds a two-float
    // position at 0 and two-float coordinates at 8. The buffer must therefore be bound first.
    mShader->setAttribute2fv(0, reinterpret_cast<const float*>(0), 16);
    mShader->setAttribute2fv(1, reinterpret_cast<const float*>(8), 16);
    // Input and table can be stored in different vertical directions, so each has its own flip
    // sign, the input's for the vertex shader and the table's for the fragment shader.
    mShader->setUniform1f("flip_previous", input.flipped ? -1.0f : 1.0f);
    mShader->setUniform1f("flip_source", lookUp.flipped ? -1.0f : 1.0f);
    mShader->setUniformTexture("texture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    mShader->setUniformTexture("lookUpTexture", GL_TEXTURE_2D, static_cast<int>(lookUp.id), 1);
    // Percent becomes a mix factor, 25 giving 0.25. It is not clamped, so 150 pushes the colour
    // past the table's result.
    mShader->setUniform1f("intensity", mIntensity / 100.0f);
    drawEffectQuad(mShader.get());
    // The table was set on unit 1, so unit 0 is made active again for the code that follows.
    gl->glActiveTexture(GL_TEXTURE0);
}

} // namespace Core
} // namespace Orvane
