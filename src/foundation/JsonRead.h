#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include <rapidjson/document.h>

#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {

// Readers of single JSON values and of object members, with their type and
// range checks. Each returns false, leaving `out` alone, when the value is
// missing, of another type or out of range; the member readers accept any
// value as `object` (a value that is not an object has no members).
namespace Json {

// The member `name` of `object`; null when there is none or `object` is not
// an object.
inline const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) {
        return nullptr;
    }
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// How far a number may lie from zero. kAnyNumber takes every JSON number
// (one beyond the float range becomes an infinite float); kFiniteFloat those
// that stay finite as floats.
constexpr double kAnyNumber = std::numeric_limits<double>::infinity();
constexpr double kFiniteFloat = std::numeric_limits<float>::max();

// A JSON number whose magnitude is at most `limit` (and finite, unless the
// limit is kAnyNumber).
inline bool number(const rapidjson::Value& v, double& out, double limit = kAnyNumber) {
    if (!v.IsNumber()) {
        return false;
    }
    const double d = v.GetDouble();
    if (limit != kAnyNumber && !(std::fabs(d) <= limit)) {
        return false;
    }
    out = d;
    return true;
}

inline bool number(const rapidjson::Value& v, float& out, double limit = kAnyNumber) {
    double d = 0.0;
    if (!number(v, d, limit)) {
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

// A whole JSON number that fits T, however it is written: 30, 30.0 and 3e1
// are all 30 (many writers put every number out as a float). A fraction, a
// value beyond T's range and anything that is no number are refused.
template <typename T> bool whole(const rapidjson::Value& v, T& out) {
    static_assert(std::is_integral<T>::value && sizeof(T) <= 8, "an integer type");
    if (v.IsInt64()) {
        const int64_t i = v.GetInt64();
        const bool fits =
            i < 0 ? std::is_signed<T>::value && i >= static_cast<int64_t>(std::numeric_limits<T>::min())
                  : static_cast<uint64_t>(i) <= static_cast<uint64_t>(std::numeric_limits<T>::max());
        if (!fits) {
            return false;
        }
        out = static_cast<T>(i);
        return true;
    }
    if (v.IsUint64()) { // beyond int64's range
        if (std::is_signed<T>::value || sizeof(T) < 8) {
            return false;
        }
        out = static_cast<T>(v.GetUint64());
        return true;
    }
    if (!v.IsDouble()) {
        return false;
    }
    const double d = v.GetDouble();
    // Bounds as exact powers of two: T's largest value may round up as a double.
    const double low = std::is_signed<T>::value ? -std::ldexp(1.0, static_cast<int>(8 * sizeof(T)) - 1) : 0.0;
    const double high = std::ldexp(1.0, static_cast<int>(8 * sizeof(T)) - (std::is_signed<T>::value ? 1 : 0));
    if (!(d >= low && d < high) || std::trunc(d) != d) {
        return false;
    }
    out = static_cast<T>(d);
    return true;
}

// A whole JSON number that fits 32 bits (see whole).
inline bool exactInt(const rapidjson::Value& v, int32_t& out) {
    return whole(v, out);
}

// Any JSON number truncated toward zero and held to T's range; NaN gives 0.
template <typename T> T saturatedInteger(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double truncated = std::trunc(value);
    if (truncated <= static_cast<double>(std::numeric_limits<T>::min())) {
        return std::numeric_limits<T>::min();
    }
    // The double nearest to the largest value may lie just above it.
    if (truncated >= static_cast<double>(std::numeric_limits<T>::max())) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(truncated);
}

// Any JSON number as a 32-bit integer: fractions truncated, beyond the
// range held at its ends.
inline bool saturatedInt(const rapidjson::Value& v, int32_t& out) {
    if (v.IsInt()) {
        out = v.GetInt();
        return true;
    }
    if (!v.IsNumber()) {
        return false;
    }
    out = v.IsInt64() ? saturatedInteger<int32_t>(static_cast<double>(v.GetInt64()))
                      : saturatedInteger<int32_t>(v.GetDouble());
    return true;
}

// The same held to 64 bits.
inline bool saturatedInt64(const rapidjson::Value& v, int64_t& out) {
    if (v.IsInt64()) {
        out = v.GetInt64();
        return true;
    }
    if (v.IsUint64()) {
        out = std::numeric_limits<int64_t>::max();
        return true;
    }
    if (!v.IsNumber()) {
        return false;
    }
    out = saturatedInteger<int64_t>(v.GetDouble());
    return true;
}

inline bool boolean(const rapidjson::Value& v, bool& out) {
    if (!v.IsBool()) {
        return false;
    }
    out = v.GetBool();
    return true;
}

// A string value or member name as it is, embedded NULs kept; empty for
// other values.
inline std::string stringOf(const rapidjson::Value& v) {
    return v.IsString() ? std::string(v.GetString(), v.GetStringLength()) : std::string();
}

// A string, embedded NULs kept.
inline bool string(const rapidjson::Value& v, std::string& out) {
    if (!v.IsString()) {
        return false;
    }
    out.assign(v.GetString(), v.GetStringLength());
    return true;
}

// The first `count` elements of an array into out[0 .. count): each element
// that is a number within `limit` is read, the others leave their entry
// alone. Returns how many were read; 0 when `v` is not an array.
inline int numbers(const rapidjson::Value& v, float* out, rapidjson::SizeType count,
                   double limit = kAnyNumber) {
    if (!v.IsArray()) {
        return 0;
    }
    int read = 0;
    for (rapidjson::SizeType i = 0; i < count && i < v.Size(); ++i) {
        read += number(v[i], out[i], limit) ? 1 : 0;
    }
    return read;
}

// [x, y]: an array of exactly two numbers within `limit`; nothing is written
// unless both are.
inline bool point(const rapidjson::Value& v, Vec2& out, double limit = kAnyNumber) {
    float xy[2] = {0.0f, 0.0f};
    if (!v.IsArray() || v.Size() != 2 || numbers(v, xy, 2, limit) != 2) {
        return false;
    }
    out = Vec2(xy[0], xy[1]);
    return true;
}

// Member forms of the readers above.
inline bool numberMember(const rapidjson::Value& object, const char* name, float& out,
                         double limit = kAnyNumber) {
    const rapidjson::Value* v = member(object, name);
    return v != nullptr && number(*v, out, limit);
}

template <typename T> bool wholeMember(const rapidjson::Value& object, const char* name, T& out) {
    const rapidjson::Value* v = member(object, name);
    return v != nullptr && whole(*v, out);
}

inline bool exactIntMember(const rapidjson::Value& object, const char* name, int32_t& out) {
    return wholeMember(object, name, out);
}

inline bool booleanMember(const rapidjson::Value& object, const char* name, bool& out) {
    const rapidjson::Value* v = member(object, name);
    return v != nullptr && boolean(*v, out);
}

inline bool stringMember(const rapidjson::Value& object, const char* name, std::string& out) {
    const rapidjson::Value* v = member(object, name);
    return v != nullptr && string(*v, out);
}

// The member's value when it is readable, `fallback` otherwise.
inline bool booleanOr(const rapidjson::Value& object, const char* name, bool fallback) {
    booleanMember(object, name, fallback);
    return fallback;
}

inline int32_t exactIntOr(const rapidjson::Value& object, const char* name, int32_t fallback) {
    exactIntMember(object, name, fallback);
    return fallback;
}

inline std::string stringOr(const rapidjson::Value& object, const char* name, const char* fallback = "") {
    std::string out;
    return stringMember(object, name, out) ? out : std::string(fallback);
}

} // namespace Json

} // namespace Core
} // namespace Orvane
