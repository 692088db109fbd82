#pragma once

#include <memory>
#include <string>

#include <rapidjson/document.h>

namespace Orvane {
namespace Test {

// A parsed JSON text; a null value when it does not parse, so that a typo in
// a test shows up as a failed expectation rather than a crash.
inline std::unique_ptr<rapidjson::Document> parseJson(const std::string& text) {
    auto document = std::make_unique<rapidjson::Document>();
    document->Parse(text.c_str(), text.size());
    if (document->HasParseError()) {
        document->SetNull();
    }
    return document;
}

} // namespace Test
} // namespace Orvane
