// A package's JSON text, and a resource read back from such text.
#pragma once

#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>

#include "edit/resources/QZPackage.h"

namespace Orvane {
namespace Test {

inline std::string packJson(const QZEdit::QZPackage& package) {
    rapidjson::StringBuffer buffer;
    QZEdit::QZJsonWriter writer(buffer);
    package.toJson(writer);
    return buffer.GetString();
}

inline QZEdit::QZJWResource resourceFromText(const std::string& text,
                                             QZEdit::QZEditManagerInternal* manager = nullptr) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    return QZEdit::QZPackage::createResourceFromJson(document, manager);
}

} // namespace Test
} // namespace Orvane
