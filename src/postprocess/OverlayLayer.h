#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "postprocess/QZGeometry.h"

// A key-frame animation of one layer property: values at key times given as
// fractions of the duration (seconds from the start of the video).
struct KeyframeAnimation {
    std::string keyPath;
    std::vector<double> values;
    std::vector<double> keyTimes;
    double duration = 0;
    // Seconds on the video's timeline; 0 is its first frame.
    double beginTime = 0;
    bool removedOnCompletion = true;

    // Linear between key times; the first and last values hold outside them.
    double valueAt(double seconds) const;
};

// One layer of the tree a video composition lays over its frames: a
// picture stretched over the layer's frame, an opacity that key-frame
// animations may drive, and sublayers drawn in order, later ones on top.
// Layers fill the render size (the compositor has no other layout).
class OverlayLayer {
public:
    // The layer's size in pixels; its contents are stretched over it.
    QZSize frame;
    // Premultiplied RGBA pixels, rows top first; none: the layer draws only
    // its sublayers.
    std::shared_ptr<const std::vector<uint8_t>> contents;
    int contentsWidth = 0;
    int contentsHeight = 0;
    float opacity = 1.0f;
    bool masksToBounds = false;
    // The background's alpha; the compositor's layers are clear.
    float backgroundAlpha = 0.0f;

    void addSublayer(std::shared_ptr<OverlayLayer> layer) { mSublayers.push_back(std::move(layer)); }
    const std::vector<std::shared_ptr<OverlayLayer>>& sublayers() const { return mSublayers; }

    void addAnimation(const KeyframeAnimation& animation, const std::string& key);
    const KeyframeAnimation* animationForKey(const std::string& key) const;
    const std::vector<std::pair<std::string, KeyframeAnimation>>& animations() const { return mAnimations; }

    // The opacity at a time of the video: an "opacity" animation's value
    // when the layer has one, else the opacity set.
    float opacityAt(double seconds) const;

    // Draws the layer and its sublayers over an opaque RGBA frame (the size
    // of the render), at a time of the video. `skip` (the layer the video
    // itself is drawn into) and its sublayers are left out.
    void render(uint8_t* rgba, int width, int height, double seconds,
                const OverlayLayer* skip = nullptr) const;

private:
    std::vector<std::shared_ptr<OverlayLayer>> mSublayers;
    std::vector<std::pair<std::string, KeyframeAnimation>> mAnimations;
};
