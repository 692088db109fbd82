#pragma once

#include <cstddef>
#include <vector>

#include <rapidjson/fwd.h>

#include "foundation/Color.h"
#include "gpu/BlendModes.h"

namespace Orvane {
namespace Core {

class Config;
class RenderLayerStyle;

// The per-frame "data" of the colour effects and layer styles: numbers, or
// fixed-length arrays of numbers, inline or in a data file of the template.
class EffectFrameData {
public:
    using Frame = std::vector<double>;

    EffectFrameData() = delete;

    // `data` an array: one frame of its first `count` elements; a string: a
    // data file whose top-level array holds one such array per frame, other
    // entries skipped. An array shorter than `count` or holding something
    // other than a number in its first `count` elements gives no frame, so
    // nothing is read past its end. Anything else, an unreadable file or a
    // root that is no array: no frames.
    static std::vector<Frame> readArrays(const rapidjson::Value& data, Config* config, size_t count);
    // `data` a number: one value; a string: a data file whose top-level
    // array holds one number per frame, other entries skipped.
    static std::vector<float> readNumbers(const rapidjson::Value& data, Config* config);
    // Four numbers of a frame from `first` on as r, g, b, a.
    static Color colorAt(const Frame& frame, size_t first);
    // A frame's element as a blend mode; a number outside the modes gives
    // Normal, so a broken value cannot break the style's shader.
    static BlendMode blendModeAt(const Frame& frame, size_t index);
    // When element `index` of some frame is a number that blendModeAt reads
    // as Normal for want of such a mode, one warning names the style, its
    // layer and the first such number. Called once per loaded frame list.
    static void warnUnknownBlendModes(const std::vector<Frame>& frames, size_t index,
                                      const RenderLayerStyle& style);
    // The member "data" of an effect or style object; null when the object
    // has none (or is no object).
    static const rapidjson::Value* dataOf(const rapidjson::Value& object);
};

} // namespace Core
} // namespace Orvane
