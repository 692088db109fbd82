/*
 * Applies JSON replace descriptions to the sources and layers of a composition, along two paths.
 * replace_s acts at once: it sends each array element to a media or a text method, which finds its
 * targets by UI key, either among the manager's sources or among the layers of the tree.
 * getReplacedLayers reads the replace JSON held by the Config instead. For a dynamic template it
 * returns records of the layers found, which can then be passed to replace; for other templates it
 * writes texts straight into the sources and returns an empty list. Records hold layer pointers,
 * so they must not outlive those layers.
 */
#include "replace/ReplaceSourceManager.h"

#include <set>

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "foundation/FileManager.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"
#include "replace/DynamicLayerSearch.h"
#include "replace/ReplaceSourceManager2.h"
#include "template/AssetConfig.h"
#include "template/Config.h"
#include "template/TemplateJson.h"
#include "text/TextBuilder.h"
#include "text/TextSourceProvider.h"
#include "text/UserTextData.h"

namespace Orvane {
namespace Core {

namespace {

constexpr int kAssetTypeText = 6;
// Value of "ui_key_mode" that picks targets by source. Other values, and a missing member, which
// reads as 0, pick them by layer.
constexpr int kSourceKeyMode = 1;
// A still image never ends: one frame at this rate.
constexpr double kStillFps = 1e-10;
// Length in frames for media that isn't a still, long enough not to cut it short: at 30 frames a
// second it would last about 386 days.
constexpr long long kMediaFrames = 1000000000LL;

bool intMember(const rapidjson::Value& object, const char* name, int& out) {
    return Json::wholeMember(object, name, out);
}

// The result points into object and is valid as long as that JSON is. Null stands for both a
// missing member and one of another type.
const rapidjson::Value* objectMember(const rapidjson::Value& object, const char* name) {
    auto member = object.FindMember(name);
    return member != object.MemberEnd() && member->value.IsObject() ? &member->value : nullptr;
}

// The first two numbers of an array member.
bool pairMember(const rapidjson::Value& object, const char* name, bool integers, float& a, float& b) {
    auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsArray() || member->value.Size() < 2) {
        return false;
    }
    const rapidjson::Value& x = member->value[0];
    const rapidjson::Value& y = member->value[1];
    int whole = 0;
    // Both elements are checked before either is written, so [0.5, "x"] returns false and leaves a
    // and b as the caller set them. Further elements are ignored.
    if (integers ? !(Json::whole(x, whole) && Json::whole(y, whole)) : !(x.IsNumber() && y.IsNumber())) {
        return false;
    }
    a = static_cast<float>(x.GetDouble());
    b = static_cast<float>(y.GetDouble());
    return true;
}

// The asset's "ui_key", or "" when its configuration text has none.
std::string assetUIKey(const AVSource* source) {
    rapidjson::Document asset;
    const std::string& text = source->getConfigJson();
    return TemplateJson::parse(asset, text.data(), text.size()) != TemplateJson::kParsed
               ? std::string()
               : AssetConfig(asset).mUiKey;
}

uint32_t packedColor(const Color& c) {
    // convertColor takes alpha first, ahead of red, green and blue.
    return TextBuilder::convertColor(c.a(), c.r(), c.g(), c.b());
}

} // namespace

ReplaceSourceManager::ReplaceSourceManager(RenderManager* manager) : mManager(manager) {}

ReplaceSourceManager::~ReplaceSourceManager() = default;

// Null for a null manager, and also when the manager's replace object is of another class, which
// the dynamic_cast detects.
ReplaceSourceManager* ReplaceSourceManager::of(RenderManager* manager) {
    return manager != nullptr ? dynamic_cast<ReplaceSourceManager*>(manager->replaceSourceManager()) : nullptr;
}

void ReplaceSourceManager::replace_s(const std::string& json) {
    rapidjson::Document document;
    if (TemplateJson::parse(document, json.data(), json.size()) == TemplateJson::kParsed &&
        document.IsArray()) {
        replace_s(static_cast<const rapidjson::Value&>(document));
    }
}

// Elements are applied in array order, so a later one works on the sources and layers that an
// earlier one left behind. Elements that aren't objects or have no whole "source_type" are skipped
// without stopping the rest.
void ReplaceSourceManager::replace_s(const rapidjson::Value& array) {
    if (!array.IsArray()) {
        return;
    }
    for (const rapidjson::Value& element : array.GetArray()) {
        int type = -1;
        if (!element.IsObject() || !intMember(element, "source_type", type)) {
            continue;
        }
        if (type == 0 || type == 1) {
            processMediaFile_s(element);
        } else if (type == 2) {
            processText_s(element);
        }
    }
}

// Without an "attr" object the defaults come back. The Set flags tell the callers which values
// were really given, so a position of 0, 0 differs from none.
ReplaceSourceManager::MediaAttr ReplaceSourceManager::readMediaAttr(const rapidjson::Value& element) {
    MediaAttr attr;
    const rapidjson::Value* object = objectMember(element, "attr");
    if (object == nullptr) {
        return attr;
    }
    attr.positionSet = pairMember(*object, "position_ali", false, attr.position.x, attr.position.y);
    const rapidjson::Value* size = Json::member(*object, "size");
    int w = 0;
    int h = 0;
    // Both numbers must be whole before either is stored, so sizeSet never goes with half a size.
    // [400, "x"] leaves the size unset.
    if (size != nullptr && size->IsArray() && size->Size() >= 2 && Json::whole((*size)[0], w) &&
        Json::whole((*size)[1], h)) {
        attr.width = w;
        attr.height = h;
        attr.sizeSet = true;
    }
    intMember(*object, "adapt_type", attr.adaptType);
    return attr;
}

ReplaceSourceManager::TextAttr ReplaceSourceManager::readTextAttr(const rapidjson::Value& element) {
    TextAttr attr;
    const rapidjson::Value* object = objectMember(element, "power_text");
    if (object == nullptr) {
        return attr;
    }
    attr.textSet = Json::stringMember(*object, "text", attr.text);
    auto adapt = object->FindMember("adapt");
    if (adapt != object->MemberEnd() && adapt->value.IsBool()) {
        attr.adapt = adapt->value.GetBool();
        // Tells an explicit false from a missing member: without the flag, applyPowerText leaves
        // the builder's adaptive setting alone.
        attr.adaptSet = true;
    }
    std::string fill;
    if (Json::stringMember(*object, "fill", fill)) {
        attr.fill = Color(fill);
    }
    auto size = object->FindMember("size");
    if (size != object->MemberEnd() && size->value.IsNumber()) {
        // The cast drops the fraction: 24.9 becomes 24, and 0.5 becomes 0, which applyPowerText
        // treats as a given size.
        attr.size = static_cast<int>(size->value.GetDouble());
    }
    Json::stringMember(*object, "font_family", attr.fontFamily);
    attr.positionSet = pairMember(*object, "position_ali", false, attr.position.x, attr.position.y);
    return attr;
}

RenderComp* ReplaceSourceManager::createCompToCrop(int width, int height, AVSource* source, int adaptType) {
    if (source == nullptr) {
        return nullptr;
    }
    // This description numbers its adapt types 1 fit, 2 stretch, anything
    // else fill.
    ReplaceSourceManager2::MediaAttr attr;
    attr.adaptType = adaptType == 1 ? kMediaAdaptFit : adaptType == 2 ? kMediaAdaptStretch : kMediaAdaptFill;
    const bool still = source->fileType() == kAVFileTypeImage;
    // For a still, one frame at 1e-10 frames a second lasts 1e10 seconds. Other media get
    // kMediaFrames at the default rate of TimeUnit.
    const TimeUnit length = still ? TimeUnit(1LL, kStillFps) : TimeUnit(kMediaFrames, TimeUnit().fps());
    return ReplaceSourceManager2::createCompToCrop(mManager, width, height, source, attr, length);
}

// Returns the key of the source that layers should show. A 1280x720 file for a 1280x720 box is
// used directly, while a 1920x1080 file is wrapped in a comp of 1280x720 and that comp's source
// key is returned. configJson is used just for the wrapped case. An empty result means there is
// nothing to show, and callers then keep the old source.
std::string ReplaceSourceManager::shownKey(AVSource* fileSource, int width, int height, int adaptType,
                                           const std::string& configJson) {
    if (fileSource->width(false) == width && fileSource->height(false) == height) {
        return fileSource->key();
    }
    RenderComp* fit = createCompToCrop(width, height, fileSource, adaptType);
    if (fit == nullptr) {
        return std::string();
    }
    return mManager->createCompSource(fit, Unique::GenerateID(), configJson);
}

std::vector<RenderAVLayer*> ReplaceSourceManager::layersWithUIKey(const std::string& key) {
    std::vector<RenderLayer*> found;
    // An empty key is not searched for and gives no layers.
    if (!key.empty()) {
        mManager->digLayersByUIKey(key, found);
    }
    std::vector<RenderAVLayer*> layers;
    for (RenderLayer* layer : found) {
        auto* av = dynamic_cast<RenderAVLayer*>(layer);
        if (av != nullptr && (layer->layerType() & kLayerTypeAV) != 0) {
            layers.push_back(av);
        }
    }
    return layers;
}

// Needs a manager, a UI key and an existing file; otherwise nothing changes. Source mode swaps out
// the sources that have the key, and layer mode gives the layers found a new source one by one.
void ReplaceSourceManager::processMediaFile_s(const rapidjson::Value& element) {
    std::string file;
    std::string key;
    Json::stringMember(element, "main_file", file);
    Json::stringMember(element, "ui_key", key);
    if (mManager == nullptr || key.empty() || !FileManager::exist(file)) {
        return;
    }
    int mode = 0;
    intMember(element, "ui_key_mode", mode);
    const MediaAttr attr = readMediaAttr(element);
    if (mode == kSourceKeyMode) {
        for (const auto& entry : mManager->allSources()) {
            AVSource* old = entry.second;
            if (assetUIKey(old) != key) {
                continue;
            }
            // Held as a copy taken before any change, because setSourceID below moves the layers
            // off the old source while this set is being walked.
            const std::set<RenderAVLayer*> users = old->passesUseThisSource();
            // Made anew for each matching source, where layer mode shares one file source among
            // its layers.
            const std::string fileKey = mManager->createAVFileSource(file, Unique::GenerateID(), std::string(), 0.0);
            AVSource* fileSource = mManager->source(fileKey);
            if (fileSource == nullptr || !fileSource->isValid()) {
                continue;
            }
            // The box is the old source's own size here; a size or position in attr plays no part
            // in this mode.
            const std::string shown =
                shownKey(fileSource, old->width(false), old->height(false), attr.adaptType, old->getConfigJson());
            if (shown.empty()) {
                continue;
            }
            // Layers are moved to the new source first, and the old comp and source are removed
            // after that, so that these layers don't refer to a source that is gone.
            for (RenderAVLayer* layer : users) {
                layer->setSourceID(shown, true);
            }
            // The comp is reached through old, so it has to be dealt with before old itself is
            // removed.
            if (RenderComp* shownComp = old->sourceComp()) {
                mManager->removeComp(shownComp->name(), true);
            }
            mManager->removeSource(old->key(), true);
        }
        return;
    }
    const std::vector<RenderAVLayer*> layers = layersWithUIKey(key);
    // Leaves before a file source is created that no layer would show.
    if (layers.empty()) {
        return;
    }
    const std::string fileKey = mManager->createAVFileSource(file, Unique::GenerateID(), std::string(), 0.0);
    AVSource* fileSource = mManager->source(fileKey);
    if (fileSource == nullptr || !fileSource->isValid()) {
        return;
    }
    for (RenderAVLayer* layer : layers) {
        AVSource* old = layer->layerSource();
        // A given size applies to each layer found; without one, each layer keeps its own. With
        // [400, 300], a 640x360 layer gets a 400x300 box.
        const int width = attr.sizeSet ? attr.width : layer->width(false);
        const int height = attr.sizeSet ? attr.height : layer->height(false);
        const std::string shown =
            shownKey(fileSource, width, height, attr.adaptType, old != nullptr ? old->getConfigJson() : std::string());
        if (shown.empty()) {
            continue;
        }
        layer->setSourceID(shown, true);
        // The old source goes when its last user has moved away. If two matching layers share it,
        // the first pass still finds the second layer using it and keeps it, and the second pass
        // removes it. A user outside the matches keeps it alive.
        if (old != nullptr && old->passesUseThisSource().empty()) {
            // Fetched before removeSource, since old must not be used after that call.
            RenderComp* oldComp = old->sourceComp();
            mManager->removeSource(old->key(), true);
            if (oldComp != nullptr) {
                mManager->removeComp(oldComp->name(), true);
            }
        }
        if (attr.positionSet) {
            ReplaceSourceManager2::placeLayer(layer, attr.position);
        }
    }
}

// Converts the attributes for ReplaceSourceManager2 and then does what the converted form doesn't
// carry: the adaptive flag and the placement of the given layers. source must not be null. layers
// is used just when positionSet is true, so callers may pass an empty list otherwise.
void ReplaceSourceManager::applyPowerText(AVSource* source, const TextAttr& attr,
                                          const std::vector<RenderAVLayer*>& layers) {
    ReplaceSourceManager2::TextAttr converted;
    converted.text = attr.text;
    converted.textSet = attr.textSet;
    converted.fontFamily = attr.fontFamily;
    converted.fill = attr.fill;
    converted.size = attr.size;
    converted.position = attr.position;
    converted.positionSet = attr.positionSet;
    // Passes null for the layer, as the layers are placed at the end of this method, with the text
    // box start taken into account.
    ReplaceSourceManager2::replacePowerText(source, converted, nullptr);
    UserTextData* data = source->getUserTextData();
    if (data != nullptr && attr.size == 0) {
        // Size 0 counts here too.
        data->setFontSize(0);
    }
    TextSourceProvider* provider = source->getTextProvider();
    if (attr.adaptSet && provider != nullptr && provider->getTextBuilder() != nullptr) {
        provider->getTextBuilder()->setAdaptive(attr.adapt, false);
    }
    if (attr.positionSet) {
        for (RenderAVLayer* layer : layers) {
            // Read after the text and the adaptive flag have been set, so the start belongs to the
            // new text. Stays at 0, 0 when there is no builder.
            Vec2 boxStart(0.0f, 0.0f);
            if (provider != nullptr && provider->getTextBuilder() != nullptr) {
                boxStart = Vec2(static_cast<float>(provider->getTextBuilder()->textBoxStartX()),
                                static_cast<float>(provider->getTextBuilder()->textBoxStartY()));
            }
            ReplaceSourceManager2::placeLayer(layer, attr.position, boxStart);
        }
    }
}

void ReplaceSourceManager::processText_s(const rapidjson::Value& element) {
    std::string key;
    Json::stringMember(element, "ui_key", key);
    if (mManager == nullptr || key.empty()) {
        return;
    }
    int mode = 0;
    intMember(element, "ui_key_mode", mode);
    TextAttr attr = readTextAttr(element);
    if (mode == kSourceKeyMode) {
        // Kept apart because the loop clears attr.positionSet for the text call and puts it back
        // afterwards, so the next source starts from the same attributes.
        const bool place = attr.positionSet;
        for (const auto& entry : mManager->allSources()) {
            AVSource* source = entry.second;
            if (source->sourceType() != kAVSourceTypeText || assetUIKey(source) != key) {
                continue;
            }
            // Taken before the text is applied; the position then goes to the layers that used the
            // source at that time.
            const std::set<RenderAVLayer*> users = source->passesUseThisSource();
            // The text is applied first without a position or layers, and a second call places the
            // layers once the text is in.
            attr.positionSet = false;
            applyPowerText(source, attr, {});
            attr.positionSet = place;
            if (place) {
                // Carries the position for the layers and no new text. The size of -1 keeps the
                // size 0 branch in applyPowerText from running.
                applyPowerText(source, TextAttr{attr.position, Color(-1.0f, -1.0f, -1.0f, -1.0f), -1, "", "",
                                                false, true, false, false},
                               std::vector<RenderAVLayer*>(users.begin(), users.end()));
            }
        }
        return;
    }
    // Text and position go in one call here. A source shared by two matching layers is written
    // twice with the same values, and each call places its own layer.
    for (RenderAVLayer* layer : layersWithUIKey(key)) {
        AVSource* source = layer->layerSource();
        if (source != nullptr && source->sourceType() == kAVSourceTypeText) {
            applyPowerText(source, attr, {layer});
        }
    }
}

// The list is also empty when there is no manager or Config, or when the replace JSON is empty,
// doesn't parse or isn't an array.
std::vector<ReplaceableData> ReplaceSourceManager::getReplacedLayers() {
    std::vector<ReplaceableData> records;
    Config* config = mManager != nullptr ? mManager->config() : nullptr;
    if (config == nullptr || config->replaceJson().empty()) {
        JWLogInfo("Replace config is empty!");
        return records;
    }
    rapidjson::Document document;
    const std::string& text = config->replaceJson();
    if (TemplateJson::parse(document, text.data(), text.size()) != TemplateJson::kParsed ||
        !document.IsArray()) {
        JWLogWarn("Replace config parse error!");
        return records;
    }
    // The template type is a set of bits, so the dynamic bit is tested on its own and other bits
    // may be set beside it.
    if ((config->templateType() & kTemplateTypeDynamic) != 0) {
        handleDynamicTemplate(document, records);
    } else {
        handleNormalTemplate(document, records);
    }
    return records;
}

// Applies the texts at once and leaves the record list untouched, hence the unnamed parameter.
void ReplaceSourceManager::handleNormalTemplate(const rapidjson::Value& array, std::vector<ReplaceableData>&) {
    Config* config = mManager->config();
    if (!array.IsArray() || config == nullptr) {
        return;
    }
    const std::vector<AssetConfig*> assets = config->getReplaceableAssets();
    // Elements and assets are paired by position, up to the shorter list: 3 elements for 5 assets
    // reach assets 0 to 2. A skipped element still uses up its position, so those after it keep
    // their assets.
    for (rapidjson::SizeType i = 0; i < array.Size() && i < assets.size(); ++i) {
        const rapidjson::Value& element = array[i];
        const rapidjson::Value* text = element.IsObject() ? objectMember(element, "power_text") : nullptr;
        AssetConfig* asset = assets[i];
        if (text == nullptr || asset == nullptr || asset->mAssetType != kAssetTypeText) {
            continue;
        }
        // Set before the source is looked up, so an asset without a source is marked as well.
        asset->mFileReplaced = true;
        AVSource* source = mManager->source(asset->mKey);
        if (source != nullptr) {
            applyRecordText(source, *text);
        }
    }
}

void ReplaceSourceManager::handleDynamicTemplate(const rapidjson::Value& array,
                                                 std::vector<ReplaceableData>& records) {
    if (!array.IsArray()) {
        return;
    }
    // Entries with a main file are numbered as the Config numbers the files
    // the timeline was built around; each of their "replaces" elements is a
    // record.
    long mainFileCount = 0;
    for (const rapidjson::Value& entry : array.GetArray()) {
        if (!entry.IsObject()) {
            continue;
        }
        std::string mainFile;
        Json::stringMember(entry, "main_file", mainFile);
        // Counts before "replaces" is looked at, so an entry with a main file but no "replaces"
        // still takes a number. Main files "a", "" and "b" get 0, -1 and 1.
        const long mainFileIndex = mainFile.empty() ? -1 : mainFileCount++;
        auto replacesMember = entry.FindMember("replaces");
        if (replacesMember == entry.MemberEnd() || !replacesMember->value.IsArray()) {
            continue;
        }
        const rapidjson::Value* replaces = &replacesMember->value;
        for (rapidjson::SizeType j = 0; j < replaces->Size(); ++j) {
            const rapidjson::Value& element = (*replaces)[j];
            // j still moves on past such an element, so the index handed to the layer search is
            // the position in the array, not the number of records so far.
            if (!element.IsObject()) {
                continue;
            }
            ReplaceableData record;
            parseReplaceAssetJson(element, record.assetData);
            // Stored as text because the parsed document is gone once getReplacedLayers returns;
            // replace parses it again.
            record.json = TemplateJson::toString(element);
            record.mainFile = mainFile;
            findDynamicTemplateLayers(mManager, element, mainFileIndex, j, record.layers, record.comps);
            // A record without layers is still returned, so the caller sees each element that is
            // an object; replace passes over it.
            record.enabled = !record.layers.empty();
            // The index tells the two cases apart: with a main file the warning names that file,
            // without one it points at the key.
            if (!record.enabled && mainFileIndex >= 0) {
                JWLogWarn("Can not find replaceable layer on %s!", mainFile.c_str());
            } else if (!record.enabled) {
                JWLogWarn("Can not find [d_key] or [d_key] is empty!");
            }
            records.push_back(std::move(record));
        }
    }
}

// Fills the fields a caller can read. replace works from the record's JSON text instead, so a
// change to these fields alone doesn't alter what is applied.
void ReplaceSourceManager::parseReplaceAssetJson(const rapidjson::Value& element, ReplaceAssetData& data) {
    if (!element.IsObject()) {
        return;
    }
    Json::stringMember(element, "d_key", data.dKey);
    Json::stringMember(element, "d_key_prefix", data.dKeyPrefix);
    intMember(element, "type", data.type);
    Json::stringMember(element, "text", data.text);
    Json::stringMember(element, "fill", data.fill);
    Json::stringMember(element, "stroke", data.stroke);
    Json::stringMember(element, "font_file", data.fontFile);
    Json::stringMember(element, "file", data.file);
}

void ReplaceSourceManager::applyRecordText(AVSource* source, const rapidjson::Value& element) {
    UserTextData* data = source->getUserTextData();
    if (data == nullptr || !element.IsObject()) {
        return;
    }
    // Starts afresh, so what an earlier record set doesn't linger for members that this element
    // leaves out.
    data->reset();
    std::string value;
    if (Json::stringMember(element, "text", value)) {
        data->setContent(value);
    }
    if (Json::stringMember(element, "fill", value)) {
        data->setFillColor(Color(value));
    }
    if (Json::stringMember(element, "stroke", value)) {
        data->setStrokeColor(Color(value));
    }
    if (Json::stringMember(element, "font_file", value)) {
        data->setFontFile(value);
    }
}

// Works byte by byte: comp "Main Comp" with layer "3" gives "Main_Comp_3temp.png". Path separators
// become underscores too, so the result stays a single file name, and a UTF-8 character of two
// bytes turns into two underscores.
std::string ReplaceSourceManager::textImageName(const std::string& comp, const std::string& layerId) {
    std::string name = comp + "_" + layerId + "temp.png";
    for (char& c : name) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '.' || c == '&' || c == '-';
        if (!kept) {
            c = '_';
        }
    }
    return name;
}

