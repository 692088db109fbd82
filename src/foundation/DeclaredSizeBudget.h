#pragma once

// The budget for pictures whose size a document declares rather than a
// decoder reports (a crop rectangle, a solid, a precomposition, a layer and
// the stages that draw it at its size): the work such a picture drives
// scales with its declared size, so it is held to what can reach the output.
// A declared picture may hold at most kDeclaredPixelsPerOutputPixel times the
// output's pixels, and never less than kDeclaredPixelFloor whatever the
// output, so a small preview still takes a full-size picture of a real clip.
// A document asking for more is refused with a log line naming the size and
// the budget, or drawn at a smaller size where that shows the same picture.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/Log.h"

namespace Orvane {
namespace Core {

constexpr int64_t kDeclaredPixelsPerOutputPixel = 16;
constexpr int64_t kDeclaredPixelFloor = int64_t{4096} * 4096;

// Pixels a declared picture may hold for an output of the size (a size of 0
// or less counts as no output: the floor applies).
inline int64_t declaredPixelBudget(int outputWidth, int outputHeight) {
    const int64_t output = static_cast<int64_t>(std::max(outputWidth, 0)) * std::max(outputHeight, 0);
    return std::max(kDeclaredPixelFloor, output * kDeclaredPixelsPerOutputPixel);
}

// Whether a declared width x height fits the budget of the output.
inline bool withinDeclaredPixelBudget(int width, int height, int outputWidth, int outputHeight) {
    const int64_t pixels = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
    return pixels <= declaredPixelBudget(outputWidth, outputHeight);
}

// Whether a picture of width x height declared for `what` fits the budget of
// the output; when it does not, logs one line, "<who>: <what> WxH refused,"
// with the pixels and the budget.
inline bool declaredSizeAllowed(const char* who, const char* what, int width, int height, int outputWidth,
                                int outputHeight) {
    if (withinDeclaredPixelBudget(width, height, outputWidth, outputHeight)) {
        return true;
    }
    JWLogWarn("%s: %s %dx%d refused, %lld pixels is past the budget of %lld for a %dx%d output", who, what,
              width, height, static_cast<long long>(width) * static_cast<long long>(height),
              static_cast<long long>(declaredPixelBudget(outputWidth, outputHeight)), outputWidth,
              outputHeight);
    return false;
}

// Scales width x height down by one factor, keeping its aspect ratio, until
// it fits the budget of the output (each side at least 1). False, and the
// size unchanged, when it fits already.
inline bool fitDeclaredPixelBudget(int& width, int& height, int outputWidth, int outputHeight) {
    if (withinDeclaredPixelBudget(width, height, outputWidth, outputHeight)) {
        return false;
    }
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    const double k = std::sqrt(static_cast<double>(declaredPixelBudget(outputWidth, outputHeight)) / pixels);
    width = std::max(1, static_cast<int>(std::floor(width * k)));
    height = std::max(1, static_cast<int>(std::floor(height * k)));
    // A side held at 1 leaves the other to give up the rest.
    const int64_t budget = declaredPixelBudget(outputWidth, outputHeight);
    if (static_cast<int64_t>(width) * height > budget) {
        if (width == 1) {
            height = static_cast<int>(std::min<int64_t>(height, budget));
        } else {
            width = static_cast<int>(std::min<int64_t>(width, budget));
        }
    }
    return true;
}

} // namespace Core
} // namespace Orvane
