/*
 * Wraps the engine's variant for the edit interface and turns it into and out of a small JSON
 * object of type bits and value. The constructors and getters translate between the public records
 * and the engine's types, and the rest is forwarded. toJsonString picks the JSON form from the
 * held type. setFromJsonString streams the text through StoredValueReader, which only gathers what
 * it sees, and then decides from the type bits and the JSON kind what to store. A text that is
 * refused at either stage leaves the held value as it was.
 */
#include "edit/values/QZJWVariant.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "foundation/Affine.h"
#include "foundation/Color.h"
#include "foundation/JsonRead.h"
#include "foundation/Variant.h"
#include "foundation/Vec2.h"
#include "foundation/Vec3.h"
#include "foundation/Vec4.h"
#include "template/TemplateJson.h"

using Orvane::Core::Variant;

namespace QZEdit {

namespace {

// What a stored value's text says, gathered while it is read: the first
// "type" and the first "value" member of the top object, as a document
// would give them, and whether the text is an object within the nesting
// bound at all. A value array keeps the first six of its numbers.
struct StoredValueReader : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, StoredValueReader> {
    enum Kind { kAbsent, kOther, kBool, kNumber, kString, kArray };
    // Which member of the top object the next value belongs to. Key sets it, and the value that
    // follows clears it once used, so it never carries over to a later one.
    enum Slot { kNoSlot, kTypeSlot, kValueSlot };

    // Number of objects and arrays now open: 1 is directly inside the root, 2 inside one of its
    // members. With {"type":1,"value":{"type":2}} the inner type arrives at depth 2 and is
    // ignored.
    int depth = 0;
    Slot slot = kNoSlot;
    bool rootIsObject = false;
    bool haveType = false;
    bool haveValue = false;
    // Stays false when the first "type" is not an integer, or there is none, and type may be used
    // only when it is true.
    bool typeIsInt = false;
    int type = 0;
    Kind kind = kAbsent;
    bool flag = false;
    // integer is meaningful only when this is true; number is filled for any numeric value.
    bool isInt64 = false;
    int64_t integer = 0;
    double number = 0.0;
    std::string text;
    bool inValueArray = false;
    bool allNumbers = true;
    // Counts the numbers past the sixth as well, though elements keeps no more than six.
    size_t count = 0;
    float elements[6] = {};

    // A member of the top object, or an element of the value array, that is
    // not a number.
    bool other(Kind k) {
        if (depth == 1) {
            if (slot == kValueSlot) {
                kind = k;
            }
            slot = kNoSlot;
        } else if (depth == 2 && inValueArray) {
            allNumbers = false;
        }
        return true;
    }
    // int32 and int64 say whether a document value of this number would
    // answer IsInt and IsInt64.
    bool numberValue(bool int32, bool int64, int64_t whole, double value) {
        // At depth 1 the number is a member itself; at depth 2 it matters only as a direct element
        // of the value array. Numbers elsewhere are passed over, yet parsing goes on so that the
        // rest of the text is still checked.
        if (depth == 1) {
            if (slot == kTypeSlot) {
                typeIsInt = int32;
                type = static_cast<int>(whole);
            } else if (slot == kValueSlot) {
                kind = kNumber;
                isInt64 = int64;
                integer = whole;
                number = value;
            }
            slot = kNoSlot;
        } else if (depth == 2 && inValueArray) {
            if (count < 6) {
                elements[count] = static_cast<float>(value);
            }
            ++count;
        }
        return true;
    }
    // Handles the opening of objects and arrays alike. The cases look at the depth before this
    // container is counted: 0 is the root, 1 a member of it, and 2 a container nested in the value
    // array, which spoils it as a list of numbers.
    bool enter(bool object) {
        if (depth == 0) {
            rootIsObject = object;
        } else if (depth == 1) {
            if (slot == kValueSlot) {
                kind = object ? kOther : kArray;
                inValueArray = !object;
            }
            slot = kNoSlot;
        } else if (depth == 2 && inValueArray) {
            allNumbers = false;
        }
        // Deeper than a document may be: refused, as the document reader does.
        return ++depth <= Orvane::Core::kMaxTemplateJsonDepth;
    }
    bool leave() {
        // Back at depth 1 a member's container has just ended, so later numbers can no longer be
        // taken for elements of the value array.
        if (--depth == 1) {
            inValueArray = false;
        }
        return true;
    }

