#include "edit/resources/QZTrackAnimationPackage.h"

#include <rapidjson/document.h>
#include <rapidjson/pointer.h>

#include "template/Config.h"

namespace QZEdit {

namespace {

// Elements 0 and 1 of an array of at least two integers.
bool readPair(const rapidjson::Document& document, const char* pointer, int32_t& first, int32_t& second) {
    const rapidjson::Value* value = rapidjson::Pointer(pointer).Get(document);
    if (value == nullptr || !value->IsArray() || value->Size() < 2 || !(*value)[0].IsInt() ||
        !(*value)[1].IsInt()) {
        return false;
    }
    first = (*value)[0].GetInt();
    second = (*value)[1].GetInt();
    return true;
}

} // namespace

QZTrackAnimationPackage::QZTrackAnimationPackage(const std::string& folder)
    : QZTrackAnimationPackage(folder, rapidjson::Document()) {}

QZTrackAnimationPackage::QZTrackAnimationPackage(const std::string& folder, rapidjson::Document&& config)
    : QZConfigBasedPackage(QZJWResourceTypeTrackAnimation, folder, &config) {
    if (!config.IsObject()) {
        return;
    }
    QZResourceData& record = data();
    readPair(config, "/size", record.width, record.height);
    readPair(config, "/trackanim/asset_size", mAssetWidth, mAssetHeight);
}

std::string QZTrackAnimationPackage::configContent() {
    Orvane::Core::Config* config = configObject();
    return config != nullptr ? config->configContent() : std::string();
}

} // namespace QZEdit
