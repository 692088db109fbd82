/*
 * Owns a composition's layers in one list divided into consecutive groups. Only each group's end
 * index is stored, its start being the end of the group before, so adding or removing a layer
 * shifts the ends of its own group and of the later ones. A second map takes a layer to its list
 * node. Additions end in insertAt and single removals in takeLayer, which keep list, map and group
 * ends in step and report the change through RenderLayer::linksChanged. Lookups by id walk the
 * list, except for an index rebuilt when the link generation has moved on.
 */
#include "composition/tree/LayerManager.h"

#include <algorithm>
#include <iterator>

#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderComp.h"
#include "composition/layers/RenderLayer.h"

namespace Orvane {
namespace Core {

namespace {

// The group values from first to last must be consecutive: loops step through them by one, and a
// group's start is read from the value just below it.
constexpr int kFirstGroup = kLayerGroupUnused;
constexpr int kLastGroup = kLayerGroupOverlay;

bool isGroup(int group) {
    return group >= kFirstGroup && group <= kLastGroup;
}

// The layer that follows the first one with the id in the walk from first to
// last; null when there is none or the id is empty.
template <typename Iterator>
RenderLayer* layerAfter(Iterator first, Iterator last, const std::string& id) {
    if (id.empty()) {
        return nullptr;
    }
    for (auto it = first; it != last; ++it) {
        if ((*it)->layerID() == id) {
            auto next = std::next(it);
            // With reverse iterators the same step yields the layer before in list order, which is
            // how lastLayer uses it.
            return next != last ? next->get() : nullptr;
        }
    }
    return nullptr;
}

} // namespace

LayerManager::LayerManager() {
    resetGroup();
}

LayerManager::~LayerManager() {
    deleteLayers();
}

void LayerManager::layerAdded(RenderLayer*) {}

void LayerManager::layerRemoved(RenderLayer*) {}

void LayerManager::resetGroup() {
    for (int g = kFirstGroup; g <= kLastGroup; ++g) {
        // Gives each valid group an entry, which groupRange relies on, since at() throws for a
        // missing key.
        mGroupEnds[static_cast<LayerGroupType>(g)] = 0;
    }
}

std::list<std::unique_ptr<RenderLayer>>::iterator LayerManager::findLayer(const RenderLayer* layer) {
    auto found = mPositions.find(layer);
    return found != mPositions.end() ? found->second : mLayers.end();
}

std::list<std::unique_ptr<RenderLayer>>::const_iterator
LayerManager::findLayer(const RenderLayer* layer) const {
    auto found = mPositions.find(layer);
    return found != mPositions.end() ? std::list<std::unique_ptr<RenderLayer>>::const_iterator(found->second)
                                     : mLayers.cend();
}

bool LayerManager::containsLayer(const RenderLayer* layer) const {
    return findLayer(layer) != mLayers.end();
}

void LayerManager::detachFromCurrentList(RenderLayer* layer) {
    RenderComp* owner = layer->parentComp();
    // The parent composition's list is tried first; the check after it catches a layer held here
    // whose parentComp() is null or another composition. Both ways release the layer without
    // deleting it, so the pointer can be inserted again.
    if (owner != nullptr) {
        static_cast<LayerManager*>(owner)->removeLayer(layer);
    }
    if (containsLayer(layer)) {
        removeLayer(layer);
    }
}

void LayerManager::insertAt(RenderLayer* layer, long position, LayerGroupType group) {
    // Walked from the nearer end: a template's layers are each added at the
    // top of the last filled group, which is the end of the list.
    const long size = static_cast<long>(mLayers.size());
    auto it = mLayers.begin();
    if (position > size / 2) {
        it = mLayers.end();
        // The offset is zero or negative here: with 10 layers, position 9 starts at the end and
        // steps back one.
        std::advance(it, position - size);
    } else {
        std::advance(it, position);
    }
    // The list takes ownership here. Its iterators stay valid while other layers come and go, so
    // the stored one needs no renewal.
    mPositions[layer] = mLayers.emplace(it, layer);
    RenderLayer::linksChanged();
    layerAdded(layer);
    updateGroupIndex(group, 1);
}

void LayerManager::addLayer(RenderLayer* layer, bool atStart, LayerGroupType group) {
    if (layer == nullptr || !isGroup(group)) {
        return;
    }
    detachFromCurrentList(layer);
    // Read after detaching, because taking the layer out of this same list shifts the group ends.
    const std::vector<int> range = groupRange(group);
    insertAt(layer, atStart ? range[0] : range[1], group);
}

void LayerManager::insertLayerAt(RenderLayer* layer, unsigned long index, LayerGroupType group) {
    if (layer == nullptr || !isGroup(group)) {
        return;
    }
    // A layer is never in two lists at once.
    detachFromCurrentList(layer);
    const std::vector<int> range = groupRange(group);
    const unsigned long size = static_cast<unsigned long>(range[1] - range[0]);
    // The index counts within the group, and one past its size appends: for the range {3, 5},
    // index 1 gives position 4 and index 7 gives position 5.
    insertAt(layer, index < size ? range[0] + static_cast<long>(index) : range[1], group);
}

void LayerManager::insetLayerAbove(RenderLayer* layer, RenderLayer* reference) {
    insetLayerBeside(layer, reference, true);
}

void LayerManager::insetLayerBelow(RenderLayer* layer, RenderLayer* reference) {
    insetLayerBeside(layer, reference, false);
}

void LayerManager::insetLayerBeside(RenderLayer* layer, RenderLayer* reference, bool above) {
    if (layer == nullptr || layer == reference || !containsLayer(reference)) {
        return;
    }
    // Taking the layer out first may move the reference down by one.
    detachFromCurrentList(layer);
    const int index = static_cast<int>(std::distance(mLayers.begin(), findLayer(reference)));
    const LayerGroupType group = groupOfIndex(index);
    if (group == kLayerGroupNone) {
        return;
    }
    // Above means later in the list. With the reference at index 6 of a group starting at 4, above
    // gives place 3, while below gives place 2 and pushes the reference up by one.
    const int place = index - groupRange(group)[0] + (above ? 1 : 0);
    insertLayerAt(layer, static_cast<unsigned long>(place), group);
}

LayerGroupType LayerManager::groupOfIndex(int index) const {
    for (int g = kFirstGroup; g <= kLastGroup; ++g) {
        const std::vector<int> range = groupRange(static_cast<LayerGroupType>(g));
        // An empty group has equal bounds and matches no index, so a shared boundary belongs to
        // the next group that holds layers.
        if (index >= range[0] && index < range[1]) {
            return static_cast<LayerGroupType>(g);
        }
    }
    return kLayerGroupNone;
}

bool LayerManager::removeLayer(RenderLayer* layer) {
    // The caller owns it from now on.
    return takeLayer(layer).release() != nullptr;
}

std::unique_ptr<RenderLayer> LayerManager::takeLayer(RenderLayer* layer) {
    auto it = findLayer(layer);
    if (it == mLayers.end()) {
        return nullptr;
    }
    // Found while the layer is still listed, since the group follows from its index alone.
    const LayerGroupType group = groupOfIndex(static_cast<int>(std::distance(mLayers.begin(), it)));
    if (group == kLayerGroupNone) {
        return nullptr;
    }
    // Moved out before the erase, which then destroys an empty pointer and not the layer.
    std::unique_ptr<RenderLayer> taken = std::move(*it);
    mLayers.erase(it);
    mPositions.erase(layer);
    RenderLayer::linksChanged();
    layerRemoved(layer);
    updateGroupIndex(group, -1);
    return taken;
}

void LayerManager::discardLayer(RenderLayer* layer) {
    std::unique_ptr<RenderLayer> owned = takeLayer(layer);
    if (owned == nullptr) {
        // A layer that was not taken from this list is deleted as well, so the caller must not use
        // the pointer afterwards.
        owned.reset(layer);
    }
}

void LayerManager::swapLayer(RenderLayer* a, RenderLayer* b) {
    auto ia = findLayer(a);
    auto ib = findLayer(b);
    if (ia == mLayers.end() || ib == mLayers.end()) {
        return;
    }
    // Swaps the pointers held by the two nodes while the nodes stay put. The stored positions are
    // therefore crossed, the group ends keep their values, and layers from different groups trade
    // groups.
    std::iter_swap(ia, ib);
    mPositions[a] = ib;
    mPositions[b] = ia;
    RenderLayer::linksChanged(); // the first layer of an id may change
}

std::vector<RenderLayer*> LayerManager::layers() const {
    std::vector<RenderLayer*> out;
    out.reserve(mLayers.size());
    for (const auto& layer : mLayers) {
        out.push_back(layer.get());
    }
    return out;
}

std::list<std::unique_ptr<RenderLayer>> LayerManager::takeAllLayers() {
    std::list<std::unique_ptr<RenderLayer>> removed;
    // Everything is emptied before layerRemoved runs, so a lookup made from there finds no layers,
    // though the layers themselves are still alive.
    removed.swap(mLayers);
    mPositions.clear();
    resetGroup();
    RenderLayer::linksChanged();
    // The composition drops what it keeps about them (cameras).
    for (const auto& layer : removed) {
        layerRemoved(layer.get());
    }
    return removed;
}

void LayerManager::clearLayer() {
    // Released undeleted, as by removeLayer.
    for (auto& layer : takeAllLayers()) {
        layer.release();
    }
}

void LayerManager::deleteLayers() {
    std::list<std::unique_ptr<RenderLayer>> removed = takeAllLayers();
    // Popped singly so the layers are destroyed in list order, after this manager has let go of
    // them.
    while (!removed.empty()) {
        removed.pop_front();
    }
}

void LayerManager::clearGroup(LayerGroupType group) {
    const std::vector<int> range = groupRange(group);
    std::list<std::unique_ptr<RenderLayer>> removed;
    if (range[1] - range[0] > 0) {
        auto first = mLayers.begin();
        std::advance(first, range[0]);
        auto last = first;
        std::advance(last, range[1] - range[0]);
        // Splicing moves the nodes without copying, leaving the remaining layers' stored iterators
        // valid.
        removed.splice(removed.begin(), mLayers, first, last);
        for (const auto& layer : removed) {
            mPositions.erase(layer.get());
        }
        RenderLayer::linksChanged();
    }
    // The delta is minus the group's size: clearing {3, 7} lowers its end and the later ones by 4.
    // An empty or invalid group gives 0.
    updateGroupIndex(group, range[0] - range[1]);
    // Released undeleted, as by removeLayer.
    for (auto& layer : removed) {
        layerRemoved(layer.release());
    }
}

std::vector<int> LayerManager::groupRange(LayerGroupType group) const {
    if (!isGroup(group)) {
        return {0, 0};
    }
    // The end is exclusive: with the previous group ending at 2 and this one at 5, the group holds
    // indexes 2, 3 and 4.
    const int end = mGroupEnds.at(group);
    if (group == kFirstGroup) {
        return {0, end};
    }
    return {mGroupEnds.at(static_cast<LayerGroupType>(group - 1)), end};
}

void LayerManager::updateGroupIndex(LayerGroupType group, int delta) {
    for (auto& entry : mGroupEnds) {
        // Later groups shift along with the changed one, while earlier ones keep their ends.
        if (entry.first >= group) {
            entry.second += delta;
        }
    }
}

RenderLayer* LayerManager::layer(const std::string& id) const {
    if (id.empty()) {
        return nullptr;
    }
    for (const auto& l : mLayers) {
        if (l->layerID() == id) {
            return l.get();
        }
    }
    return nullptr;
}

RenderLayer* LayerManager::indexedLayer(const std::string& id) const {
    if (id.empty()) {
        return nullptr;
    }
    const uint64_t generation = RenderLayer::linkGeneration();
    // The generation comes from a static call and not from this manager, so the index is compared
    // with it on each lookup and refilled only when it differs.
    if (mIndexGeneration != generation) {
        mIndex.clear();
        mIndex.reserve(mLayers.size());
        for (const auto& l : mLayers) {
            mIndex.emplace(l->layerID(), l.get()); // the first of an id stays
        }
        mIndexGeneration = generation;
    }
    auto found = mIndex.find(id);
    return found != mIndex.end() ? found->second : nullptr;
}

RenderLayer* LayerManager::nextLayer(const std::string& id) const {
    return layerAfter(mLayers.begin(), mLayers.end(), id);
}

RenderLayer* LayerManager::followingLayer(const RenderLayer* layer) const {
    // Found by pointer and not by id, so layers sharing an id are told apart; a layer not held
    // here gives null.
    auto it = findLayer(layer);
    if (it == mLayers.cend()) {
        return nullptr;
    }
    ++it;
    return it != mLayers.cend() ? it->get() : nullptr;
}

RenderLayer* LayerManager::lastLayer(const std::string& id) const {
    // Walked backwards: the layer before the last one with the id.
    return layerAfter(mLayers.rbegin(), mLayers.rend(), id);
}

LayerGroupType LayerManager::layerGroup(const std::string& id) const {
    int index = 0;
    for (const auto& l : mLayers) {
        if (l->layerID() == id) {
            // The first layer with the id decides, even if a later group holds another one.
            return groupOfIndex(index);
        }
        ++index;
    }
    return kLayerGroupNone;
}

void LayerManager::clearLayerSource() {
    for (const auto& l : mLayers) {
        // The type flag guards the downcast, as only AV layers take a source.
        if ((l->layerType() & kLayerTypeAV) != 0) {
            static_cast<RenderAVLayer*>(l.get())->setAVSource(nullptr);
        }
    }
}

} // namespace Core
} // namespace Orvane
