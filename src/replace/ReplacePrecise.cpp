// Precise entries of a replace description ("replaces"): addressed by key
// instead of by replaceable-asset index. Key mode looks among the applier's
// sources for an asset's ui key; layer mode searches the composition tree
// for layers of a UI key.

#include <rapidjson/document.h>

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderManager.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"
#include "replace/ReplaceSourceManager2.h"
#include "template/AssetConfig.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

namespace {

constexpr int kPreciseMedia = 1;
constexpr int kPreciseTextImage = 2;
constexpr int kPrecisePowerText = 3;
constexpr int kKeyMode = 1;

// Members that are left out keep these defaults. An entry that isn't an object therefore has type
// 0, which preciseReplace ignores, and an empty key, which makes the replace methods return before
// they touch a source.
struct PreciseEntry {
    int type = 0;
    std::string key;
    int keyMode = kKeyMode;
    std::string file;
    // Borrowed, not owned: it points into the entry passed to the constructor, so this object must
    // not outlive that JSON. Null when the entry has no "attr" object; mediaAttr and textAttr then
    // return default attributes.
    const rapidjson::Value* attr = nullptr;

    explicit PreciseEntry(const rapidjson::Value& entry) {
        if (!entry.IsObject()) {
            return;
        }
        for (auto m = entry.MemberBegin(); m != entry.MemberEnd(); ++m) {
            const std::string name(m->name.GetString(), m->name.GetStringLength());
            const rapidjson::Value& v = m->value;
            if (name == "type") {
                TemplateJson::getInt(v, type);
            } else if (name == "d_key" && v.IsString()) {
                // The explicit length keeps a string with an embedded zero character whole. When
                // "d_key" occurs twice, the last string wins.
                key.assign(v.GetString(), v.GetStringLength());
            } else if (name == "key_mode") {
                TemplateJson::getInt(v, keyMode);
            } else if (name == "file" && v.IsString()) {
                file.assign(v.GetString(), v.GetStringLength());
            } else if (name == "attr" && v.IsObject()) {
                attr = &v;
            }
        }
    }

    ReplaceSourceManager2::MediaAttr mediaAttr() const {
        return attr != nullptr ? ReplaceSourceManager2::MediaAttr::fromJson(*attr) : ReplaceSourceManager2::MediaAttr();
    }
    ReplaceSourceManager2::TextAttr textAttr() const {
        return attr != nullptr ? ReplaceSourceManager2::TextAttr::fromJson(*attr) : ReplaceSourceManager2::TextAttr();
    }
};

// The asset a source carries as its configuration text.
bool parseAsset(AVSource* source, rapidjson::Document& asset) {
    const std::string text = source->getConfigJson();
    // The object test matters to the callers, as rapidjson allows FindMember on objects only.
    return TemplateJson::parse(asset, text.data(), text.size()) == TemplateJson::kParsed && asset.IsObject();
}

// Needs an asset that is already known to be an object. "ui" must be an object as well, since
// layer mode goes on to look up "type" inside it.
bool isImageTextAsset(const rapidjson::Value& asset) {
    auto ui = asset.FindMember("ui");
    return ui != asset.MemberEnd() && ui->value.IsObject() && AssetConfig(asset).mReplaceable;
}

} // namespace

// Takes just the type from the parsed entry and hands on the raw JSON, from which the chosen
// method builds its own PreciseEntry. Other types do nothing.
void ReplaceSourceManager2::preciseReplace(const rapidjson::Value& entry) {
    const PreciseEntry precise(entry);
    switch (precise.type) {
    case kPreciseMedia:
        preciseMediaReplace(entry);
        break;
    case kPreciseTextImage:
        preciseTextReplace(entry);
        break;
    case kPrecisePowerText:
        precisePowerTextReplace(entry);
        break;
    default:
        break;
    }
}

// Collects the matches, in the order of mSourceKeys, into a vector of its own, so the walk over
// the keys has ended before a caller starts replacing sources.
std::vector<AVSource*> ReplaceSourceManager2::selectSources(
    const std::string& key, const std::function<bool(AVSource*, const rapidjson::Value&)>& accept) {
    std::vector<AVSource*> selected;
    for (const std::string& sourceKey : mSourceKeys) {
        AVSource* source = mManager->source(sourceKey);
        rapidjson::Document asset;
        if (source == nullptr || !parseAsset(source, asset)) {
            continue;
        }
        // The key is compared first, so accept sees just the assets with the right key. The asset
        // lives for this pass of the loop, so accept must not keep a reference to it.
        if (AssetConfig(asset).mUiKey == key && accept(source, asset)) {
            selected.push_back(source);
        }
    }
    // Also reached when sources have the key but accept turned them all down.
    if (selected.empty()) {
        JWLogWarn("Can't find source with key '%s'!", key.c_str());
    }
    return selected;
}

std::vector<RenderAVLayer*> ReplaceSourceManager2::findLayers(RenderComp* root, const std::string& key) {
    std::vector<RenderLayer*> found;
    if (root != nullptr) {
        root->digLayersByUIKey(key, found);
    }
    std::vector<RenderAVLayer*> layers;
    for (RenderLayer* layer : found) {
        // A layer must both carry the AV bit and be a RenderAVLayer to be returned.
        if ((layer->layerType() & kLayerTypeAV) == 0) {
            continue;
        }
        if (auto* av = dynamic_cast<RenderAVLayer*>(layer)) {
            layers.push_back(av);
        }
    }
    // Tests the search result before the filter: a key that matches just non-AV layers gives an
    // empty return value without this warning.
    if (found.empty()) {
        JWLogWarn("Can't find replaceable layer with key '%s'!", key.c_str());
    }
    return layers;
}