    bool Null() { return other(kOther); }
    bool Bool(bool b) {
        if (depth == 1 && slot == kValueSlot) {
            flag = b;
        }
        return other(kBool);
    }
    bool Int(int i) { return numberValue(true, true, i, static_cast<double>(i)); }
    // Small non-negative integers arrive here rather than in Int, so the int32 range has to be
    // tested: 5 passes, while 3000000000 counts as an int64 only.
    bool Uint(unsigned u) { return numberValue(u <= 0x7fffffffu, true, u, static_cast<double>(u)); }
    bool Int64(int64_t i) {
        return numberValue(i >= INT32_MIN && i <= INT32_MAX, true, i, static_cast<double>(i));
    }
    bool Uint64(uint64_t u) {
        // Above INT64_MAX the cast does not keep the number, but isInt64 is then false and only
        // the double form is used.
        return numberValue(u <= 0x7fffffffu, u <= static_cast<uint64_t>(INT64_MAX), static_cast<int64_t>(u),
                           static_cast<double>(u));
    }
    bool Double(double d) {
        // A whole number written as a float (8.0) counts as that integer.
        int64_t whole = 0;
        // The same applies to the type member, so "type": 1.0 is accepted as 1.
        if (Orvane::Core::Json::whole(rapidjson::Value(d), whole)) {
            return numberValue(whole >= INT32_MIN && whole <= INT32_MAX, true, whole, d);
        }
        return numberValue(false, false, 0, d);
    }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        if (depth == 1 && slot == kValueSlot) {
            // The characters are copied with their length, since the parser's pointer need not
            // outlast the callback and the string may contain a zero character.
            text.assign(s, n);
        }
        return other(kString);
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        // Clearing first means that a repeated or unknown name leaves its value without a slot: in
        // {"type":1,"type":128} the second number is dropped.
        slot = kNoSlot;
        if (depth != 1) {
            return true;
        }
        // The first member of each name counts, as a document's FindMember.
        if (!haveType && n == 4 && std::memcmp(s, "type", 4) == 0) {
            haveType = true;
            slot = kTypeSlot;
        } else if (!haveValue && n == 5 && std::memcmp(s, "value", 5) == 0) {
            haveValue = true;
            slot = kValueSlot;
        }
        return true;
    }
    bool StartObject() { return enter(true); }
    bool EndObject(rapidjson::SizeType) { return leave(); }
    bool StartArray() { return enter(false); }
    bool EndArray(rapidjson::SizeType) { return leave(); }
};

} // namespace

QZJWVariant::QZJWVariant() : mValue() {}
QZJWVariant::QZJWVariant(bool value) : mValue(value) {}
QZJWVariant::QZJWVariant(float value) : mValue(value) {}
QZJWVariant::QZJWVariant(double value) : mValue(value) {}
// The fixed-width names stand for different built-in types on different platforms, so the casts
// here and below name the engine constructor's type outright.
QZJWVariant::QZJWVariant(int32_t value) : mValue(static_cast<int>(value)) {}
QZJWVariant::QZJWVariant(uint32_t value) : mValue(static_cast<unsigned int>(value)) {}
QZJWVariant::QZJWVariant(int64_t value) : mValue(static_cast<long long>(value)) {}
QZJWVariant::QZJWVariant(uint64_t value) : mValue(static_cast<unsigned long long>(value)) {}
QZJWVariant::QZJWVariant(const char* value) : mValue(value) {}
QZJWVariant::QZJWVariant(const std::string& value) : mValue(value) {}
QZJWVariant::QZJWVariant(const QZJWVec2& value) : mValue(Orvane::Core::Vec2(value.x, value.y)) {}
QZJWVariant::QZJWVariant(const QZJWVec3& value)
    : mValue(Orvane::Core::Vec3(value.x, value.y, value.z)) {}
QZJWVariant::QZJWVariant(const QZJWVec4& value)
    : mValue(Orvane::Core::Vec4(value.x, value.y, value.z, value.w)) {}
QZJWVariant::QZJWVariant(const QZJWColor& value)
    : mValue(Orvane::Core::Color(value.r, value.g, value.b, value.a)) {}
// The engine's six-float constructor takes the public order (a, b, c, d, tx, ty).
QZJWVariant::QZJWVariant(const QZJWAffine& value)
    : mValue(Orvane::Core::Affine(value.a, value.b, value.c, value.d, value.tx, value.ty)) {}
