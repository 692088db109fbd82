#pragma once

// Comparing a pattern effect's output with a CPU port of its fragment stage,
// worked in GL's frame: y grows upward, texture coordinate (0, 0) is the
// bottom-left corner.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "effects/GeneratedEffectTestUtil.h"
#include "support/gl/GLTestFixture.h"

namespace EffectTest {

// The port's colour for one pixel; `unsure` when the pixel sits on a step
// (a cell or line border, a brightness level) so close that float rounding
// on the GPU may take either side. With `band` the GPU may give anything
// between `colour` and `other` (a texture filtered in 8 bits is exact only
// to about a step).
struct PortPixel {
    Rgbaf colour;
    bool unsure = false;
    bool band = false;
    Rgbaf other;
};

inline double smoothstep(double e0, double e1, double x) {
    const double t = std::min(1.0, std::max(0.0, (x - e0) / (e1 - e0)));
    return t * t * (3 - 2 * t);
}

// True when x lies within `margin` of a whole multiple of `step`.
inline bool nearStep(double x, double step, double margin = 1e-3) {
    const double m = x - step * std::floor(x / step);
    return m < margin || step - m < margin;
}

// The picture read at a GL texture coordinate.
inline Rgbaf sampleGl(const CpuPicture& picture, double u, double v) {
    return picture.bilinear(u * picture.width(), picture.height() * (1.0 - v));
}

// Every pixel within `tolerance` (1/255 steps) of port(u, v), (u, v) being
// the pixel centre's texture coordinate; unsure pixels are skipped but must
// stay under 5 % of the picture.
template <typename Port>
void expectMatchesPort(const Orvane::Test::Image& out, Port port, int tolerance, const std::string& label) {
    ASSERT_GT(out.width(), 0) << label;
    int unsure = 0;
    int failures = 0;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const PortPixel expected =
                port((x + 0.5) / out.width(), (out.height() - y - 0.5) / out.height());
            if (expected.unsure) {
                ++unsure;
                continue;
            }
            const Rgbaf& c = expected.colour;
            const Rgbaf& o = expected.band ? expected.other : c;
            const Orvane::Test::Rgba8 got = out.at(x, y);
            const double want[4][2] = {{c.r, o.r}, {c.g, o.g}, {c.b, o.b}, {c.a, o.a}};
            const int have[4] = {got.r, got.g, got.b, got.a};
            bool ok = true;
            for (int i = 0; i < 4; ++i) {
                // The output stores 0 to 1.
                const double lo = std::max(0.0, std::min(1.0, std::min(want[i][0], want[i][1])));
                const double hi = std::max(0.0, std::min(1.0, std::max(want[i][0], want[i][1])));
                const double low = lo * 255 - tolerance - 0.5;
                const double high = hi * 255 + tolerance + 0.5;
                ok = ok && have[i] >= low && have[i] <= high;
            }
            if (!ok && ++failures <= 5) {
                ADD_FAILURE() << label << " at (" << x << ", " << y << "): " << got << " expected (" << c.r * 255
                              << ", " << c.g * 255 << ", " << c.b * 255 << ", " << c.a * 255 << ")"
                              << (expected.band ? " to (" + std::to_string(o.r * 255) + ", " +
                                                      std::to_string(o.g * 255) + ", " + std::to_string(o.b * 255) +
                                                      ", " + std::to_string(o.a * 255) + ")"
                                                : std::string());
            }
        }
    }
    EXPECT_EQ(failures, 0) << label;
    EXPECT_LT(unsure * 20, out.width() * out.height()) << label;
}

} // namespace EffectTest
