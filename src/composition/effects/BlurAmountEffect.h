#pragma once

namespace Orvane {
namespace Core {

// An effect whose blur strength can be set from outside; lets compositions
// blur a layer without knowing the effect library.
class BlurAmountEffect {
public:
    virtual ~BlurAmountEffect() = default;
    virtual void setBlurScale(float amount) = 0;
};

} // namespace Core
} // namespace Orvane
