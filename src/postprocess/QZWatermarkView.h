#pragma once

#include <cstdint>

#include "postprocess/QZGeometry.h"

// A live picture a compositor can lay over its output as a watermark. It is
// drawn once, when the export starts, on the thread that starts it.
class QZWatermarkView {
public:
    virtual ~QZWatermarkView() = default;
    // Whole pixels; a side of 0 draws nothing.
    virtual QZSize size() const = 0;
    // Draws the view into width x height premultiplied BGRA pixels, rows top
    // first, `stride` bytes apart, all clear beforehand.
    virtual void render(uint8_t* bgra, int width, int height, int stride) const = 0;
};
