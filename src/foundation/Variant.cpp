/*
 * Holds one value of a kind chosen at construction: strings live in mString, everything else in
 * the bytes of mValue, and mType says which to read. Number getters accept any numeric kind and
 * convert through numberAs; string and math getters need their own kind. Equality compares kinds
 * before values. Since the bytes carry no type of their own, tag and storage must be written
 * together.
 */
#include "foundation/Variant.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "foundation/Assert.h"

namespace Orvane {
namespace Core {

namespace {

// Both tolerances are absolute, so they matter for small values only. Neighbouring floats from 16
// up, and neighbouring doubles from 8 up, lie further apart than this, which makes the comparison
// exact there.
constexpr float kFloatEpsilon = 1e-6f;
constexpr double kDoubleEpsilon = 1e-15;

// Floating value to the asked type: truncated toward zero for integers. Values
// outside the target range saturate (and NaN gives 0) so the conversion stays
// defined; callers do not rely on them.
template <typename T, typename F>
T fromFloating(F value) {
    if constexpr (std::is_floating_point<T>::value) {
        // Casting a finite double beyond the float range is undefined, so 1e39 is turned into
        // infinity by hand. NaN and infinities pass through the plain cast below.
        if (std::is_same<T, float>::value && std::isfinite(value) && std::fabs(value) > FLT_MAX) {
            return static_cast<T>(value > 0 ? INFINITY : -INFINITY);
        }
        return static_cast<T>(value);
    } else {
        if (std::isnan(value)) {
            return 0;
        }
        // Truncating before the range checks settles fractions first: -0.7 becomes zero, while
        // -5.0 asked for as unsigned stops at the lowest value, 0.
        const long double v = std::trunc(static_cast<long double>(value));
        if (v <= static_cast<long double>(std::numeric_limits<T>::lowest())) {
            return std::numeric_limits<T>::lowest();
        }
        // With >= the check also holds where long double is no wider than double and the 64-bit
        // maximum rounds up to a value that T cannot hold.
        if (v >= static_cast<long double>(std::numeric_limits<T>::max())) {
            return std::numeric_limits<T>::max();
        }
        return static_cast<T>(v);
    }
}

} // namespace

template <typename T>
void Variant::storeValue(const T& value) {
    // The math types are not members of the union, so they go in as raw bytes. These checks stop a
    // type that needs real copying, or one larger than the storage, at compile time.
    static_assert(std::is_trivially_copyable<T>::value, "stored inline by bytes");
    static_assert(sizeof(T) <= sizeof(Storage), "fits the shared storage");
    std::memcpy(&mValue, &value, sizeof(T));
}

template <typename T>
T Variant::loadValue() const {
    T value;
    // T must be the type that storeValue wrote; callers make sure of it by testing mType first.
    std::memcpy(static_cast<void*>(&value), &mValue, sizeof(T));
    return value;
}

// Integer kinds convert modulo 2^n: low bits kept, signed sources sign-extended.
template <typename T>
T Variant::numberAs() const {
    // Each case reads the member its constructor wrote. An int of -1 read as uint64_t gives
    // 18446744073709551615, and an int64_t of 4294967301 read as int32_t keeps the low 32 bits, 5.
    switch (mType) {
    case kVariantBool: return static_cast<T>(mValue.b ? 1 : 0);
    case kVariantFloat: return fromFloating<T>(mValue.f);
    case kVariantDouble: return fromFloating<T>(mValue.d);
    case kVariantInt: return static_cast<T>(mValue.i);
    case kVariantUInt: return static_cast<T>(mValue.u);
    case kVariantInt64: return static_cast<T>(mValue.i64);
    case kVariantUInt64: return static_cast<T>(mValue.u64);
    default: return static_cast<T>(0);
    }
}

Variant::Variant() : mType(kVariantNull) {
    // Zeroed even though null has no value, so that copying a Variant never reads indeterminate
    // bytes.
    std::memset(&mValue, 0, sizeof(mValue));
}

// The tag must name the same member that the macro fills, because numberAs and operator== choose
// the member by tag alone. Clearing first also sets the bytes a small member such as bool leaves
// untouched.
#define ORVANE_VARIANT_SCALAR_CTOR(ArgType, member, StoredType, tag)                                \
    Variant::Variant(ArgType value) : mType(tag) {                                                 \
        std::memset(&mValue, 0, sizeof(mValue));                                                   \
        mValue.member = static_cast<StoredType>(value);                                            \
    }

ORVANE_VARIANT_SCALAR_CTOR(bool, b, bool, kVariantBool)
ORVANE_VARIANT_SCALAR_CTOR(int, i, int32_t, kVariantInt)
ORVANE_VARIANT_SCALAR_CTOR(unsigned int, u, uint32_t, kVariantUInt)
ORVANE_VARIANT_SCALAR_CTOR(long long, i64, int64_t, kVariantInt64)
ORVANE_VARIANT_SCALAR_CTOR(unsigned long long, u64, uint64_t, kVariantUInt64)
ORVANE_VARIANT_SCALAR_CTOR(long, i64, int64_t, kVariantInt64)
ORVANE_VARIANT_SCALAR_CTOR(unsigned long, u64, uint64_t, kVariantUInt64)
ORVANE_VARIANT_SCALAR_CTOR(float, f, float, kVariantFloat)
ORVANE_VARIANT_SCALAR_CTOR(double, d, double, kVariantDouble)

#undef ORVANE_VARIANT_SCALAR_CTOR

Variant::Variant(const char* value) : mString(value ? value : ""), mType(kVariantString) {
    std::memset(&mValue, 0, sizeof(mValue));
}

Variant::Variant(const std::string& value) : mString(value), mType(kVariantString) {
    std::memset(&mValue, 0, sizeof(mValue));
}

// Type and tag form a pair that the getter macro below must repeat, or loadValue would read the
// bytes as another type.
#define ORVANE_VARIANT_MATH_CTOR(Type, tag)                                                         \
    Variant::Variant(const Type& value) : mType(tag) {                                             \
        std::memset(&mValue, 0, sizeof(mValue));                                                   \
        storeValue(value);                                                                         \
    }

ORVANE_VARIANT_MATH_CTOR(Vec2, kVariantVec2)
ORVANE_VARIANT_MATH_CTOR(Vec3, kVariantVec3)
ORVANE_VARIANT_MATH_CTOR(Vec4, kVariantVec4)
ORVANE_VARIANT_MATH_CTOR(Quaternion, kVariantQuaternion)
ORVANE_VARIANT_MATH_CTOR(Color, kVariantColor)
ORVANE_VARIANT_MATH_CTOR(Affine, kVariantAffine)

#undef ORVANE_VARIANT_MATH_CTOR

Variant::Variant(const Variant& other) : mValue(other.mValue), mString(other.mString), mType(other.mType) {}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        mValue = other.mValue;
        mString = other.mString;
        mType = other.mType;
    }
    return *this;
}

