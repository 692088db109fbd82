#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "composition/tree/OverlayManager.h"

namespace Orvane {
namespace Core {

class Config;
class RenderAVLayer;
class RenderComp;
class RenderContext;

// Which way translateFilter moves a filter by a fraction of the frame.
enum FilterTranslateDirection : int {
    kFilterTranslateX = 0,
    kFilterTranslateY = 1,
};

// The filters a render context plays: small filter templates (type bit 0x4),
// each shown by one collapsed layer of layer group 4 stretched over the whole
// frame, so that the filter's adjustment layers and blend modes work on the
// template content beneath. Operations may come from another thread than the
// drawing one: they take the context's draw lock and then the manager's
// mutex. Removal takes effect at the start of the next draw. The Config of a
// filter must outlive it.
class FilterManager : public OverlayManager {
public:
    explicit FilterManager(RenderContext* context);
    ~FilterManager() override;

    // The filter manager of a context, or null.
    static FilterManager* of(RenderContext* context);

    void beforeDraw() override { clearRemovedFilter(false); }

    // Loads the filter template's compositions and assets (no lock of its
    // own); its main composition, null when it has none.
    RenderComp* loadFilterTemplate(Config* config);
    // Shows the filter offset by (dx, dy) pixels; an added one again only
    // moves it below the others. The filter id, "" when none was made.
    std::string addFilter(Config* config, float dx, float dy);
    // Queued; the filter shows until the next draw.
    void removeFilter(const std::string& id);
    void removeAll();
    void setFilterEnable(const std::string& id, bool enabled);
    void translateFilter(const std::string& id, float dx, float dy);
    // Offset by `fraction` of the frame's width or height.
    void translateFilter(const std::string& id, FilterTranslateDirection direction, float fraction);
    // Whether an enabled filter still covers part of the frame.
    bool hasVisibleFilter();
    // Deletes the removed filters (all: every filter). The drawing thread's
    // step.
    void clearRemovedFilter(bool all);

private:
    void place(RenderAVLayer* layer, Config* config, float dx, float dy);
    // By value: callers pass keys of the maps it erases from.
    void deleteFilter(std::string id);

    // Layer (owned) and template Config (not owned) by filter id.
    std::map<std::string, std::pair<RenderAVLayer*, Config*>> mFilters;
    std::map<std::string, std::vector<RenderComp*>> mFilterComps;
    std::map<std::string, std::vector<std::string>> mFilterSources;
    std::deque<std::string> mRemovedFilters;
    RenderContext* mContext;
    // Guards the maps and the queue; taken after the draw lock.
    std::recursive_mutex mMutex;
};

} // namespace Core
} // namespace Orvane
