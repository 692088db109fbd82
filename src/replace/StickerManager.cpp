/*
 * Loads sticker templates, gives each a layer in the render context and works out which frame it
 * shows. The add and insert calls all run through make, which loads the template on first use,
 * positions the layer and puts it in the layer order, hidden until setEnable. During a draw the
 * main composition hands its time to setStickerCurrentTime, which applies the loop rules and sends
 * a frame back. One record per sticker, found by id, lists the layer, compositions and sources
 * that deleteSticker later frees, so whatever is made for a sticker must be entered there.
 */
#include "replace/StickerManager.h"

#include <algorithm>
#include <memory>
#include <set>

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderContext.h"
#include "foundation/Euler.h"
#include "foundation/Quaternion.h"
#include "foundation/Unique.h"
#include "replace/OverlayLock.h"
#include "replace/OverlayTemplateLoader.h"
#include "replace/ReplaceSourceManager2.h"
#include "replace/StickerMainComp.h"
#include "template/Config.h"
#include "template/StickerData.h"

namespace Orvane {
namespace Core {

namespace {

// 180 divided by pi; setCropLayerTransform uses it to turn an Euler angle of 1.5708 radians into
// about 90 degrees.
constexpr float kDegreesPerRadian = 57.29578f;

// The point of a w x h sticker that "anchor" places (y grows downwards).
Vec2 anchorPoint(int anchor, float w, float h) {
    // Anchors 1 to 9 run row by row from the top left. For a 200 x 100 sticker, 3 gives (200, 0),
    // 6 gives (200, 50) and 8 gives (100, 100).
    switch (anchor) {
    case 1: return Vec2(0.0f, 0.0f);
    case 2: return Vec2(w / 2.0f, 0.0f);
    case 3: return Vec2(w, 0.0f);
    case 4: return Vec2(0.0f, h / 2.0f);
    case 6: return Vec2(w, h / 2.0f);
    case 7: return Vec2(0.0f, h);
    case 8: return Vec2(w / 2.0f, h);
    case 9: return Vec2(w, h);
    default: return Vec2(w / 2.0f, h / 2.0f); // 5, 0 and any other value
    }
}

// The methods below use stickerData() without a null check; they can because a config has to pass
// this test before it gets a record.
bool isStickerTemplate(Config* config) {
    return config != nullptr && config->isValid() && config->stickerData() != nullptr &&
           (config->templateType() & kTemplateTypeSticker) != 0;
}

} // namespace

StickerManager::StickerManager(RenderContext* context) : mContext(context) {}

// Deletion goes through mContext, so the context must still be usable when the manager is
// destroyed.
StickerManager::~StickerManager() {
    clearRemovedSticker(true);
}

// The cast also gives null when the context's sticker slot holds another kind of overlay manager.
StickerManager* StickerManager::of(RenderContext* context) {
    return context != nullptr ? dynamic_cast<StickerManager*>(context->overlayManager(OverlayKind::Sticker))
                              : nullptr;
}

// Takes no lock, so callers hold mMutex. The pointer stays good while other stickers are added,
// since the map owns each record through a unique_ptr, but not after this sticker is erased.
StickerManager::StickerRenderData* StickerManager::find(const std::string& id) {
    auto it = mStickers.find(id);
    return it != mStickers.end() ? it->second.get() : nullptr;
}

// ---- Loading and placing ----

RenderComp* StickerManager::loadStickerTemplate(Config* config) {
    if (!isStickerTemplate(config) || !mContext->isValid()) {
        return nullptr;
    }
    // Only the manager's mutex is taken here. A caller that also needs the draw lock must take it
    // first, as make does; the recursive mutex then allows this second lock.
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // This name is both the map key and the public sticker id. setStickerCurrentTime looks
    // stickers up by their composition's name, so the two must agree.
    const std::string& id = config->mainCompName();
    if (StickerRenderData* existing = find(id)) {
        return existing->mainComp;
    }
    // The position in this list becomes the public asset index: with assets A, B and C of which
    // only B and C are replaceable, B is index 0 and C is index 1.
    std::vector<AssetConfig*> replaceable;
    for (AssetConfig* asset : config->getAssets()) {
        if (asset->mReplaceable) {
            replaceable.push_back(asset);
        }
    }

    RenderComp* main = nullptr;
    std::vector<RenderComp*> comps = OverlayTemplateLoader::loadCompositions(
        mContext, config,
        [this](const std::string& name) -> std::unique_ptr<RenderComp> {
            return std::make_unique<StickerMainComp>(this, mContext, name);
        },
        main);
    // The static_cast holds only for a composition made by the factory above, which creates a
    // StickerMainComp.
    auto* mainComp = static_cast<StickerMainComp*>(main);
    if (mainComp == nullptr) {
        // No record exists yet to free the compositions already made, so they are removed here.
        mContext->removeComps(comps, true);
        return nullptr;
    }

    auto data = std::make_unique<StickerRenderData>();
    data->mainComp = mainComp;
    data->comps = comps;
    data->config = config;
    data->sources = RenderManager::loadTemplateAsset(mContext, config);
    const std::string key = mContext->createCompSource(mainComp, Unique::GenerateID(), std::string());
    // The record holds the layer as a plain pointer; deleteSticker gives it up through
    // discardLayer.
    data->layer = new RenderAVLayer(mContext);
    data->layer->setSourceID(key, true);
    // An empty key means no source was made, so there is nothing to list for later removal.
    if (!key.empty()) {
        data->sources.push_back(key);
    }
    OverlayTemplateLoader::breakCompositionLoops(mainComp, comps);
    const bool oit = (config->attrSettings() & 1) != 0;
    for (RenderComp* made : comps) {
        made->setOITBlend(oit);
        made->contentLoaded();
    }
    for (size_t i = 0; i < replaceable.size(); ++i) {
        AVSource* source = mContext->source(replaceable[i]->mKey);
        // The entry is created even when the source is missing, which keeps the indices and
        // getReplaceableAssetCount complete; openReplacement refuses an asset whose list is empty.
        std::vector<RenderAVLayer*>& layers = data->replaceableLayers[static_cast<int>(i)];
        if (source != nullptr) {
            const std::set<RenderAVLayer*> users = source->passesUseThisSource();
            layers.assign(users.begin(), users.end());
        }
    }
    config->stickerData()->mLoopsLeft = config->stickerData()->mLoopNum;
    // The record is stored last, so the failure returns above leave nothing in the map.
    mStickers[id] = std::move(data);
    return mainComp;
}

void StickerManager::applyPlacement(StickerRenderData& data) {
    StickerData& sticker = *data.config->stickerData();
    Vec2 point = sticker.mPosition;
    if (!sticker.mAbsolute) {
        // Percent of the context's size, converted anew at every placement.
        point = Vec2(point.x * static_cast<float>(mContext->width(false)) / 100.0f,
                     point.y * static_cast<float>(mContext->height(false)) / 100.0f);
    }
    // The layer's anchor is the sticker's centre, and the position is shifted to make up for it. A
    // 200 x 100 sticker with anchor 1 and point (540, 480) gets layer anchor (100, 50) and
    // position (640, 530), which puts its top left corner at (540, 480).
    const float w = static_cast<float>(data.mainComp->width(false));
    const float h = static_cast<float>(data.mainComp->height(false));
    sticker.mDefaultAnchor = anchorPoint(sticker.mAnchor, w, h);
    RenderAVLayer* layer = data.layer;
    layer->setAnchorAtTime(Vec3(w / 2.0f, h / 2.0f, 0.0f), 0);
    layer->setPositionAtTime(
        Vec3(w / 2.0f - sticker.mDefaultAnchor.x + point.x, h / 2.0f - sticker.mDefaultAnchor.y + point.y, 0.0f), 0);
}

void StickerManager::placeSticker(StickerRenderData& data, int64_t startFrame) {
    StickerData& sticker = *data.config->stickerData();
    sticker.mStartFrame = startFrame;
    applyPlacement(data);
    const double fps = mContext->frameRate();
    const long long total = static_cast<long long>(mContext->durationFrame());
    // Start time and in point are equal, so the sticker's own frame 0 falls on startFrame. The
    // layer then runs to the context's end: with 300 frames and a start at 60, it lasts 240.
    data.layer->setLayerStartTime(TimeUnit(static_cast<long long>(startFrame), fps));
    data.layer->setLayerInPoint(TimeUnit(static_cast<long long>(startFrame), fps));
    data.layer->setLayerDuration(TimeUnit(total - static_cast<long long>(startFrame), fps));
    data.layer->setEnabled(false);
}

std::string StickerManager::make(Config* config, int64_t startFrame, Place place, unsigned long index,
                                 const std::string& otherId) {
    if (!isStickerTemplate(config)) {
        return std::string();
    }
    OverlayLock lock(mContext->drawLock(), mMutex);
    // The reference is looked up before anything is loaded, so an unknown otherId fails without
    // leaving a new sticker behind. For the other places it stays null.
    RenderAVLayer* reference = nullptr;
    if (place == Place::Above || place == Place::Below) {
        StickerRenderData* other = find(otherId);
        if (other == nullptr) {
            return std::string();
        }
        reference = other->layer;
    }
    if (loadStickerTemplate(config) == nullptr) {
        return std::string();
    }
    // The result cannot be null: the load has just succeeded under the same lock, and its record
    // is keyed by this name.
    StickerRenderData& data = *find(config->mainCompName());
    // Made again before its removal took effect: it stays.
    mRemovedStickers.erase(std::remove(mRemovedStickers.begin(), mRemovedStickers.end(), data.mainComp->name()),
                           mRemovedStickers.end());
    // Position and anchor go back to the template's values even for a sticker that is already
    // placed, so earlier setTranslate and setAnchor calls are lost. Rotation and scale are not
    // touched here.
    placeSticker(data, startFrame);
    // Placed relative to itself, it keeps its place in the list.
    if (data.layer != reference) {
        // A sticker that is shown already moves: the list never holds it twice.
        mContext->removeLayer(data.layer);
        // The first three places name the sticker group; Above and Below pass only the reference
        // layer, whose own spot decides.
        switch (place) {
        case Place::Start: mContext->addLayer(data.layer, true, kLayerGroupSticker); break;
        case Place::End: mContext->addLayer(data.layer, false, kLayerGroupSticker); break;
        case Place::Index: mContext->insertLayerAt(data.layer, index, kLayerGroupSticker); break;
        case Place::Above: mContext->insetLayerAbove(data.layer, reference); break;
        case Place::Below: mContext->insetLayerBelow(data.layer, reference); break;
        }
    }
    data.layer->contentLoaded();
    return config->mainCompName();
}

std::string StickerManager::add(Config* config, int64_t startFrame, bool atStart) {
    return make(config, startFrame, atStart ? Place::Start : Place::End, 0, std::string());
}

std::string StickerManager::insertAt(Config* config, int64_t startFrame, unsigned long index) {
    return make(config, startFrame, Place::Index, index, std::string());
}

std::string StickerManager::insertAbove(Config* config, int64_t startFrame, const std::string& otherId) {
    return make(config, startFrame, Place::Above, 0, otherId);
}

std::string StickerManager::insertBelow(Config* config, int64_t startFrame, const std::string& otherId) {
    return make(config, startFrame, Place::Below, 0, otherId);
}

// ---- Removal ----

void StickerManager::removeLocked(const std::string& id) {
    // The caller holds the lock. The record stays in the map until clearRemovedSticker runs, so
    // the sticker can still be found, and make can take it back out of the queue. Removing an id
    // twice queues it twice, which the clearing loop tolerates.
    StickerRenderData* data = find(id);
    if (data == nullptr) {
        return;
    }
    data->layer->setEnabled(false);
    mRemovedStickers.push_back(id);
}

void StickerManager::remove(const std::string& id) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    removeLocked(id);
}

void StickerManager::removeAll() {
    OverlayLock lock(mContext->drawLock(), mMutex);
    // Looping over the map is fine here because removeLocked only hides and queues; it erases no
    // entry.
    for (auto& entry : mStickers) {
        removeLocked(entry.first);
    }
}

void StickerManager::deleteSticker(std::unique_ptr<StickerRenderData> data) {
    // Users go before what they use: first the layer, then the compositions, then the sources. The
    // record itself is freed when this method returns.
    mContext->discardLayer(data->layer);
    mContext->removeComps(data->comps, true);
    for (const std::string& key : data->sources) {
        mContext->removeSource(key, true);
    }
}

void StickerManager::clearRemovedSticker(bool all) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    // With all set, the queue does not matter: each record is deleted whether or not it was
    // removed, and the queue is emptied with the map.
    if (all) {
        for (auto& entry : mStickers) {
            deleteSticker(std::move(entry.second));
        }
        mStickers.clear();
        mRemovedStickers.clear();
    } else {
        while (!mRemovedStickers.empty()) {
            auto it = mStickers.find(mRemovedStickers.front());
            mRemovedStickers.pop_front();
            // The id was queued more than once and its sticker has already been deleted in this
            // loop.
            if (it == mStickers.end()) {
                continue;
            }
            // The record leaves the map before its contents are deleted, so a lookup during the
            // deletion no longer finds it.
            std::unique_ptr<StickerRenderData> data = std::move(it->second);
            mStickers.erase(it);
            deleteSticker(std::move(data));
        }
    }
    for (const std::string& key : mSourcesToUnload) {
        // A replaced source may have gone with its sticker.
        if (AVSource* source = mContext->source(key)) {
            mContext->unloadSource(source);
        }
    }
    mSourcesToUnload.clear();
}

