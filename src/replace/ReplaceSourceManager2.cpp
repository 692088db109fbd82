/*
 * Applies a JSON replace description to a composition tree, swapping placeholder sources for media
 * files, text images or edited power texts. A static replace builds a short-lived applier and runs
 * it once. A context with a dynamic template goes through records; other input is parsed here,
 * where entries first act on the replaceable asset at their own index and the "replaces" lists run
 * afterwards. Media are opened as new sources, wrapped in a fit composition where sizes differ,
 * then put in place of the old source. Once past the first guard, each run ends in cleanUp, which
 * unloads sources that no layer uses.
 */
#include "replace/ReplaceSourceManager2.h"

#include <string>

#include <rapidjson/document.h>
#include <rapidjson/pointer.h>

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/sources/SourceManager.h"
#include "composition/tree/RenderContext.h"
#include "composition/tree/RenderManager.h"
#include "composition/tree/ReplaceApplier.h"
#include "composition/tree/ReplaceSourceManagerBase.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"
#include "replace/ReplaceSourceManager.h"
#include "template/AssetConfig.h"
#include "template/Config.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

namespace {

// Kinds of entry.
constexpr int kEntryMedia = 1;
constexpr int kEntryTextImage = 2;
constexpr int kEntryPowerText = 3;
// Kinds of asset an entry may need.
constexpr int kAssetMedia = 1;
constexpr int kAssetText = 6;

// Installs the applier for the render manager and context while linked.
class InstalledApplier : public ReplaceApplier {
public:
    // Runs during static initialization of gInstalledApplier, so the applier is registered without
    // any call from elsewhere.
    InstalledApplier() { ReplaceApplier::install(this); }

    void replace(RenderContext* context, const std::string& json, TextImageCallback callback) override {
        ReplaceSourceManager2::replace(context, json, std::move(callback));
    }
    void replace(RenderComp* comp, std::vector<std::string> sourceKeys, const std::string& json, Config* config,
                 TextImageCallback callback) override {
        ReplaceSourceManager2::replace(comp, std::move(sourceKeys), json, config, std::move(callback));
    }
    ReplaceSourceManagerBase* createReplaceSourceManager(RenderManager* manager) override {
        // Nothing here keeps the pointer, so whoever asked for the manager has to own it.
        return new ReplaceSourceManager(manager);
    }
};

InstalledApplier gInstalledApplier;

// `object` must be a JSON object, since FindMember requires one. The result points into the parsed
// document and is valid only while that document lives.
const rapidjson::Value* entryObjectMember(const rapidjson::Value& object, const char* name) {
    auto member = object.FindMember(name);
    return member != object.MemberEnd() && member->value.IsObject() ? &member->value : nullptr;
}

// An asset's key as the template writes it, without the load's prefix.
std::string writtenKey(const std::string& key, const std::string& prefix) {
    // With prefix "t1_", "t1_photo" gives "photo", while "photo" comes back unchanged; an empty
    // prefix matches and removes nothing.
    return key.compare(0, prefix.size(), prefix) == 0 ? key.substr(prefix.size()) : key;
}

// What a replaceable asset is, for the line that says an entry does not fit it.
std::string assetKindName(int assetType) {
    switch (assetType) {
    case kAssetMedia:
        return "a picture or video";
    case 3:
        return "a composition";
    case 4:
        return "a solid";
    case kAssetText:
        return "a text";
    default:
        return "an asset of type " + std::to_string(assetType);
    }
}

} // namespace

// The context serves as both the manager and the root composition. A null context leaves mManager
// null, which makes replace return at once.
ReplaceSourceManager2::ReplaceSourceManager2(RenderContext* context, TextImageCallback callback)
    : mRenderContext(context),
      mManager(context),
      mComp(context),
      mConfig(context != nullptr ? context->config() : nullptr),
      mTextImageCallback(std::move(callback)) {}

// mRenderContext stays null here, so replace never takes the dynamic branch for a composition,
// whatever type `config` reports.
ReplaceSourceManager2::ReplaceSourceManager2(RenderComp* comp, std::vector<std::string> sourceKeys, Config* config,
                                             TextImageCallback callback)
    : mManager(comp != nullptr ? comp->manager() : nullptr),
      mComp(comp),
      mSourceKeys(std::move(sourceKeys)),
      mConfig(config),
      mTextImageCallback(std::move(callback)) {}

