/*
 * Fills curves from JSON members that hold a start frame and a list of per-frame entries. Both
 * readers share one helper for the start and the list, then convert and scale the entries
 * themselves.
 */
#include "effects/EffectCurve.h"

#include <rapidjson/document.h>

#include "effects/EffectDataFile.h"

namespace Orvane {
namespace Core {

namespace {

// Reads "index" into the start and returns "value" when it is an array.
template <class T> const rapidjson::Value* readKeys(const rapidjson::Value& member, EffectCurve<T>& curve) {
    // The start is stored before the list is checked, so it can change while the old values stay.
    // An empty array does clear them. The returned pointer refers into the caller's document.
    if (!member.IsObject()) {
        return nullptr;
    }
    auto index = member.FindMember("index");
    int64_t start = 0;
    if (index != member.MemberEnd() && EffectDataFile::toInt64(index->value, start)) {
        curve.start = start;
    }
    auto value = member.FindMember("value");
    if (value == member.MemberEnd() || !value->value.IsArray()) {
        return nullptr;
    }
    curve.values.clear();
    return &value->value;
}

} // namespace

// True means only that the member is an object, even if no value was read. Skipped entries leave
// no gap: ["a", 5] puts 5 at the start frame.
bool EffectCurveReader::readFloats(const rapidjson::Value& member, float factor, EffectCurve<float>& curve) {
    if (!member.IsObject()) {
        return false;
    }
    if (const rapidjson::Value* values = readKeys(member, curve)) {
        for (const rapidjson::Value& value : values->GetArray()) {
            if (value.IsNumber()) {
                curve.values.push_back(static_cast<float>(value.GetDouble()) * factor);
            }
        }
    }
    return true;
}

bool EffectCurveReader::readVec3s(const rapidjson::Value& member, float factor, EffectCurve<Vec3>& curve) {
    if (!member.IsObject()) {
        return false;
    }
    if (const rapidjson::Value* values = readKeys(member, curve)) {
        for (const rapidjson::Value& value : values->GetArray()) {
            if (!value.IsArray()) {
                continue;
            }
            // With factor 0.5, [4, "x"] becomes (2, 0, 0); an empty array still adds a zero vector
            // and so keeps its frame.
            float components[3] = {0.0f, 0.0f, 0.0f};
            for (rapidjson::SizeType i = 0; i < value.Size() && i < 3; ++i) {
                if (value[i].IsNumber()) {
                    components[i] = static_cast<float>(value[i].GetDouble()) * factor;
                }
            }
            curve.values.emplace_back(components[0], components[1], components[2]);
        }
    }
    return true;
}

} // namespace Core
} // namespace Orvane
