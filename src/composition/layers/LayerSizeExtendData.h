#pragma once

#include "foundation/Vec2.h"
#include "foundation/Vec2i.h"

namespace Orvane {
namespace Core {

// The area a layer draws into while its effects run, in unscaled layer
// pixels. Effects that enlarge the layer read mLastSize (their input size),
// write the enlarged mSize, add their shift to mOffset and write the same
// shift to mStepOffset; every effect sizes its output from mSize.
class LayerSizeExtendData {
public:
    LayerSizeExtendData() = default;
    LayerSizeExtendData(const LayerSizeExtendData& other) = default;
    LayerSizeExtendData& operator=(const LayerSizeExtendData& other) = default;

    // Source, current and last size become `size`; both offsets zero.
    void reset(const Vec2i& size);
    // Current and last size become the source size; both offsets zero.
    void resetToSourceSize();
    void setSourceSize(const Vec2i& size);

    // Size after the effects that have run so far in this frame.
    Vec2i mSize;
    // Where the layer's own content lies inside the enlarged area: the sum of
    // the shifts of this frame's enlarging effects.
    Vec2 mOffset;
    // Size before the effect now running.
    Vec2i mLastSize;
    // Size of the layer's content.
    Vec2i mSourceSize;
    // Shift added by the effect that ran last.
    Vec2 mStepOffset;
};

} // namespace Core
} // namespace Orvane
