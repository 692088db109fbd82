#pragma once

// The colour chart the colour-effect tests draw on: 16 x 16 texels with
// r = i / 15 across, g = j / 15 down, b = (i + j) / 30 and an alpha ramp
// down the rows, in a NEAREST texture so every output pixel reads one texel.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "composition/effects/RenderEffect.h"
#include "effects/EffectTestUtil.h"
#include "gpu/Driver.h"
#include "support/gl/GLTestFixture.h"

namespace EffectTest {

using Rgb = std::array<double, 3>;

constexpr int kChartSize = 16;

inline Orvane::Test::Rgba8 chartTexel(int i, int j) {
    return Orvane::Test::Rgba8::fromFloats(i / 15.0f, j / 15.0f, (i + j) / 30.0f, (255 - 8 * j) / 255.0f);
}

inline std::vector<Orvane::Test::Rgba8> chartPixels() {
    std::vector<Orvane::Test::Rgba8> pixels;
    for (int j = 0; j < kChartSize; ++j) {
        for (int i = 0; i < kChartSize; ++i) {
            pixels.push_back(chartTexel(i, j));
        }
    }
    return pixels;
}

inline void useNearest(unsigned int texture) {
    Orvane::Core::OpenGLSuite* gl = Orvane::Core::Driver::GL();
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
}

inline Rgb rgbOf(const Orvane::Test::Rgba8& p) {
    return {p.r / 255.0, p.g / 255.0, p.b / 255.0};
}

inline double luminance(const Rgb& c) {
    return c[0] * 0.2125 + c[1] * 0.7154 + c[2] * 0.0721;
}

inline double mixd(double a, double b, double t) {
    return a + (b - a) * t;
}

// Expects an output texel to hold the reference colour (clamped as an 8-bit
// target clamps) within `tolerance` / 255 and the input alpha.
inline void expectTexel(const Orvane::Test::Rgba8& actual, const Rgb& expected, int alpha, int tolerance,
                        const std::string& where) {
    const Orvane::Test::Rgba8 want = Orvane::Test::Rgba8::fromFloats(
        static_cast<float>(std::clamp(expected[0], 0.0, 1.0)),
        static_cast<float>(std::clamp(expected[1], 0.0, 1.0)),
        static_cast<float>(std::clamp(expected[2], 0.0, 1.0)), alpha / 255.0f);
    EXPECT_TRUE(actual.near(want, tolerance)) << where << ": " << actual << " expected " << want;
}

// Draws effects on inputs of their own size with a test parent.
class ColorEffectDraw : public Orvane::Test::GLTestFixture {
protected:
    ColorEffectDraw() : GLTestFixture(kChartSize, kChartSize) {}

    Orvane::Test::Image drawOn(Orvane::Core::RenderEffect& effect, Orvane::Core::GLTexture input, int size,
                               long long frame = 0) {
        mParent.mManager = frameBuffers();
        mParent.mWidth = size;
        mParent.mHeight = size;
        effect.setParent(&mParent);
        effect.draw(input, Orvane::Core::TimeUnit(frame, 30.0));
        expectNoGLError(effect.matchName().c_str());
        return readBack(effect.getDestination());
    }

    // The chart through the effect, stored upright or upside down.
    Orvane::Test::Image drawChart(Orvane::Core::RenderEffect& effect, bool flipped = false,
                                  long long frame = 0) {
        Orvane::Test::TestTexture chart(kChartSize, kChartSize, chartPixels(), flipped);
        useNearest(chart.id());
        return drawOn(effect, chart.glTexture(), kChartSize, frame);
    }

    // One colour through the effect.
    Orvane::Test::Rgba8 drawColor(Orvane::Core::RenderEffect& effect, float r, float g, float b,
                                  float a = 1.0f) {
        Orvane::Test::TestTexture input(2, 2, Orvane::Test::Rgba8::fromFloats(r, g, b, a));
        return drawOn(effect, input.glTexture(), 2).at(1, 1);
    }

    // Every chart texel against a CPU reference of the quantised input.
    void expectChart(const Orvane::Test::Image& out, const std::function<Rgb(const Rgb&, double)>& reference,
                     const std::string& name, int tolerance = 2) {
        ASSERT_EQ(out.width(), kChartSize) << name;
        for (int j = 0; j < kChartSize; ++j) {
            for (int i = 0; i < kChartSize; ++i) {
                const Orvane::Test::Rgba8 in = chartTexel(i, j);
                expectTexel(out.at(i, j), reference(rgbOf(in), in.a / 255.0), in.a, tolerance,
                            name + " at " + std::to_string(i) + "," + std::to_string(j));
            }
        }
    }

    static int maxDifference(const Orvane::Test::Image& a, const Orvane::Test::Image& b) {
        int most = 0;
        for (size_t k = 0; k < a.glRows().size() && k < b.glRows().size(); ++k) {
            most = std::max(most, a.glRows()[k].maxDifference(b.glRows()[k]));
        }
        return a.glRows().size() == b.glRows().size() ? most : 255;
    }

    TestParent mParent{nullptr, kChartSize, kChartSize};
};

} // namespace EffectTest