// ---- Order, visibility and transform ----

void StickerManager::swap(const std::string& id1, const std::string& id2) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    StickerRenderData* a = find(id1);
    StickerRenderData* b = find(id2);
    // An unknown id or a sticker paired with itself leaves the order as it is.
    if (a != nullptr && b != nullptr && a != b) {
        mContext->swapLayer(a->layer, b->layer);
    }
}

// The pointer outlives the lock taken here, but it is good only until clearRemovedSticker deletes
// the sticker.
RenderAVLayer* StickerManager::layer(const std::string& id) {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    StickerRenderData* data = find(id);
    return data != nullptr ? data->layer : nullptr;
}

void StickerManager::setEnable(const std::string& id, bool enabled) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    if (StickerRenderData* data = find(id)) {
        data->layer->setEnabled(enabled);
    }
}

// The setter is passed as a member pointer so that the transform setters share one lock and
// lookup. An unknown id is ignored.
void StickerManager::setLayerValue(const std::string& id, void (RenderLayer::*setter)(const Vec3&, long long),
                                   const Vec3& value) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    if (StickerRenderData* data = find(id)) {
        (data->layer->*setter)(value, 0);
    }
}

Vec3 StickerManager::layerValue(const std::string& id, Vec3 (RenderLayer::*getter)(long long)) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    StickerRenderData* data = find(id);
    // An unknown id gives a default Vec3, which a caller cannot tell apart from a real value of
    // that kind.
    return data != nullptr ? (data->layer->*getter)(0) : Vec3();
}

