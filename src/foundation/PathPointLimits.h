#pragma once

// Bounds on the points of the paths a document, a template or a host hands
// over: masks and speed curves. Each point costs a few hundred bytes once
// it is drawn (the engine's path segments, their flattening and the mask's
// triangles) and time on every frame, so a document of a few megabytes
// could otherwise ask for gigabytes and seconds a frame. A path past a
// bound is refused whole, with one log line, where it is read: a part of a
// mask or a curve would draw or time something nobody described.

#include <cstddef>

namespace Orvane {
namespace Core {

// Points of one shape: an edit track's mask (all its paths), one frame of a
// template layer's mask, a media track's speed curve.
constexpr size_t kMaxShapePoints = 65536;

// Points of a template layer's mask over all its frames together.
constexpr size_t kMaxMaskPointsAllFrames = 1048576;

} // namespace Core
} // namespace Orvane