QZJWVariant::QZJWVariant(const QZJWVariant& other) = default;
QZJWVariant& QZJWVariant::operator=(const QZJWVariant& other) = default;
QZJWVariant::~QZJWVariant() = default;

bool QZJWVariant::operator==(const QZJWVariant& other) const {
    return mValue == other.mValue;
}

int32_t QZJWVariant::type() const { return mValue.type(); }
bool QZJWVariant::isNull() const { return mValue.isNull(); }
bool QZJWVariant::isBool() const { return mValue.isBool(); }
bool QZJWVariant::isInt() const { return mValue.isInt(); }
bool QZJWVariant::isUInt() const { return mValue.isUInt(); }
bool QZJWVariant::isInt64() const { return mValue.isInt64(); }
bool QZJWVariant::isUInt64() const { return mValue.isUInt64(); }
bool QZJWVariant::isFloat() const { return mValue.isFloat(); }
bool QZJWVariant::isDouble() const { return mValue.isDouble(); }
bool QZJWVariant::isString() const { return mValue.isString(); }
bool QZJWVariant::isVec2() const { return mValue.isVec2(); }
bool QZJWVariant::isVec3() const { return mValue.isVec3(); }
bool QZJWVariant::isVec4() const { return mValue.isVec4(); }
bool QZJWVariant::isColor() const { return mValue.isColor(); }
bool QZJWVariant::isAffine() const { return mValue.isAffine(); }
bool QZJWVariant::isNumber() const { return mValue.isNumber(); }
bool QZJWVariant::isInteger() const { return mValue.isInteger(); }

bool QZJWVariant::getBool() const { return mValue.getBool(); }
int32_t QZJWVariant::getInt() const { return mValue.getInt(); }
uint32_t QZJWVariant::getUInt() const { return mValue.getUInt(); }
int64_t QZJWVariant::getInt64() const { return mValue.getInt64(); }
uint64_t QZJWVariant::getUInt64() const { return mValue.getUInt64(); }
float QZJWVariant::getFloat() const { return mValue.getFloat(); }
double QZJWVariant::getDouble() const { return mValue.getDouble(); }
std::string QZJWVariant::getString() const { return mValue.getString(); }

QZJWVec2 QZJWVariant::getVec2() const {
    const Orvane::Core::Vec2 v = mValue.getVec2();
    return {v.x, v.y};
}

QZJWVec3 QZJWVariant::getVec3() const {
    const Orvane::Core::Vec3 v = mValue.getVec3();
    return {v.x, v.y, v.z};
}

QZJWVec4 QZJWVariant::getVec4() const {
    const Orvane::Core::Vec4 v = mValue.getVec4();
    return {v.x, v.y, v.z, v.w};
}

QZJWColor QZJWVariant::getColor() const {
    const Orvane::Core::Color c = mValue.getColor();
    return {c.r(), c.g(), c.b(), c.a()};
}

QZJWAffine QZJWVariant::getAffine() const {
    const Orvane::Core::Affine m = mValue.getAffine();
    // Engine rows: x' = a·x + b·y + tx, so the public c is the engine's b.
    return {m.a, m.c, m.b, m.d, m.tx, m.ty};
}