// The values go straight to the layer, not as percentages and not into StickerData, so the next
// placement overwrites them.
void StickerManager::setTranslate(const std::string& id, float x, float y) {
    setLayerValue(id, &RenderLayer::setPositionAtTime, Vec3(x, y, 0.0f));
}

// The position is left alone, so the picture shifts: moving the anchor from (100, 50) to (0, 0) on
// an unscaled, unrotated layer shifts it by 100 right and 50 down.
void StickerManager::setAnchor(const std::string& id, float x, float y) {
    setLayerValue(id, &RenderLayer::setAnchorAtTime, Vec3(x, y, 0.0f));
}

void StickerManager::setScale(const std::string& id, float x, float y) {
    setLayerValue(id, &RenderLayer::setScaleAtTime, Vec3(x, y, 0.0f));
}

void StickerManager::setRotation(const std::string& id, float degrees) {
    setLayerValue(id, &RenderLayer::setRotationAtTime, Vec3(0.0f, 0.0f, degrees));
}

Vec3 StickerManager::position(const std::string& id) {
    return layerValue(id, &RenderLayer::getPosition);
}

Vec3 StickerManager::anchor(const std::string& id) {
    return layerValue(id, &RenderLayer::getAnchor);
}

Vec3 StickerManager::rotation(const std::string& id) {
    return layerValue(id, &RenderLayer::getRotation);
}

