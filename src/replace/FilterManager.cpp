/*
 * Lays filter templates over a render context, each as one AV layer that shows the template's main
 * composition and is keyed by that composition's name. addFilter loads the compositions and
 * assets, then puts the layer in the filter group. Removal takes two steps: removeFilter and
 * removeAll only queue ids, and clearRemovedFilter later deletes what was queued. Three maps
 * sharing the same id record the layer, compositions and sources that have to be taken back. The
 * mutex is recursive because addFilter calls loadFilterTemplate while holding it.
 */
#include "replace/FilterManager.h"

#include <algorithm>
#include <memory>

#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderContext.h"
#include "foundation/Quaternion.h"
#include "foundation/Rect.h"
#include "replace/FilterMainComp.h"
#include "replace/OverlayLock.h"
#include "replace/OverlayTemplateLoader.h"
#include "template/Config.h"

namespace Orvane {
namespace Core {

namespace {

// A filter layer draws into the context's own composition: an AV layer of a
// composition source, collapsed.
constexpr long kFilterLayerBits = kLayerTypeAV | kLayerTypeCompSource | kLayerTypeCollapse;

bool isFilterTemplate(Config* config) {
    return config != nullptr && config->isValid() && (config->templateType() & kTemplateTypeFilter) != 0;
}

} // namespace

FilterManager::FilterManager(RenderContext* context) : mContext(context) {}

FilterManager::~FilterManager() {
    // Passing true also deletes filters that were not queued. The context must still be alive
    // here, since its draw lock is taken and its layers are discarded.
    clearRemovedFilter(true);
}

FilterManager* FilterManager::of(RenderContext* context) {
    return context != nullptr ? dynamic_cast<FilterManager*>(context->overlayManager(OverlayKind::Filter))
                              : nullptr;
}

// Null means either a refused config or that no main composition came out of loading. In the
// second case the compositions and assets are still recorded under the id, so deleteFilter can
// take them back.
RenderComp* FilterManager::loadFilterTemplate(Config* config) {
    if (!isFilterTemplate(config) || !mContext->isValid()) {
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    const std::string& id = config->mainCompName();
    RenderComp* main = nullptr;
    std::vector<RenderComp*> comps = OverlayTemplateLoader::loadCompositions(
        mContext, config,
        [this](const std::string& name) -> std::unique_ptr<RenderComp> {
            return std::make_unique<FilterMainComp>(mContext, name);
        },
        main);
    std::vector<std::string>& sources = mFilterSources[id];
    if (main != nullptr) {
        const std::string key = mContext->createCompSource(main, id, std::string());
        // Each key kept here is later handed to removeSource, so an empty one is left out.
        if (!key.empty()) {
            sources.push_back(key);
        }
    }
    std::vector<RenderComp*>& kept = mFilterComps[id];
    // Appended, not assigned: a second load of the same id keeps the earlier compositions listed
    // for removal.
    kept.insert(kept.end(), comps.begin(), comps.end());
    const std::vector<std::string> assets = RenderManager::loadTemplateAsset(mContext, config);
    sources.insert(sources.end(), assets.begin(), assets.end());
    OverlayTemplateLoader::breakCompositionLoops(main, comps);
    for (RenderComp* made : comps) {
        made->setOITBlend(false);
        made->contentLoaded();
    }
    return main;
}

// Stretches the filter over the frame, anchored at its own centre. A 540 by 960 filter in a 1080
// by 1920 frame gets scale 2 on both axes, and with dx 100 its centre lands at (640, 960). The
// axes scale separately, so another aspect ratio is distorted.
void FilterManager::place(RenderAVLayer* layer, Config* config, float dx, float dy) {
    const float w = static_cast<float>(config->mainCompWidth());
    const float h = static_cast<float>(config->mainCompHeight());
    const float W = static_cast<float>(mContext->width(false));
    const float H = static_cast<float>(mContext->height(false));
    // A filter without a size of its own is left unscaled.
    const float sx = w > 0.0f ? W / w : 1.0f;
    const float sy = h > 0.0f ? H / h : 1.0f;
    layer->setTransformAtTime(Vec3(w * 0.5f, h * 0.5f, 0.0f), Vec3(W * 0.5f + dx, H * 0.5f + dy, 0.0f),
                              Vec3(0.0f, 0.0f, 0.0f), Vec3(sx, sy, 1.0f), 0);
}

std::string FilterManager::addFilter(Config* config, float dx, float dy) {
    if (!isFilterTemplate(config) || !mContext->isValid()) {
        return std::string();
    }
    OverlayLock lock(mContext->drawLock(), mMutex);
    const std::string id = config->mainCompName();
    // Added again before its removal took effect: it stays.
    mRemovedFilters.erase(std::remove(mRemovedFilters.begin(), mRemovedFilters.end(), id), mRemovedFilters.end());
    auto existing = mFilters.find(id);
    // A known id keeps its layer, compositions and sources. The layer is only placed anew, then
    // taken out of the context and put back in.
    if (existing != mFilters.end()) {
        RenderAVLayer* layer = existing->second.first;
        place(layer, config, dx, dy);
        mContext->removeLayer(layer);
        mContext->addLayer(layer, true, kLayerGroupFilter);
        return id;
    }
    auto* layer = new RenderAVLayer(mContext);
    // The Config is kept as a bare pointer, not a copy. translateFilter and hasVisibleFilter read
    // its size later, so it must outlive the filter.
    mFilters[id] = std::make_pair(layer, config);
    // Comes before setSourceID because loading passes this id to createCompSource for the main
    // composition.
    loadFilterTemplate(config);
    layer->setSourceID(id, true);
    layer->setLayerType(kFilterLayerBits, true);
    place(layer, config, dx, dy);
    const double fps = mContext->frameRate();
    // The layer spans the context's whole length from frame 0, however short the filter itself is.
    layer->setLayerInPoint(TimeUnit(0LL, fps));
    layer->setLayerDuration(TimeUnit(static_cast<long long>(mContext->durationFrame()), fps));
    mContext->addLayer(layer, false, kLayerGroupFilter);
    layer->contentLoaded();
    return id;
}

void FilterManager::removeFilter(const std::string& id) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    // The layer stays in place until clearRemovedFilter runs, and addFilter can still cancel the
    // removal before that. An unknown id later deletes nothing.
    mRemovedFilters.push_back(id);
}

void FilterManager::removeAll() {
    OverlayLock lock(mContext->drawLock(), mMutex);
    for (const auto& entry : mFilters) {
        // An id may end up queued twice; the second deletion then finds nothing.
        mRemovedFilters.push_back(entry.first);
    }
}

void FilterManager::setFilterEnable(const std::string& id, bool enabled) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    auto filter = mFilters.find(id);
    if (filter != mFilters.end()) {
        filter->second.first->setEnabled(enabled);
    }
}

// The offset counts from the frame's centre and is not added to an earlier one, so (0, 0) brings
// the filter back to the middle.
void FilterManager::translateFilter(const std::string& id, float dx, float dy) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    auto filter = mFilters.find(id);
    if (filter != mFilters.end()) {
        place(filter->second.first, filter->second.second, dx, dy);
    }
}

