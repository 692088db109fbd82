#pragma once

#include <cstddef>

#include <rapidjson/fwd.h>

#include "foundation/Mat4.h"
#include "foundation/Vec2.h"
#include "foundation/Vec2i.h"

namespace Orvane {
namespace Core {

class RenderEffect;
class RenderLayer;

// What the effects that move or enlarge a layer's pixels share: the
// resolution ratio, the centred pixel projection, exact-length number arrays
// and the limits that keep a grown area drawable.
class WarpEffectSupport {
public:
    WarpEffectSupport() = delete;

    // Template pixels to render pixels at the effect's resolution ratio (as
    // they are without a manager).
    static float scaled(const RenderEffect& effect, float value);
    static Vec2 scaled(const RenderEffect& effect, const Vec2& value);
    static Vec2i scaled(const RenderEffect& effect, const Vec2i& value);

    // Orthographic map of x in [-w/2, w/2] and y in [-h/2, h/2] (y up) onto
    // clip space, near -1, far 100.
    static Mat4 centredProjection(int width, int height);

    // True when the layer must keep its area: collapsed precompositions and
    // adjustment layers draw at composition size.
    static bool keepsLayerSize(const RenderLayer* layer);

    // Reads exactly `count` numbers of a JSON array into `out`; false (out
    // untouched) for anything else.
    static bool readNumbers(const rapidjson::Value& array, size_t count, float* out);

    // Width of the soft border for one screen pixel under the layer's world
    // transform (at the resolution ratio when `scaled`): 1 / its average
    // scale; 0 (no border) when that scale is 0 or not finite. 1 without a
    // layer.
    static float edgeWidth(RenderLayer* layer, bool scaled);

    // The largest texture side of the current GL context; 0 without one.
    static int largestTexture();

    // False, logging once per effect (`logged`), when an output of this size
    // cannot be made on the current GL context.
    static bool fitsTexture(int width, int height, const char* name, bool& logged);
};

} // namespace Core
} // namespace Orvane
