/*
 * Reads an effect's parameters from JSON and serves their values frame by frame. Loading takes the
 * parameter array inline or from a data file, checks its total value count, then builds one
 * parameter per JSON object, holding a single value or a list that begins at its start frame. A
 * caller finds a parameter by index or name and passes it with a frame to a LoadParamValueForFrame
 * overload, which updates the caller's variable and tells whether it changed. Layer parameters
 * yield an id or a position, which getLayerFromParam resolves in the composition around the
 * effect.
 */
#include "effects/GeneralEffectBase.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <utility>

#include <rapidjson/document.h>

#include "composition/tree/RenderComp.h"
#include "composition/layers/RenderLayer.h"
#include "effects/EffectDataFile.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

// Four floats take 16 bytes and a 64-bit pointer takes 8, which uses up the limit there: the
// integer has to share storage with the floats, and a further member would fail the build.
static_assert(sizeof(ParameterValue) <= 24, "a parameter value holds its numbers and a text pointer");

namespace {

// Float parameters that move by no more than this between two loads are reported as unchanged.
const float kChangeTolerance = 0.000001f;

// The number at `index` of an array as a float, when there is one.
void readFloatAt(const rapidjson::Value& json, rapidjson::SizeType index, float& out) {
    // When there is no such number, out keeps what it held, so a caller's zero stays the value of
    // a missing component.
    if (json.IsArray() && index < json.Size() && json[index].IsNumber()) {
        out = static_cast<float>(json[index].GetDouble());
    }
}

// Whether a colour parameter's value is written as [r, g, b, a].
bool isColourValue(const rapidjson::Value& json) {
    // Elements after the fourth are neither checked nor a reason to refuse the value.
    if (!json.IsArray() || json.Size() < 4) {
        return false;
    }
    for (rapidjson::SizeType i = 0; i < 4; ++i) {
        if (!json[i].IsNumber()) {
            return false;
        }
    }
    return true;
}

// The first value of a colour parameter that is no [r, g, b, a], or null:
// what it lacks reads as 0, so [1, 0, 0] is a transparent red.
const rapidjson::Value* firstOddColour(const rapidjson::Value& parameter) {
    // The cases follow the GeneralEffectParam1 constructor, so that only values it really builds
    // are judged: none without a positive frame count, the whole "value" for one frame, and the
    // array's elements for more.
    const rapidjson::Value* value = Json::member(parameter, "value");
    int32_t frames = 0;
    const rapidjson::Value* count = Json::member(parameter, "frames");
    if (value == nullptr || count == nullptr || !EffectDataFile::toInt(*count, frames) || frames <= 0) {
        return nullptr;
    }
    // For one frame the value itself is the colour. For more frames a value that is no array
    // builds nothing, so there is nothing to report and the result is null.
    if (frames == 1 || !value->IsArray()) {
        return frames == 1 && !isColourValue(*value) ? value : nullptr;
    }
    for (const rapidjson::Value& each : value->GetArray()) {
        if (!isColourValue(each)) {
            return &each;
        }
    }
    return nullptr;
}

// The value a parameter holds at `frame`; null when it has none.
const ParameterValue* valueForFrame(const GeneralEffectParam1* param, long long frame) {
    // Frames outside the list hold its nearest end. With start frame 10 and three values, frames
    // up to 10 give the first, 11 the second, 12 the third, and later ones the third again. A
    // single value holds at every frame, whatever the start frame.
    const size_t count = param->mValues.size();
    if (count == 0) {
        return nullptr;
    }
    if (count == 1) {
        return &param->mValues[0];
    }
    // The start frame counts as unsigned: a negative one lies past every frame.
    const long long start = static_cast<long long>(static_cast<uint32_t>(param->mStartFrame));
    if (frame <= start) {
        return &param->mValues.front();
    }
    // The frame lies past the start here, so the difference is at least 1 and cannot wrap when
    // made unsigned.
    const unsigned long long index = static_cast<unsigned long long>(frame - start);
    if (index < count) {
        return &param->mValues[static_cast<size_t>(index)];
    }
    return &param->mValues.back();
}

// A float cut towards zero into an int, held within its range (NaN gives 0).
int32_t truncateToInt(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Converting an out-of-range float to an int is undefined, so the limits are tested first, and
    // in double because a float cannot hold 2147483647 exactly. For example, -2.7 gives -2 and 3e9
    // gives 2147483647.
    const double truncated = std::trunc(static_cast<double>(value));
    if (truncated <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    if (truncated >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(truncated);
}

// How many values the parameter object builds (see GeneralEffectParam1):
// one for one frame, the array's length for more.
size_t parameterValueCount(const rapidjson::Value& object) {
    // This has to count just as the GeneralEffectParam1 constructor builds, because the limit is
    // checked with it before any parameter exists. An object with "frames" 5 and an array of 300
    // counts as 300.
    if (!object.IsObject()) {
        return 0;
    }
    int32_t frames = 0;
    auto member = object.FindMember("frames");
    if (member != object.MemberEnd()) {
        EffectDataFile::toInt(member->value, frames);
    }
    auto value = object.FindMember("value");
    if (frames <= 0 || value == object.MemberEnd()) {
        return 0;
    }
    if (frames == 1) {
        return 1;
    }
    return value->value.IsArray() ? value->value.Size() : 0;
}

} // namespace

// ---- ParameterValue ----

ParameterValue::ParameterValue() : floats{0.0f, 0.0f, 0.0f, 0.0f} {}

// The text is owned through a pointer, so a copy needs a buffer of its own; the assignment makes
// it.
ParameterValue::ParameterValue(const ParameterValue& other) : floats{0.0f, 0.0f, 0.0f, 0.0f} {
    *this = other;
}

ParameterValue& ParameterValue::operator=(const ParameterValue& other) {
    // Without this test a self-assignment would read freed memory, because setText releases the
    // old text before it copies the new one.
    if (this != &other) {
        std::memcpy(floats, other.floats, sizeof(floats));
        if (other.mText) {
            const size_t length = std::strlen(other.mText.get());
            setText(other.mText.get(), length);
        } else {
            mText.reset();
        }
    }
    return *this;
}

std::string ParameterValue::textValue() const {
    return mText ? std::string(mText.get()) : std::string();
}

// The data must not point into this value's own text, which is released first. Null data leaves
// the value without text. Longer input is cut to kTextCapacity - 1 bytes, which leaves room for
// the closing zero.
void ParameterValue::setText(const char* data, size_t length) {
    mText.reset();
    if (data == nullptr) {
        return;
    }
    const size_t kept = length < kTextCapacity - 1 ? length : kTextCapacity - 1;
    mText.reset(new char[kept + 1]);
    std::memcpy(mText.get(), data, kept);
    mText[kept] = '\0';
}

// ---- GeneralEffectParam1 ----

GeneralEffectParam1::GeneralEffectParam1(const rapidjson::Value& object) {
    // Each member is optional, and one that is missing or of the wrong kind leaves its field at
    // the initial value. The type must be read before the values, since it decides how
    // ValueFromJson reads them.
    if (!object.IsObject()) {
        return;
    }
    auto member = object.FindMember("name");
    if (member != object.MemberEnd() && member->value.IsString()) {
        mName.assign(member->value.GetString(), member->value.GetStringLength());
    }
    int32_t number = 0;
    member = object.FindMember("start_frame");
    if (member != object.MemberEnd() && EffectDataFile::toInt(member->value, number)) {
        mStartFrame = number;
    }
    member = object.FindMember("type");
    if (member != object.MemberEnd() && EffectDataFile::toInt(member->value, number)) {
        mType = static_cast<JW_AEGP_StreamType>(number);
    }
    member = object.FindMember("param_index");
    if (member != object.MemberEnd() && EffectDataFile::toInt(member->value, number)) {
        mParamIndex = number;
    }
    int32_t frames = 0;
    member = object.FindMember("frames");
    if (member != object.MemberEnd()) {
        EffectDataFile::toInt(member->value, frames);
    }
    auto value = object.FindMember("value");
    if (frames <= 0 || value == object.MemberEnd()) {
        return;
    }
    if (frames == 1) {
        // The value is added before it is read, so JSON of the wrong kind still leaves a zero
        // value in the list. In a longer list this keeps later values at their own frames.
        mValues.emplace_back();
        GeneralEffectBase::ValueFromJson(mValues.back(), mType, value->value);
        return;
    }
    // Several values: the array's length counts, not "frames".
    if (!value->value.IsArray()) {
        return;
    }
    mValues.reserve(value->value.Size());
    for (const rapidjson::Value& element : value->value.GetArray()) {
        mValues.emplace_back();
        GeneralEffectBase::ValueFromJson(mValues.back(), mType, element);
    }
}

// ---- GeneralEffectBase ----

GeneralEffectBase::GeneralEffectBase(RenderLayer* layer)
    : RenderEffect(layer), mDefineVersion(0.0f), mOriginalSize(0, 0) {}

GeneralEffectBase::GeneralEffectBase(RenderManager* manager, bool useNewDestination)
    : RenderEffect(manager, useNewDestination), mDefineVersion(0.0f), mOriginalSize(0, 0) {}

// Parameters are cloned one by one, so the two effects share none, and a parameter pointer
// obtained from one effect never refers to the other's.
GeneralEffectBase::GeneralEffectBase(const GeneralEffectBase& other)
    : RenderEffect(other), mDefineVersion(other.mDefineVersion), mMatchName(other.mMatchName),
      mOriginalSize(other.mOriginalSize) {
    mParams.reserve(other.mParams.size());
    for (const auto& param : other.mParams) {
        mParams.push_back(std::make_unique<GeneralEffectParam1>(*param));
    }
}

GeneralEffectBase::~GeneralEffectBase() = default;

// The name is read before the data because the messages about bad parameters include it.
// Parameters are added to those already held: a second load does not replace the first one's.
void GeneralEffectBase::loadFromJson(const rapidjson::Value& object, Config* config) {
    if (!object.IsObject()) {
        return;
    }
    auto member = object.FindMember("define_version");
    if (member != object.MemberEnd() && member->value.IsNumber()) {
        mDefineVersion = static_cast<float>(member->value.GetDouble());
    }
    member = object.FindMember("name");
    if (member != object.MemberEnd() && member->value.IsString()) {
        mMatchName.assign(member->value.GetString(), member->value.GetStringLength());
    }
    member = object.FindMember("original_size");
    if (member != object.MemberEnd() && member->value.IsArray() && member->value.Size() >= 2) {
        int32_t width = 0;
        int32_t height = 0;
        // The size is set only when both numbers convert, so half a size never replaces the
        // earlier one.
        if (EffectDataFile::toInt(member->value[0], width) &&
            EffectDataFile::toInt(member->value[1], height)) {
            mOriginalSize.set(width, height);
        }
    }

    member = object.FindMember("data");
    if (member == object.MemberEnd()) {
        return;
    }
    // The limit is checked for the whole array before the first parameter is built, so an array
    // past it adds nothing at all.
    auto append = [this](const rapidjson::Value& array) {
        if (!keyedValuesWithinLimit(array)) {
            return;
        }
        for (const rapidjson::Value& element : array.GetArray()) {
            // Only objects are parameters.
            if (element.IsObject()) {
                mParams.push_back(std::make_unique<GeneralEffectParam1>(element));
                // At most one warning is given per parameter, for its first odd value. The
                // parameter is kept either way, with 0 for what is lacking.
                const rapidjson::Value* odd =
                    mParams.back()->mType == kStreamTypeColor ? firstOddColour(element) : nullptr;
                if (odd != nullptr) {
                    const RenderLayer* layer = parentLayer();
                    JWLogWarn(
                        "GeneralEffect: effect %s on layer %s: \"value\" %s of parameter %d is not a colour "
                        "[r, g, b, a] of numbers 0 to 1; what it lacks reads as 0 (no alpha: transparent)",
                        mMatchName.c_str(), layer != nullptr ? layer->layerID().c_str() : "",
                        TemplateJson::shortText(*odd).c_str(), mParams.back()->mParamIndex);
                }
            }
        }
    };
    if (member->value.IsArray()) {
        append(member->value);
    } else if (member->value.IsString()) {
        // The document need only live until append returns, as the parameters copy their names and
        // texts out of it.
        rapidjson::Document document;
        const std::string name(member->value.GetString(), member->value.GetStringLength());
        if (EffectDataFile::read(config, name, document) && document.IsArray()) {
            append(document);
        }
    }
}

// Expects a JSON array. A total equal to the limit still passes. Elements that are no objects
// count as 0, which matches append skipping them.
bool GeneralEffectBase::keyedValuesWithinLimit(const rapidjson::Value& array) const {
    size_t total = 0;
    for (const rapidjson::Value& element : array.GetArray()) {
        total += parameterValueCount(element);
    }
    if (total <= kMaxEffectKeyedValues) {
        return true;
    }
    const RenderLayer* layer = parentLayer();
    const std::string id = layer != nullptr ? layer->layerID() : std::string();
    JWLogError("GeneralEffect: the parameters of effect %s on layer %s hold %zu keyed values, past the limit of "
               "%zu; the effect is left without parameters",
               mMatchName.c_str(), id.c_str(), total, kMaxEffectKeyedValues);
    return false;
}

// Counts values without comparing them, so a list of equal values is also taken as animation.
bool GeneralEffectBase::hasAnimation() const {
    for (const auto& param : mParams) {
        if (param->mValues.size() > 1) {
            return true;
        }
    }
    return false;
}

std::string GeneralEffectBase::matchName() const {
    return mMatchName;
}

// The first parameter with the index wins when several share it. The effect keeps ownership; since
// each parameter is allocated on its own, the pointer survives later additions to the list.
GeneralEffectParam1* GeneralEffectBase::paramForIndex(int index) const {
    for (const auto& param : mParams) {
        if (param->mParamIndex == index) {
            return param.get();
        }
    }
    return nullptr;
}

GeneralEffectParam1* GeneralEffectBase::paramForName(const std::string& name) const {
    for (const auto& param : mParams) {
        if (param->mName == name) {
            return param.get();
        }
    }
    return nullptr;
}

// Collects layers named at any frame, not just the current one, in order of first mention. Ids
// that are empty or that the composition does not find are left out.
std::vector<RenderLayer*> GeneralEffectBase::inputLayers() const {
    std::vector<RenderLayer*> found;
    std::unordered_set<std::string> ids;
    RenderComp* comp = parameterComp();
    if (comp == nullptr) {
        return found;
    }
    for (const auto& param : mParams) {
        if (param->mType != kStreamTypeLayerID) {
            continue;
        }
        for (const ParameterValue& value : param->mValues) {
            std::string id = value.textValue();
            // The insertion fails for an id seen before, so each id is looked up once, even one
            // that led to no layer.
            if (!id.empty() && ids.insert(id).second) {
                if (RenderLayer* layer = comp->indexedLayer(id)) {
                    found.push_back(layer);
                }
            }
        }
    }
    return found;
}

// Finds the composition in which layer ids and positions are resolved; null without a parent
// layer, or when the parent is in no composition and the effect is not independent.
RenderComp* GeneralEffectBase::parameterComp() const {
    RenderLayer* layer = parentLayer();
    if (layer == nullptr) {
        return nullptr;
    }
    if (RenderComp* comp = layer->parentComp()) {
        return comp;
    }
    // An independent effect's parent is the render manager, itself the main
    // composition.
    return mIndependent ? dynamic_cast<RenderComp*>(layer) : nullptr;
}

// The index counts from 0 at the end of the composition's list. With five layers, index 1 is
// element 5 - 1 - 1 = 3. A position stored from 1 fits after the int overload's minusOne, which
// turns a stored 0 into -1 and so into null here.
RenderLayer* GeneralEffectBase::getLayerFromParam(int index, const TimeUnit& time) const {
    RenderComp* comp = parameterComp();
    if (comp == nullptr || index < 0) {
        return nullptr;
    }
    const std::vector<RenderLayer*> layers = comp->layers();
    if (static_cast<size_t>(index) >= layers.size()) {
        return nullptr;
    }
    RenderLayer* layer = layers[layers.size() - 1 - static_cast<size_t>(index)];
    return layer != nullptr && layer->visibleAt(time) ? layer : nullptr;
}

// As with an index, a layer that is found but not visible at the time gives null, so callers
// cannot tell it from a missing one.
RenderLayer* GeneralEffectBase::getLayerFromParam(const std::string& id, const TimeUnit& time) const {
    if (id.empty()) {
        return nullptr;
    }
    RenderComp* comp = parameterComp();
    if (comp == nullptr) {
        return nullptr;
    }
    RenderLayer* layer = comp->layer(id);
    return layer != nullptr && layer->visibleAt(time) ? layer : nullptr;
}

// Writes only what the JSON supplies and resets nothing, so it expects a fresh value whose zeros
// serve as defaults. A type not listed leaves the value as it came.
void GeneralEffectBase::ValueFromJson(ParameterValue& value, JW_AEGP_StreamType type,
                                      const rapidjson::Value& json) {
    switch (type) {
    case kStreamType3DSpatial:
    case kStreamType3D:
        readFloatAt(json, 0, value.floats[0]);
        readFloatAt(json, 1, value.floats[1]);
        readFloatAt(json, 2, value.floats[2]);
        break;
    case kStreamType2DSpatial:
    case kStreamType2D:
        readFloatAt(json, 0, value.floats[0]);
        readFloatAt(json, 1, value.floats[1]);
        break;
    case kStreamType1D:
        if (json.IsNumber()) {
            value.floats[0] = static_cast<float>(json.GetDouble());
        }
        break;
    case kStreamTypeColor:
        for (rapidjson::SizeType i = 0; i < 4; ++i) {
            readFloatAt(json, i, value.floats[i]);
        }
        break;
    case kStreamTypeLayerID:
        if (json.IsString()) {
            value.setText(json.GetString(), json.GetStringLength());
        }
        break;
    case kStreamTypeInteger:
        // The low 32 bits of the integer.
        if (json.IsUint64()) {
            value.integer = static_cast<int32_t>(static_cast<uint32_t>(json.GetUint64()));
        } else {
            int64_t number = 0;
            if (EffectDataFile::toInt64(json, number)) {
                value.integer = static_cast<int32_t>(static_cast<uint32_t>(number));
            }
        }
        break;
    default:
        break;
    }
}

// The overloads share one contract: a null parameter or target returns false and changes nothing,
// while a parameter without values loads a default, here the empty text. The result tells whether
// the target differs from before.
bool GeneralEffectBase::LoadParamValueForFrame(GeneralEffectParam1* param, long long frame,
                                               std::string* target) {
    if (param == nullptr || target == nullptr) {
        return false;
    }
    const ParameterValue* value = valueForFrame(param, frame);
    std::string next = value != nullptr ? value->textValue() : std::string();
    if (next == *target) {
        return false;
    }
    *target = std::move(next);
    return true;
}

bool GeneralEffectBase::LoadParamValueForFrame(GeneralEffectParam1* param, long long frame, int* target,
                                               bool minusOne) {
    if (param == nullptr || target == nullptr) {
        return false;
    }
    const ParameterValue* value = valueForFrame(param, frame);
    int next = 0;
    if (value != nullptr) {
        // The type decides which form is read, since a 1D value is stored as a float and its bits
        // are no usable integer. A 1D value of 3.9 gives 3.
        next = param->mType == kStreamType1D ? truncateToInt(value->floats[0]) : value->integer;
    }
    // The smallest int is left as it is, because subtracting from it would overflow. A parameter
    // without values becomes -1 here, not 0.
    if (minusOne && next != std::numeric_limits<int>::min()) {
        next -= 1;
    }
    const bool changed = next != *target;
    *target = next;
    return changed;
}

bool GeneralEffectBase::LoadParamValueForFrame(GeneralEffectParam1* param, long long frame, bool* target) {
    if (param == nullptr || target == nullptr) {
        return false;
    }
    const ParameterValue* value = valueForFrame(param, frame);
    // Any number other than zero is true, including fractions and negative ones; a parameter
    // without values is false.
    const bool next = value != nullptr && value->floats[0] != 0.0f;
    const bool changed = next != *target;
    *target = next;
    return changed;
}

bool GeneralEffectBase::LoadParamValueForFrame(GeneralEffectParam1* param, long long frame, float* target,
                                               bool percent) {
    if (param == nullptr || target == nullptr) {
        return false;
    }
    const ParameterValue* value = valueForFrame(param, frame);
    float next = value != nullptr ? value->floats[0] : 0.0f;
    // The division comes before the comparison, so the tolerance applies to the fraction: 50 loads
    // as 0.5, and the change is measured against the 0.5 or other fraction already in the target.
    if (percent) {
        next /= 100.0f;
    }
    // The target takes the new value even when the difference is within the tolerance and false is
    // returned.
    const bool changed = std::fabs(next - *target) > kChangeTolerance;
    *target = next;
    return changed;
}

bool GeneralEffectBase::LoadParamValueForFrame(GeneralEffectParam1* param, long long frame, Vec2* target) {
    if (param == nullptr || target == nullptr) {
        return false;
    }
    const ParameterValue* value = valueForFrame(param, frame);
    // Only the first two numbers are used, so a 3D parameter loaded this way loses its third.
    const Vec2 next = value != nullptr ? Vec2(value->floats[0], value->floats[1]) : Vec2();
    const bool changed = next != *target;
    *target = next;
    return changed;
}

bool GeneralEffectBase::LoadParamValueForFrame(GeneralEffectParam1* param, long long frame, Vec3* target) {
    if (param == nullptr || target == nullptr) {
        return false;
    }
    const ParameterValue* value = valueForFrame(param, frame);
    const Vec3 next = value != nullptr ? Vec3(value->floats[0], value->floats[1], value->floats[2]) : Vec3();
    const bool changed = next != *target;
    *target = next;
    return changed;
}

bool GeneralEffectBase::LoadParamValueForFrame(GeneralEffectParam1* param, long long frame, Color* target) {
    if (param == nullptr || target == nullptr) {
        return false;
    }
    const ParameterValue* value = valueForFrame(param, frame);
    // A parameter without values loads as opaque white. That differs from a value with missing
    // components, which read as 0.
    const Color next = value != nullptr ? value->color() : Color(1.0f, 1.0f, 1.0f, 1.0f);
    const bool changed = next != *target;
    *target = next;
    return changed;
}

} // namespace Core
} // namespace Orvane
