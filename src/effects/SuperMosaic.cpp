/*
 * Loads the mosaic's settings, keeps them current for each frame and draws the cells with one full
 * quad. Loading takes either an inline number array, which fixes the values, or a data file, which
 * fills held keys and baked lists. prepareForFrame then picks the values for the frame. Both paths
 * write into mData and afterwards rebuild mKey, the key by which drawSelf fetches its shader.
 * mData has to be settled before mKey is refreshed, and mKey before the draw, or the shader would
 * not match the uniforms.
 */
#include "effects/SuperMosaic.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

#include <rapidjson/document.h>

#include "composition/layers/RenderLayer.h"
#include "effects/EffectDataFile.h"
#include "effects/WarpEffectSupport.h"
#include "foundation/JsonRead.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// The order is shared with mKeyframes and with both mapTargets arrays below: entry m names the key
// whose held values drive target m. Reordering one of them means reordering all.
const char* const kMapKeys[3] = {"shape_type", "transition_type", "use_alpha"};

// The list keys with their place in the inline array.
struct ListKey {
    const char* name;
    int arrayIndex;
};
// A row's place in this table is its index into mLists, while arrayIndex is its position in the
// inline array. Positions 0, 8 and 12 are absent because shape, transition and alpha use are
// stepped values handled through kMapKeys.
const ListKey kListKeys[SuperMosaic::kListCount] = {
    {"size", 1},     {"ratio", 2},      {"size_random", 3},          {"size_level", 4},
    {"size_random_seed", 5}, {"dissolve", 6}, {"dissolve_random_seed", 7}, {"transition_progress", 9},
    {"feather", 10}, {"direction", 11},
};

// Casting a float outside the int range is undefined in C++, so NaN becomes 0 and large values are
// pinned first. 2147483520 is the largest float below 2^31, so anything at or above it gives
// INT32_MAX. What remains is cut toward zero: 3.9 gives 3 and -3.9 gives -3.
int32_t toInt(float value) {
    if (!(value == value)) {
        return 0;
    }
    if (value >= 2147483520.0f) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

} // namespace

SuperMosaic::SuperMosaic(RenderLayer* layer) : RenderEffect(layer), mAnimated(false), mVertexBuffer() {}

SuperMosaic::SuperMosaic(const SuperMosaic& other)
    : RenderEffect(other), mAnimated(other.mAnimated), mData(other.mData), mKey(other.mKey), mVertexBuffer() {
    for (int i = 0; i < 3; ++i) {
        mKeyframes[i] = other.mKeyframes[i];
    }
    for (int i = 0; i < kListCount; ++i) {
        mLists[i] = other.mLists[i];
    }
}

SuperMosaic::~SuperMosaic() {
    mShaders.purgeAllShaders();
}

std::string SuperMosaic::matchName() const {
    return "JW_Super_Mosaic";
}

bool SuperMosaic::hasAnimation() const {
    return mAnimated;
}

// Takes a kListKeys row, not an array position, so the inline array and the data file share one
// place for conversions. Row 2 has position 3, for example, so a value of 35 is stored as a
// sizeRandom of 0.35.
void SuperMosaic::setListValue(int key, float value) {
    switch (kListKeys[key].arrayIndex) {
    case 1:
        mData.size = toInt(value);
        break;
    case 2:
        mData.ratio = value;
        break;
    case 3:
        mData.sizeRandom = value / 100.0f;
        break;
    case 4:
        mData.sizeLevel = toInt(value);
        break;
    case 5:
        mData.sizeRandomSeed = toInt(value);
        break;
    case 6:
        mData.dissolve = value / 100.0f;
        break;
    case 7:
        mData.dissolveRandomSeed = toInt(value);
        break;
    case 9:
        mData.transitionProgress = value / 100.0f;
        break;
    case 10:
        mData.feather = toInt(value);
        break;
    case 11:
        mData.direction = value;
        break;
    default:
        break;
    }
}