Vec3 StickerManager::scale(const std::string& id) {
    return layerValue(id, &RenderLayer::getScale);
}

void StickerManager::resetTransform(const std::string& id) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    if (StickerRenderData* data = find(id)) {
        // Placement covers only position and anchor, so rotation and scale are put back
        // separately.
        applyPlacement(*data);
        data->layer->setRotationAtTime(Vec3(0.0f, 0.0f, 0.0f), 0);
        data->layer->setScaleAtTime(Vec3(1.0f, 1.0f, 1.0f), 0);
    }
}

void StickerManager::moveToCenter(const std::string& id) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    if (StickerRenderData* data = find(id)) {
        // This centres the sticker as long as its layer anchor is still the middle that
        // applyPlacement sets; after setAnchor, that other point lands in the centre.
        data->layer->setPositionAtTime(Vec3(static_cast<float>(mContext->width(false)) / 2.0f,
                                            static_cast<float>(mContext->height(false)) / 2.0f, 0.0f),
                                       0);
    }
}

// ---- Time ----

void StickerManager::restart(const std::string& id) {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (StickerRenderData* data = find(id)) {
        StickerData& sticker = *data->config->stickerData();
        // Only playback state changes here, and setStickerCurrentTime uses it under the same
        // mutex, so this method and the pause calls leave the draw lock alone.
        sticker.mLoopsLeft = sticker.mLoopNum;
        sticker.mPaused = false;
    }
}

