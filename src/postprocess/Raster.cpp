/*
 * Moves and blends packed four-channel pictures in memory. warp works backwards from the
 * destination: it inverts the transform, then takes the cheapest path that fits, from row copies
 * through whole-pixel steps to bilinear sampling. stretchOver blends directly when the sizes match
 * and otherwise samples bilinearly first. Both keep no state between calls, write into buffers the
 * caller owns, and expect source and destination not to overlap.
 */
#include "postprocess/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Whole-pixel maps: every centre lands on a source centre.
bool isWholePixelMap(const QZAffineTransform& inv, double x0, double y0) {
    // The comparison is exact. A quarter turn whose cosine came out as 6e-17 instead of 0 fails it
    // and takes the bilinear path.
    auto unit = [](double v) { return v == 0 || v == 1 || v == -1; };
    return unit(inv.a) && unit(inv.b) && unit(inv.c) && unit(inv.d) && x0 == std::floor(x0) &&
           y0 == std::floor(y0);
}

// Writes opaque black; a count of 0 does nothing, which warp relies on when a copied row fills the
// whole width.
void fillBlack(uint8_t* dst, int count) {
    for (int i = 0; i < count; ++i) {
        dst[i * 4] = 0;
        dst[i * 4 + 1] = 0;
        dst[i * 4 + 2] = 0;
        dst[i * 4 + 3] = 255;
    }
}

// Adding a half before the cast rounds to the nearest value: 99.6 gives 100. The limits keep the
// cast within 0 to 255.
uint8_t clampByte(float v) {
    return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, v + 0.5f)));
}

} // namespace

void Raster::warp(const uint8_t* src, int sw, int sh, int srcStride, const QZAffineTransform& transform,
                  uint8_t* dst, int dw, int dh) {
    if (dw <= 0 || dh <= 0) {
        return;
    }
    QZAffineTransform inv;
    // A transform without an inverse has no source point for any pixel, so the result is all
    // black, as it is for a missing or empty source.
    if (src == nullptr || sw <= 0 || sh <= 0 || !invertTransform(transform, inv)) {
        fillBlack(dst, dw * dh);
        return;
    }
    if (transform.isIdentity()) {
        // No scaling takes place here: a larger source is cropped on the right and at the bottom,
        // a smaller one is padded with black.
        const int w = std::min(sw, dw);
        for (int y = 0; y < dh; ++y) {
            uint8_t* row = dst + static_cast<size_t>(y) * dw * 4;
            if (y < sh) {
                std::memcpy(row, src + static_cast<size_t>(y) * srcStride, static_cast<size_t>(w) * 4);
                fillBlack(row + static_cast<size_t>(w) * 4, dw - w);
            } else {
                fillBlack(row, dw);
            }
        }
        return;
    }
    // Sample coordinates (centres at whole numbers) of destination pixel
    // (0, 0) and their steps along x and y.
    const QZPoint origin = applyTransform(inv, 0.5, 0.5);
    // Coordinates count from pixel edges, samples from pixel centres, hence the half taken off.
    // When enlarging by 2, the first centre maps to 0.25 and x0 is -0.25; the following samples
    // lie at 0.25 and 0.75.
    const double x0 = origin.x - 0.5;
    const double y0 = origin.y - 0.5;
    if (isWholePixelMap(inv, x0, y0)) {
        // a and b are the source steps for one destination pixel to the right, c and d for one row
        // down.
        const int ax = static_cast<int>(inv.a), ay = static_cast<int>(inv.b);
        const int cx = static_cast<int>(inv.c), cy = static_cast<int>(inv.d);
        for (int y = 0; y < dh; ++y) {
            // A mirror of a picture 4 pixels wide has x0 = 3 and ax = -1, so a row reads source
            // columns 3, 2, 1, 0.
            int sx = static_cast<int>(x0) + cx * y;
            int sy = static_cast<int>(y0) + cy * y;
            uint8_t* out = dst + static_cast<size_t>(y) * dw * 4;
            for (int x = 0; x < dw; ++x, sx += ax, sy += ay, out += 4) {
                // The integer steps may leave the source at any pixel, so each one is tested
                // before it is read.
                if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) {
                    fillBlack(out, 1);
                } else {
                    std::memcpy(out, src + static_cast<size_t>(sy) * srcStride + static_cast<size_t>(sx) * 4,
                                4);
                }
            }
        }
        return;
    }
    for (int y = 0; y < dh; ++y) {
        uint8_t* out = dst + static_cast<size_t>(y) * dw * 4;
        for (int x = 0; x < dw; ++x, out += 4) {
            // Computed afresh from x and y for each pixel, so rounding errors do not add up along
            // a row.
            const double u = x0 + inv.a * x + inv.c * y;
            const double v = y0 + inv.b * x + inv.d * y;
            // Outside the source's area (centres reach half a pixel short of it).
            if (u < -0.5 || v < -0.5 || u >= sw - 0.5 || v >= sh - 0.5) {
                fillBlack(out, 1);
                continue;
            }
            const double fu = std::floor(u), fv = std::floor(v);
            const float wx = static_cast<float>(u - fu), wy = static_cast<float>(v - fv);
            // Within half a pixel of the border, one neighbour lies outside and the edge pixel
            // stands in for it. At u = -0.3 the floor is -1, and both columns become 0.
            const int x1 = std::max(0, static_cast<int>(fu)), y1 = std::max(0, static_cast<int>(fv));
            const int x2 = std::min(sw - 1, static_cast<int>(fu) + 1),
                      y2 = std::min(sh - 1, static_cast<int>(fv) + 1);
            const uint8_t* p11 = src + static_cast<size_t>(y1) * srcStride + static_cast<size_t>(x1) * 4;
            const uint8_t* p21 = src + static_cast<size_t>(y1) * srcStride + static_cast<size_t>(x2) * 4;
            const uint8_t* p12 = src + static_cast<size_t>(y2) * srcStride + static_cast<size_t>(x1) * 4;
            const uint8_t* p22 = src + static_cast<size_t>(y2) * srcStride + static_cast<size_t>(x2) * 4;
            for (int c = 0; c < 4; ++c) {
                // Blends along x in both rows, then along y between the two results, with alpha
                // treated like the colours.
                const float top = p11[c] + (p21[c] - p11[c]) * wx;
                const float bottom = p12[c] + (p22[c] - p12[c]) * wx;
                out[c] = clampByte(top + (bottom - top) * wy);
            }
        }
    }
}