// Copies what selects a shader variant. The feather counts merely as on or off, from 1 upward, and
// is read before drawSelf scales it, so the variant does not depend on the render scale.
void SuperMosaic::refreshKey() {
    mKey.shapeType = mData.shapeType;
    mKey.transitionType = mData.transitionType;
    mKey.feathered = mData.feather >= 1;
}

// Clears mAnimated first and sets it again once a data file has been read, so missing data, an
// inline array or an unreadable file all leave prepareForFrame with nothing to animate.
void SuperMosaic::loadFromJson(const rapidjson::Value& object, Config* config) {
    mAnimated = false;
    const rapidjson::Value* data = Json::member(object, "data");
    if (data == nullptr) {
        return;
    }
    if (data->IsArray()) {
        // A short array sets only the values it holds.
        const auto& array = *data;
        const rapidjson::SizeType count = array.Size();
        auto number = [&](rapidjson::SizeType i, float& out) {
            return i < count && Json::number(array[i], out);
        };
        float value = 0.0f;
        // The shape is taken from a full array of 13 numbers and otherwise keeps its value, unlike
        // the other entries, which need just their own position to exist.
        if (count >= 13 && number(0, value)) {
            mData.shapeType = toInt(value);
        }
        if (number(8, value)) {
            mData.transitionType = toInt(value);
        }
        if (number(12, value)) {
            mData.useAlpha = toInt(value);
        }
        for (int key = 0; key < kListCount; ++key) {
            if (number(static_cast<rapidjson::SizeType>(kListKeys[key].arrayIndex), value)) {
                setListValue(key, value);
            }
        }
        refreshKey();
        return;
    }
    rapidjson::Document document;
    if (!EffectDataFile::readObject(*data, config, document)) {
        return;
    }
    mAnimated = true;
    int32_t* mapTargets[3] = {&mData.shapeType, &mData.transitionType, &mData.useAlpha};
    for (int m = 0; m < 3; ++m) {
        const rapidjson::Value* member = Json::member(document, kMapKeys[m]);
        if (member != nullptr && member->IsObject()) {
            EffectDataFile::readHeldKeys(*member, mKeyframes[m], true, mapTargets[m]);
        }
    }
    for (int key = 0; key < kListCount; ++key) {
        const rapidjson::Value* member = Json::member(document, kListKeys[key].name);
        if (member == nullptr || !member->IsObject()) {
            continue;
        }
        FrameList& list = mLists[key];
        list.parse(*member, BakedIndex::saturated, BakedEntry::number);
        const rapidjson::Value* values = Json::member(*member, "value");
        // The first baked value becomes the current one, so mData is usable before the first
        // prepareForFrame.
        if (values != nullptr && values->IsArray() && !list.empty()) {
            setListValue(key, list.front());
        }
    }
    refreshKey();
}

void SuperMosaic::prepareForFrame(const TimeUnit& time) {
    if (mAnimated) {
        const long long frame = time.frame();
        int32_t* mapTargets[3] = {&mData.shapeType, &mData.transitionType, &mData.useAlpha};
        for (int m = 0; m < 3; ++m) {
            // With fewer than two keys there is nothing to switch between, and the value set while
            // loading stays.
            if (mKeyframes[m].size() >= 2) {
                *mapTargets[m] = EffectDataFile::heldKey(mKeyframes[m], frame);
            }
        }
        for (int key = 0; key < kListCount; ++key) {
            float value = 0.0f;
            // A list without a value for this frame leaves the previous one in place.
            if (mLists[key].valueAt(frame, value)) {
                setListValue(key, value);
            }
        }
        refreshKey();
    }
    RenderEffect::prepareForFrame(time);
}