// Draws one image from the asset of the first layer's source and shows it in all layers of the
// record. record.layers must not be empty, which replace checks before the call. Each early return
// leaves the layers with the source they had.
void ReplaceSourceManager::drawRecordText(const ReplaceableData& record, const rapidjson::Value& element) {
    RenderAVLayer* first = record.layers.front();
    AVSource* firstSource = first->layerSource();
    Config* config = mManager->config();
    if (firstSource == nullptr || config == nullptr || first->parentComp() == nullptr) {
        return;
    }
    rapidjson::Document asset;
    const std::string& text = firstSource->getConfigJson();
    if (TemplateJson::parse(asset, text.data(), text.size()) != TemplateJson::kParsed || !asset.IsObject()) {
        return;
    }
    float sw = 0.0f;
    float sh = 0.0f;
    // sw and sh stay 0 unless "size" holds two whole numbers.
    pairMember(asset, "size", true, sw, sh);
    TextBuilder builder(TextBuilder::KeepFace);
    const rapidjson::Value* ui = objectMember(asset, "ui");
    float boxW = 0.0f;
    float boxH = 0.0f;
    float area[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Without "ui" this is just a placeholder iterator of the right type; the tests of ui below
    // keep it from being compared or read.
    auto areaMember = ui != nullptr ? ui->FindMember("area") : asset.MemberEnd();
    // "editSize" takes precedence: it puts the box at 0, 0 and "area" is then not looked at.
    if (ui != nullptr && pairMember(*ui, "editSize", false, boxW, boxH)) {
        builder.setTextBox(0, 0, static_cast<uint32_t>(boxW), static_cast<uint32_t>(boxH));
    } else if (ui != nullptr && areaMember != ui->MemberEnd() && areaMember->value.IsArray() &&
               areaMember->value.Size() >= 4) {
        for (rapidjson::SizeType i = 0; i < 4; ++i) {
            if (areaMember->value[i].IsNumber()) {
                area[i] = static_cast<float>(areaMember->value[i].GetDouble());
            }
        }
        builder.setCanvasSize(static_cast<uint32_t>(sw), static_cast<uint32_t>(sh));
        // A width or height of 0 falls back to the asset's size. For a 640x360 asset, area [10,
        // 20, 0, 50] gives a box at 10, 20 that is 640 wide and 50 high.
        builder.setTextBox(static_cast<int32_t>(area[0]), static_cast<int32_t>(area[1]),
                           static_cast<uint32_t>(area[2] != 0.0f ? area[2] : sw),
                           static_cast<uint32_t>(area[3] != 0.0f ? area[3] : sh));
    }
    if (ui != nullptr) {
        // Loaded before the record's own values, so text, colours and font from the element
        // override those of the asset.
        builder.loadFromJson(*ui);
    }
    builder.setTextType(TextBuilder::BoxText);
    std::string value;
    if (Json::stringMember(element, "text", value)) {
        builder.setContent(value);
    }
    // A nil colour is skipped, so the builder keeps the colour it already has.
    if (Json::stringMember(element, "fill", value) && !Color(value).isNil()) {
        builder.setFontColor(packedColor(Color(value)));
    }
    if (Json::stringMember(element, "stroke", value) && !Color(value).isNil()) {
        builder.setStrokeColor(packedColor(Color(value)));
    }
    std::string font;
    if (!Json::stringMember(element, "font_file", font)) {
        // Falls back to the font file the builder holds after loading "ui". The family and style
        // used just below come from the builder too, so this step must follow loadFromJson.
        font = builder.mFontFile;
    }
    builder.setFontFromFile(
        TextBuilder::resolveFontFile(font, builder.mFontFamily, builder.mFontStyle, std::string()),
        std::string(), std::string());
    const std::string path = config->assetFile(textImageName(first->parentComp()->name(), first->layerID()));
    // Nothing in the composition has changed so far, so a failed drawing leaves the old picture in
    // place.
    if (path.empty() || !builder.drawToFile(path, nullptr, true)) {
        return;
    }
    // The new source takes over the configuration text and frame rate of the first layer's source,
    // even for layers that had another source before.
    const std::string key = mManager->createAVFileSource(path, Unique::GenerateID(), firstSource->getConfigJson(),
                                                         firstSource->frameRate());
    if (mManager->source(key) == nullptr) {
        return;
    }
    for (RenderAVLayer* layer : record.layers) {
        layer->setSourceID(key, true);
    }
}

// Applies records from getReplacedLayers in their order: type 1 shows a media file, type 2 draws
// the text to an image, and type 3 writes the text into the layers' sources. Other types, and JSON
// that doesn't parse to an object, are skipped.
void ReplaceSourceManager::replace(const std::vector<ReplaceableData>& records) {
    if (mManager == nullptr) {
        return;
    }
    for (const ReplaceableData& record : records) {
        if (!record.enabled || record.layers.empty()) {
            continue;
        }
        rapidjson::Document element;
        if (TemplateJson::parse(element, record.json.data(), record.json.size()) != TemplateJson::kParsed ||
            !element.IsObject()) {
            continue;
        }
        int type = 0;
        intMember(element, "type", type);
        if (type == 1) {
            std::string file;
            // front() is allowed here because records without layers were skipped above.
            AVSource* firstSource = record.layers.front()->layerSource();
            if (!Json::stringMember(element, "file", file) || firstSource == nullptr) {
                continue;
            }
            // One source serves all layers of the record, with the configuration text and frame
            // rate of the first layer's source.
            const std::string key = mManager->createAVFileSource(file, Unique::GenerateID(),
                                                                 firstSource->getConfigJson(), firstSource->frameRate());
            for (RenderAVLayer* layer : record.layers) {
                layer->setSourceID(key, true);
            }
        } else if (type == 2) {
            drawRecordText(record, element);
        } else if (type == 3) {
            // Works on each layer's source in turn. A source shared by several layers gets the
            // same text again, with the same result, as applyRecordText begins with a reset.
            for (RenderAVLayer* layer : record.layers) {
                if (AVSource* source = layer->layerSource()) {
                    applyRecordText(source, element);
                }
            }
        }
    }
}

} // namespace Core
} // namespace Orvane