// Without a Config there are no replaceable assets to count, so entries are not applied by index
// and only their "replaces" lists have an effect.
ReplaceSourceManager2::ReplaceSourceManager2(RenderComp* comp, std::vector<std::string> sourceKeys,
                                             TextImageCallback callback)
    : ReplaceSourceManager2(comp, std::move(sourceKeys), nullptr, std::move(callback)) {}

void ReplaceSourceManager2::replace(RenderContext* context, const std::string& json, TextImageCallback callback) {
    ReplaceSourceManager2 applier(context, std::move(callback));
    applier.replace(json);
}

void ReplaceSourceManager2::replace(RenderComp* comp, std::vector<std::string> sourceKeys, const std::string& json,
                                    Config* config, TextImageCallback callback) {
    ReplaceSourceManager2 applier(comp, std::move(sourceKeys), config, std::move(callback));
    applier.replace(json);
}

void ReplaceSourceManager2::replace(RenderComp* comp, std::vector<std::string> sourceKeys, const std::string& json,
                                    TextImageCallback callback) {
    ReplaceSourceManager2 applier(comp, std::move(sourceKeys), nullptr, std::move(callback));
    applier.replace(json);
}

// The guard comes first because both branches end in cleanUp, which uses mManager unchecked.
void ReplaceSourceManager2::replace(const std::string& json) {
    if (json.empty() || mManager == nullptr) {
        return;
    }
    // The template type is a set of bits, so a template counts as dynamic whatever other bits are
    // set with that one.
    if (mRenderContext != nullptr && mConfig != nullptr && (mConfig->templateType() & kTemplateTypeDynamic) != 0) {
        for (const ReplaceableData& data : getReplacedLayers(json)) {
            applyReplaceable(data);
        }
        cleanUp();
        return;
    }
    // Depth-limited and without recursion: a description is outside input.
    rapidjson::Document document;
    if (TemplateJson::parse(document, json.data(), json.size()) != TemplateJson::kParsed || !document.IsArray()) {
        JWLogError("replace json parse error!");
        cleanUp();
        return;
    }
    // These point into `document`, so they must be used before it goes out of scope. Collecting
    // them first makes precise replacements run after every index entry and act on the result.
    std::vector<const rapidjson::Value*> precise;
    for (rapidjson::SizeType i = 0; i < document.Size(); ++i) {
        // The index is the position in the array, skipped elements included: in [null, {...}] the
        // object has index 1 and addresses the second replaceable asset.
        const rapidjson::Value& entry = document[i];
        if (!entry.IsObject()) {
            continue;
        }
        // replaceableSource reads mConfig without a check, so this test is its precondition.
        if (mConfig != nullptr) {
            applyEntry(i, entry);
        }
        auto replaces = entry.FindMember("replaces");
        if (replaces != entry.MemberEnd() && replaces->value.IsArray()) {
            precise.push_back(&replaces->value);
        }
    }
    for (const rapidjson::Value* list : precise) {
        for (auto element = list->Begin(); element != list->End(); ++element) {
            preciseReplace(*element);
        }
    }
    cleanUp();
}

