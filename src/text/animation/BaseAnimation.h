#pragma once

#include <cstdint>

namespace Orvane {
namespace Core {

// One animated text property: values baked frame by frame, brought to the
// frame being drawn and read by the text provider. Pull model: a prepare
// call that changes the value sets the changed flag, reading clears it.
class BaseAnimation {
public:
    // One bit per property, so that sets of types fit in a mask.
    enum AnimationType : int32_t {
        Document = 1,
        Anchor = 2,
        Position = 4,
        Scale = 8,
        Skew = 16,
        Rotation = 32,
        Opacity = 64,
        FillColor = 128,
        StrokeColor = 256,
        Tracking = 1024,
        LineSpacing = 2048,
    };

    virtual ~BaseAnimation() = default;
    BaseAnimation(const BaseAnimation&) = delete;
    BaseAnimation& operator=(const BaseAnimation&) = delete;

    virtual bool changed() const { return mChanged; }
    virtual void prepareForFrame(long long frame) = 0;
    virtual void prepareForFloatFrame(double frame) = 0;

    AnimationType type() const { return mType; }
    // False for a property whose tracks hold at most one entry: it ignores frames.
    bool animated() const { return mAnimated; }

protected:
    explicit BaseAnimation(AnimationType type) : mType(type) {}

    bool mAnimated = false;
    AnimationType mType;
    bool mChanged = true;
};

} // namespace Core
} // namespace Orvane
