/*
 * Reads two sizes from a track animation's config.json, the frame's into the resource record and
 * the asset's into its own members, once the base class constructor has had the document.
 */
#include "edit/resources/QZTrackAnimationPackage.h"

#include <rapidjson/document.h>
#include <rapidjson/pointer.h>

#include "foundation/JsonRead.h"
#include "template/Config.h"

namespace QZEdit {

namespace {

// Elements 0 and 1 of an array of at least two integers.
bool readPair(const rapidjson::Document& document, const char* pointer, int32_t& first, int32_t& second) {
    const rapidjson::Value* value = rapidjson::Pointer(pointer).Get(document);
    int32_t a = 0;
    int32_t b = 0;
    // Both numbers go into locals first, so an array such as [720, "x"] changes neither output.
    if (value == nullptr || !value->IsArray() || value->Size() < 2 ||
        !Orvane::Core::Json::whole((*value)[0], a) || !Orvane::Core::Json::whole((*value)[1], b)) {
        return false;
    }
    first = a;
    second = b;
    return true;
}

} // namespace

QZTrackAnimationPackage::QZTrackAnimationPackage(const std::string& folder)
    : QZTrackAnimationPackage(folder, rapidjson::Document()) {}

QZTrackAnimationPackage::QZTrackAnimationPackage(const std::string& folder, rapidjson::Document&& config)
    : QZConfigBasedPackage(QZJWResourceTypeTrackAnimation, folder, &config) {
    // A new rapidjson::Document is null, not an object, so one that was never filled ends here.
    if (!config.IsObject()) {
        return;
    }
    QZResourceData& record = data();
    readPair(config, "/size", record.width, record.height);
    readPair(config, "/trackanim/asset_size", mAssetWidth, mAssetHeight);
}

std::string QZTrackAnimationPackage::configContent() {
    Orvane::Core::Config* config = configObject();
    // An empty string stands for a template without a Config.
    return config != nullptr ? config->configContent() : std::string();
}

} // namespace QZEdit
