/*
 * Blends the picture towards one colour by the distance of each pixel from a centre. Loading
 * appends validated records to mRecords, prepareForFrame copies the one for the frame into
 * mCurrent and fills in a missing normalised centre, and drawSelf maps that centre into the
 * texture being drawn. prepareForFrame therefore has to run before drawSelf. The centre stays
 * relative to the layer's source until drawing, when the enlarged area and the input's orientation
 * are taken into account.
 */
#include "effects/VignetteEffect.h"

#include <rapidjson/document.h>

#include "composition/layers/RenderLayer.h"
#include "effects/EffectDataFile.h"
#include "effects/EffectFrameData.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// The distance is taken in texture coordinates, so the vignette is an
// ellipse on a layer that is not square. With start at or above end there is
// no transition and the edge is hard at end; without any record the input
// is copied (vignetteOn 0).
const char* const kVignetteFragmentSource =
    "varying vec2 textureCoords;\n"
    "uniform sampler2D texture;\n"
    "uniform float vignetteStart;\n"
    "uniform float vignetteEnd;\n"
    "uniform vec2 vignetteCenter;\n"
    "uniform vec3 vignetteColor;\n"
    "uniform float vignetteOn;\n"
    "void main() {\n"
    "    vec4 c = texture2D(texture, textureCoords);\n"
    "    float d = distance(textureCoords, vignetteCenter);\n"
    "    float p = vignetteStart < vignetteEnd ? smoothstep(vignetteStart, vignetteEnd, d)\n"
    "                                          : step(vignetteEnd, d);\n"
    "    gl_FragColor = mix(c, vec4(vignetteColor, 1.0), p * vignetteOn);\n"
    "}\n";

// The blend target has alpha 1, so a transparent pixel turns opaque as the vignette covers it. The
// caller takes ownership of the program.
GLShader* makeVignetteProgram() {
    auto* program = new GLShader(RenderEffect::kStandardVertexSource, kVignetteFragmentSource);
    program->addAttributeBinding("position", 0);
    program->addAttributeBinding("inCoords", 1);
    return program;
}

} // namespace

// Takes 8 or 10 numbers: nine are read as eight, and anything past the tenth is ignored. The
// fields are written only after every number has passed, so a rejected array leaves the record
// untouched.
bool VignetteEffect::AnimationData::loadFromJson(const rapidjson::Value& array) {
    if (!array.IsArray() || array.Size() < 8) {
        return false;
    }
    const rapidjson::SizeType count = array.Size() >= 10 ? 10 : 8;
    float v[10];
    for (rapidjson::SizeType i = 0; i < count; ++i) {
        if (!array[i].IsNumber()) {
            return false;
        }
        v[i] = static_cast<float>(array[i].GetDouble());
    }
    center = Vec2(v[0], v[1]);
    color = Color(v[2], v[3], v[4], v[5]);
    start = v[6];
    end = v[7];
    // With eight numbers v[8] and v[9] are never set, so they must not be read; normalizedCenter
    // keeps the value it had.
    if (count == 10) {
        normalizedCenter = Vec2(v[8], v[9]);
    }
    return true;
}

VignetteEffect::VignetteEffect(RenderLayer* layer) : RenderEffect(layer), mProgram(makeVignetteProgram()) {}

// The current record is not copied; the copy picks its own in its next prepareForFrame.
VignetteEffect::VignetteEffect(const VignetteEffect& other)
    : RenderEffect(other), mProgram(makeVignetteProgram()), mRecords(other.mRecords) {}

VignetteEffect::~VignetteEffect() = default;

std::string VignetteEffect::matchName() const {
    return "JW_Vignette";
}

bool VignetteEffect::hasAnimation() const {
    return mRecords.size() > 1;
}

