#pragma once

#include <cstdint>
#include <vector>

namespace Orvane {
namespace Core {

// Gives every laid-out character of a text a weight for one text animator:
// 0 leaves the character alone, 1 applies the animator's properties fully.
class BaseSelector {
public:
    enum SelectorType : int32_t {
        Range = 1,
    };

    // How a selector's weights combine with those of the selectors before it.
    enum MixMode : int32_t {
        Add = 1,
        Subtract = 2,
        Intersect = 3,
        Min = 4,
        Max = 5,
        Difference = 6,
    };

    virtual ~BaseSelector() = default;
    BaseSelector(const BaseSelector&) = delete;
    BaseSelector& operator=(const BaseSelector&) = delete;

    virtual void prepareForFrame(long long frame) = 0;
    virtual void prepareForFloatFrame(double frame) = 0;
    virtual bool changed() const = 0;
    virtual MixMode getMixMode() const = 0;
    // count weights; clears the changed flag.
    virtual std::vector<float> readValue(unsigned count) = 0;

    SelectorType type() const { return mType; }

protected:
    explicit BaseSelector(SelectorType type) : mType(type) {}

    SelectorType mType;
};

} // namespace Core
} // namespace Orvane
