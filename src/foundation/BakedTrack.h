#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "foundation/JsonRead.h"
#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {

// How a track's "index" is read.
namespace BakedIndex {

// A JSON integer that fits 32 bits.
inline bool exact(const rapidjson::Value& v, int64_t& out) {
    int32_t i = 0;
    if (!Json::exactInt(v, i)) {
        return false;
    }
    out = i;
    return true;
}

// Any number, truncated and held to 32 bits.
inline bool saturated(const rapidjson::Value& v, int64_t& out) {
    int32_t i = 0;
    if (!Json::saturatedInt(v, i)) {
        return false;
    }
    out = i;
    return true;
}

// Any number, truncated and held to 0 ... 2^32 - 1.
inline bool unsignedSaturated(const rapidjson::Value& v, int64_t& out) {
    int64_t i = 0;
    if (!Json::saturatedInt64(v, i)) {
        return false;
    }
    out = std::min<int64_t>(std::max<int64_t>(i, 0), std::numeric_limits<uint32_t>::max());
    return true;
}

} // namespace BakedIndex

// A value baked frame by frame, as text animations and effect data files
// store it: {"index": first frame, "value": [one entry per frame]}. Before
// the first frame the first entry holds and after the last one the last
// entry.
template <typename T> class BakedTrack {
public:
    bool empty() const { return mValues.empty(); }
    size_t size() const { return mValues.size(); }
    const T& front() const { return mValues.front(); }
    const T& back() const { return mValues.back(); }
    int64_t firstFrame() const { return mFirstFrame; }
    const std::vector<T>& values() const { return mValues; }

    void clear() { mValues.clear(); }
    void setFirstFrame(int64_t frame) { mFirstFrame = frame; }
    void append(const T& value) { mValues.push_back(value); }

    // Reads a track object. "index" counts only as a 32-bit integer; meeting
    // "value" clears the entries, then readEntry(entry, previous, out) decides
    // for each element whether it is taken. Other types are ignored, and
    // leave the first frame or the entries as they were.
    template <typename Reader> void parse(const rapidjson::Value& object, Reader readEntry) {
        parse(object, BakedIndex::exact, readEntry);
    }

    // The same with readIndex(value, frame) deciding how "index" is read.
    template <typename IndexReader, typename Reader>
    void parse(const rapidjson::Value& object, IndexReader readIndex, Reader readEntry) {
        if (!object.IsObject()) {
            return;
        }
        for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
            const std::string name(it->name.GetString(), it->name.GetStringLength());
            int64_t first = 0;
            if (name == "index" && readIndex(it->value, first)) {
                mFirstFrame = first;
            } else if (name == "value" && it->value.IsArray()) {
                mValues.clear();
                for (const auto& entry : it->value.GetArray()) {
                    T value{};
                    const T* previous = mValues.empty() ? nullptr : &mValues.back();
                    if (readEntry(entry, previous, value)) {
                        mValues.push_back(value);
                    }
                }
            }
        }
    }

    // Integer frame; false, leaving out alone, when the track is empty.
    bool valueAt(long long frame, T& out) const {
        if (mValues.empty()) {
            return false;
        }
        // 64 bits: the first frame plus the entry count may pass 32 bits.
        const long long first = mFirstFrame;
        const long long count = static_cast<long long>(mValues.size());
        if (frame <= first) {
            out = mValues.front();
        } else if (frame < first + count) {
            out = mValues[static_cast<size_t>(frame - first)];
        } else {
            out = mValues.back();
        }
        return true;
    }

    // Fractional frame with a linear blend between neighbouring entries.
    bool valueAtFloat(double frame, T& out) const {
        if (mValues.empty()) {
            return false;
        }
        // Rounded down, not toward zero: below zero truncation would leave a
        // negative t and extrapolate past the entries.
        double t = 0.0;
        const long long i = wholeFrame(std::floor(frame), t);
        // Frames held to 32 bits (and NaN) keep t inside 0 … 1.
        t = std::isnan(frame) ? 0.0 : std::min(std::max(frame - static_cast<double>(i), 0.0), 1.0);
        const long long first = mFirstFrame;
        const long long count = static_cast<long long>(mValues.size());
        if (i < first) {
            out = mValues.front();
        } else if (i < first + count - 1) {
            const size_t k = static_cast<size_t>(i - first);
            out = blend(mValues[k], mValues[k + 1], t);
        } else {
            out = mValues.back();
        }
        return true;
    }

    // Fractional frame for tracks of kinds (modes, types), which never blend.
    bool stepAtFloat(double frame, T& out) const {
        double t = 0.0;
        return valueAt(wholeFrame(frame, t), out);
    }

    // x truncated toward zero and held to 32 bits; t the remaining fraction.
    static long long wholeFrame(double x, double& t) {
        if (std::isnan(x)) {
            t = 0.0;
            return 0;
        }
        const double lo = std::numeric_limits<int32_t>::min();
        const double hi = std::numeric_limits<int32_t>::max();
        const double clamped = x < lo ? lo : (x > hi ? hi : x);
        const long long i = static_cast<long long>(std::trunc(clamped));
        t = x - static_cast<double>(i);
        return i;
    }

