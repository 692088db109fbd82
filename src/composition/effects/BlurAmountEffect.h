#pragma once

namespace Orvane {
namespace Core {

// An effect whose blur strength can be set from outside; lets compositions
// blur a layer without knowing the effect library.
class BlurAmountEffect {
public:
    virtual ~BlurAmountEffect() = default;
    virtual void setBlurScale(float amount) = 0;
    // Only the middle widthPart x heightPart of the blurred picture will be
    // read; an effect may then leave the rest undrawn. 1, 1 reads it all.
    virtual void setShownMiddle(float /*widthPart*/, float /*heightPart*/) {}
};

} // namespace Core
} // namespace Orvane