void ReplaceSourceManager2::preciseMediaReplace(const rapidjson::Value& entry) {
    const PreciseEntry precise(entry);
    if (precise.key.empty()) {
        return;
    }
    if (!FileManager::exist(precise.file)) {
        JWLogWarn("file:%s is not exist!", precise.file.c_str());
        return;
    }
    const MediaAttr attr = precise.mediaAttr();
    // Key mode replaces the sources themselves, with one replaceWithMediaFile call for each. Layer
    // mode below makes a single source and shows it in the layers found.
    if (precise.keyMode == kKeyMode) {
        for (AVSource* old : selectSources(precise.key, [](AVSource*, const rapidjson::Value&) { return true; })) {
            replaceWithMediaFile(old, precise.file, attr, nullptr);
        }
        return;
    }
    const std::vector<RenderAVLayer*> layers = findLayers(mManager, precise.key);
    // One media source for every layer found.
    const std::string key = mManager->createAVFileSource(precise.file, Unique::GenerateID(), std::string(), 0.0);
    AVSource* media = key.empty() ? nullptr : mManager->source(key);
    if (media != nullptr && media->isValid()) {
        showMediaInLayers(media, attr, layers);
    }
    // Recorded whenever a key was returned, even if the source proved invalid or no layer was
    // found.
    if (!key.empty()) {
        mNewSources.push_back(key);
    }
}

void ReplaceSourceManager2::preciseTextReplace(const rapidjson::Value& entry) {
    const PreciseEntry precise(entry);
    if (precise.key.empty()) {
        return;
    }
    const TextAttr attr = precise.textAttr();
    if (precise.keyMode == kKeyMode) {
        // Works in two passes: all images are drawn from the assets first, and just then are
        // sources changed, so no drawing depends on an image already shown.
        std::vector<std::pair<AVSource*, std::string>> images;
        for (AVSource* source : selectSources(precise.key, [](AVSource*, const rapidjson::Value& asset) {
                 return isImageTextAsset(asset);
             })) {
            rapidjson::Document asset;
            // The result can go unchecked because selectSources has just parsed the same source's
            // text with success.
            parseAsset(source, asset);
            images.emplace_back(source, drawTextImage(asset, attr, mTextImageCallback));
        }
        for (const auto& image : images) {
            if (image.second.empty() || !FileManager::exist(image.second)) {
                JWLogError("draw text failed!");
                continue;
            }
            // Read before showImage runs, so the position goes to the layers that used the source
            // beforehand, whatever that call does to the set.
            const auto users = image.first->passesUseThisSource();
            if (showImage(image.first, image.second) && attr.positionSet) {
                for (RenderAVLayer* layer : users) {
                    placeLayer(layer, attr.position);
                }
            }
        }
        return;
    }
    for (RenderAVLayer* layer : findLayers(mManager, precise.key)) {
        AVSource* source = layer->layerSource();
        rapidjson::Document asset;
        std::string path;
        // The order of the tests matters: isImageTextAsset proves that "ui" is an object before it
        // is indexed, and HasMember proves that "type" exists before it is read, as rapidjson's
        // operator[] must not be used on a missing member.
        if (source != nullptr && parseAsset(source, asset) && AssetConfig(asset).mUiKey == precise.key &&
            isImageTextAsset(asset) && asset["ui"].HasMember("type")) {
            int uiType = 0;
            if (TemplateJson::getInt(asset["ui"]["type"], uiType) && uiType == 2) {
                path = drawTextImage(asset, attr, mTextImageCallback);
            }
        }
        // Collects the failures from above: a null source, another ui key, a ui type other than 2
        // and a failed drawing all leave path empty. Past this point source is not null.
        if (path.empty()) {
            JWLogError("draw text failed!");
            continue;
        }
        if (showImage(source, path) && attr.positionSet) {
            placeLayer(layer, attr.position);
        }
    }
}

void ReplaceSourceManager2::precisePowerTextReplace(const rapidjson::Value& entry) {
    const PreciseEntry precise(entry);
    if (precise.key.empty()) {
        return;
    }
    const TextAttr attr = precise.textAttr();
    if (precise.keyMode == kKeyMode) {
        // Key mode filters on the text source type here; layer mode makes the same test inside its
        // own loop.
        for (AVSource* source : selectSources(precise.key, [](AVSource* s, const rapidjson::Value&) {
                 return s->sourceType() == kAVSourceTypeText;
             })) {
            replacePowerText(source, attr, nullptr);
        }
        return;
    }
    // The search starts at mComp, while the media and text image methods start at mManager. The
    // layer is passed along here, where key mode passes null.
    for (RenderAVLayer* layer : findLayers(mComp, precise.key)) {
        AVSource* source = layer->layerSource();
        if (source != nullptr && source->sourceType() == kAVSourceTypeText) {
            replacePowerText(source, attr, layer);
        }
    }
}

} // namespace Core
} // namespace Orvane
