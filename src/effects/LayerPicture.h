#pragma once

#include <map>
#include <string>
#include <vector>

#include "gpu/GLTexture.h"

namespace Orvane {
namespace Core {

class RenderAVLayer;
class RenderEffect;
class RenderLayer;
class TimeUnit;

// The picture of another layer of the composition that an effect draws with
// (a map, the next picture of a transition, a frame): only layers with a
// source count, and the effect's own layer is never prepared inside its own
// draw. An input cut at load (RenderEffect::cutInput) counts as none.
class LayerPicture {
public:
    LayerPicture() = delete;

    // The layer as a layer with a source; null for any other kind.
    static RenderAVLayer* avLayer(RenderLayer* layer);
    // True when `layer` is the effect's own layer (same layer id).
    static bool isOwnLayer(const RenderEffect& effect, const RenderLayer* layer);
    // The picture of `layer` for `time`: the effect's input for its own
    // adjustment layer, the current source texture for its own other layer,
    // else the layer's source texture after preparing it. `fallback` when
    // the layer is null or has no source.
    static GLTexture texture(const RenderEffect& effect, RenderLayer* layer, GLTexture input, const TimeUnit& time,
                             GLTexture fallback);
    // Passes a source-time request on to `layer` unless it is the effect's
    // own layer or has no source.
    static void forwardSourceTime(const RenderEffect& effect, RenderLayer* layer, const TimeUnit& time,
                                  std::map<std::string, std::vector<double>>& times);
};

} // namespace Core
} // namespace Orvane
