// Replace descriptions of dynamic templates. The user's main files were
// placed into segment compositions when the template was built; an entry
// with a main file changes layers inside the segments that show that file,
// an entry without one changes layers anywhere by UI key.

#include <rapidjson/document.h>

#include "composition/dynamic/DynamicSegmentComp.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/DynamicConstructResult.h"
#include "composition/tree/RenderContext.h"
#include "foundation/FileManager.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "replace/DynamicLayerSearch.h"
#include "replace/ReplaceSourceManager2.h"
#include "template/Config.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

namespace {

// Values of an element's "type" that applyReplaceable() acts on. Any other value, including the 0
// of a missing or non-integer "type", is kept in the record but changes no layer.
constexpr int kKindMedia = 1;
constexpr int kKindTextImage = 2;
constexpr int kKindPowerText = 3;

// Null when the member is missing. The pointer leads into the parsed document, so it must not
// outlive it, and `object` must already be known to be a JSON object.
const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    auto found = object.FindMember(name);
    return found != object.MemberEnd() ? &found->value : nullptr;
}

// What an element says to put into its layers.
void readElement(const rapidjson::Value& element, ReplaceSourceManager2::ReplaceableData& data) {
    data.file = Json::stringOr(element, "file");
    int type = 0;
    if (const rapidjson::Value* value = member(element, "type")) {
        TemplateJson::getInt(*value, type);
    }
    const rapidjson::Value* attr = member(element, "attr");
    if (attr != nullptr && !attr->IsObject()) {
        attr = nullptr;
    }
    if (type == kKindMedia && attr != nullptr) {
        data.mediaAttr = ReplaceSourceManager2::MediaAttr::fromJson(*attr);
    } else if (type == kKindTextImage || type == kKindPowerText) {
        if (attr != nullptr) {
            data.textAttr = ReplaceSourceManager2::TextAttr::fromJson(*attr);
        }
        const rapidjson::Value* text = member(element, "text");
        // The "text" inside "attr" wins over the element's own: with "A" in "attr" and "B" beside
        // it, the layers get "A". An empty string in "attr" counts as set and wins too.
        if (!data.textAttr.textSet && text != nullptr && text->IsString()) {
            data.textAttr.text.assign(text->GetString(), text->GetStringLength());
            data.textAttr.textSet = true;
        }
    }
    // A file makes a text element a media one; it keeps the text attributes
    // it read but shows the file with default media attributes.
    data.kind = type == kKindTextImage && !data.file.empty() ? kKindMedia : type;
}

} // namespace

std::vector<ReplaceSourceManager2::ReplaceableData> ReplaceSourceManager2::getReplacedLayers(
    const std::string& json) {
    std::vector<ReplaceableData> records;
    if (mConfig == nullptr || mConfig->replaceJson().empty()) {
        return records;
    }
    // Lives only for this call, so the records must hold copies of what they need and no pointers
    // obtained from member().
    rapidjson::Document document;
    if (TemplateJson::parse(document, json.data(), json.size()) != TemplateJson::kParsed || !document.IsArray()) {
        JWLogWarn("Replace config parse error!");
        return records;
    }
    if ((mConfig->templateType() & kTemplateTypeDynamic) == 0) {
        JWLogWarn("Support dynamic template only");
        return records;
    }
    handleDynamicTemplate(document, records);
    return records;
}

void ReplaceSourceManager2::handleDynamicTemplate(const rapidjson::Value& root, std::vector<ReplaceableData>& out) {
    if (!root.IsArray()) {
        return;
    }
    long mainFileCount = 0;
    for (rapidjson::SizeType i = 0; i < root.Size(); ++i) {
        const rapidjson::Value& entry = root[i];
        if (!entry.IsObject()) {
            JWLogWarn("Replace entry %u is not an object, skipped", i);
            continue;
        }
        // Numbered as the Config numbers the files the timeline is built around.
        const std::string mainFile = Json::stringOr(entry, "main_file");
        // Only entries with a main file use up a number: for main files "a", none, "b" the indexes
        // are 0, -1, 1. The count moves before "replaces" is checked, so an entry that has a main
        // file but nothing to replace still shifts the ones after it.
        const long mainFileIndex = mainFile.empty() ? -1 : mainFileCount++;
        const rapidjson::Value* replaces = member(entry, "replaces");
        if (replaces == nullptr || !replaces->IsArray()) {
            continue;
        }
        for (rapidjson::SizeType j = 0; j < replaces->Size(); ++j) {
            const rapidjson::Value& element = (*replaces)[j];
            ReplaceableData data;
            if (!element.IsObject()) {
                JWLogWarn("Replace element %u of entry %u is not an object, skipped", j, i);
                // A blank record holds the place of a bad element, so the j-th element of an entry
                // stays the j-th of that entry's records. An entry without a "replaces" array adds
                // no records at all.
                out.push_back(data);
                continue;
            }
            readElement(element, data);
            data.mainFile = mainFile;
            findDynamicLayers(element, mainFileIndex, j, data);
            // With no layer found, the file and texts already read are dropped as well, and the
            // blank record keeps the place.
            if (!data.enabled) {
                data = ReplaceableData();
            }
            out.push_back(std::move(data));
        }
    }
}