void VignetteEffect::loadFromJson(const rapidjson::Value& object, Config* config) {
    const rapidjson::Value* data = EffectFrameData::dataOf(object);
    if (data == nullptr) {
        return;
    }
    AnimationData record;
    if (data->IsArray()) {
        if (record.loadFromJson(*data)) {
            mRecords.push_back(record);
        }
        return;
    }
    if (!data->IsString()) {
        return;
    }
    rapidjson::Document document;
    if (!EffectDataFile::read(config, std::string(data->GetString(), data->GetStringLength()), document) ||
        !document.IsArray()) {
        return;
    }
    // One working record: an entry of eight numbers keeps the normalised
    // centre of the entry before it.
    for (const rapidjson::Value& entry : document.GetArray()) {
        // An entry that is rejected adds no record, so the entries after it move one frame
        // earlier.
        if (record.loadFromJson(entry)) {
            mRecords.push_back(record);
        }
    }
}

void VignetteEffect::prepareForFrame(const TimeUnit& time) {
    if (!mRecords.empty()) {
        // This is a copy, so the centre worked out below never reaches mRecords and is derived
        // again from the source size on each call. The check for an empty list keeps the index
        // from being used when there is nothing to index.
        mCurrent = mRecords[frameListIndex(time.frame(), mRecords.size())];
        RenderLayer* layer = parentLayer();
        // A zero normalised centre counts as not given, and the pixel centre is used instead:
        // (960, 270) in a 1920 by 1080 source gives (0.5, 0.25). Without a layer or a positive
        // source size it stays zero, which avoids a division by zero.
        if (mCurrent.normalizedCenter.isZero() && layer != nullptr) {
            const Vec2i source = layer->layerSizeExtendData().mSourceSize;
            if (source.x > 0 && source.y > 0) {
                mCurrent.normalizedCenter = Vec2(mCurrent.center.x / static_cast<float>(source.x),
                                                 mCurrent.center.y / static_cast<float>(source.y));
            }
        }
    }
    RenderEffect::prepareForFrame(time);
}

void VignetteEffect::drawSelf(GLTexture input, const TimeUnit&) {
    if (input.id == 0) {
        return;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    if (!beginEffectQuad(mProgram.get(), mVertexBuffer.get(), input)) {
        return;
    }
    // The centre follows the source inside an area enlarged by earlier
    // effects; textures run bottom up unless the input is upside down.
    Vec2 centre = mCurrent.normalizedCenter;
    if (RenderLayer* layer = parentLayer()) {
        const LayerSizeExtendData& record = layer->layerSizeExtendData();
        if (record.mSize.x > 0 && record.mSize.y > 0) {
            // Goes back to source pixels, adds the offset of the source in the larger area and
            // divides by that area's size. With a source 100 wide, offset 20 and area 160, a
            // centre of 0.5 becomes 70 / 160 = 0.4375.
            centre = Vec2((centre.x * static_cast<float>(record.mSourceSize.x) + record.mOffset.x) /
                              static_cast<float>(record.mSize.x),
                          (centre.y * static_cast<float>(record.mSourceSize.y) + record.mOffset.y) /
                              static_cast<float>(record.mSize.y));
        }
    }
    // The flip comes after the mapping because the offset was added in the unflipped direction;
    // flipping first would apply it from the opposite edge. A centre at 0.25 becomes 0.75.
    if (!input.flipped) {
        centre.y = 1.0f - centre.y;
    }
    // Start and end are hundredths of a texture coordinate. From a centred vignette, 50 reaches
    // the middle of each edge and about 70.7 the corners.
    mProgram->setUniform1f("vignetteStart", mCurrent.start / 100.0f);
    mProgram->setUniform1f("vignetteEnd", mCurrent.end / 100.0f);
    mProgram->setUniform2f("vignetteCenter", centre);
    mProgram->setUniform3f("vignetteColor", mCurrent.color.r(), mCurrent.color.g(), mCurrent.color.b());
    mProgram->setUniform1f("vignetteOn", mRecords.empty() ? 0.0f : 1.0f);
    drawEffectQuad(mProgram.get());
}

} // namespace Core
} // namespace Orvane