// The fraction is of the frame's size: 0.5 along X in a 1080 wide frame shifts by 540. The other
// axis goes back to 0, so an X shift and a Y shift do not combine.
void FilterManager::translateFilter(const std::string& id, FilterTranslateDirection direction, float fraction) {
    if (direction == kFilterTranslateX) {
        translateFilter(id, static_cast<float>(mContext->width(false)) * fraction, 0.0f);
    } else if (direction == kFilterTranslateY) {
        translateFilter(id, 0.0f, static_cast<float>(mContext->height(false)) * fraction);
    }
}

bool FilterManager::hasVisibleFilter() {
    OverlayLock lock(mContext->drawLock(), mMutex);
    const float W = static_cast<float>(mContext->width(false));
    const float H = static_cast<float>(mContext->height(false));
    // The frame inset by 1 on each side, so a filter shifted by a whole frame does not count. At
    // width 1080, such a shift puts its left edge at 1080, past the inset's right edge at 1079.
    const Rect frame(1.0f, 1.0f, W - 2.0f, H - 2.0f);
    for (const auto& entry : mFilters) {
        RenderAVLayer* layer = entry.second.first;
        if (!layer->enabled()) {
            continue;
        }
        Config* config = entry.second.second;
        const Vec3 anchor(static_cast<float>(config->mainCompWidth()) * 0.5f,
                          static_cast<float>(config->mainCompHeight()) * 0.5f, 0.0f);
        Vec3 position;
        Vec3 scale;
        Quaternion turn;
        // The anchor must equal the one used in place, or the position read back would not be the
        // filter's centre.
        layer->getAETransform(0, false).decompose(anchor, position, turn, scale);
        // Only where the filter's centre lies counts, not its turn or scale.
        if (Rect(position.x - W * 0.5f, position.y - H * 0.5f, W, H).intersects(frame)) {
            return true;
        }
    }
    return false;
}

// The id is taken by value because clearRemovedFilter passes a key stored in the very map entry
// erased here, and it is still needed for the later lookups. The layer goes first, then the
// compositions and sources it draws from. Each map is searched separately, so a partly loaded
// filter is removed too. The caller holds the locks.
void FilterManager::deleteFilter(std::string id) {
    auto filter = mFilters.find(id);
    if (filter != mFilters.end()) {
        mContext->discardLayer(filter->second.first);
        mFilters.erase(filter);
    }
    auto comps = mFilterComps.find(id);
    if (comps != mFilterComps.end()) {
        mContext->removeComps(comps->second, true);
        mFilterComps.erase(comps);
    }
    auto sources = mFilterSources.find(id);
    if (sources != mFilterSources.end()) {
        for (const std::string& key : sources->second) {
            mContext->removeSource(key, true);
        }
        mFilterSources.erase(sources);
    }
}

void FilterManager::clearRemovedFilter(bool all) {
    OverlayLock lock(mContext->drawLock(), mMutex);
    if (all) {
        // deleteFilter erases the entry it is given, which ends the loop; begin() is fetched anew
        // each round because the old iterator is no longer valid.
        while (!mFilters.empty()) {
            deleteFilter(mFilters.begin()->first);
        }
        // What a filter without a layer left behind.
        while (!mFilterComps.empty()) {
            deleteFilter(mFilterComps.begin()->first);
        }
        while (!mFilterSources.empty()) {
            deleteFilter(mFilterSources.begin()->first);
        }
        mRemovedFilters.clear();
        return;
    }
    while (!mRemovedFilters.empty()) {
        // Copied first, since pop_front destroys the queued string.
        const std::string id = mRemovedFilters.front();
        mRemovedFilters.pop_front();
        deleteFilter(id);
    }
}

} // namespace Core
} // namespace Orvane