void ReplaceSourceManager2::findDynamicLayers(const rapidjson::Value& element, long mainFileIndex,
                                              rapidjson::SizeType index, ReplaceableData& data) {
    findDynamicTemplateLayers(mRenderContext, element, mainFileIndex, index, data.layers, data.comps);
    // A record is enabled exactly when the search found at least one layer; applyReplaceable()
    // skips the others.
    data.enabled = !data.layers.empty();
    if (data.enabled) {
        return;
    }
    // A negative index marks an entry without a main file, whose layers are looked up by UI key,
    // so the warning names the key. Otherwise it names the main file.
    if (mainFileIndex < 0) {
        const rapidjson::Value* key = member(element, "d_key");
        JWLogWarn("Can't find d_key:%s", key != nullptr && key->IsString() ? key->GetString() : "");
    } else {
        JWLogWarn("Can't find replaceable layer on %s!", data.mainFile.c_str());
    }
}

void ReplaceSourceManager2::applyReplaceable(const ReplaceableData& data) {
    if (!data.enabled || data.layers.empty()) {
        return;
    }
    switch (data.kind) {
    case kKindMedia: {
        // Opened once and shared by all layers of the record. When it can't be opened, the layers
        // keep what they show and mNewSources stays as it was.
        AVSource* media = openMediaSource(data.file, std::string());
        if (media == nullptr) {
            return;
        }
        showMediaInLayers(media, data.mediaAttr, data.layers);
        mNewSources.push_back(media->key());
        break;
    }
    case kKindTextImage:
        applyDynamicTextImage(data);
        break;
    case kKindPowerText:
        for (RenderAVLayer* layer : data.layers) {
            // Power text is changed in each layer's own source, so no new source is opened or
            // recorded, and a layer without a source is passed over.
            if (layer->layerSource() != nullptr) {
                replacePowerText(layer->layerSource(), data.textAttr, layer);
            }
        }
        break;
    default:
        break;
    }
}

// Draws the text once, from the description of the first layer's source, and shows that one image
// in every layer of the record. The layers must not be empty, since front() is undefined on an
// empty vector; applyReplaceable() checks this before calling. Each early return comes before any
// layer is touched, so a failure leaves the whole record as it was.
void ReplaceSourceManager2::applyDynamicTextImage(const ReplaceableData& data) {
    AVSource* first = data.layers.front()->layerSource();
    if (first == nullptr) {
        return;
    }
    const std::string config = first->getConfigJson();
    rapidjson::Document asset;
    if (TemplateJson::parse(asset, config.data(), config.size()) != TemplateJson::kParsed || !asset.IsObject()) {
        return;
    }
    // The "ui" object has to be there before drawing; a source whose JSON lacks it is left alone.
    const rapidjson::Value* ui = member(asset, "ui");
    if (ui == nullptr || !ui->IsObject()) {
        return;
    }
    const std::string path = drawTextImage(asset, data.textAttr, mTextImageCallback);
    // Drawing can fail by giving no path or by giving one where no file exists; both end here.
    if (path.empty() || !FileManager::exist(path)) {
        JWLogError("draw text failed!");
        return;
    }
    // The first source's JSON goes along with the new image, whereas plain media is opened with an
    // empty string in its place.
    AVSource* image = openMediaSource(path, config);
    if (image == nullptr) {
        return;
    }
    for (RenderAVLayer* layer : data.layers) {
        // Only the source changes here: no media attributes are applied, unlike the media case,
        // which goes through showMediaInLayers().
        layer->setSourceID(image->key(), true);
    }
    mNewSources.push_back(image->key());
}

} // namespace Core
} // namespace Orvane
