#pragma once

#include <cstdint>

struct _cairo_surface;

namespace Orvane {
namespace Core {

// A 32-bit premultiplied ARGB image (one native-endian word 0xAARRGGBB a
// pixel, rows packed) that text is painted into.
class TextImage {
public:
    TextImage() = default;
    ~TextImage();
    TextImage(const TextImage&) = delete;
    TextImage& operator=(const TextImage&) = delete;

    // Replaces the image by a new one, all pixels 0. Fails with a log line
    // for a side of 0 or above the largest texture a template may use.
    bool create(int width, int height);
    // Paints into pixels the caller owns (rows packed, width x 4 bytes),
    // which must outlive the image; the same size limits apply.
    bool wrap(unsigned char* pixels, int width, int height);
    void reset();

    bool empty() const { return mSurface == nullptr; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    int stride() const { return mStride; }
    // The pixels after painting has been flushed; null when empty.
    uint32_t* data();

    _cairo_surface* surface() const { return mSurface; }

private:
    bool adopt(_cairo_surface* surface, int width, int height);

    _cairo_surface* mSurface = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    int mStride = 0;
};

} // namespace Core
} // namespace Orvane
