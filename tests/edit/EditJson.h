#pragma once

// The JSON text an edit object writes, and text parsed back for checks.

#include <gtest/gtest.h>

#include <string>

#include <rapidjson/document.h>

#include "edit/values/QZJsonWriter.h"

namespace QZEdit {
namespace Test {

template <class Writable> std::string jsonOf(Writable& object) {
    rapidjson::StringBuffer buffer;
    QZJsonWriter writer(buffer);
    object.toJson(writer);
    return buffer.GetString();
}

inline rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

} // namespace Test
} // namespace QZEdit
