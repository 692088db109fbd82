#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Orvane {
namespace Core {

class RenderLayer;

// Consecutive groups of a layer list, stacked in this order. 0 is no group:
// adding with it does nothing.
enum LayerGroupType : int {
    kLayerGroupNone = 0,
    kLayerGroupUnused = 1,
    kLayerGroupCameraTemplate = 2,
    kLayerGroupContent = 3, // template content
    kLayerGroupFilter = 4,
    kLayerGroupSticker = 5,
    kLayerGroupOverlay = 6, // watermarks, the edit composite
};

// The ordered layers of one composition, in drawing order (first drawn
// first, at the bottom), cut into six groups whose ends are cumulative
// list indices. A layer is in at most one list. The list owns its layers;
// removing takes a layer out without deleting it.
class LayerManager {
public:
    LayerManager();
    LayerManager(const LayerManager&) = delete;
    LayerManager& operator=(const LayerManager&) = delete;

    // Listener operations; a composition overrides both.
    virtual void layerAdded(RenderLayer* layer);
    virtual void layerRemoved(RenderLayer* layer);
    // Deletes the layers still in the list.
    virtual ~LayerManager();

    void resetGroup();
    // Takes the layer out of the list it is in, then puts it at the bottom
    // (atStart) or the top of the group.
    void addLayer(RenderLayer* layer, bool atStart, LayerGroupType group);
    // At position `index` inside the group, or at its top past its end. A
    // layer that is in a list already is taken out first.
    void insertLayerAt(RenderLayer* layer, unsigned long index, LayerGroupType group);
    // Right after (above) / before (below) `reference`, in its group.
    void insetLayerAbove(RenderLayer* layer, RenderLayer* reference);
    void insetLayerBelow(RenderLayer* layer, RenderLayer* reference);
    // Takes the layer out of the list; the caller owns it from then on.
    bool removeLayer(RenderLayer* layer);
    // Takes the layer out of the list, as removeLayer does, and hands it
    // back; null when the list does not hold it.
    std::unique_ptr<RenderLayer> takeLayer(RenderLayer* layer);
    // Deletes a layer that its maker owns whenever no list holds it: out of
    // this list first when it is in it.
    void discardLayer(RenderLayer* layer);
    // Exchanges the places of two layers of this list; group ends stay.
    void swapLayer(RenderLayer* a, RenderLayer* b);
    std::vector<RenderLayer*> layers() const;
    // Empties the list without deleting; each layer taken out is reported
    // to layerRemoved like a single removal.
    void clearLayer();
    // Takes the group's layers out without deleting, reported the same way.
    void clearGroup(LayerGroupType group);
    // {first index, end index} of the group.
    std::vector<int> groupRange(LayerGroupType group) const;
    void updateGroupIndex(LayerGroupType group, int delta);
    RenderLayer* layer(const std::string& id) const;
    // The same through an index made once per link generation (see
    // RenderLayer::linksChanged): for resolving the links of every layer.
    RenderLayer* indexedLayer(const std::string& id) const;
    RenderLayer* nextLayer(const std::string& id) const;
    // The layer right after `layer` in the list (its track matte, when it has
    // one); null when `layer` is the last or not in the list. Constant time.
    RenderLayer* followingLayer(const RenderLayer* layer) const;
    RenderLayer* lastLayer(const std::string& id) const;
    // 0 when no layer has the id.
    LayerGroupType layerGroup(const std::string& id) const;
    // Detaches the source of every layer with content.
    void clearLayerSource();
    size_t layerCount() const { return mLayers.size(); }
    bool containsLayer(const RenderLayer* layer) const;

protected:
    // Empties the list as clearLayer does, reporting each removal, then
    // deletes the layers taken out, first to last: a composition lets its
    // layers go while it is still whole, as their destructors may reach it.
    void deleteLayers();

private:
    // Group whose range holds list index `index`; 0 when none does.
    LayerGroupType groupOfIndex(int index) const;
    // Right after (above) or before `reference`, in its group.
    void insetLayerBeside(RenderLayer* layer, RenderLayer* reference, bool above);
    // Takes the layer out of whichever list holds it (its parent composition
    // first, then this one).
    void detachFromCurrentList(RenderLayer* layer);
    // Takes every layer out, still owned by the list returned, with the
    // groups reset and each removal reported.
    std::list<std::unique_ptr<RenderLayer>> takeAllLayers();
    // Where `layer` sits in the list, or the end.
    std::list<std::unique_ptr<RenderLayer>>::iterator findLayer(const RenderLayer* layer);
    std::list<std::unique_ptr<RenderLayer>>::const_iterator findLayer(const RenderLayer* layer) const;
    // Puts `layer` (owned from now on) at list index `position`, reports it
    // and grows the group.
    void insertAt(RenderLayer* layer, long position, LayerGroupType group);

    // The list owns what it holds; a layer taken out is released undeleted.
    std::list<std::unique_ptr<RenderLayer>> mLayers;
    // Where each held layer sits in mLayers: whether a layer is held, asked
    // for every layer added, costs no walk of the list.
    std::unordered_map<const RenderLayer*, std::list<std::unique_ptr<RenderLayer>>::iterator> mPositions;
    std::map<LayerGroupType, int> mGroupEnds;
    // First layer of each id, for indexedLayer.
    mutable std::unordered_map<std::string, RenderLayer*> mIndex;
    mutable uint64_t mIndexGeneration = 0;
};

} // namespace Core
} // namespace Orvane