// Brings the angle into one turn and picks the corner where the sweep starts, by quarter. The
// corner pair is the diagonal through that start point. For -30 degrees the angle becomes 330, so
// the start is (0, h) and the pair is (w, 0) and (0, h). On false, start and corner are left
// untouched.
bool SuperMosaic::CalculateLineTransitionCorner(float degrees, const Vec2& size, Vec2& start, Vec4& corner) {
    if (!std::isfinite(degrees)) {
        return false;
    }
    float a = std::fmod(degrees, 360.0f);
    if (a < 0.0f) {
        a += 360.0f;
    }
    const float w = size.x;
    const float h = size.y;
    if (a < 90.0f) {
        start = Vec2(0.0f, 0.0f);
        corner = Vec4(0.0f, 0.0f, w, h);
    } else if (a < 180.0f) {
        start = Vec2(w, 0.0f);
        corner = Vec4(w, 0.0f, 0.0f, h);
    } else if (a < 270.0f) {
        start = Vec2(w, h);
        corner = Vec4(0.0f, 0.0f, w, h);
    } else {
        start = Vec2(0.0f, h);
        corner = Vec4(w, 0.0f, 0.0f, h);
    }
    return true;
}

void SuperMosaic::drawSelf(GLTexture input, const TimeUnit&) {
    RenderLayer* layer = parentLayer();
    if (input.id == 0 || layer == nullptr) {
        return;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    GLShader* program = mShaders.getShader(mKey);
    // Blending goes off like the standard quad: an earlier pass may leave it
    // on, and the mosaic overwrites its output.
    if (!beginEffectQuad(program, mVertexBuffer.get(), input)) {
        return;
    }
    const LayerSizeExtendData& record = layer->layerSizeExtendData();
    const Vec2i previous = WarpEffectSupport::scaled(*this, record.mLastSize);
    const Vec2i current = WarpEffectSupport::scaled(*this, record.mSize);
    // Cells under one render pixel would divide by zero in the shader.
    const int block = std::max(1, toInt(WarpEffectSupport::scaled(*this, static_cast<float>(mData.size))));
    const int feather = toInt(WarpEffectSupport::scaled(*this, static_cast<float>(mData.feather)));
    const Vec2 c(static_cast<float>(current.x), static_cast<float>(current.y));

    program->setUniformTexture("videoTexture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    // A dissolve within 1e-6 of zero is sent as -0.1, just below the range of shares, instead of
    // as zero.
    program->setUniform1f("fadePercent", std::fabs(mData.dissolve) <= 1e-6f ? -0.1f : mData.dissolve);
    program->setUniform1f("sizeRandomSeed", static_cast<float>(mData.sizeRandomSeed));
    program->setUniform1f("dissolveRandomSeed", static_cast<float>(mData.dissolveRandomSeed));
    program->setUniform1f("dissolveTransitionPercent", mData.transitionProgress);
    // The factor turns degrees into radians. The direction is negated here and in the corner call
    // below; both must use the same sign, or the sweep would start from a corner that does not fit
    // its angle.
    program->setUniform1f("linearTransitionAngle", -mData.direction * 0.017453292f);
    Vec2 start;
    Vec4 corner;
    if (CalculateLineTransitionCorner(-mData.direction, c, start, corner)) {
        program->setUniform2f("linearTransitionStartPoint", start);
        program->setUniform4f("linearTransitionCorner", corner);
    }
    // Half the diagonal, the distance from the centre to a corner: about 1101 for 1920 by 1080.
    program->setUniform1f("maxSideLength", std::sqrt(c.x * c.x / 4.0f + c.y * c.y / 4.0f));
    program->setUniform1f("sizeLevel", static_cast<float>(mData.sizeLevel));
    program->setUniform1f("sizeRandomLimit", mData.sizeRandom);
    program->setUniform1f("dissolveFeather", static_cast<float>(feather));
    program->setUniform1f("useAlpha", mData.useAlpha != 0 ? 1.0f : 0.0f);
    const float b = static_cast<float>(block);
    // Each size level doubles the largest cell. A block of 10 with ratio 1 and level 1 gives
    // normal cells of 10 by 10 and largest cells of 20 by 20.
    const float scale = std::pow(2.0f, static_cast<float>(mData.sizeLevel));
    program->setUniform2f("normalBlockSize", b * mData.ratio, b);
    program->setUniform2f("maxBlockSize", b * mData.ratio * scale, b * scale);
    program->setUniform2f("texSize", static_cast<float>(previous.x), static_cast<float>(previous.y));
    drawEffectQuad(program);
}

} // namespace Core
} // namespace Orvane
