#pragma once

#include <vector>

#include <rapidjson/fwd.h>

namespace Orvane {
namespace Core {

class RenderAVLayer;
class RenderComp;
class RenderManager;

// The layers one element of a dynamic template's replace description
// changes, with the composition each lies in. An element of an entry with a
// main file (`mainFileIndex` >= 0, counted over the entries that have one)
// changes, in each segment placed for that file, the layer keyed like the
// segment's file layer ("dimg…" takes the element's "d_key_prefix", default
// "dtext") followed by "." and `elementIndex` + 1; any other element changes
// every source layer of the manager's tree keyed by its "d_key". Silent:
// callers word their own messages.
void findDynamicTemplateLayers(RenderManager* manager, const rapidjson::Value& element, long mainFileIndex,
                               unsigned elementIndex, std::vector<RenderAVLayer*>& layers,
                               std::vector<RenderComp*>& comps);

} // namespace Core
} // namespace Orvane