private:
    static float blend(float a, float b, double t) {
        return static_cast<float>(static_cast<double>(a) * (1.0 - t) + static_cast<double>(b) * t);
    }
    static int32_t blend(int32_t a, int32_t b, double t) {
        return clampToInt32(static_cast<double>(a) * (1.0 - t) + static_cast<double>(b) * t);
    }
    static Vec2 blend(const Vec2& a, const Vec2& b, double t) {
        const float ft = static_cast<float>(t);
        return Vec2(a.x * (1.0f - ft) + b.x * ft, a.y * (1.0f - ft) + b.y * ft);
    }
    // Packed colours blend byte by byte.
    static uint32_t blend(uint32_t a, uint32_t b, double t) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const double ca = (a >> shift) & 0xFFu;
            const double cb = (b >> shift) & 0xFFu;
            const auto c = static_cast<uint32_t>(ca * (1.0 - t) + cb * t);
            out |= (c & 0xFFu) << shift;
        }
        return out;
    }

public:
    // Truncated toward zero after clamping into 32 bits; NaN gives 0.
    static int32_t clampToInt32(double v) {
        if (std::isnan(v)) {
            return 0;
        }
        if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
            return std::numeric_limits<int32_t>::min();
        }
        if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
            return std::numeric_limits<int32_t>::max();
        }
        return static_cast<int32_t>(std::trunc(v));
    }

private:
    int64_t mFirstFrame = 0;
    std::vector<T> mValues;
};

// Entry readers shared by the selectors and the animated properties.
namespace BakedEntry {

// Any JSON number, as float.
inline bool number(const rapidjson::Value& v, const float*, float& out) {
    return Json::number(v, out);
}

// A JSON integer that fits 32 bits (modes and types).
inline bool integer(const rapidjson::Value& v, const int32_t*, int32_t& out) {
    return Json::exactInt(v, out);
}

// Any JSON number, truncated and held to 32 bits.
inline bool saturatedInteger(const rapidjson::Value& v, const int32_t*, int32_t& out) {
    return Json::saturatedInt(v, out);
}

// [x, y] with at most two numbers read; [x] keeps the previous entry's y.
inline bool pair(const rapidjson::Value& v, const Vec2* previous, Vec2& out) {
    if (!v.IsArray() || v.Empty()) {
        return false;
    }
    const auto& a = v.GetArray();
    const rapidjson::SizeType n = a.Size() < 2 ? a.Size() : 2;
    for (rapidjson::SizeType i = 0; i < n; ++i) {
        if (!a[i].IsNumber()) {
            return false;
        }
    }
    out.x = static_cast<float>(a[0].GetDouble());
    out.y = n == 2 ? static_cast<float>(a[1].GetDouble()) : (previous ? previous->y : 0.0f);
    return true;
}

// A number in percent, as a factor.
inline bool percent(const rapidjson::Value& v, const float*, float& out) {
    if (!v.IsNumber()) {
        return false;
    }
    out = static_cast<float>(v.GetDouble() / 100.0);
    return true;
}

// A pair in percent, as factors; [x] keeps the previous entry's factor y.
inline bool percentPair(const rapidjson::Value& v, const Vec2* previous, Vec2& out) {
    if (!pair(v, previous, out)) {
        return false;
    }
    out.x = static_cast<float>(v[0].GetDouble() / 100.0);
    if (v.Size() >= 2) {
        out.y = static_cast<float>(v[1].GetDouble() / 100.0);
    }
    return true;
}

} // namespace BakedEntry

// How the properties and selectors compare a new value with the current one.
inline bool sameBakedValue(float a, float b) {
    return a == b;
}
inline bool sameBakedValue(int32_t a, int32_t b) {
    return a == b;
}
inline bool sameBakedValue(uint32_t a, uint32_t b) {
    return a == b;
}
// Steps of up to 1e-6 per component are not changes.
inline bool sameBakedValue(const Vec2& a, const Vec2& b) {
    return std::fabs(a.x - b.x) <= 0.000001f && std::fabs(a.y - b.y) <= 0.000001f;
}

// Brings current to the track's value at a frame; true when it changed.
// Empty tracks leave current alone.
template <typename T> bool advanceTrack(const BakedTrack<T>& track, long long frame, T& current) {
    T value = current;
    if (!track.valueAt(frame, value) || sameBakedValue(value, current)) {
        return false;
    }
    current = value;
    return true;
}

template <typename T>
bool advanceTrackFloat(const BakedTrack<T>& track, double frame, T& current, bool blended = true) {
    T value = current;
    const bool found = blended ? track.valueAtFloat(frame, value) : track.stepAtFloat(frame, value);
    if (!found || sameBakedValue(value, current)) {
        return false;
    }
    current = value;
    return true;
}

} // namespace Core
} // namespace Orvane