void StickerManager::pause(const std::string& id) {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (StickerRenderData* data = find(id)) {
        // The frame stands still while the incoming time runs on. Paused time is not subtracted,
        // so after resume the sticker jumps to the frame that belongs to the current time.
        data->config->stickerData()->mPaused = true;
    }
}

void StickerManager::resume(const std::string& id) {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (StickerRenderData* data = find(id)) {
        data->config->stickerData()->mPaused = false;
    }
}

bool StickerManager::paused(const std::string& id) {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    StickerRenderData* data = find(id);
    return data != nullptr && data->config->stickerData()->mPaused;
}

bool StickerManager::setStickerCurrentTime(RenderComp* comp, const TimeUnit& time) {
    // Inside a draw: the drawing thread holds the draw lock already.
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (comp == nullptr) {
        return false;
    }
    StickerRenderData* data = find(comp->name());
    // A composition that merely shares a sticker's name is refused; only the recorded main
    // composition may drive the playback state.
    if (data == nullptr || data->mainComp != comp) {
        return false;
    }
    StickerData& sticker = *data->config->stickerData();
    const long long frame = time.frame();
    // A repeated frame or a pause still counts as handled, and the composition keeps the frame it
    // was last given.
    if (frame == sticker.mLastFrame || sticker.mPaused) {
        return true;
    }
    sticker.mLastFrame = frame;
    const long long duration = static_cast<long long>(data->mainComp->durationFrame());
    long long shown = 0;
    if (sticker.mLoopType == 1) {
        // Each cycle is the whole composition plus the interval. With duration 50 and interval 10
        // the period is 60, so frame 125 is in cycle 2 and shows frame 5, while frames 50 to 59 of
        // a cycle lie past the end, as the pause.
        const long long period = duration + static_cast<unsigned>(sticker.mInterval);
        const long long cycle = period > 0 ? frame / period : 0;
        // Cycles count from 0, so with two loops of 60 frames the sticker ends at frame 120. It is
        // only hidden and queued, because its composition is in use by this very call.
        if (!sticker.mLoop && cycle >= sticker.mLoopsLeft) {
            removeLocked(comp->name());
        }
        shown = period > 0 ? frame % period : frame;
        // The offset needs setting only when the cycle changes. Cycle 2 with a period of 60 at 30
        // frames per second gives an offset of 4 seconds.
        if (cycle != sticker.mLastLoop) {
            sticker.mLastLoop = static_cast<int>(cycle);
            // Replaced videos run on across the loops instead of restarting.
            const double offset = static_cast<double>(cycle * period) / data->config->frameRate();
            for (const auto& entry : data->loopSources) {
                if (AVSource* source = mContext->source(entry.second)) {
                    source->setOffsetTime(offset);
                }
            }
        }
    } else {
        // Here only the part from start to end repeats, with a lead-in before it and a lead-out
        // after it. With start 10, end 30, interval 5 and 3 loops, loopLength is 25 and loopEnd is
        // 3 * 25 + 10 - 5 = 80; the last interval is taken off because no loop follows it.
        const long long start = sticker.mStartTime;
        const long long end = sticker.mEndTime;
        const long long loopLength = (end - start) + sticker.mInterval;
        const long long loopEnd = sticker.mLoop ? 0 : sticker.mLoopNum * loopLength + start - sticker.mInterval;
        const long long r = frame;
        if (r <= start) {
            shown = r;
        } else if (sticker.mLoop || r < loopEnd) {
            // With those numbers frame 36 gives m = 1 and shows 11. Frame 32 gives m = 22, which
            // would be 32, so the end frame 30 is held through the interval.
            const long long m = loopLength != 0 ? ((r - start) % loopLength + loopLength) % loopLength : r - start;
            shown = start + m < end ? start + m : end;
        } else {
            // The lead-out plays from end to the composition's duration. With duration 40 it lasts
            // until frame 90, so frame 85 shows 35; later frames give 40, which is past the last
            // frame.
            const long long leadOutEnd = loopEnd + duration - end;
            shown = r <= leadOutEnd ? r - loopEnd + end : duration;
        }
    }
    data->mainComp->setStickerFrame(shown);
    return true;
}

