#pragma once

#include <cstdint>
#include <string>

#include "foundation/Affine.h"
#include "foundation/Color.h"
#include "foundation/Quaternion.h"
#include "foundation/Vec2.h"
#include "foundation/Vec3.h"
#include "foundation/Vec4.h"

namespace Orvane {
namespace Core {

// Kind tags: one bit per kind so families are tested with a mask.
enum VariantType : int32_t {
    kVariantNull = 0,
    kVariantBool = 1,
    kVariantFloat = 2,
    kVariantDouble = 4,
    kVariantInt = 8,
    kVariantUInt = 16,
    kVariantInt64 = 32,
    kVariantUInt64 = 64,
    kVariantString = 128,
    kVariantVec2 = 256,
    kVariantVec3 = 512,
    kVariantVec4 = 1024,
    kVariantQuaternion = 2048,
    kVariantColor = 4096,
    kVariantAffine = 8192,
};

constexpr int32_t kVariantNumberMask = 0x7F;  // bool, float, double and the integers
constexpr int32_t kVariantIntegerMask = 0x78; // the four integer kinds

// Tagged value: nothing, a boolean, a number, a string or a math value.
// A getter called on a kind it cannot read reports the broken precondition
// and returns a default (0, empty string, default math value).
class Variant {
public:
    Variant();
    Variant(bool value);
    Variant(int value);
    Variant(unsigned int value);
    Variant(long long value);
    Variant(unsigned long long value);
    // 64-bit kinds too: int64_t and size_t are long types on this platform.
    Variant(long value);
    Variant(unsigned long value);
    Variant(float value);
    Variant(double value);
    Variant(const char* value); // null reads as the empty string
    Variant(const std::string& value);
    Variant(const Vec2& value);
    Variant(const Vec3& value);
    Variant(const Vec4& value);
    Variant(const Quaternion& value);
    Variant(const Color& value);
    Variant(const Affine& value);
    Variant(const Variant& other);
    Variant& operator=(const Variant& other);
    ~Variant();

    int32_t type() const { return mType; }
    bool isNull() const { return mType == kVariantNull; }
    bool isBool() const { return mType == kVariantBool; }
    bool isInt() const { return mType == kVariantInt; }
    bool isUInt() const { return mType == kVariantUInt; }
    bool isInt64() const { return mType == kVariantInt64; }
    bool isUInt64() const { return mType == kVariantUInt64; }
    bool isFloat() const { return mType == kVariantFloat; }
    bool isDouble() const { return mType == kVariantDouble; }
    bool isString() const { return mType == kVariantString; }
    bool isVec2() const { return mType == kVariantVec2; }
    bool isVec3() const { return mType == kVariantVec3; }
    bool isVec4() const { return mType == kVariantVec4; }
    bool isQuaternion() const { return mType == kVariantQuaternion; }
    bool isColor() const { return mType == kVariantColor; }
    bool isAffine() const { return mType == kVariantAffine; }
    bool isNumber() const { return (mType & kVariantNumberMask) != 0; }
    bool isInteger() const { return (mType & kVariantIntegerMask) != 0; }

    bool getBool() const;
    int getInt() const;
    unsigned int getUInt() const;
    long long getInt64() const;
    unsigned long long getUInt64() const;
    float getFloat() const;
    double getDouble() const;

    std::string getString() const;
    Vec2 getVec2() const;
    Vec3 getVec3() const;
    Vec4 getVec4() const;
    Quaternion getQuaternion() const;
    Color getColor() const;
    Affine getAffine() const;

    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

private:
    template <typename T> void storeValue(const T& value);
    template <typename T> T loadValue() const;
    template <typename T> T numberAs() const;

    // Storage shared by the non-string kinds, as large as six floats.
    union Storage {
        bool b;
        float f;
        double d;
        int32_t i;
        uint32_t u;
        int64_t i64;
        uint64_t u64;
        float floats[6];
    } mValue;
    std::string mString;
    int32_t mType;
};

} // namespace Core
} // namespace Orvane