void Raster::stretchOver(const uint8_t* src, int sw, int sh, float opacity, uint8_t* dst, int dw, int dh) {
    // Written as a negated test so that an opacity that is not a number also draws nothing.
    if (src == nullptr || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || !(opacity > 0)) {
        return;
    }
    // Opacity becomes a whole number of 256ths: 0.5 gives 128, anything above 1 gives 256.
    const int o = static_cast<int>(std::lround(std::min(1.0f, opacity) * 256.0f));
    auto over = [o](const uint8_t* s, uint8_t* d) {
        // 8.8 fixed point: o is 0..256.
        const int keep = 65280 - s[3] * o;
        for (int c = 0; c < 4; ++c) {
            // 65280 is 255 x 256, and 32640 is half of it, for rounding. A premultiplied 100 with
            // alpha 128 over 200 at full opacity gives 13063040 / 65280, which is 200. An opaque
            // destination stays at alpha 255. The limit catches colours larger than their alpha,
            // and the sums fit into an int.
            d[c] = static_cast<uint8_t>(std::min(255, (s[c] * o * 255 + d[c] * keep + 32640) / 65280));
        }
    };
    if (sw == dw && sh == dh) {
        const size_t count = static_cast<size_t>(dw) * dh;
        for (size_t i = 0; i < count; ++i) {
            // A pixel of four zeros would leave the destination unchanged, so the blend is
            // skipped.
            if (src[i * 4 + 3] != 0 || src[i * 4] != 0 || src[i * 4 + 1] != 0 || src[i * 4 + 2] != 0) {
                over(src + i * 4, dst + i * 4);
            }
        }
        return;
    }
    // Each source row and column a destination pixel's centre falls between.
    std::vector<int> cols(static_cast<size_t>(dw) * 2);
    // The columns and their weights are the same for every row, so they are worked out once.
    std::vector<float> colWeights(static_cast<size_t>(dw));
    for (int x = 0; x < dw; ++x) {
        // From 2 columns to 4, the centres fall at -0.25, 0.25, 0.75 and 1.25. The first is raised
        // to 0, and the last blends column 1 with itself.
        const double u = std::max(0.0, (x + 0.5) * sw / dw - 0.5);
        const int left = std::min(sw - 1, static_cast<int>(u));
        cols[static_cast<size_t>(x) * 2] = left;
        cols[static_cast<size_t>(x) * 2 + 1] = std::min(sw - 1, left + 1);
        colWeights[static_cast<size_t>(x)] = static_cast<float>(u - left);
    }
    uint8_t sample[4];
    for (int y = 0; y < dh; ++y) {
        // The same mapping for rows, again repeating the edge row at top and bottom.
        const double v = std::max(0.0, (y + 0.5) * sh / dh - 0.5);
        const int top = std::min(sh - 1, static_cast<int>(v));
        const int bottom = std::min(sh - 1, top + 1);
        const float wy = static_cast<float>(v - top);
        const uint8_t* rowA = src + static_cast<size_t>(top) * sw * 4;
        const uint8_t* rowB = src + static_cast<size_t>(bottom) * sw * 4;
        uint8_t* out = dst + static_cast<size_t>(y) * dw * 4;
        for (int x = 0; x < dw; ++x, out += 4) {
            const size_t l = static_cast<size_t>(cols[static_cast<size_t>(x) * 2]) * 4;
            const size_t r = static_cast<size_t>(cols[static_cast<size_t>(x) * 2 + 1]) * 4;
            const float wx = colWeights[static_cast<size_t>(x)];
            for (int c = 0; c < 4; ++c) {
                const float a = rowA[l + c] + (rowA[r + c] - rowA[l + c]) * wx;
                const float b = rowB[l + c] + (rowB[r + c] - rowB[l + c]) * wx;
                sample[c] = clampByte(a + (b - a) * wy);
            }
            if (sample[3] != 0) {
                over(sample, out);
            }
        }
    }
}
