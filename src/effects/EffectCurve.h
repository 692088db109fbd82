#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <rapidjson/fwd.h>

#include "foundation/Vec3.h"

namespace Orvane {
namespace Core {

// One value of a keyed data file: {"index": start frame, "value": [one entry
// per frame]}. Before the start the first entry holds, past the list the last.
template <class T> class EffectCurve {
public:
    int64_t start = 0;
    std::vector<T> values;

    bool empty() const { return values.empty(); }
    size_t size() const { return values.size(); }

    // Sets `out` to the entry of `frame`; false (out untouched) when empty.
    bool pick(long long frame, T& out) const {
        if (values.empty()) {
            return false;
        }
        // Differences beyond the list, negative ones included, stay in range.
        if (frame <= start) {
            out = values.front();
        } else if (static_cast<unsigned long long>(frame) - static_cast<unsigned long long>(start) <
                   values.size()) {
            out = values[static_cast<size_t>(frame - start)];
        } else {
            out = values.back();
        }
        return true;
    }
};

// Readers of the member objects of a keyed data file. An "index" that is no
// number keeps the start; a "value" that is no array keeps the list.
class EffectCurveReader {
public:
    EffectCurveReader() = delete;

    // Numbers times `factor`; other entries skipped. False when `member`
    // is no object.
    static bool readFloats(const rapidjson::Value& member, float factor, EffectCurve<float>& curve);
    // Arrays whose first up to three numbers, times `factor`, form one
    // vector (missing or non-numeric components 0); other entries skipped.
    static bool readVec3s(const rapidjson::Value& member, float factor, EffectCurve<Vec3>& curve);
};

} // namespace Core
} // namespace Orvane
