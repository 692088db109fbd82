#include "edit/values/QZJWVariant.h"

#include <cstddef>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "foundation/Affine.h"
#include "foundation/Color.h"
#include "foundation/Variant.h"
#include "foundation/Vec2.h"
#include "foundation/Vec3.h"
#include "foundation/Vec4.h"
#include "template/TemplateJson.h"

using Orvane::Core::Variant;

namespace QZEdit {

QZJWVariant::QZJWVariant() : mValue(new Variant()) {}
QZJWVariant::QZJWVariant(bool value) : mValue(new Variant(value)) {}
QZJWVariant::QZJWVariant(float value) : mValue(new Variant(value)) {}
QZJWVariant::QZJWVariant(double value) : mValue(new Variant(value)) {}
QZJWVariant::QZJWVariant(int32_t value) : mValue(new Variant(static_cast<int>(value))) {}
QZJWVariant::QZJWVariant(uint32_t value) : mValue(new Variant(static_cast<unsigned int>(value))) {}
QZJWVariant::QZJWVariant(int64_t value) : mValue(new Variant(static_cast<long long>(value))) {}
QZJWVariant::QZJWVariant(uint64_t value) : mValue(new Variant(static_cast<unsigned long long>(value))) {}
QZJWVariant::QZJWVariant(const char* value) : mValue(new Variant(value)) {}
QZJWVariant::QZJWVariant(const std::string& value) : mValue(new Variant(value)) {}
QZJWVariant::QZJWVariant(const QZJWVec2& value) : mValue(new Variant(Orvane::Core::Vec2(value.x, value.y))) {}
QZJWVariant::QZJWVariant(const QZJWVec3& value)
    : mValue(new Variant(Orvane::Core::Vec3(value.x, value.y, value.z))) {}
QZJWVariant::QZJWVariant(const QZJWVec4& value)
    : mValue(new Variant(Orvane::Core::Vec4(value.x, value.y, value.z, value.w))) {}
QZJWVariant::QZJWVariant(const QZJWColor& value)
    : mValue(new Variant(Orvane::Core::Color(value.r, value.g, value.b, value.a))) {}
// The engine's six-float constructor takes the public order (a, b, c, d, tx, ty).
QZJWVariant::QZJWVariant(const QZJWAffine& value)
    : mValue(new Variant(Orvane::Core::Affine(value.a, value.b, value.c, value.d, value.tx, value.ty))) {}
QZJWVariant::QZJWVariant(const QZJWVariant& other) : mValue(new Variant(*other.mValue)) {}

QZJWVariant& QZJWVariant::operator=(const QZJWVariant& other) {
    if (this != &other) {
        *mValue = *other.mValue;
    }
    return *this;
}

QZJWVariant::~QZJWVariant() = default;

bool QZJWVariant::operator==(const QZJWVariant& other) const {
    return *mValue == *other.mValue;
}

int32_t QZJWVariant::type() const { return mValue->type(); }
bool QZJWVariant::isNull() const { return mValue->isNull(); }
bool QZJWVariant::isBool() const { return mValue->isBool(); }
bool QZJWVariant::isInt() const { return mValue->isInt(); }
bool QZJWVariant::isUInt() const { return mValue->isUInt(); }
bool QZJWVariant::isInt64() const { return mValue->isInt64(); }
bool QZJWVariant::isUInt64() const { return mValue->isUInt64(); }
bool QZJWVariant::isFloat() const { return mValue->isFloat(); }
bool QZJWVariant::isDouble() const { return mValue->isDouble(); }
bool QZJWVariant::isString() const { return mValue->isString(); }
bool QZJWVariant::isVec2() const { return mValue->isVec2(); }
bool QZJWVariant::isVec3() const { return mValue->isVec3(); }
bool QZJWVariant::isVec4() const { return mValue->isVec4(); }
bool QZJWVariant::isColor() const { return mValue->isColor(); }
bool QZJWVariant::isAffine() const { return mValue->isAffine(); }
bool QZJWVariant::isNumber() const { return mValue->isNumber(); }
bool QZJWVariant::isInteger() const { return mValue->isInteger(); }

bool QZJWVariant::getBool() const { return mValue->getBool(); }
int32_t QZJWVariant::getInt() const { return mValue->getInt(); }
uint32_t QZJWVariant::getUInt() const { return mValue->getUInt(); }
int64_t QZJWVariant::getInt64() const { return mValue->getInt64(); }
uint64_t QZJWVariant::getUInt64() const { return mValue->getUInt64(); }
float QZJWVariant::getFloat() const { return mValue->getFloat(); }
double QZJWVariant::getDouble() const { return mValue->getDouble(); }
std::string QZJWVariant::getString() const { return mValue->getString(); }

QZJWVec2 QZJWVariant::getVec2() const {
    const Orvane::Core::Vec2 v = mValue->getVec2();
    return {v.x, v.y};
}

QZJWVec3 QZJWVariant::getVec3() const {
    const Orvane::Core::Vec3 v = mValue->getVec3();
    return {v.x, v.y, v.z};
}

QZJWVec4 QZJWVariant::getVec4() const {
    const Orvane::Core::Vec4 v = mValue->getVec4();
    return {v.x, v.y, v.z, v.w};
}

QZJWColor QZJWVariant::getColor() const {
    const Orvane::Core::Color c = mValue->getColor();
    return {c.r(), c.g(), c.b(), c.a()};
}

QZJWAffine QZJWVariant::getAffine() const {
    const Orvane::Core::Affine m = mValue->getAffine();
    // Engine rows: x' = a·x + b·y + tx, so the public c is the engine's b.
    return {m.a, m.c, m.b, m.d, m.tx, m.ty};
}

std::string QZJWVariant::toJsonString() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("type");
    writer.Int(mValue->type());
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

void QZJWVariant::setFromJsonString(const char* text, size_t length) {
    // A stored value is a few dozen bytes, and a project holds thousands of
    // them: its document lives in a buffer on the stack instead of taking a
    // fresh heap block for each value.
    alignas(std::max_align_t) char pool[1024];
    rapidjson::MemoryPoolAllocator<> allocator(pool, sizeof(pool), sizeof(pool));
    rapidjson::Document document(&allocator, 256);
    if (Orvane::Core::TemplateJson::parse(document, text, length) !=
            Orvane::Core::TemplateJson::kParsed ||
        !document.IsObject()) {
        return;
    }
    const auto typeIt = document.FindMember("type");
    const auto valueIt = document.FindMember("value");
    if (typeIt == document.MemberEnd() || !typeIt->value.IsInt() || valueIt == document.MemberEnd()) {
        return;
    }
    const int t = typeIt->value.GetInt();
    const rapidjson::Value& v = valueIt->value;
    if ((t & 1) != 0 && v.IsBool()) {
        *mValue = Variant(v.GetBool());
        return;
    }
    if ((t & 0x78) != 0 && v.IsInt64()) {
        *mValue = Variant(static_cast<long long>(v.GetInt64()));
        return;
    }
    if ((t & 0x7f) != 0) {
        if (v.IsNumber()) {
            *mValue = Variant(static_cast<float>(v.GetDouble()));
        }
        return;
    }
    if ((t & 128) != 0 && v.IsString()) {
        *mValue = Variant(std::string(v.GetString(), v.GetStringLength()));
        return;
    }
    if (!v.IsArray()) {
        return;
    }
    std::vector<float> e;
    for (const auto& element : v.GetArray()) {
        if (!element.IsNumber()) {
            return;
        }
        e.push_back(static_cast<float>(element.GetDouble()));
    }
    if ((t & 256) != 0 && e.size() >= 2) {
        *mValue = Variant(Orvane::Core::Vec2(e[0], e[1]));
    } else if ((t & 512) != 0 && e.size() >= 3) {
        *mValue = Variant(Orvane::Core::Vec3(e[0], e[1], e[2]));
    } else if ((t & 1024) != 0 && e.size() >= 4) {
        *mValue = Variant(Orvane::Core::Vec4(e[0], e[1], e[2], e[3]));
    } else if ((t & 4096) != 0 && e.size() >= 4) {
        *mValue = Variant(Orvane::Core::Color(e[0], e[1], e[2], e[3]));
    } else if ((t & 8192) != 0 && e.size() >= 6) {
        *mValue = Variant(Orvane::Core::Affine(e[0], e[1], e[2], e[3], e[4], e[5]));
    }
}

} // namespace QZEdit
