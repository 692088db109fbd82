#pragma once

#include <cstdint>

#include "postprocess/QZGeometry.h"

// The compositor's picture operations on 8-bit four-channel pixels, rows
// top first. Pixel (x, y) covers [x, x + 1) x [y, y + 1); a transform maps
// source coordinates to destination coordinates with y pointing down.
class Raster {
public:
    // dst (dw x dh, packed) = src seen through the transform: each pixel
    // samples the source bilinearly where the transform's inverse takes its
    // centre; what falls outside the source is opaque black. The identity and
    // whole-pixel maps (quarter turns, mirrors) copy pixels exactly.
    static void warp(const uint8_t* src, int sw, int sh, int srcStride, const QZAffineTransform& transform,
                     uint8_t* dst, int dw, int dh);

    // Lays premultiplied src (sw x sh, packed) stretched over the whole of dst
    // (dw x dh, packed, opaque) at the opacity: dst = src x o + dst x (1 - a x o).
    static void stretchOver(const uint8_t* src, int sw, int sh, float opacity, uint8_t* dst, int dw, int dh);
};
