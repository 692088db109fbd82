#pragma once

// Helpers of the tests of the effects that generate their shaders: template
// parameter JSON and a CPU reading of a picture like the GPU's.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/gl/GLTestContext.h"

namespace EffectTest {

// One template parameter object; `value` is JSON text (an array of several
// values animates, one per frame).
inline std::string param(int index, int type, const std::string& value, int frames = 1) {
    return "{\"name\": \"p" + std::to_string(index) + "\", \"start_frame\": 0, \"type\": " + std::to_string(type) +
           ", \"param_index\": " + std::to_string(index) + ", \"frames\": " + std::to_string(frames) +
           ", \"value\": " + value + "}";
}

// Values in the JSON text of a one-number-a-frame parameter: the length of
// an array, else 1.
inline int valueCount(const std::string& value) {
    return value.empty() || value[0] != '[' ? 1 : static_cast<int>(std::count(value.begin(), value.end(), ',')) + 1;
}

// An effect object of `name` whose "data" lists these parameter objects.
inline std::string paramsEffect(const std::string& name, const std::vector<std::string>& params) {
    std::string data;
    for (const std::string& p : params) {
        data += (data.empty() ? "" : ", ") + p;
    }
    return "{\"name\": \"" + name + "\", \"data\": [" + data + "]}";
}

struct Rgbaf {
    double r = 0, g = 0, b = 0, a = 0;
};

// A picture top row first, read bilinearly with the edge clamped; (x, y) in
// pixels, y downward, pixel centres at +0.5.
class CpuPicture {
public:
    CpuPicture(int width, int height, const std::vector<Orvane::Test::Rgba8>& pixels)
        : mWidth(width), mHeight(height), mPixels(pixels) {}

    Rgbaf texel(int x, int y) const {
        x = std::min(mWidth - 1, std::max(0, x));
        y = std::min(mHeight - 1, std::max(0, y));
        const Orvane::Test::Rgba8& p = mPixels[static_cast<size_t>(y) * mWidth + x];
        return {p.r / 255.0, p.g / 255.0, p.b / 255.0, p.a / 255.0};
    }
    Rgbaf bilinear(double x, double y) const {
        const double fx = x - 0.5;
        const double fy = y - 0.5;
        const int x0 = static_cast<int>(std::floor(fx));
        const int y0 = static_cast<int>(std::floor(fy));
        const double tx = fx - x0;
        const double ty = fy - y0;
        const Rgbaf a = texel(x0, y0), b = texel(x0 + 1, y0), c = texel(x0, y0 + 1), d = texel(x0 + 1, y0 + 1);
        auto mix = [&](double p, double q, double r, double s) {
            return (p * (1 - tx) + q * tx) * (1 - ty) + (r * (1 - tx) + s * tx) * ty;
        };
        return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b), mix(a.a, b.a, c.a, d.a)};
    }
    int width() const { return mWidth; }
    int height() const { return mHeight; }

private:
    int mWidth;
    int mHeight;
    std::vector<Orvane::Test::Rgba8> mPixels;
};

// An opaque smooth colour ramp.
inline std::vector<Orvane::Test::Rgba8> ramp(int width, int height) {
    std::vector<Orvane::Test::Rgba8> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.emplace_back(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1),
                                (x + y) * 255 / std::max(1, width + height - 2), 255);
        }
    }
    return pixels;
}

} // namespace EffectTest
