#pragma once

#include <vector>

#include "template/JwReplaceableAssetInfo.h"

namespace Orvane {
namespace Core {

class DynamicSegmentComp;
class RenderAVLayer;

// What the render context placed for one group of the user's files in a
// dynamic template: the segment compositions made for it and the layers inside
// them that show the file. Nothing pointed to is owned (the render manager owns
// compositions and their layers).
struct DynamicConstructResult {
    JwReplaceableAssetInfo assetInfo;
    std::vector<DynamicSegmentComp*> segmentComps;
    std::vector<RenderAVLayer*> segmentLayers;
};

} // namespace Core
} // namespace Orvane
