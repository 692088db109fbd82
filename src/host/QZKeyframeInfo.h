#pragma once

#include <optional>

#include "host/QZBezierPath.h"
#include "host/QZValue.h"

// One keyframe of one animated property of a visual track, as a host reads
// it. Properties: 0 opacity, 1 position, 2 scale, 3 rotation.
struct QZKeyframeInfo {
    unsigned int type = 0;
    // A float for opacity and rotation, a QZPoint for position and scale.
    QZValue value;
    // The custom easing curve; only for a key eased by a curve.
    std::optional<QZBezierPath> path;
    // The standard easing kind (0 hold, 1 linear, ...); absent with a curve.
    std::optional<int> options;
};

// Where a time lies between the keys around it: the eased ratio and the two
// keys' values (floats or QZPoints as above).
struct QZKeyframeRatio {
    double ratio = 0.0;
    QZValue a;
    QZValue b;
};
