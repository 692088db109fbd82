// A track's filters, in the order they grade its picture, and the track's
// filter stage: one input layer showing the stage's source texture at the
// bottom of the track's effect composition, the layers of the filters
// visible at the frame above it in list order, all drawn in one pass.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "edit/effects/QZEffectList.h"
#include "edit/effects/QZFilterEffectImpl.h"
#include "edit/resources/QZJWResource.h"

namespace Orvane {
namespace Core {
class RenderAVLayer;
} // namespace Core
} // namespace Orvane

namespace QZEdit {

class QZFilterManager : public QZEffectList<QZFilterEffectImpl, QZJWFilterEffect> {
public:
    explicit QZFilterManager(QZRenderTrackImpl* track);
    // Copies of the other manager's filters that load; the others are left out.
    QZFilterManager(QZRenderTrackImpl* track, QZFilterManager& other);
    ~QZFilterManager() override;

    // Each returns null, and changes nothing, when the filter it makes has
    // no package. 0 inserts in front; a negative position or one at or past
    // the end appends.
    QZFilterEffectImpl* addFilter(const QZJWResource& resource, int index);
    QZFilterEffectImpl* addFilterByCopy(const QZFilterEffectImpl* effect, int index);
    // Also keeps a filter whose "pack" no longer loads, to write it back.
    QZFilterEffectImpl* addFilterFromJson(const rapidjson::Value& value, int index);
    QZFilterEffectImpl* getFilter(const std::string& id) { return find(id); }
    void getFilters(std::vector<QZJWFilterEffect*>& out) { list(out); }
    size_t numFilters() { return count(); }
    // The filter leaves the list at once and is deleted at the next draw.
    bool removeFilter(const std::string& id) { return remove(id); }

    // The stage, on the render thread: setSourceTexture, draw at the track's
    // local time, getOutputTexture. Without a visible filter the output is
    // the input.
    void draw(const Orvane::Core::TimeUnit& local);
    void generateSourceTime(const Orvane::Core::TimeUnit& local,
                            std::map<std::string, std::vector<double>>& times);
    // After the track's size changed and it dropped its effect composition;
    // any thread: the next draw re-fits the filters and remakes the input
    // layer.
    void markTrackContentChanged();

    void toJson(QZJsonWriter& writer) { writeJson(writer, "filters"); }
    // {"filters": [filter, ...]}; elements that make no filter are dropped.
    void loadFromJson(const rapidjson::Value& value);

private:
    // The input layer and its texture source at the track's present size.
    void createInputLayer();
    // Whether the track's size fits the edit's declared-size budget, which
    // the filters' input layer is drawn at; logs one line for each size
    // that does not.
    bool inputWithinBudget();
    // Render thread: after a size change the old input layer and its source
    // go at the next draw.
    void dropStaleInputLayer();

    // Owned here: the effect composition holds it only while it draws.
    std::unique_ptr<Orvane::Core::RenderAVLayer> mInputLayer;
    std::string mInputSourceKey;
    std::atomic<bool> mInputStale{false};
    // The track size last refused as past the edit's budget (logged once).
    int mRefusedWidth = 0;
    int mRefusedHeight = 0;
};

} // namespace QZEdit