// Writes the type number first and then the value in the form that setFromJsonString expects for
// it: a plain JSON scalar, or an array of numbers for vectors, colours and affines. A held type
// that none of the branches knows is written as null.
std::string QZJWVariant::toJsonString() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("type");
    writer.Int(mValue.type());
    writer.Key("value");
    auto numbers = [&writer](std::initializer_list<float> values) {
        writer.StartArray();
        for (float v : values) {
            writer.Double(static_cast<double>(v));
        }
        writer.EndArray();
    };
    if (isNull()) {
        writer.Null();
    } else if (isBool()) {
        writer.Bool(getBool());
    } else if (isString()) {
        const std::string text = getString();
        writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    } else if (isInteger()) {
        // 64-bit unsigned values go through their signed form.
        writer.Int64(isUInt64() ? static_cast<int64_t>(getUInt64()) : getInt64());
    } else if (isFloat() || isDouble()) {
        writer.Double(getDouble());
    } else if (isVec2()) {
        const QZJWVec2 v = getVec2();
        numbers({v.x, v.y});
    } else if (isVec3()) {
        const QZJWVec3 v = getVec3();
        numbers({v.x, v.y, v.z});
    } else if (isVec4()) {
        const QZJWVec4 v = getVec4();
        numbers({v.x, v.y, v.z, v.w});
    } else if (isColor()) {
        const QZJWColor c = getColor();
        numbers({c.r, c.g, c.b, c.a});
    } else if (isAffine()) {
        const QZJWAffine m = getAffine();
        // This is the public order, which the engine's six-float constructor takes again on
        // reading, so the coefficients need no rearranging there.
        numbers({m.a, m.b, m.c, m.d, m.tx, m.ty});
    } else {
        writer.Null();
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void QZJWVariant::setFromJsonString(const std::string& text) {
    setFromJsonString(text.data(), text.size());
}

// Parses first and assigns last, so mValue changes only once a complete, well-formed text has been
// matched to its type. A null pointer is read as an empty text, which fails to parse and changes
// nothing.
void QZJWVariant::setFromJsonString(const char* text, size_t length) {
    // A project holds thousands of stored values, each a few dozen bytes:
    // they are read in one pass, without building a document for each.
    alignas(std::max_align_t) char pool[1024];
    rapidjson::MemoryPoolAllocator<> allocator(pool, sizeof(pool), sizeof(pool));
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<>> reader(
        &allocator, 256);
    StoredValueReader stored;
    // The stream is bounded by length, so the text needs no terminating zero. The encoded stream
    // around it skips a UTF-8 byte order mark.
    rapidjson::MemoryStream memory(text != nullptr ? text : "", text != nullptr ? length : 0);
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
    // Iterative parsing keeps its nesting state in the allocator's memory instead of recursing.
    // Anything but whitespace after the root object is an error too.
    if (reader.Parse<rapidjson::kParseIterativeFlag>(stream, stored).IsError() || !stored.rootIsObject ||
        !stored.typeIsInt || !stored.haveValue) {
        return;
    }
    const int t = stored.type;
    const StoredValueReader::Kind kind = stored.kind;
    // From here the type bits are tried in a fixed order, and a bit counts only together with a
    // fitting JSON kind. The first match wins if several bits are set.
    if ((t & 1) != 0 && kind == StoredValueReader::kBool) {
        mValue = Variant(stored.flag);
        return;
    }
    // Whole numbers are kept as signed 64-bit ones, so they do not lose digits through float. With
    // bit 8, 16777217 stays exact, while 2.5 is no int64 and falls through to the float case
    // below.
    if ((t & 0x78) != 0 && kind == StoredValueReader::kNumber && stored.isInt64) {
        mValue = Variant(static_cast<long long>(stored.integer));
        return;
    }
    // Any other number under the low seven bits is narrowed to float. The return stands outside
    // the inner test, so a string or an array under these bits changes nothing, whatever higher
    // bits are set.
    if ((t & 0x7f) != 0) {
        if (kind == StoredValueReader::kNumber) {
            mValue = Variant(static_cast<float>(stored.number));
        }
        return;
    }
    if ((t & 128) != 0 && kind == StoredValueReader::kString) {
        mValue = Variant(stored.text);
        return;
    }
    // Only arrays are left to consider, and a single element that is not a number, as in [1,
    // null], rejects the whole list.
    if (kind != StoredValueReader::kArray || !stored.allNumbers) {
        return;
    }
    const size_t n = stored.count;
    const float* e = stored.elements;
    // A longer list is cut to what the type takes and a shorter one is refused: under 512,
    // [1,2,3,4] gives a Vec3 of 1, 2, 3, and [1,2] leaves the value alone.
    if ((t & 256) != 0 && n >= 2) {
        mValue = Variant(Orvane::Core::Vec2(e[0], e[1]));
    } else if ((t & 512) != 0 && n >= 3) {
        mValue = Variant(Orvane::Core::Vec3(e[0], e[1], e[2]));
    } else if ((t & 1024) != 0 && n >= 4) {
        mValue = Variant(Orvane::Core::Vec4(e[0], e[1], e[2], e[3]));
    } else if ((t & 4096) != 0 && n >= 4) {
        mValue = Variant(Orvane::Core::Color(e[0], e[1], e[2], e[3]));
    } else if ((t & 8192) != 0 && n >= 6) {
        mValue = Variant(Orvane::Core::Affine(e[0], e[1], e[2], e[3], e[4], e[5]));
    }
}

} // namespace QZEdit