// ---- Replaced media ----

AVSource* StickerManager::openReplacement(const std::string& id, int index, const std::string& path,
                                          Replacement& out) {
    out.data = find(id);
    if (out.data == nullptr) {
        return nullptr;
    }
    auto layers = out.data->replaceableLayers.find(index);
    if (layers == out.data->replaceableLayers.end() || layers->second.empty()) {
        return nullptr;
    }
    out.users = &layers->second;
    // Read now, before showReplacement points the layers elsewhere. The first layer stands for all
    // of them, since they were collected as users of one source and are switched together.
    out.old = layers->second.front()->layerSource();
    // Each replacement gets a fresh id, so using the same path twice makes two separate sources.
    const std::string key = mContext->createAVFileSource(path, Unique::GenerateID(), std::string(), 0.0);
    AVSource* file = key.empty() ? nullptr : mContext->source(key);
    if (file == nullptr || !file->isValid()) {
        // An unreadable file would leave the asset showing nothing.
        if (!key.empty()) {
            mContext->removeSource(key, true);
        }
        return nullptr;
    }
    return file;
}

void StickerManager::showReplacement(Replacement& replacement, int index, const std::string& path,
                                     const std::string& key) {
    // A later replacement of the same index overwrites the path, so getReplacedSourcePaths gives
    // the latest one.
    replacement.data->replacedPaths[index] = path;
    for (RenderAVLayer* user : *replacement.users) {
        user->setSourceID(key, true);
        if (user->parentComp() != nullptr) {
            user->parentComp()->markContentDirty(true);
        }
    }
    if (replacement.old != nullptr) {
        // The source is only queued by key; a later clearRemovedSticker unloads it. Its key also
        // stays in the sticker's list, so the source itself is removed with the sticker.
        mSourcesToUnload.push_back(replacement.old->key());
    }
}

