// Reading the "attr" and "power_text" objects of a replace description.
// Members of the wrong type, and array elements of the wrong type, are
// skipped and keep what they would have set.

#include <cmath>
#include <limits>

#include <rapidjson/document.h>

#include "foundation/JsonRead.h"
#include "replace/ReplaceSourceManager2.h"
#include "template/ReplaceDescriptionCheck.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

namespace {

// Elements 0 and 1 of a number array into x and y, each only when it is a
// number that stays finite as a float (NaN or overflow would poison
// transforms and sizes); true when one was read.
bool readPoint(const rapidjson::Value& value, Vec2& point) {
    if (!value.IsArray()) {
        return false;
    }
    float xy[2] = {point.x, point.y};
    if (Json::numbers(value, xy, 2, Json::kFiniteFloat) == 0) {
        return false;
    }
    point = Vec2(xy[0], xy[1]);
    return true;
}

// Calls `read(name, value)` for each member of an object.
template <typename Read>
void forEachMember(const rapidjson::Value& object, Read read) {
    if (!object.IsObject()) {
        return;
    }
    for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m) {
        read(std::string(m->name.GetString(), m->name.GetStringLength()), m->value);
    }
}

} // namespace

ReplaceSourceManager2::MediaAttr ReplaceSourceManager2::MediaAttr::fromJson(const rapidjson::Value& object) {
    MediaAttr attr;
    forEachMember(object, [&attr](const std::string& name, const rapidjson::Value& v) {
        float f = 0.0f;
        int n = 0;
        if (name == "position" || name == "position_ali") {
            attr.positionSet = readPoint(v, attr.position) || attr.positionSet;
        } else if (name == "size" && v.IsArray()) {
            for (rapidjson::SizeType i = 0; i < v.Size() && i < 2; ++i) {
                // Sizes outside what a texture can be would ask for huge allocations.
                if (TemplateJson::getInt(v[i], n) && n >= 1 && n <= kMaxTemplateTextureSize) {
                    (i == 0 ? attr.width : attr.height) = n;
                    attr.sizeSet = true;
                }
            }
        } else if (name == "adapt_type" && TemplateJson::getInt(v, n) && ReplaceDescriptionCheck::adaptTypeKnown(n)) {
            attr.adaptType = n;
        } else if (name == "transform" && v.IsArray() && v.Size() == 6) {
            float t[6];
            bool all = true;
            for (rapidjson::SizeType i = 0; i < 6; ++i) {
                all = Json::number(v[i], t[i], Json::kFiniteFloat) && all;
            }
            if (all) {
                // Rows of a 2x3 matrix: x' = t0 x + t1 y + t2, y' = t3 x + t4 y + t5.
                attr.transform.a = t[0];
                attr.transform.b = t[1];
                attr.transform.tx = t[2];
                attr.transform.c = t[3];
                attr.transform.d = t[4];
                attr.transform.ty = t[5];
            }
        } else if (name == "loop" && TemplateJson::getInt(v, n)) {
            attr.assetInfo.loop = n;
        } else if (name == "volume" && Json::number(v, f, Json::kFiniteFloat)) {
            attr.assetInfo.volume = f;
        } else if (name == "clip_start" && Json::number(v, f, Json::kFiniteFloat)) {
            attr.assetInfo.clipStart = static_cast<double>(f);
        } else if (name == "clip_end" && Json::number(v, f, Json::kFiniteFloat)) {
            attr.assetInfo.clipEnd = static_cast<double>(f);
        }
    });
    return attr;
}

ReplaceSourceManager2::TextAttr ReplaceSourceManager2::TextAttr::fromJson(const rapidjson::Value& object) {
    TextAttr attr;
    forEachMember(object, [&attr](const std::string& name, const rapidjson::Value& v) {
        float f = 0.0f;
        if (name == "text" && v.IsString()) {
            attr.text.assign(v.GetString(), v.GetStringLength());
            attr.textSet = true;
        } else if (name == "adapt" && v.IsBool()) {
            attr.adapt = v.GetBool();
            attr.adaptSet = true;
        } else if (name == "fill" && v.IsString()) {
            attr.fill = Color(std::string(v.GetString(), v.GetStringLength()));
        } else if (name == "stroke" && v.IsString()) {
            attr.stroke = Color(std::string(v.GetString(), v.GetStringLength()));
        } else if (name == "stroke_width" && Json::number(v, f, Json::kFiniteFloat)) {
            attr.strokeWidth = f;
            attr.strokeWidthSet = true;
        } else if (name == "size" && Json::number(v, f, Json::kFiniteFloat) && std::fabs(f) < 2147483520.0f) {
            attr.size = static_cast<int>(f);
        } else if (name == "stroke_over_fill" && v.IsBool()) {
            attr.strokeOverFill = v.GetBool();
            attr.strokeOverFillSet = true;
        } else if (name == "font_family" && v.IsString()) {
            attr.fontFamily.assign(v.GetString(), v.GetStringLength());
        } else if (name == "font_file" && v.IsString()) {
            attr.fontFile.assign(v.GetString(), v.GetStringLength());
        } else if (name == "position" || name == "position_ali") {
            attr.positionSet = readPoint(v, attr.position) || attr.positionSet;
        }
    });
    return attr;
}

} // namespace Core
} // namespace Orvane
