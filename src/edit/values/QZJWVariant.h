// The value type of the edit interface: keyframe values, effect attributes,
// resource fields. Holds the engine's Variant (same type numbers) in place:
// a project keeps thousands of them, and a value of its own heap block each
// made every load and every copy cost an allocation. Its string form is
// {"type": bits, "value": ...}.
#pragma once

#include <cstdint>
#include <string>

#include "edit/values/QZJWTypes.h"
#include "foundation/Variant.h"

namespace QZEdit {

class QZJWVariant {
public:
    QZJWVariant();
    QZJWVariant(bool value);
    QZJWVariant(float value);
    QZJWVariant(double value);
    QZJWVariant(int32_t value);
    QZJWVariant(uint32_t value);
    QZJWVariant(int64_t value);
    QZJWVariant(uint64_t value);
    QZJWVariant(const char* value);
    QZJWVariant(const std::string& value);
    QZJWVariant(const QZJWVec2& value);
    QZJWVariant(const QZJWVec3& value);
    QZJWVariant(const QZJWVec4& value);
    QZJWVariant(const QZJWColor& value);
    QZJWVariant(const QZJWAffine& value);
    QZJWVariant(const QZJWVariant& other);
    QZJWVariant& operator=(const QZJWVariant& other);
    ~QZJWVariant();

    bool operator==(const QZJWVariant& other) const;
    bool operator!=(const QZJWVariant& other) const { return !(*this == other); }

    int32_t type() const;
    bool isNull() const;
    bool isBool() const;
    bool isInt() const;
    bool isUInt() const;
    bool isInt64() const;
    bool isUInt64() const;
    bool isFloat() const;
    bool isDouble() const;
    bool isString() const;
    bool isVec2() const;
    bool isVec3() const;
    bool isVec4() const;
    bool isColor() const;
    bool isAffine() const;
    bool isNumber() const;
    bool isInteger() const;

    bool getBool() const;
    int32_t getInt() const;
    uint32_t getUInt() const;
    int64_t getInt64() const;
    uint64_t getUInt64() const;
    float getFloat() const;
    double getDouble() const;
    std::string getString() const;
    QZJWVec2 getVec2() const;
    QZJWVec3 getVec3() const;
    QZJWVec4 getVec4() const;
    QZJWColor getColor() const;
    QZJWAffine getAffine() const;

    std::string toJsonString() const;
    // Keeps the value when the text is not such an object or does not fit.
    void setFromJsonString(const std::string& text);
    void setFromJsonString(const char* text, size_t length);

private:
    Orvane::Core::Variant mValue;
};

} // namespace QZEdit
