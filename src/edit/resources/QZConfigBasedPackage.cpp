/*
 * Turns a template folder into a package record by decoding its config.json and copying out size,
 * length, description and identity. The file type is set only after the text was read and
 * accepted, so it doubles as the success mark that isValid tests. Whether the declared module type
 * fits the resource type is a separate question, answered by isKindValid through the table in
 * expectedModuleType. The full configuration waits until configObject is first called.
 */
#include "edit/resources/QZConfigBasedPackage.h"

#include <algorithm>
#include <vector>

#include "template/Config.h"
#include "template/ConfigUtils.h"
#include "template/FileCodec.h"
#include "template/TemplateJson.h"

namespace QZEdit {

QZConfigBasedPackage::QZConfigBasedPackage(QZJWResourceType type, const std::string& folder)
    : QZConfigBasedPackage(type, folder, nullptr) {}

QZConfigBasedPackage::QZConfigBasedPackage(QZJWResourceType type, const std::string& folder,
                                           rapidjson::Document* config)
    : QZPackage(type) {
    QZResourceData& record = data();
    // Set before the read, so the folder stays on record even when its config.json cannot be used.
    record.resourcePath = folder;
    std::string text;
    if (!readConfigText(folder, text)) {
        return;
    }
    Orvane::Core::ConfigUtils utils(text, std::vector<Orvane::Core::JwReplaceableAssetInfo>(), false);
    if (!utils.isValid()) {
        return;
    }
    mModuleType = utils.getModuleType();
    record.width = static_cast<int32_t>(utils.getWidth());
    record.height = static_cast<int32_t>(utils.getHeight());
    record.duration = static_cast<double>(utils.getDuration());
    record.fileType = QZJWFileTypeTemplate;
    record.description = utils.getDescription();
    record.packageUUid = utils.getUUid();
    rapidjson::Document parsed;
    // This second parse runs only for a caller that wants the document. Swapping after success
    // leaves the caller's document untouched when parsing fails.
    if (config != nullptr && Orvane::Core::TemplateJson::parse(parsed, text.data(), text.size()) ==
                                 Orvane::Core::TemplateJson::kParsed) {
        config->Swap(parsed);
    }
}

QZConfigBasedPackage::~QZConfigBasedPackage() = default;

// The file type test matters beside the module type: for a type with no template folder the
// expected value is 0, which is also the initial mModuleType, so a failed read would otherwise
// match.
bool QZConfigBasedPackage::isKindValid() const {
    return resourceData().fileType == QZJWFileTypeTemplate &&
           mModuleType == expectedModuleType(resourceData().resourceType);
}

// The package keeps ownership, so the returned pointer is good only as long as the package lives.
Orvane::Core::Config* QZConfigBasedPackage::configObject() {
    if (!mConfig) {
        mConfig = std::make_unique<Orvane::Core::Config>(resourceData().resourcePath);
    }
    return mConfig.get();
}

int QZConfigBasedPackage::expectedModuleType(QZJWResourceType type) {
    // Module types are the template makers' numbering, not ours.
    switch (type) {
    case QZJWResourceTypeSticker:
        return 66;
    case QZJWResourceTypeTextStyle:
        return 7;
    case QZJWResourceTypeTextBubble:
        return 6;
    case QZJWResourceTypeTextAnimation:
        return 8;
    case QZJWResourceTypeFilter:
        return 2;
    case QZJWResourceTypeTransition:
        return 1;
    case QZJWResourceTypeAnimation:
        return 4;
    case QZJWResourceTypeVideoEffect:
        return 3;
    case QZJWResourceTypeTrackAnimation:
        return 5;
    default:
        return 0;
    }
}

bool QZConfigBasedPackage::readConfigText(const std::string& folder, std::string& text) {
    // An empty path would name the file system's root.
    if (folder.empty()) {
        return false;
    }
    // Through the codec, as the template's Config reads it: packed templates
    // are as usable as plain ones.
    const std::string path = folder + "/config.json";
    Orvane::Core::FileCodec codec(Orvane::Core::FileCodec::getFileCodecVersion(path));
    if (!codec.decodePack(path)) {
        return false;
    }
    // Takes the smaller of the declared length and the bytes held, so the copy stays inside the
    // buffer: 500 declared with 480 held copies 480.
    const size_t length = static_cast<size_t>(std::min<uint64_t>(codec.mLength, codec.mContent.size()));
    text.assign(codec.mContent.data(), length);
    return true;
}

} // namespace QZEdit
