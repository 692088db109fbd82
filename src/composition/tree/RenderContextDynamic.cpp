/*
 * Turns a dynamic template's JSON into named blocks and lays copies of them along the main
 * timeline around the user's files. Loading fills the block members; constructDynamicCompWithFiles
 * then places entrance, segments, exit, background and foreground in that order. A cursor passed
 * by reference through the placing methods holds the end of what was placed so far, and finally
 * becomes the main duration. Placed segments and results are recorded along the way, and the
 * look-ups by path or index search the placed segments, so they find nothing before a construction
 * has succeeded in placing some.
 */
#include <algorithm>
#include <memory>
#include <utility>

#include <rapidjson/document.h>

#include "composition/dynamic/DynamicEntranceComp.h"
#include "composition/dynamic/DynamicExitComp.h"
#include "composition/dynamic/DynamicSourceComp.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderContext.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"
#include "template/Config.h"
#include "template/DynamicMediaRules.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

namespace {

// Bounds the segment loops, which compare it with the size of mPlacedSegments. An entrance holding
// files counts towards it; the exit is placed even when the limit is reached.
constexpr size_t kMaxPlacements = DynamicMediaRules::kMaxPlacements;

// The root must already be known to be an object, because FindMember may not be called on other
// JSON types. A missing key and a value of another type both give null.
const rapidjson::Value* objectMember(const rapidjson::Value& root, const char* key) {
    auto it = root.FindMember(key);
    return it != root.MemberEnd() && it->value.IsObject() ? &it->value : nullptr;
}

bool nameOf(const rapidjson::Value& object, std::string& name) {
    // Elements of a JSON array reach this unchecked, so the type test has to come before
    // FindMember.
    if (!object.IsObject()) {
        return false;
    }
    auto it = object.FindMember("name");
    if (it == object.MemberEnd() || !it->value.IsString()) {
        return false;
    }
    // The explicit length keeps a name containing a zero character whole.
    name.assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

// Builds a composition of a block; null (and nothing kept) when its name is
// taken, since only the first of a name is registered and owned.
template <typename Comp, typename... Args>
Comp* makeBlock(RenderContext* context, const rapidjson::Value& object, Config* config, Args... args) {
    std::string name;
    if (!nameOf(object, name)) {
        return nullptr;
    }
    Comp* created = RenderManager::makeRegistered<Comp>(context, name, args...);
    if (created == nullptr) {
        return nullptr;
    }
    created->loadFromJson(object, config);
    return created;
}

// Elements without a usable name, or whose name is taken, are skipped and the rest still load.
// With `kept` null the compositions are reachable only by name through the context.
template <typename Comp, typename... Args>
void makeBlocks(RenderContext* context, const rapidjson::Value& root, const char* key, Config* config,
                std::vector<Comp*>* kept, Args... args) {
    auto it = root.FindMember(key);
    if (it == root.MemberEnd() || !it->value.IsArray()) {
        return;
    }
    for (const rapidjson::Value& element : it->value.GetArray()) {
        Comp* created = makeBlock<Comp>(context, element, config, args...);
        if (created != nullptr && kept != nullptr) {
            kept->push_back(created);
        }
    }
}

// The result starts with one segment and one layer. The two vectors run in parallel: entry i of
// segmentLayers is the layer that shows the file inside entry i of segmentComps.
DynamicConstructResult resultFor(const JwReplaceableAssetInfo& file, DynamicSegmentComp* segment,
                                 RenderAVLayer* layer) {
    DynamicConstructResult result;
    result.assetInfo = file;
    result.segmentComps.push_back(segment);
    result.segmentLayers.push_back(layer);
    return result;
}

} // namespace

// The JSON values live in the local document, so a block has to copy whatever it keeps while
// loadFromJson runs. Text that does not parse to an object leaves no segment templates, and a
// later construction then returns false.
void RenderContext::loadDynamicTemplate() {
    Config* cfg = config();
    rapidjson::Document document;
    const std::string& text = cfg->configContent();
    if (TemplateJson::parse(document, text.data(), text.size()) != TemplateJson::kParsed ||
        !document.IsObject()) {
        return;
    }
    setCompSize(cfg->mainCompWidth(), cfg->mainCompHeight());

    std::vector<DynamicSourceComp*> sources;
    makeBlocks<DynamicSourceComp>(this, document, "sources", cfg, &sources);
    for (DynamicSourceComp* source : sources) {
        // Set after loadFromJson, so the Config's value is the one that stays.
        source->setFillType(static_cast<DynamicSourceFillType>(cfg->expand()));
        mSourceComps.push_back(source);
    }
    makeBlocks<RenderComp>(this, document, "others", cfg, nullptr);
    if (const rapidjson::Value* object = objectMember(document, "entrance")) {
        mEntranceComp = makeBlock<DynamicEntranceComp>(this, *object, cfg);
    }
    if (const rapidjson::Value* object = objectMember(document, "exit")) {
        mExitComp = makeBlock<DynamicExitComp>(this, *object, cfg);
    }
    if (const rapidjson::Value* object = objectMember(document, "foreground")) {
        mForegroundComp = makeBlock<DynamicComp>(this, *object, cfg, kDynamicElementForeground);
    }
    if (const rapidjson::Value* object = objectMember(document, "background")) {
        mBackgroundComp = makeBlock<DynamicComp>(this, *object, cfg, kDynamicElementBackground);
    }
    makeBlocks<DynamicSegmentComp>(this, document, "segments", cfg, &mSegmentTemplates);

    // Offsets come last because they are looked up by name with comp(), which can find a block
    // only after it was registered. Names that match no DynamicComp are ignored.
    const rapidjson::Value* offsets = objectMember(document, "offsets");
    if (offsets == nullptr) {
        return;
    }
    for (auto it = offsets->MemberBegin(); it != offsets->MemberEnd(); ++it) {
        auto* target = dynamic_cast<DynamicComp*>(comp(std::string(it->name.GetString(), it->name.GetStringLength())));
        if (target == nullptr) {
            continue;
        }
        int n = 0;
        // Two forms are read: a plain number such as "a": -10 sets only the entrance duration,
        // while "a": {"time": -10, "style": 1} can set both. In the object form either member may
        // be missing and its value is then left alone.
        if (TemplateJson::getInt(it->value, n)) {
            target->setEntranceDuration(n);
        } else if (it->value.IsObject()) {
            auto time = it->value.FindMember("time");
            if (time != it->value.MemberEnd() && TemplateJson::getInt(time->value, n)) {
                target->setEntranceDuration(n);
            }
            auto style = it->value.FindMember("style");
            if (style != it->value.MemberEnd() && TemplateJson::getInt(style->value, n)) {
                target->setDynamicStyle(static_cast<DynamicStyle>(n));
            }
        }
    }
}

// Ownership passes to the composition with addLayer; mPlacedLayers keeps a plain pointer just to
// find the layer again in removePlacedLayers.
RenderAVLayer* RenderContext::placeLayer(std::unique_ptr<RenderAVLayer> layer, bool atStart) {
    RenderAVLayer* placed = layer.release();
    // The main composition's list owns it from here on.
    addLayer(placed, atStart, kLayerGroupContent);
    mPlacedLayers.push_back(placed);
    return placed;
}

void RenderContext::removePlacedLayers() {
    // A second construction replaces the first timeline instead of stacking
    // on it. A layer that has left the list belongs to whoever took it.
    for (RenderAVLayer* layer : mPlacedLayers) {
        // The pointer is used only after takeLayer hands the layer back. `removed` then owns it,
        // so removeSource has to run before the end of this pass deletes it.
        std::unique_ptr<RenderLayer> removed = takeLayer(layer);
        if (removed != nullptr) {
            layer->removeSource();
        }
    }
    mPlacedLayers.clear();
}

DynamicSourceComp* RenderContext::dynamicSourceComp(const std::string& name) const {
    for (DynamicSourceComp* source : mSourceComps) {
        if (source->name() == name) {
            return source;
        }
    }
    return nullptr;
}

// The pointer goes into mConstructResults and becomes invalid with the next construction, which
// clears that vector.
DynamicConstructResult* RenderContext::dynamicConstructResult(unsigned long index) {
    return index < mConstructResults.size() ? &mConstructResults[index] : nullptr;
}

DynamicSegmentComp* RenderContext::segmentThatUsesFile(const std::string& path) const {
    if (path.empty()) {
        return nullptr;
    }
    for (DynamicSegmentComp* segment : mPlacedSegments) {
        if (segment->getSourceForFile(path) != nullptr) {
            return segment;
        }
    }
    return nullptr;
}

// Appends to `out` without clearing it, so a caller can gather several paths in one vector.
void RenderContext::segmentsThatUsesFile(const std::string& path, std::vector<DynamicSegmentComp*>& out) const {
    if (path.empty()) {
        return;
    }
    for (DynamicSegmentComp* segment : mPlacedSegments) {
        std::vector<DynamicSourceComp*> sources;
        segment->getSourcesForFile(path, sources);
        out.insert(out.end(), sources.size(), segment);
    }
}

DynamicSourceComp* RenderContext::sourceCompThatUsesFile(const std::string& path) const {
    DynamicSegmentComp* segment = segmentThatUsesFile(path);
    return segment != nullptr ? segment->getSourceForFile(path) : nullptr;
}

// Maps the index by adding up the source counts in timeline order. With segments of 2, 1 and 3
// sources, index 3 passes the ranges 0-1 and 2 and lands in the third segment, which covers 3-5. A
// segment without sources has an empty range and never matches.
DynamicSegmentComp* RenderContext::segmentThatUsesFileAt(int index) const {
    if (index < 0 || config() == nullptr || static_cast<size_t>(index) >= config()->replaceableFiles().size()) {
        return nullptr;
    }
    size_t sum = 0;
    for (DynamicSegmentComp* segment : mPlacedSegments) {
        const size_t count = segment->replaceableSourceCount();
        if (sum <= static_cast<size_t>(index) && static_cast<size_t>(index) < sum + count) {
            return segment;
        }
        sum += count;
    }
    return nullptr;
}

// Nothing is drawn at random: the templates are searched in order, so the same count gives the
// same template each time.
DynamicSegmentComp* RenderContext::getRandomSegmentSupportNumOfSource(int count) const {
    for (DynamicSegmentComp* segment : mSegmentTemplates) {
        if (static_cast<int>(segment->replaceableSourceCount()) == count) {
            return segment;
        }
    }
    return nullptr;
}

// On success the copy is the last entry of mPlacedSegments, which placeFiles and spreadVideo rely
// on. On failure the cursor has not moved and `layersOut` holds one null per file.
RenderAVLayer* RenderContext::addNewSegmentLayer(TimeUnit& cursor, DynamicSegmentComp* segmentTemplate,
                                                 const std::vector<JwReplaceableAssetInfo>& files,
                                                 std::vector<RenderAVLayer*>& layersOut) {
    std::map<std::string, std::string> keyMap;
    auto* copy = dynamic_cast<DynamicSegmentComp*>(comp(duplicateCompWithReusedSource(segmentTemplate, keyMap)));
    if (copy == nullptr) {
        layersOut.assign(files.size(), nullptr);
        return nullptr;
    }
    // The copy found its source compositions when it was made.
    copy->setReplaceableFiles(files, &layersOut);

    auto layer = std::make_unique<RenderAVLayer>(this);
    layer->setSourceID(createCompSource(copy, Unique::GenerateID(), ""), true);
    const double fps = config()->frameRate();
    // The entrance duration shifts the start against the end of the previous block, and a negative
    // one makes them overlap. At equal rates, with the cursor at frame 100, an entrance duration
    // of -10 and a layer of 50 frames, the layer starts at 90 and the cursor ends at 140.
    cursor += TimeUnit(static_cast<long long>(copy->entranceDuration()), fps);
    layer->offsetLayerTime(cursor);
    cursor += layer->layerDuration();
    // A segment of this style goes to the bottom of the content, so that in an overlap the earlier
    // block covers it. With no layer yet there is nothing to go beneath.
    const bool beneath = segmentTemplate->getDynamicStyle() == kDynamicStyleBeneath && layerCount() != 0;
    RenderAVLayer* placed = placeLayer(std::move(layer), beneath);
    mPlacedSegments.push_back(copy);
    return placed;
}

bool RenderContext::constructDynamicCompWithFiles(const std::vector<JwReplaceableAssetInfo>& files) {
    Config* cfg = config();
    // These checks come before anything is cleared, so a refused call leaves the previous timeline
    // and results as they were.
    if (cfg == nullptr || (cfg->templateType() & kTemplateTypeDynamic) == 0 || mSegmentTemplates.empty() ||
        files.empty()) {
        return false;
    }
    mPlacedSegments.clear();
    mConstructResults.clear();
    removePlacedLayers();
    const std::vector<DynamicMediaRules::VideoRun> runs =
        cfg->adaptVideo() ? DynamicMediaRules::findVideoRuns(files) : std::vector<DynamicMediaRules::VideoRun>();

    // Every block loads its source compositions before the replaceable source counts are read for
    // the split of the files below.
    if (mEntranceComp != nullptr) {
        mEntranceComp->loadSourceComps();
    }
    if (mExitComp != nullptr) {
        mExitComp->loadSourceComps();
    }
    for (DynamicSegmentComp* segment : mSegmentTemplates) {
        segment->loadSourceComps();
    }

    const long long fileCount = static_cast<long long>(files.size());
    // Files from `start` up to but not including `end` belong to the segments; those before go to
    // the entrance, those after to the exit. With 10 files, an entrance of 2 and an exit of 1, the
    // segments share files 2 to 8.
    long long start = mEntranceComp != nullptr ? static_cast<long long>(mEntranceComp->replaceableSourceCount()) : 0;
    const long long end =
        fileCount - (mExitComp != nullptr ? static_cast<long long>(mExitComp->replaceableSourceCount()) : 0);
    TimeUnit cursor(0LL, frameRate());

    if (mEntranceComp != nullptr) {
        placeEntrance(files, end, cursor);
    }

    // Templates for exactly one file serve two purposes: they take leftover files, and without
    // them no video can be spread.
    std::vector<DynamicSegmentComp*> singles;
    size_t total = 0;
    for (DynamicSegmentComp* segment : mSegmentTemplates) {
        total += segment->replaceableSourceCount();
        if (segment->replaceableSourceCount() == 1) {
            singles.push_back(segment);
        }
    }
    // No template can take a file, so the loop could not advance. Unlike the early return above,
    // this one comes after the old timeline was removed, and an entrance may already be placed.
    if (total == 0) {
        setDurationFromCursor(cursor);
        return false;
    }

    const size_t n = mSegmentTemplates.size();
    size_t stepsWithoutProgress = 0;
    // Templates take turns in order, each taking as many files as it has sources. With templates
    // of 2 and 3 sources and 6 files, step 0 takes files 0-1 and step 1 files 2-4; step 2 finds
    // one file for two places and goes to the leftover branch. A template without sources is
    // placed as well but takes no file.
    for (size_t step = 0; start < end; ++step) {
        // A whole cycle of steps that places nothing would never end.
        if (stepsWithoutProgress > n || mPlacedSegments.size() >= kMaxPlacements) {
            break;
        }
        const long long before = start;
        const long long remaining = end - start;
        DynamicSegmentComp* segment = mSegmentTemplates[step % n];
        const long long need = static_cast<long long>(segment->replaceableSourceCount());
        // spreadVideo places layers and moves the cursor, so it must stay the last condition. When
        // it succeeds, one file is used up, however many this template needs; when it returns
        // false, the file is placed the usual way.
        if (cfg->adaptVideo() && !singles.empty() &&
            DynamicMediaRules::runCovers(runs, static_cast<size_t>(start), static_cast<size_t>(need)) &&
            spreadVideo(files[static_cast<size_t>(start)], step, cursor)) {
            start += 1;
        } else if (remaining >= need) {
            placeFiles(segment, files, static_cast<size_t>(start), static_cast<size_t>(need), cursor);
            start += need;
        } else {
            // Too few files are left for this template. One that fits the remainder exactly is
            // preferred; otherwise the single-file templates take turns, A, B, A for three files.
            // If there are none, the remaining files get no segment.
            if (DynamicSegmentComp* exact = getRandomSegmentSupportNumOfSource(static_cast<int>(remaining))) {
                placeFiles(exact, files, static_cast<size_t>(start), static_cast<size_t>(remaining), cursor);
            } else if (!singles.empty()) {
                for (long long i = 0; i < remaining && mPlacedSegments.size() < kMaxPlacements; ++i) {
                    placeFiles(singles[static_cast<size_t>(i) % singles.size()], files,
                               static_cast<size_t>(start + i), 1, cursor);
                }
            }
            start = end;
        }
        stepsWithoutProgress = start == before ? stepsWithoutProgress + 1 : 0;
    }

    // Normally `start` equals `end` here and the exit gets its own files. If entrance and exit
    // need more than there are, the exit gets what is left: with 3 files and 2 sources in each,
    // the entrance shows files 0 and 1 and the exit file 2.
    if (mExitComp != nullptr) {
        placeExit(files, static_cast<size_t>(std::max(0LL, start)), cursor);
    }
    // The duration must be set before the fills, which read it to know how far to repeat. Placing
    // the background after all segments also keeps it below those that went to the bottom
    // themselves.
    setDurationFromCursor(cursor);
    if (mBackgroundComp != nullptr) {
        fillTimeline(mBackgroundComp, true);
    }
    if (mForegroundComp != nullptr) {
        fillTimeline(mForegroundComp, false);
    }
    return true;
}

// Callers must keep first + count within `files`. A count of 0 is allowed: the copy is placed and
// no result is added.
void RenderContext::placeFiles(DynamicSegmentComp* segmentTemplate, const std::vector<JwReplaceableAssetInfo>& files,
                               size_t first, size_t count, TimeUnit& cursor) {
    const std::vector<JwReplaceableAssetInfo> group(files.begin() + static_cast<long>(first),
                                                    files.begin() + static_cast<long>(first + count));
    std::vector<RenderAVLayer*> layers;
    if (addNewSegmentLayer(cursor, segmentTemplate, group, layers) == nullptr) {
        return;
    }
    DynamicSegmentComp* placed = mPlacedSegments.back();
    for (size_t i = 0; i < group.size(); ++i) {
        mConstructResults.push_back(resultFor(group[i], placed, layers[i]));
    }
}

// Each copy shows the next part of the video, so playback seems to run on across segments. All
// copies share a single result for the file, in contrast to placeFiles, which adds one per file.
bool RenderContext::spreadVideo(const JwReplaceableAssetInfo& file, size_t step, TimeUnit& cursor) {
    double position = 0.0;
    double stop = 0.0;
    DynamicMediaRules::clipWindow(file, getRenderSettings().findVideoMetaData(file.path).getDurationInSeconds(),
                                  position, stop);
    const size_t n = mSegmentTemplates.size();
    DynamicConstructResult result;
    result.assetInfo = file;
    size_t sincePlacement = 0;
    // Starts with the template whose turn it is in the caller's loop and goes round from there,
    // passing over those that do not hold exactly one file.
    for (size_t k = step % n;; k = (k + 1) % n) {
        // A whole cycle without a usable template would never end.
        if (sincePlacement >= n || mPlacedSegments.size() >= kMaxPlacements) {
            break;
        }
        ++sincePlacement;
        DynamicSegmentComp* segment = mSegmentTemplates[k];
        if (segment->replaceableSourceCount() != 1) {
            continue;
        }
        DynamicSourceComp* source = segment->getSources().front();
        RenderAVLayer* replaceable = source->getReplaceableLayer();
        const double sourceFps = source->frameRate();
        if (replaceable == nullptr || sourceFps <= 0.0) {
            continue;
        }
        // Length in seconds of the template's replaceable layer, hence how much video one copy can
        // show: 75 frames at 25 per second give 3 seconds.
        const double piece =
            static_cast<double>(static_cast<float>(replaceable->layerDuration().convertFrameByFps(sourceFps)) /
                                static_cast<float>(sourceFps));
        std::vector<RenderAVLayer*> layers;
        if (addNewSegmentLayer(cursor, segment, {file}, layers) == nullptr) {
            continue;
        }
        sincePlacement = 0;
        DynamicSegmentComp* placed = mPlacedSegments.back();
        result.segmentComps.push_back(placed);
        result.segmentLayers.push_back(layers.front());
        // The start time belongs to the copy just placed, so its media source is looked up anew;
        // `source` above is the template's and served only for measuring.
        AVSource* media = nullptr;
        if (!placed->getSources().empty() && placed->getSources().front()->getReplaceableLayer() != nullptr) {
            media = placed->getSources().front()->getReplaceableLayer()->layerSource();
        }
        // The video has to move on by as much as the timeline does. For a piece of 3 seconds and
        // an entrance duration of -25 frames at 25 per second, the copies start 2 seconds apart,
        // so their clips start at 0, 2, 4 and so on from the window's start.
        const double advance = piece + static_cast<double>(segment->entranceDuration()) /
                                           (segment->frameRate() > 0.0 ? segment->frameRate() : sourceFps);
        const bool last = DynamicMediaRules::isLastSpreadPiece(position, piece, advance, stop);
        if (media != nullptr) {
            // The attributes are copied, changed and set back, so that all fields other than the
            // clip start, and the loop of the last piece, keep their values.
            JwReplaceableAssetInfo attribute = *media->sourceExtraAttribute();
            attribute.clipStart = position;
            if (last) {
                attribute.loop = 0;
            }
            media->setSourceExtraAttribute(attribute);
        }
        if (last) {
            break;
        }
        position += advance;
    }
    if (result.segmentComps.empty()) {
        return false;
    }
    mConstructResults.push_back(std::move(result));
    return true;
}

void RenderContext::placeEntrance(const std::vector<JwReplaceableAssetInfo>& files, long long end,
                                  TimeUnit& cursor) {
    const size_t count = mEntranceComp->replaceableSourceCount();
    // The entrance gets files only if there are enough for it and the exit does not need more than
    // exist. Otherwise it is still placed below, but without being recorded as a placed segment.
    if (count != 0 && end >= 0 && files.size() >= count) {
        std::vector<RenderAVLayer*> layers;
        mEntranceComp->setReplaceableFiles(files, &layers);
        mPlacedSegments.push_back(mEntranceComp);
        for (size_t i = 0; i < count; ++i) {
            mConstructResults.push_back(resultFor(files[i], mEntranceComp, layers[i]));
        }
    }
    // The entrance opens the video at frame 0 whatever its offset.
    auto layer = std::make_unique<RenderAVLayer>(this);
    // The duration is read from the layer after its source is set, and so the cursor moves by the
    // length of the entrance. The block itself is used here, not a copy, as it appears once per
    // timeline.
    layer->setSourceID(createCompSource(mEntranceComp, Unique::GenerateID(), ""), true);
    cursor += layer->layerDuration();
    placeLayer(std::move(layer), false);
}

// Like a segment, the exit is shifted by its entrance duration and may go beneath, but the block
// itself is placed, not a copy. Without sources or remaining files it still closes the timeline,
// unrecorded in the placed segments.
void RenderContext::placeExit(const std::vector<JwReplaceableAssetInfo>& files, size_t start, TimeUnit& cursor) {
    auto layer = std::make_unique<RenderAVLayer>(this);
    if (mExitComp->replaceableSourceCount() != 0 && start < files.size()) {
        const std::vector<JwReplaceableAssetInfo> rest(files.begin() + static_cast<long>(start), files.end());
        std::vector<RenderAVLayer*> layers;
        mExitComp->setReplaceableFiles(rest, &layers);
        mPlacedSegments.push_back(mExitComp);
        for (size_t i = 0; i < rest.size(); ++i) {
            mConstructResults.push_back(resultFor(rest[i], mExitComp, layers[i]));
        }
    }
    layer->setSourceID(createCompSource(mExitComp, Unique::GenerateID(), ""), true);
    cursor += TimeUnit(static_cast<long long>(mExitComp->entranceDuration()), config()->frameRate());
    layer->offsetLayerTime(cursor);
    cursor += layer->layerDuration();
    const bool beneath = mExitComp->getDynamicStyle() == kDynamicStyleBeneath && layerCount() != 0;
    placeLayer(std::move(layer), beneath);
}

void RenderContext::setDurationFromCursor(const TimeUnit& cursor) {
    const long long frames = cursor.convertFrameByFps(frameRate());
    if (frames < 0) {
        // Offsets that overlap more than everything placed.
        JWLogWarn("RenderContext: the dynamic timeline ends before it starts (%lld frames); duration 0", frames);
    }
    // The clamp comes before the cast, since a negative count turned into an unsigned type would
    // become a huge duration.
    setCompDuration(static_cast<unsigned long>(std::max(0LL, frames)));
}

// All copies share one composition source. A block of 40 frames in a main duration of 100 is
// placed at 0, 40 and 80, the last copy reaching past the end. The loop tests at its end, so even
// a duration of 0 gets one copy.
void RenderContext::fillTimeline(DynamicComp* block, bool below) {
    const std::string key = createCompSource(block, Unique::GenerateID(), "");
    const double rate = frameRate();
    const long long total = static_cast<long long>(durationFrame());
    TimeUnit t(0LL, rate);
    do {
        auto made = std::make_unique<RenderAVLayer>(this);
        made->setSourceID(key, true);
        made->offsetLayerTime(t);
        // Has to happen before `made` is moved into placeLayer, after which it is empty.
        t += made->layerDuration();
        // A background goes to the bottom of the content.
        RenderAVLayer* layer = placeLayer(std::move(made), below);
        // A block without length is placed once.
        if (layer->layerDuration().convertFrameByFps(rate) <= 0) {
            break;
        }
    } while (t.convertFrameByFps(rate) < total);
}

} // namespace Core
} // namespace Orvane
