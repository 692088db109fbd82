#pragma once

#include <map>
#include <string>
#include <vector>

#include <rapidjson/fwd.h>

namespace Orvane {
namespace Core {

class Config;
class RenderAVLayer;
class RenderLayerStyle;

// The process-wide registry of layer styles by match name, filled during
// static initialisation and only read afterwards.
class RenderLayerStyleManager {
public:
    using CreateFunction = RenderLayerStyle* (*)(RenderAVLayer* layer);
    using CloneFunction = RenderLayerStyle* (*)(RenderLayerStyle* style, RenderAVLayer* layer);

    RenderLayerStyleManager() = delete;

    // Made on first use, alive until the process ends.
    static std::map<std::string, CreateFunction>& constructors();
    static std::map<std::string, CloneFunction>& copyConstructors();

    // Stores both functions under the name; a later registration wins.
    static void registerLayerStyle(std::string name, CreateFunction create, CloneFunction clone);
    // A new style for the layer, or null for a name not registered (exact
    // comparison); logs nothing.
    static RenderLayerStyle* createLayerStyle(const std::string& name, RenderAVLayer* layer);
    // A copy for `layer` by the style's matchName(), or null.
    static RenderLayerStyle* cloneLayerStyle(RenderLayerStyle* style, RenderAVLayer* layer);

    // Reads the "layerStyles" array of a layer object: one style per
    // element named by its "name"; an unknown name logs "Can not find layer
    // style named %s" and is skipped; each created style reads its element;
    // only the first style of each index is kept. Returns the kept styles
    // (owned by the caller) in ascending index order; empty without an
    // array.
    static std::vector<RenderLayerStyle*> loadLayerStyles(const rapidjson::Value& layerObject,
                                                          RenderAVLayer* layer, Config* config);
};

} // namespace Core
} // namespace Orvane
