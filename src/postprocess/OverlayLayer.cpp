/*
 * Works out key-frame values over time and draws a tree of layers into an RGBA buffer. For each
 * layer, render asks opacityAt for the alpha, which comes from an "opacity" animation through
 * valueAt or else from the fixed field. It then blends the picture over the buffer and passes the
 * same buffer to the sublayers, so the order of the calls is the stacking order.
 */
#include "postprocess/OverlayLayer.h"

#include <algorithm>

#include "postprocess/Raster.h"

double KeyframeAnimation::valueAt(double seconds) const {
    const size_t count = std::min(values.size(), keyTimes.size());
    if (count == 0) {
        return 1.0;
    }
    // With beginTime 2 and duration 4, second 3 gives 0.25; without a positive duration the
    // fraction stays 0.
    const double fraction = duration > 0 ? (seconds - beginTime) / duration : 0.0;
    if (fraction <= keyTimes[0]) {
        return values[0];
    }
    for (size_t i = 1; i < count; ++i) {
        // Where two key times are equal the value jumps: exactly there, the later value is used.
        if (fraction < keyTimes[i]) {
            const double span = keyTimes[i] - keyTimes[i - 1];
            const double t = span > 0 ? (fraction - keyTimes[i - 1]) / span : 1.0;
            return values[i - 1] + (values[i] - values[i - 1]) * t;
        }
    }
    return values[count - 1];
}

void OverlayLayer::addAnimation(const KeyframeAnimation& animation, const std::string& key) {
    for (auto& entry : mAnimations) {
        if (entry.first == key) {
            entry.second = animation;
            return;
        }
    }
    mAnimations.emplace_back(key, animation);
}

const KeyframeAnimation* OverlayLayer::animationForKey(const std::string& key) const {
    for (const auto& entry : mAnimations) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

float OverlayLayer::opacityAt(double seconds) const {
    for (const auto& entry : mAnimations) {
        if (entry.second.keyPath == "opacity") {
            return static_cast<float>(entry.second.valueAt(seconds));
        }
    }
    return opacity;
}

void OverlayLayer::render(uint8_t* rgba, int width, int height, double seconds,
                          const OverlayLayer* skip) const {
    if (this == skip) {
        return;
    }
    const float alpha = opacityAt(seconds);
    // A fully transparent layer hides its sublayers too, although a partial opacity is not passed
    // down.
    if (alpha <= 0) {
        return;
    }
    if (contents != nullptr && contentsWidth > 0 && contentsHeight > 0) {
        Raster::stretchOver(contents->data(), contentsWidth, contentsHeight, alpha, rgba, width, height);
    }
    // Sublayers are drawn at their own opacity: the tree's layers are
    // either containers or leaves.
    for (const auto& layer : mSublayers) {
        layer->render(rgba, width, height, seconds, skip);
    }
}