bool StickerManager::replaceSource(const std::string& id, const std::string& path, int index, bool followLoops) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    Replacement replacement;
    AVSource* file = openReplacement(id, index, path, replacement);
    if (file == nullptr) {
        return false;
    }
    StickerRenderData* data = replacement.data;
    AVSource* old = replacement.old;
    // The fit composition takes the old source's size, so without an old source there is no size
    // to use and the replacement fails.
    RenderComp* fit = old == nullptr ? nullptr
                                     : ReplaceSourceManager2::createCompToCrop(mContext, old->width(false),
                                                                               old->height(false), file,
                                                                               kMediaAdaptFill);
    const std::string compKey =
        fit != nullptr ? mContext->createCompSource(fit, Unique::GenerateID(), std::string()) : std::string();
    AVSource* compSource = compKey.empty() ? nullptr : mContext->source(compKey);
    // The order of these tests matters: a non-null compSource implies a key, and a key implies
    // that fit exists, so fit is read only when it is not null.
    if (compSource == nullptr || !compSource->isValid() || fit->layers().empty()) {
        if (!compKey.empty()) {
            mContext->removeSource(compKey, true);
        }
        if (fit != nullptr) {
            mContext->removeComp(fit->name(), true);
        }
        // Nothing has been entered in the record yet, so deleteSticker would not find these
        // objects; each failure has to undo its own work.
        mContext->removeSource(file->key(), true);
        return false;
    }
    // The attributes are copied, changed and set back, so the fields other than loop keep their
    // values.
    JwReplaceableAssetInfo attributes = *compSource->sourceExtraAttribute();
    attributes.loop = 1;
    compSource->setSourceExtraAttribute(attributes);

    // From here the record lists the file source, the composition source and the fit composition,
    // and deleteSticker frees them with the sticker.
    data->sources.push_back(file->key());
    data->sources.push_back(compKey);
    data->comps.push_back(fit);
    data->cropLayers[index] = fit->layers().front();
    if (followLoops && (file->fileType() == kAVFileTypeGif || file->fileType() == kAVFileTypeVideo)) {
        data->loopSources[index] = compKey;
        // The new source has no loop offset yet. Counting it as loop 0 makes any later cycle look
        // like a change, so the next new frame sets its offset.
        data->config->stickerData()->mLastLoop = 0;
    } else {
        // Stops loop offsets from going to an earlier replacement of this asset.
        data->loopSources.erase(index);
    }
    showReplacement(replacement, index, path, compKey);
    return true;
}

bool StickerManager::replaceSourceWithNoCrop(const std::string& id, const std::string& path, int index) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    Replacement replacement;
    AVSource* file = openReplacement(id, index, path, replacement);
    if (file == nullptr) {
        return false;
    }
    // Listed so that the file source is removed together with the sticker; no fit composition is
    // made on this path.
    replacement.data->sources.push_back(file->key());
    showReplacement(replacement, index, path, file->key());
    return true;
}

RenderLayer* StickerManager::getCropLayer(const std::string& id, int index) {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    StickerRenderData* data = find(id);
    if (data == nullptr) {
        return nullptr;
    }
    // A crop layer exists only after replaceSource has succeeded for this index. The pointer is
    // good until the sticker is deleted.
    auto crop = data->cropLayers.find(index);
    return crop != data->cropLayers.end() ? crop->second : nullptr;
}

