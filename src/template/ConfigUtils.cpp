/*
 * Parses a template's JSON into compositions, layers and assets and, for a dynamic template (type
 * bit 0x2), lays its segments out on a timeline for a list of user media. load fills the maps and
 * blocks, cutNesting then indexes the compositions by name and marks layers that stay empty, and
 * computeReplaceNum uses that index to find which media slots each block has. setReplaceFile turns
 * the slot counts into mPlan, with place and spreadVideo moving one shared frame cursor whose end
 * becomes the frame count. These steps depend on their order, but planning can be repeated because
 * it leaves the parsed data alone.
 */
#include "template/ConfigUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "foundation/JsonRead.h"
#include "media/VideoSourceProvider.h"
#include "template/CompositionNesting.h"
#include "template/DynamicMediaRules.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

namespace {

// A plan longer than this is not a template anyone plays; a video spread in
// pieces that barely move it forward stops here instead of filling memory.
constexpr size_t kMaxPlanEntries = DynamicMediaRules::kMaxPlacements;

// Round half away from zero into an int, saturating.
int roundToInt(double value) {
    const double r = std::round(value);
    // The comparison is negated so that NaN, which fails every comparison, also lands here and
    // becomes the minimum instead of reaching the cast, where it would be undefined behaviour.
    if (!(r >= static_cast<double>(std::numeric_limits<int>::min()))) {
        return std::numeric_limits<int>::min();
    }
    if (r > static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(r);
}

} // namespace

ConfigUtils::ConfigUtils(const std::string& configJson, const std::vector<JwReplaceableAssetInfo>& media,
                         bool splitVideos)
    : mSplitVideos(splitVideos) {
    // mValid has to be set before the planning call, since setReplaceFile returns at once while it
    // is false.
    mValid = load(configJson);
    if (mValid) {
        setReplaceFile(media, splitVideos);
    }
}

ConfigUtils::~ConfigUtils() = default;

float ConfigUtils::getDuration() const {
    // Without a frame rate there is no length in seconds (rather than inf).
    return mFps > 0.0f ? static_cast<float>(mFrameCount) / mFps : 0.0f;
}

// A value that is not a number leaves the rate as it was, which is 0 until one has been read.
void ConfigUtils::readFps(const rapidjson::Value& value) {
    if (value.IsNumber()) {
        mFps = static_cast<float>(value.GetDouble());
    }
}

// Returns null only for a value that is not an object. Missing or mistyped members keep their
// defaults, so a composition without a name or layers is still a composition.
std::unique_ptr<ConfigUtils::CompData> ConfigUtils::readComp(const rapidjson::Value& object) {
    if (!object.IsObject()) {
        return nullptr;
    }
    std::unique_ptr<CompData> comp(new CompData());
    Json::stringMember(object, "name", comp->name);
    const rapidjson::Value* duration = Json::member(object, "duration");
    if (duration != nullptr) {
        Json::whole(*duration, comp->duration);
    }
    const rapidjson::Value* fps = Json::member(object, "fps");
    // The fallback is mFps as it stands at this moment. In a dynamic template the members are read
    // in document order, so the fallback depends on whether "fps" came earlier. The composition's
    // own rate is rounded, 29.97 becoming 30, while the fallback is taken as it is.
    comp->fps = (fps != nullptr && fps->IsNumber()) ? std::round(fps->GetDouble()) : mFps;
    const rapidjson::Value* layers = Json::member(object, "layers");
    if (layers != nullptr && layers->IsArray()) {
        for (auto it = layers->Begin(); it != layers->End(); ++it) {
            if (!it->IsObject()) {
                continue;
            }
            LayerData layer;
            // The pointer stays good after the composition is handed on, because moving the
            // unique_ptr does not move the object it owns.
            layer.owner = comp.get();
            const rapidjson::Value* type = Json::member(*it, "type");
            if (type != nullptr) {
                Json::whole(*type, layer.type);
            }
            Json::stringMember(*it, "uuid", layer.uuid);
            Json::stringMember(*it, "ui_key", layer.uiKey);
            Json::stringMember(*it, "source", layer.source);
            const rapidjson::Value* enabled = Json::member(*it, "enabled");
            if (enabled != nullptr && enabled->IsBool()) {
                layer.enabled = enabled->GetBool();
            }
            const rapidjson::Value* range = Json::member(*it, "range");
            if (range != nullptr && range->IsArray() && range->Size() > 2 && (*range)[0].IsNumber() &&
                (*range)[1].IsNumber() && (*range)[2].IsNumber()) {
                layer.startFrame = roundToInt((*range)[0].GetDouble());
                layer.inFrame = roundToInt((*range)[1].GetDouble());
                // The third number is a length counted from the in frame, not an end frame, so a
                // range of [0, 10, 50] gives start 0, in 10 and out 60. The sum uses the rounded
                // in frame and is itself rounded and saturated.
                layer.outFrame = roundToInt((*range)[2].GetDouble() + layer.inFrame);
            }
            comp->layers.push_back(layer);
        }
    }
    return comp;
}

void ConfigUtils::readComps(const rapidjson::Value& array, CompMap& into) {
    if (!array.IsArray()) {
        return;
    }
    for (auto it = array.Begin(); it != array.End(); ++it) {
        std::unique_ptr<CompData> comp = readComp(*it);
        if (comp) {
            // The key is a copy because comp gives up its object in the same call. When the name
            // is already taken, the newly read composition is dropped.
            const std::string name = comp->name;
            into.emplace(name, std::move(comp)); // the first of a name stays
        }
    }
}

// Every object in the array is kept in mAssets, which owns it, while mCompAssets only points into
// those objects. The map therefore holds good only as long as mAssets keeps its entries.
void ConfigUtils::readAssets(const rapidjson::Value& array) {
    if (!array.IsArray()) {
        return;
    }
    for (auto it = array.Begin(); it != array.End(); ++it) {
        if (!it->IsObject()) {
            continue;
        }
        std::unique_ptr<Asset> asset(new Asset());
        Json::stringMember(*it, "key", asset->key);
        Json::stringMember(*it, "name", asset->name);
        const rapidjson::Value* ui = Json::member(*it, "ui");
        asset->hasUi = ui != nullptr && ui->IsObject();
        const rapidjson::Value* type = Json::member(*it, "type");
        int kind = 0;
        if (type != nullptr && TemplateJson::getInt(*type, kind) && kind == 3) {
            // Only kind 3 can lead innerComp from a layer to a composition. With a repeated key
            // the first asset wins.
            mCompAssets.emplace(asset->key, asset.get());
        }
        mAssets.push_back(std::move(asset));
    }
}

// Works only once mOffsets has been filled, which is why load reads "offsets" ahead of the other
// members. A composition without an entry keeps the normal style and a time of 0.
void ConfigUtils::applyOffsets(CompData& comp) const {
    auto it = mOffsets.find(comp.name);
    if (it != mOffsets.end()) {
        comp.style = static_cast<DynamicStyle>(it->second.first);
        comp.time = it->second.second;
    }
}

bool ConfigUtils::load(const std::string& configJson) {
    rapidjson::Document document;
    if (TemplateJson::parse(document, configJson.data(), configJson.size()) != TemplateJson::kParsed ||
        !document.IsObject()) {
        return false;
    }
    const rapidjson::Value* v = Json::member(document, "type");
    if (v != nullptr) TemplateJson::getInt(*v, mTemplateType);
    Json::stringMember(document, "uuid", mUuid);
    v = Json::member(document, "mod_type");
    if (v != nullptr) TemplateJson::getInt(*v, mModuleType);

    // Without bit 0x2 there is nothing to plan: size and frame count come straight from the text,
    // and segments and offsets are not read.
    if ((mTemplateType & 0x2) == 0) {
        std::string mainName;
        Json::stringMember(document, "main", mainName);
        Json::stringMember(document, "description", mDescription);
        // The rate is read ahead of "comps", because readComp falls back on it for compositions
        // without their own.
        if ((v = Json::member(document, "fps")) != nullptr) readFps(*v);
        v = Json::member(document, "duration");
        if (v != nullptr) TemplateJson::getFrameCount(*v, "Template", mFrameCount);
        Json::stringMember(document, "version", mVersion);
        Json::stringMember(document, "ui_version", mUiVersion);
        v = Json::member(document, "comps");
        if (v != nullptr && v->IsArray()) {
            readComps(*v, mOtherComps);
            for (auto it = v->Begin(); it != v->End(); ++it) {
                std::string name;
                if (!Json::stringMember(*it, "name", name) || name != mainName) {
                    continue;
                }
                const rapidjson::Value* size = Json::member(*it, "size");
                int64_t width = 0;
                int64_t height = 0;
                // Both numbers are read into locals first, so a bad height cannot leave a new
                // width paired with the old height.
                if (size != nullptr && size->IsArray() && size->Size() >= 2 &&
                    Json::whole((*size)[0], width) && Json::whole((*size)[1], height)) {
                    mWidth = width;
                    mHeight = height;
                }
                const rapidjson::Value* duration = Json::member(*it, "duration");
                if (duration != nullptr) {
                    // Goes into the same mFrameCount as the document's own duration, and after it,
                    // so a length read from the main composition takes precedence.
                    TemplateJson::getFrameCount(*duration, "Template main composition", mFrameCount);
                }
                // Only the first composition bearing the main name counts, in line with readComps,
                // which also keeps the first of a name.
                break;
            }
        }
        if ((v = Json::member(document, "assets")) != nullptr) readAssets(*v);
        return sizeInRange();
    }

    // Dynamic template: offsets first, then the members in document order.
    v = Json::member(document, "offsets");
    if (v != nullptr && v->IsObject()) {
        for (auto it = v->MemberBegin(); it != v->MemberEnd(); ++it) {
            // A plain number is a time with the normal style, so -5 is stored as (0, -5). An
            // object may give both, and whichever it lacks stays 0. Entries of another kind are
            // skipped, so their composition keeps its defaults.
            std::pair<int, int> styleTime(0, 0);
            if (it->value.IsNumber()) {
                if (!TemplateJson::getInt(it->value, styleTime.second)) {
                    continue;
                }
            } else if (it->value.IsObject()) {
                const rapidjson::Value* time = Json::member(it->value, "time");
                if (time != nullptr) TemplateJson::getInt(*time, styleTime.second);
                const rapidjson::Value* style = Json::member(it->value, "style");
                if (style != nullptr) TemplateJson::getInt(*style, styleTime.first);
            } else {
                continue;
            }
            mOffsets.emplace(Json::stringOf(it->name), styleTime);
        }
    }
    for (auto it = document.MemberBegin(); it != document.MemberEnd(); ++it) {
        const std::string name = Json::stringOf(it->name);
        const rapidjson::Value& value = it->value;
        if (name == "size") {
            int64_t width = 0;
            int64_t height = 0;
            if (value.IsArray() && value.Size() >= 2 && Json::whole(value[0], width) &&
                Json::whole(value[1], height)) {
                mWidth = width;
                mHeight = height;
            }
        } else if (name == "description") {
            if (value.IsString()) mDescription = Json::stringOf(value);
        } else if (name == "fps") {
            readFps(value);
        } else if (name == "version") {
            if (value.IsString()) mVersion = Json::stringOf(value);
        } else if (name == "ui_version") {
            if (value.IsString()) mUiVersion = Json::stringOf(value);
        } else if (name == "entrance" || name == "exit" || name == "foreground" || name == "background") {
            std::unique_ptr<CompData>& slot = name == "entrance"   ? mEntrance
                                              : name == "exit"     ? mExit
                                              : name == "foreground" ? mForeground
                                                                     : mBackground;
            // The first readable value fills a slot. One that is not an object leaves the slot
            // empty, so a later member of the same name can still fill it.
            if (!slot) {
                slot = readComp(value);
                if (slot) applyOffsets(*slot);
            }
        } else if (name == "sources") {
            readComps(value, mSourceComps);
        } else if (name == "others") {
            readComps(value, mOtherComps);
        } else if (name == "segments") {
            if (value.IsArray()) {
                for (auto s = value.Begin(); s != value.End(); ++s) {
                    std::unique_ptr<CompData> comp = readComp(*s);
                    if (comp) {
                        applyOffsets(*comp);
                        // Segments live in a vector rather than a map because their order drives
                        // the planning, and two of them may share a name.
                        mSegments.push_back(std::move(comp));
                    }
                }
            }
        } else if (name == "assets") {
            readAssets(value);
        }
    }
    // Has to run before the keys are counted: innerComp looks compositions up in the index built
    // here and must pass over the layers cut here, or media would be counted for layers that stay
    // empty.
    cutNesting();
    if (mEntrance) computeReplaceNum(mEntrance.get(), mEntrance->replaceKeys);
    if (mExit) computeReplaceNum(mExit.get(), mExit->replaceKeys);
    for (auto& segment : mSegments) {
        computeReplaceNum(segment.get(), segment->replaceKeys);
    }
    return sizeInRange();
}

// A template larger than any texture the engine can draw is not a template.
bool ConfigUtils::sizeInRange() const {
    // Both bounds are inclusive, so a size of 0 passes. That is also the value left when the text
    // gives no readable size.
    return mWidth >= 0 && mWidth <= kMaxTemplateTextureSize && mHeight >= 0 &&
           mHeight <= kMaxTemplateTextureSize;
}

// Follows the layer's source key to a composition asset, then the asset's name to a composition. A
// layer without bit 0x1, a cut layer, an unknown key or an unknown name gives null. Until
// cutNesting has filled mCompsByName the answer is null for every layer.
ConfigUtils::CompData* ConfigUtils::innerComp(const LayerData& layer) const {
    if ((layer.type & 0x1) == 0 || layer.cut) {
        return nullptr;
    }
    auto asset = mCompAssets.find(layer.source);
    if (asset == mCompAssets.end()) {
        return nullptr;
    }
    auto comp = mCompsByName.find(asset->second->name);
    return comp != mCompsByName.end() ? comp->second : nullptr;
}

void ConfigUtils::cutNesting() {
    // emplace keeps what is already there, so the order of these three loops decides which
    // composition owns a name: a source beats an other, and both beat the blocks and segments.
    for (auto* map : {&mSourceComps, &mOtherComps}) {
        for (auto& entry : *map) {
            mCompsByName.emplace(entry.first, entry.second.get());
        }
    }
    for (CompData* block : {mEntrance.get(), mExit.get(), mForeground.get(), mBackground.get()}) {
        if (block != nullptr) {
            mCompsByName.emplace(block->name, block);
        }
    }
    for (auto& segment : mSegments) {
        mCompsByName.emplace(segment->name, segment.get());
    }
    // The blocks first, as drawn by the main composition, then every
    // composition in name order: the player's order.
    constexpr int kBlockDepth = 2;
    std::vector<CompData*> nodes;
    std::vector<int> leastDepth;
    for (auto& segment : mSegments) {
        nodes.push_back(segment.get());
    }
    for (CompData* block : {mEntrance.get(), mExit.get(), mForeground.get(), mBackground.get()}) {
        if (block != nullptr) {
            nodes.push_back(block);
        }
    }
    // Sized before the remaining compositions join nodes, so only the segments and blocks have an
    // entry here, each at the same position as in nodes.
    leastDepth.assign(nodes.size(), kBlockDepth);
    std::unordered_map<const CompData*, size_t> index;
    for (size_t i = 0; i < nodes.size(); ++i) {
        // Nodes are told apart by address, not by name, so a segment whose name belongs to another
        // composition still has a node of its own.
        index.emplace(nodes[i], i);
    }
    for (const auto& entry : mCompsByName) {
        // The insertion succeeds only for a composition that is not yet a node, and nodes.size()
        // is the very position the push_back then gives it. Segments and blocks met again by name
        // are left where they are.
        if (index.emplace(entry.second, nodes.size()).second) {
            nodes.push_back(entry.second);
        }
    }
    std::vector<std::vector<size_t>> links(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        for (const LayerData& layer : nodes[i]->layers) {
            const CompData* inner = innerComp(layer);
            // Each layer adds one link, even when it leads nowhere, so that a link's position
            // equals its layer's position. The cuts below rely on that to find the layer again.
            // The lookup cannot fail, since innerComp returns only compositions from mCompsByName
            // and all of those are indexed by now.
            links[i].push_back(inner != nullptr ? index.at(inner) : CompositionNesting::kNoNode);
        }
    }
    for (const CompositionNesting::Cut& cut : CompositionNesting::cuts(links, leastDepth, CompositionNesting::kMaxDepth)) {
        // The links were built before any layer was marked, so marking one here does not affect
        // the others. From now on innerComp returns null for it.
        nodes[cut.node]->layers[cut.link].cut = true;
    }
}

// Walks with an explicit stack instead of recursion. Each entry of path holds a composition and
// the position of its next layer. Keys are appended, and those already in the list are not added
// again.
void ConfigUtils::computeReplaceNum(CompData* comp, std::vector<std::string>& keys) {
    if (comp == nullptr) {
        return;
    }
    // Depth first in layer order, each composition once, as the player
    // finds the source compositions a segment shows.
    std::unordered_set<const CompData*> visited{comp};
    std::unordered_set<std::string> taken(keys.begin(), keys.end());
    std::vector<std::pair<const CompData*, size_t>> path{{comp, 0}};
    while (!path.empty()) {
        const CompData* current = path.back().first;
        const size_t next = path.back().second;
        if (next == current->layers.size()) {
            path.pop_back();
            continue;
        }
        // The position moves on before a child can be pushed, because afterwards path.back() is
        // the child and this layer would be visited again on return.
        ++path.back().second;
        const LayerData& layer = current->layers[next];
        const CompData* inner = innerComp(layer);
        if (inner == nullptr) {
            continue;
        }
        auto source = mSourceComps.find(inner->name);
        // A source composition ends the descent: its key is recorded and its own layers are not
        // searched. The key is that of the asset, not of the composition, so two assets showing
        // the same source count as two slots, while two layers using one asset count as one.
        if (source != mSourceComps.end() && source->second.get() == inner) {
            if (taken.insert(layer.source).second) {
                keys.push_back(layer.source);
            }
        } else if (visited.insert(inner).second) {
            path.emplace_back(inner, 0);
        }
    }
}

// Puts a composition at the cursor shifted by its time, and moves the cursor to its end. With the
// cursor at 100, a time of -10 and a duration of 50, it starts at 90, overlapping what came
// before, and the cursor goes to 140.
void ConfigUtils::place(CompData* comp, int64_t& cursor, int assetIndex, double clipStartFrames) {
    const int64_t start = cursor + comp->time;
    OrderedComp entry;
    entry.comp = comp;
    entry.startFrame = static_cast<double>(start);
    entry.assetIndex = assetIndex;
    entry.clipStartFrames = clipStartFrames;
    mPlan.push_back(entry);
    auto& starts = mPlanStarts[comp->name];
    starts.first = comp;
    // The plan entry may keep a negative start, but these starts are unsigned, so they are raised
    // to 0. Compositions that share a name share one list, and the pointer is that of the last one
    // placed.
    starts.second.push_back(static_cast<uint64_t>(std::max<int64_t>(start, 0)));
    cursor += comp->duration + comp->time;
}

// Finds the layer that takes the medium in a segment with exactly one slot. In the source
// composition it prefers the first layer with one of the two keys below and otherwise takes the
// front layer. If the chosen layer lacks bit 0x1 the result is null, with no search for another.
// The layer's owner is the source composition, not the segment.
ConfigUtils::LayerData* ConfigUtils::replaceableLayerOf(CompData* segment) {
    if (segment->replaceKeys.size() != 1) {
        return nullptr;
    }
    auto asset = mCompAssets.find(segment->replaceKeys[0]);
    if (asset == mCompAssets.end()) {
        return nullptr;
    }
    auto source = mSourceComps.find(asset->second->name);
    if (source == mSourceComps.end() || source->second->layers.empty()) {
        return nullptr;
    }
    CompData* src = source->second.get();
    LayerData* chosen = &src->layers.front();
    for (LayerData& layer : src->layers) {
        if (layer.uiKey == "_source_img_" || layer.uiKey == "_dynamic_img_") {
            chosen = &layer;
            break;
        }
    }
    return (chosen->type & 0x1) != 0 ? chosen : nullptr;
}

double ConfigUtils::probeVideoDuration(const std::string& path) {
    VideoSourceProvider provider(path, nullptr);
    return provider.getMetadata().getDurationInSeconds();
}

// Spreads the video at index over single-slot segments, visiting the
// segments cyclically from the step's one; true when something was placed.
bool ConfigUtils::spreadVideo(const std::vector<JwReplaceableAssetInfo>& media, size_t index, size_t step,
                              int64_t& cursor) {
    double position = 0.0;
    double end = 0.0;
    // position and end are in seconds within the video, while the cursor and the plan count
    // frames.
    DynamicMediaRules::clipWindow(media[index], probeVideoDuration(media[index].path), position, end);
    const size_t count = mSegments.size();
    bool placedAny = false;
    size_t sincePlacement = 0;
    // The modulo needs at least one segment, which setReplaceFile ensures by returning early when
    // no segment has a slot.
    for (size_t k = step % count;; k = (k + 1) % count) {
        // sincePlacement counts the visits since the last placed piece. A full round without one
        // means no segment can take the video, and without this test the loop would not end.
        if (sincePlacement >= count || mPlan.size() >= kMaxPlanEntries) {
            break;
        }
        ++sincePlacement;
        CompData* segment = mSegments[k].get();
        LayerData* layer = replaceableLayerOf(segment);
        if (layer == nullptr || layer->owner->fps <= 0.0) {
            // A rate of 0 would make the piece length below infinite or NaN.
            continue;
        }
        place(segment, cursor, static_cast<int>(index), position * mFps);
        placedAny = true;
        sincePlacement = 0;
        const float piece = static_cast<float>(layer->outFrame) / static_cast<float>(layer->owner->fps);
        // The next piece starts where this one ends, shifted by the segment's overlap. A layer
        // ending at frame 60 at 30 fps gives a piece of 2 s. With a segment time of -15 at 30 fps
        // the advance is 1.5 s, so the next piece repeats the last half second.
        const double advance =
            piece + (segment->fps > 0.0 ? static_cast<double>(segment->time) / segment->fps : 0.0);
        if (!DynamicMediaRules::isLastSpreadPiece(position, piece, advance, end)) {
            position += advance;
            continue;
        }
        // The last piece, or one that would not move the video forward.
        mPlan.back().clipFrames = (end - position) * mFps;
        break;
    }
    return placedAny;
}

// Can be called again with other media, as the plan is rebuilt from empty. For a template that is
// invalid or not dynamic it changes nothing.
void ConfigUtils::setReplaceFile(const std::vector<JwReplaceableAssetInfo>& media, bool splitVideos) {
    if (!mValid || (mTemplateType & 0x2) == 0) {
        return;
    }
    mSplitVideos = splitVideos;
    const std::vector<DynamicMediaRules::VideoRun> runs =
        splitVideos ? DynamicMediaRules::findVideoRuns(media) : std::vector<DynamicMediaRules::VideoRun>();
    mPlan.clear();
    mPlanStarts.clear();
    int64_t cursor = 0;
    // The entrance takes its media from the front of the list and the exit from the back, leaving
    // idx up to limit for the segments. With 10 media, one entrance slot and two exit slots, idx
    // starts at 1 and limit is 8, so seven are shared out. If too few are left the loop below does
    // not run.
    int64_t idx = mEntrance ? static_cast<int64_t>(mEntrance->replaceKeys.size()) : 0;
    const int64_t limit =
        static_cast<int64_t>(media.size()) - (mExit ? static_cast<int64_t>(mExit->replaceKeys.size()) : 0);
    if (mEntrance) {
        // The entrance starts at frame 0 whatever its offset.
        OrderedComp entry;
        entry.comp = mEntrance.get();
        mPlan.push_back(entry);
        auto& starts = mPlanStarts[mEntrance->name];
        starts.first = mEntrance.get();
        starts.second.push_back(0);
        cursor += mEntrance->duration;
    }
    size_t total = 0;
    std::vector<CompData*> singles;
    for (auto& segment : mSegments) {
        total += segment->replaceKeys.size();
        if (segment->replaceKeys.size() == 1) {
            singles.push_back(segment.get());
        }
    }
    // No segment can take a medium, so the plan ends here with at most the entrance. Past this
    // point mSegments is not empty, which the modulo by count needs.
    if (total == 0) {
        mFrameCount = static_cast<uint64_t>(std::max<int64_t>(cursor, 0));
        return;
    }
    const size_t count = mSegments.size();
    size_t stepsWithoutProgress = 0;
    for (size_t step = 0; idx < limit; ++step) {
        // Every cycle through the segments moves idx on; one that does not
        // would never end.
        if (stepsWithoutProgress > count || mPlan.size() >= kMaxPlanEntries) {
            break;
        }
        const int64_t before = idx;
        const int64_t remaining = limit - idx;
        CompData* segment = mSegments[step % count].get();
        const int64_t need = static_cast<int64_t>(segment->replaceKeys.size());
        // The spread comes last in the condition because it changes the plan and the cursor. When
        // it returns false it has placed nothing, so the branches below start from an unchanged
        // cursor.
        if (splitVideos && !singles.empty() &&
            DynamicMediaRules::runCovers(runs, static_cast<size_t>(idx), static_cast<size_t>(need)) &&
            spreadVideo(media, static_cast<size_t>(idx), step, cursor)) {
            // One medium was spread, as the dynamic construction does.
            idx += 1;
        } else if (remaining >= need) {
            // A segment without slots also comes through here: it is placed but uses no media, so
            // idx stays where it is for this step.
            place(segment, cursor);
            idx += need;
        } else {
            CompData* exact = nullptr;
            // Too few media are left for this segment, so the first one with exactly that many
            // slots takes its place. At least one medium remains here, so a segment without slots
            // cannot match.
            for (auto& candidate : mSegments) {
                if (static_cast<int64_t>(candidate->replaceKeys.size()) == remaining) {
                    exact = candidate.get();
                    break;
                }
            }
            if (exact != nullptr) {
                place(exact, cursor);
            } else if (!singles.empty()) {
                // One single-slot segment per medium left, in turn: with singles A and B and three
                // media the plan gets A, B, A. If there are no singles either, the remaining media
                // get no segment.
                for (int64_t i = 0; i < remaining && mPlan.size() < kMaxPlanEntries; ++i) {
                    place(singles[static_cast<size_t>(i) % singles.size()], cursor);
                }
            }
            idx = limit;
        }
        stepsWithoutProgress = idx == before ? stepsWithoutProgress + 1 : 0;
    }
    if (mExit) {
        // Unlike the entrance, the exit goes through place, so its offset applies. It is added
        // even when the loop stopped at the entry limit.
        place(mExit.get(), cursor);
    }
    // Negative times can pull the cursor below 0, which would wrap to a huge count when made
    // unsigned.
    mFrameCount = static_cast<uint64_t>(std::max<int64_t>(cursor, 0));
}

} // namespace Core
} // namespace Orvane