Variant::~Variant() = default;

bool Variant::getBool() const {
    // Goes through the int conversion, so 0.5 is truncated to 0 and reads as false. A kind that is
    // not a number is reported there and also gives false.
    return getInt() != 0;
}

int Variant::getInt() const {
    // The assertion's result decides the branch, so a wrong kind leaves here with the default and
    // never reaches the conversion.
    if (!QZ_ASSERT(isNumber())) {
        return 0;
    }
    return numberAs<int32_t>();
}

unsigned int Variant::getUInt() const {
    if (!QZ_ASSERT(isNumber())) {
        return 0;
    }
    return numberAs<uint32_t>();
}

long long Variant::getInt64() const {
    if (!QZ_ASSERT(isNumber())) {
        return 0;
    }
    return numberAs<int64_t>();
}

unsigned long long Variant::getUInt64() const {
    if (!QZ_ASSERT(isNumber())) {
        return 0;
    }
    return numberAs<uint64_t>();
}

float Variant::getFloat() const {
    if (!QZ_ASSERT(isNumber())) {
        return 0.0f;
    }
    return numberAs<float>();
}

double Variant::getDouble() const {
    if (!QZ_ASSERT(isNumber())) {
        return 0.0;
    }
    return numberAs<double>();
}

std::string Variant::getString() const {
    // Each kind has a bit of its own, so this mask test is true for strings alone; null has no bit
    // and fails it.
    if (!QZ_ASSERT(mType & kVariantString)) {
        return std::string();
    }
    return mString;
}

// No conversion between math kinds: a Vec3 asked for as Vec2 fails the tag test and yields a
// default Vec2.
#define ORVANE_VARIANT_MATH_GETTER(Type, name, tag)                                                 \
    Type Variant::name() const {                                                                   \
        if (!QZ_ASSERT(mType & tag)) {                                                             \
            return Type();                                                                         \
        }                                                                                          \
        return loadValue<Type>();                                                                  \
    }

ORVANE_VARIANT_MATH_GETTER(Vec2, getVec2, kVariantVec2)
ORVANE_VARIANT_MATH_GETTER(Vec3, getVec3, kVariantVec3)
ORVANE_VARIANT_MATH_GETTER(Vec4, getVec4, kVariantVec4)
ORVANE_VARIANT_MATH_GETTER(Quaternion, getQuaternion, kVariantQuaternion)
ORVANE_VARIANT_MATH_GETTER(Color, getColor, kVariantColor)
ORVANE_VARIANT_MATH_GETTER(Affine, getAffine, kVariantAffine)

#undef ORVANE_VARIANT_MATH_GETTER

bool Variant::operator==(const Variant& other) const {
    // No numeric conversion takes place here: an int 1 and an int64_t 1 are unequal, although
    // getInt returns 1 for both.
    if (mType != other.mType) {
        return false;
    }
    switch (mType) {
    case kVariantBool: return mValue.b == other.mValue.b;
    // A NaN on either side makes the difference NaN and the test false, so such a value does not
    // even equal its own copy.
    case kVariantFloat: return std::fabs(mValue.f - other.mValue.f) <= kFloatEpsilon;
    case kVariantDouble: return std::fabs(mValue.d - other.mValue.d) <= kDoubleEpsilon;
    case kVariantInt: return mValue.i == other.mValue.i;
    case kVariantUInt: return mValue.u == other.mValue.u;
    case kVariantInt64: return mValue.i64 == other.mValue.i64;
    case kVariantUInt64: return mValue.u64 == other.mValue.u64;
    case kVariantString: return mString == other.mString;
    // The bytes are rebuilt into objects so that the type's own operator== decides, not a
    // comparison of raw storage.
    case kVariantVec2: return loadValue<Vec2>() == other.loadValue<Vec2>();
    case kVariantVec3: return loadValue<Vec3>() == other.loadValue<Vec3>();
    case kVariantVec4: return loadValue<Vec4>() == other.loadValue<Vec4>();
    case kVariantQuaternion: return loadValue<Quaternion>() == other.loadValue<Quaternion>();
    case kVariantColor: return loadValue<Color>() == other.loadValue<Color>();
    case kVariantAffine: return loadValue<Affine>() == other.loadValue<Affine>();
    default: return false; // null equals nothing, itself included
    }
}

} // namespace Core
} // namespace Orvane
