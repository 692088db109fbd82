/*
 * Turns one replace element into pairs of layer and composition, appended at equal positions to
 * the two output vectors, which are not cleared first. A negative main file index searches the
 * whole manager by a single key. Otherwise the segments recorded in the construct result for that
 * file are walked, and a search key is built for each from the key of its own file layer. Hits
 * that are not AV layers are dropped, so no null layer reaches the output.
 */
#include "replace/DynamicLayerSearch.h"

#include <string>

#include <rapidjson/document.h>

#include "composition/dynamic/DynamicSegmentComp.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/DynamicConstructResult.h"
#include "composition/tree/RenderManager.h"
#include "foundation/JsonRead.h"

namespace Orvane {
namespace Core {

namespace {

const char kSegmentKeyStem[] = "dimg";
// sizeof counts the terminating zero, so the stem length is 4, not 5.
constexpr size_t kSegmentKeyStemLength = sizeof(kSegmentKeyStem) - 1;
const char kDefaultKeyPrefix[] = "dtext";

RenderAVLayer* sourceLayer(RenderLayer* layer) {
    return layer != nullptr && (layer->layerType() & kLayerTypeAV) != 0 ? dynamic_cast<RenderAVLayer*>(layer)
                                                                        : nullptr;
}

// The segment layer, or the first keyed user of its source when it has no
// key of its own.
RenderAVLayer* keyedSegmentLayer(RenderAVLayer* layer) {
    if (!layer->uiKey().empty() || layer->layerSource() == nullptr) {
        return layer;
    }
    // The first user with a key wins, so the order of the source's user list decides.
    for (RenderAVLayer* user : layer->layerSource()->passesUseThisSource()) {
        if (user != nullptr && !user->uiKey().empty()) {
            return user;
        }
    }
    return layer;
}

} // namespace

void findDynamicTemplateLayers(RenderManager* manager, const rapidjson::Value& element, long mainFileIndex,
                               unsigned elementIndex, std::vector<RenderAVLayer*>& layers,
                               std::vector<RenderComp*>& comps) {
    if (manager == nullptr || !element.IsObject()) {
        return;
    }
    if (mainFileIndex < 0) {
        const std::string key = Json::stringOr(element, "d_key", "");
        std::vector<RenderLayer*> found;
        // A missing or empty key selects nothing instead of being searched for.
        if (!key.empty()) {
            manager->digLayersByUIKey(key, found);
        }
        for (RenderLayer* layer : found) {
            if (RenderAVLayer* av = sourceLayer(layer)) {
                layers.push_back(av);
                comps.push_back(manager);
            }
        }
        return;
    }

    const std::string prefix = Json::stringOr(element, "d_key_prefix", kDefaultKeyPrefix);
    // A null result counts as zero segments.
    DynamicConstructResult* result = manager->dynamicConstructResult(static_cast<unsigned long>(mainFileIndex));
    const size_t count = result != nullptr ? result->segmentLayers.size() : 0;
    for (size_t i = 0; i < count; ++i) {
        RenderAVLayer* layer = result->segmentLayers[i];
        RenderComp* segment = i < result->segmentComps.size() ? result->segmentComps[i] : nullptr;
        if (layer == nullptr || segment == nullptr) {
            continue;
        }
        std::string key = keyedSegmentLayer(layer)->uiKey();
        // Strictly longer, so a bare "dimg" stays as it is. With the default prefix and
        // elementIndex 0, "dimg3" becomes "dtext3" and the search is for "dtext3.1".
        if (key.size() > kSegmentKeyStemLength && key.compare(0, kSegmentKeyStemLength, kSegmentKeyStem) == 0) {
            key = prefix + key.substr(kSegmentKeyStemLength);
        }
        std::vector<RenderLayer*> found;
        segment->digLayersByUIKey(key + "." + std::to_string(elementIndex + 1), found);
        // Only the first hit counts: if it is no AV layer, the segment adds nothing.
        if (RenderAVLayer* av = found.empty() ? nullptr : sourceLayer(found.front())) {
            layers.push_back(av);
            comps.push_back(segment);
        }
    }
}

} // namespace Core
} // namespace Orvane
