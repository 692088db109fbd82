#pragma once

// The layer fixture at the small window the tests of the effects that warp
// or enlarge the layer draw in.

#include <algorithm>
#include <vector>

#include "composition/layers/LayerSizeExtendData.h"
#include "effects/LayerEffectFixture.h"

namespace EffectTest {

class WarpEffectFixture : public LayerEffectFixture {
protected:
    WarpEffectFixture() : LayerEffectFixture(8, 8) {}

    Orvane::Test::Image run(Orvane::Core::RenderLayer* l, Orvane::Core::GLTexture input, long long frame = 0) {
        return drawLayer(l, input, frame);
    }
};

// The size record of a layer whose source fills it: width x height.
inline Orvane::Core::LayerSizeExtendData recordOf(int width, int height) {
    Orvane::Core::LayerSizeExtendData record;
    record.reset(Orvane::Core::Vec2i(width, height));
    record.setSourceSize(Orvane::Core::Vec2i(width, height));
    return record;
}

// Pixels top row first from a function of (x, y).
template <typename F> std::vector<Orvane::Test::Rgba8> makePixels(int width, int height, F f) {
    std::vector<Orvane::Test::Rgba8> pixels;
    pixels.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back(f(x, y));
        }
    }
    return pixels;
}

// Largest channel difference between two pictures of one size; 256 when the
// sizes differ.
inline int maxDifference(const Orvane::Test::Image& a, const Orvane::Test::Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) {
        return 256;
    }
    int worst = 0;
    for (size_t i = 0; i < a.glRows().size(); ++i) {
        worst = std::max(worst, a.glRows()[i].maxDifference(b.glRows()[i]));
    }
    return worst;
}

} // namespace EffectTest