// Settles the entry's kind first, then finds the matching placeholder and hands over to the media
// or text path. Later tests override earlier ones: a "main_file" turns a text image into media,
// and a "power_text" object beats both. So {"type": 2, "main_file": "a.png"} is media, and adding
// "power_text": {} makes it a power text.
void ReplaceSourceManager2::applyEntry(size_t index, const rapidjson::Value& entry) {
    int kind = kEntryMedia;
    auto type = entry.FindMember("type");
    if (type != entry.MemberEnd()) {
        TemplateJson::getInt(type->value, kind);
    }
    std::string path;
    Json::stringMember(entry, "main_file", path);
    if (!path.empty() && kind == kEntryTextImage) {
        kind = kEntryMedia;
    }
    const rapidjson::Value* attrObject = entryObjectMember(entry, "power_text");
    if (attrObject != nullptr) {
        kind = kEntryPowerText;
    } else {
        attrObject = entryObjectMember(entry, "attr");
    }

    if (kind != kEntryMedia) {
        // A power text needs a text asset, since it edits text data; a text image replaces the
        // source and is accepted for any asset kind here.
        AVSource* source = replaceableSource(
            index, kind == kEntryPowerText ? "a power text" : "a text image",
            [kind](int assetType) { return kind != kEntryPowerText || assetType == kAssetText; });
        if (source == nullptr) {
            return;
        }
        const TextAttr attr = attrObject != nullptr ? TextAttr::fromJson(*attrObject) : TextAttr();
        if (kind == kEntryPowerText) {
            // The text values are written again for each layer with the same result; the pass per
            // layer matters for the position. A source that no layer uses gets no change.
            for (RenderAVLayer* layer : source->passesUseThisSource()) {
                replacePowerText(source, attr, layer);
            }
        } else if (kind == kEntryTextImage) {
            replaceTextImage(source, attr);
        }
        return;
    }
    // A media entry without a file leaves the placeholder alone, though its "replaces" list is
    // still collected by the caller.
    if (path.empty()) {
        return;
    }
    AVSource* oldSource =
        replaceableSource(index, "a media file", [](int assetType) { return assetType == kAssetMedia; });
    if (oldSource == nullptr) {
        return;
    }
    MediaAttr attr;
    const rapidjson::Value* v = rapidjson::GetValueByPointer(entry, "/volume");
    if (v != nullptr && v->IsNumber()) {
        attr.assetInfo.volume = static_cast<float>(v->GetDouble());
    }
    v = rapidjson::GetValueByPointer(entry, "/loop");
    if (v != nullptr) {
        TemplateJson::getInt(*v, attr.assetInfo.loop);
    }
    if (attrObject != nullptr) {
        attr = MediaAttr::fromJson(*attrObject);
    }
    replaceWithMediaFile(oldSource, path, attr, nullptr);
}

// Counts only replaceable assets, in the Config's order. With assets background (fixed), photo and
// title (both replaceable), index 0 is photo and index 1 is title. An index past the end gives
// null without a log line, and callers treat null as nothing to do.
AVSource* ReplaceSourceManager2::replaceableSource(size_t index, const char* entryKind,
                                                  const std::function<bool(int assetType)>& accept) {
    size_t count = 0;
    for (AssetConfig* asset : mConfig->getAssets()) {
        if (asset == nullptr || !asset->mReplaceable) {
            continue;
        }
        // The count is compared before it is raised, so the first replaceable asset answers to
        // index 0.
        if (count++ != index) {
            continue;
        }
        // A mismatch ends the search instead of trying the next asset, which would shift the entry
        // onto a placeholder it was not written for. The logged number is one-based.
        if (!accept(asset->mAssetType)) {
            JWLogWarn("Replace: entry %zu, %s, does not fit replaceable asset \"%s\", %s; it changes nothing",
                      index + 1, entryKind, writtenKey(asset->mKey, mConfig->prefix()).c_str(),
                      assetKindName(asset->mAssetType).c_str());
            return nullptr;
        }
        return mManager->source(asset->mKey);
    }
    return nullptr;
}

// The generated ID gives each opening its own source, even for the same path. A source that
// registers but turns out invalid is removed again, so a failure leaves no entry behind.
AVSource* ReplaceSourceManager2::openMediaSource(const std::string& path, const std::string& configJson) {
    const std::string key = mManager->createAVFileSource(path, Unique::GenerateID(), configJson, 0.0);
    AVSource* media = key.empty() ? nullptr : mManager->source(key);
    if (media == nullptr || !media->isValid()) {
        if (!key.empty()) {
            mManager->removeSource(key, true);
        }
        return nullptr;
    }
    return media;
}

// The file is opened before anything is changed, so a bad path leaves the placeholder showing. A
// null `layer` means all users of `oldSource`; with a layer given, the sources are not swapped and
// the caller has to point that layer at the result.
AVSource* ReplaceSourceManager2::replaceWithMediaFile(AVSource* oldSource, const std::string& path,
                                                      const MediaAttr& attr, RenderAVLayer* layer) {
    AVSource* media = openMediaSource(path, std::string());
    if (media == nullptr) {
        return nullptr;
    }
    AVSource* shown = replaceMediaFile(media, oldSource, attr, layer);
    // The description moves along with the placeholder, so that a later replacement can still read
    // its "size" from the shown source.
    shown->setConfigJson(oldSource->getConfigJson());
    if (layer == nullptr) {
        mManager->replaceAVSource(oldSource, shown, media);
    }
    // When a fit composition is shown, the media behind it is a second source, recorded here under
    // its own key.
    if (shown != media) {
        mNewSources.push_back(media->key());
    }
    return shown;
}

