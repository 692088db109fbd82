#include "effects/EffectDataFile.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "template/Config.h"
#include "template/FileCodec.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

namespace {

template <typename T> T saturate(double value) {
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

} // namespace

bool EffectDataFile::read(Config* config, const std::string& name, rapidjson::Document& document) {
    if (config == nullptr) {
        return false;
    }
    // Refuses names that leave the template folder and unreadable files.
    std::unique_ptr<FileCodec> codec(config->loadDataFile(name));
    if (!codec) {
        return false;
    }
    // The text ends at its first NUL. Parsed without recursion and held to
    // the template nesting limit, so a deeply nested file cannot exhaust the
    // stack.
    const char* text = codec->mContent.c_str();
    return TemplateJson::parse(document, text, std::strlen(text)) == TemplateJson::kParsed;
}

bool EffectDataFile::toInt64(const rapidjson::Value& value, int64_t& out) {
    if (value.IsInt64()) {
        out = value.GetInt64();
        return true;
    }
    if (value.IsUint64()) {
        out = std::numeric_limits<int64_t>::max();
        return true;
    }
    if (value.IsNumber()) {
        out = saturate<int64_t>(value.GetDouble());
        return true;
    }
    return false;
}

bool EffectDataFile::toInt(const rapidjson::Value& value, int32_t& out) {
    if (value.IsInt()) {
        out = value.GetInt();
        return true;
    }
    if (value.IsNumber()) {
        out = value.IsInt64() ? saturate<int32_t>(static_cast<double>(value.GetInt64()))
                              : saturate<int32_t>(value.GetDouble());
        return true;
    }
    return false;
}

} // namespace Core
} // namespace Orvane
