#pragma once

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Vec2.h"
#include "shape/Line.h"
#include "shape/Path.h"

namespace Orvane {
namespace Core {
namespace ShapeTest {

inline void expectNear(const Vec2& actual, const Vec2& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

inline bool isFinite(const Vec2& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Owns the segments of a split or the pieces of a reduction.
template <typename T>
struct Owned {
    std::vector<T*> items;
    ~Owned() {
        for (T* item : items) {
            delete item;
        }
    }
};

// Smallest distance from p to any segment of the path, by dense sampling.
inline float distanceToPath(Path& path, const Vec2& p) {
    float best = 1e30f;
    for (Line* segment : path.getSegments()) {
        for (int k = 0; k <= 400; ++k) {
            best = std::min(best, segment->get(static_cast<float>(k) / 400.0f).distance(p));
        }
    }
    return best;
}

} // namespace ShapeTest
} // namespace Core
} // namespace Orvane