// Chooses between the bare media and a fit composition, and places the layers, but does not switch
// any layer's source itself. For a 1080 x 1920 placeholder, a 1920 x 1080 file with adapt type 2
// gets a composition, while a 1080 x 1920 file is shown directly.
AVSource* ReplaceSourceManager2::replaceMediaFile(AVSource* newSource, AVSource* oldSource, const MediaAttr& attr,
                                                  RenderAVLayer* layer) {
    std::vector<RenderAVLayer*> layers;
    if (layer != nullptr) {
        layers.push_back(layer);
    } else if (oldSource != nullptr) {
        const auto users = oldSource->passesUseThisSource();
        layers.assign(users.begin(), users.end());
    }
    if (newSource == nullptr || !newSource->isValid() || oldSource == nullptr) {
        return newSource;
    }
    int width = 0;
    int height = 0;
    // The target size comes from the attributes, then from "size" in the old source's description,
    // then from the old source itself. The last step sets both sides, so a half-read "size" such
    // as [1080, "x"] leaves no mixed result.
    if (attr.sizeSet) {
        width = attr.width;
        height = attr.height;
    } else {
        rapidjson::Document config;
        const std::string text = oldSource->getConfigJson();
        const rapidjson::Value* size = nullptr;
        if (TemplateJson::parse(config, text.data(), text.size()) == TemplateJson::kParsed && config.IsObject()) {
            size = rapidjson::GetValueByPointer(config, "/size");
        }
        if (!(size != nullptr && size->IsArray() && size->Size() >= 2 &&
              TemplateJson::getInt((*size)[0], width) && TemplateJson::getInt((*size)[1], height))) {
            width = oldSource->width(false);
            height = oldSource->height(false);
        }
    }

    AVSource* shown = newSource;
    const bool sameSize = newSource->width(false) == width && newSource->height(false) == height;
    // Equal sizes need no fitting except for the transform type, whose matrix can move the picture
    // even then.
    if (attr.adaptType != kMediaAdaptNone && (attr.adaptType == kMediaAdaptTransform || !sameSize)) {
        RenderManager* manager = oldSource->manager();
        RenderComp* fit = createCompToCrop(manager, width, height, newSource, attr, true);
        // If the composition or its source cannot be made, `shown` stays the bare media, so the
        // replacement still happens without the fit.
        if (fit != nullptr) {
            const std::string key = manager->createCompSource(fit, Unique::GenerateID(), std::string());
            AVSource* compSource = key.empty() ? nullptr : manager->source(key);
            if (compSource != nullptr) {
                shown = compSource;
                mNewComps.push_back(fit->name());
            }
        }
    }
    // Goes to the media itself and not to the composition around it.
    newSource->setSourceExtraAttribute(attr.assetInfo);
    if (attr.positionSet) {
        for (RenderAVLayer* placed : layers) {
            placeLayer(placed, attr.position);
        }
    }
    return shown;
}

// All layers share one media source, but each gets its own fit decision, because the placeholder
// it showed before may have another size.
void ReplaceSourceManager2::showMediaInLayers(AVSource* media, const MediaAttr& attr,
                                              const std::vector<RenderAVLayer*>& layers) {
    for (RenderAVLayer* layer : layers) {
        AVSource* shown = replaceMediaFile(media, layer->layerSource(), attr, layer);
        layer->setSourceID(shown->key(), true);
        if (shown != media) {
            mNewSources.push_back(shown->key());
        }
    }
}

// Must run after the replacements, since a placeholder counts as unused only once its layers show
// something else. The time notification comes last, after the unused sources have been unloaded.
void ReplaceSourceManager2::cleanUp() {
    for (const auto& entry : mManager->allSources()) {
        if (entry.second != nullptr && entry.second->passesUseThisSource().empty()) {
            mManager->unloadSource(entry.second);
        }
    }
    if (mManager->sourceManager() != nullptr) {
        mManager->sourceManager()->timeChanged();
    }
}

} // namespace Core
} // namespace Orvane
