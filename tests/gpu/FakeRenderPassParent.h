#pragma once

#include <cmath>

#include "gpu/RenderPassParent.h"

namespace Orvane {
namespace Test {

// Stands in for a layer: a frame-buffer manager, a size and a resolution
// ratio in percent with the render settings' rounding (within 0.001 of a whole
// number snaps to it, otherwise the floor).
class FakeRenderPassParent : public Core::RenderPassParent {
public:
    Core::GLFrameBufferManager* frameBufferManager() override { return mManager; }
    int convertByResolutionRatio(int value) const override {
        if (mRatio == 100) {
            return value;
        }
        const float x = static_cast<float>(value * mRatio) / 100.0f;
        const float nearest = std::round(x);
        return static_cast<int>(std::fabs(x - nearest) < 0.001f ? nearest : std::floor(x));
    }
    int width(bool scaled) const override { return scaled ? convertByResolutionRatio(mWidth) : mWidth; }
    int height(bool scaled) const override { return scaled ? convertByResolutionRatio(mHeight) : mHeight; }

    Core::GLFrameBufferManager* mManager = nullptr;
    int mRatio = 100;
    int mWidth = 0;
    int mHeight = 0;
};

} // namespace Test
} // namespace Orvane