bool StickerManager::getCropLayerTransform(const std::string& id, int index, Mat4& cropMatrix, Mat4& fullMatrix) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    StickerRenderData* data = find(id);
    if (data == nullptr) {
        return false;
    }
    auto crop = data->cropLayers.find(index);
    auto layers = data->replaceableLayers.find(index);
    // On failure neither output matrix is written.
    if (crop == data->cropLayers.end() || layers == data->replaceableLayers.end() || layers->second.empty()) {
        return false;
    }
    cropMatrix = crop->second->getAETransform(0, false);
    // The product nests the spaces: the crop layer inside its fit composition, then the asset's
    // layer inside the sticker, then the sticker's layer in the context. When several layers show
    // the asset, the first one is used.
    fullMatrix = data->layer->getAETransform(0, false) * layers->second.front()->getWorldAETransformNoCollapse(0, false) *
                 cropMatrix;
    return true;
}

bool StickerManager::setCropLayerTransform(const std::string& id, int index, const Mat4& matrix) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    StickerRenderData* data = find(id);
    if (data == nullptr) {
        return false;
    }
    auto crop = data->cropLayers.find(index);
    if (crop == data->cropLayers.end()) {
        return false;
    }
    RenderLayer* cropLayer = crop->second;
    Vec3 position;
    Vec3 scale;
    Quaternion turn;
    // The matrix is in the space of cropMatrix from getCropLayerTransform, not of fullMatrix. It
    // is split around the layer's present anchor, which stays as it is.
    matrix.decompose(cropLayer->getAnchor(0), position, turn, scale);
    Euler angles;
    angles.setWithQuaternion(turn, Euler::Unset);
    cropLayer->setPositionAtTime(position, 0);
    cropLayer->setScaleAtTime(scale, 0);
    // Only the turn about z is kept; any tilt about x or y in the matrix is dropped.
    cropLayer->setRotationAtTime(Vec3(0.0f, 0.0f, angles.z * kDegreesPerRadian), 0);
    if (cropLayer->parentComp() != nullptr) {
        cropLayer->parentComp()->markContentDirty(true);
    }
    return true;
}

std::map<int, std::string> StickerManager::getReplacedSourcePaths(const std::string& id) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    StickerRenderData* data = find(id);
    // A copy is returned, so the caller can read it after the locks are released.
    return data != nullptr ? data->replacedPaths : std::map<int, std::string>();
}

int StickerManager::getReplaceableAssetCount(const std::string& id) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    StickerRenderData* data = find(id);
    // Assets that no layer uses are counted too, so valid indices run from 0 to this count minus
    // 1.
    return data != nullptr ? static_cast<int>(data->replaceableLayers.size()) : 0;
}

std::string StickerManager::getStickerAtPoint(float x, float y) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    const std::vector<RenderLayer*> all = mContext->layers();
    const std::vector<int> range = mContext->groupRange(kLayerGroupSticker);
    if (range.size() < 2) {
        return std::string();
    }
    // The range is half open and cut to the layer list. For 4 to 7 the loop tests layers 6, 5 and
    // 4, so the upper sticker wins where two overlap.
    const int first = std::max(range[0], 0);
    const int end = std::min(range[1], static_cast<int>(all.size()));
    for (int i = end - 1; i >= first; --i) {
        // This test must come before the static_cast below, which is right only for AV layers.
        if ((all[i]->layerType() & kLayerTypeAV) == 0) {
            continue;
        }
        auto* candidate = static_cast<RenderAVLayer*>(all[i]);
        if (!candidate->isPointInLayerTightBoundingBox(Vec2(x, y), false)) {
            continue;
        }
        // If the layer under the point belongs to no sticker, the search goes on with the layers
        // beneath it.
        for (const auto& entry : mStickers) {
            if (entry.second->layer->layerID() == candidate->layerID()) {
                return entry.first;
            }
        }
    }
    return std::string();
}

} // namespace Core
} // namespace Orvane
