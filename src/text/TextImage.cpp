/*
 * Owns one Cairo ARGB32 surface, either with memory of its own or laid over the caller's pixels.
 * create() and wrap() both drop the old surface, check the size and hand the new one to adopt(),
 * so a failed call leaves the image empty.
 */
#include "text/TextImage.h"

#include <cairo.h>

#include "foundation/Log.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

TextImage::~TextImage() {
    reset();
}

void TextImage::reset() {
    if (mSurface) {
        cairo_surface_destroy(mSurface);
    }
    mSurface = nullptr;
    mWidth = mHeight = mStride = 0;
}

namespace {

bool sizeAllowed(int width, int height) {
    // Cairo would make a 0-sized surface; a huge one would allocate
    // gigabytes for a single text.
    if (width <= 0 || height <= 0 || width > kMaxTemplateTextureSize || height > kMaxTemplateTextureSize) {
        JWLogError("TextBuilder: image size %dx%d out of range (largest %d)", width, height,
                   kMaxTemplateTextureSize);
        return false;
    }
    return true;
}

} // namespace

// Takes ownership of `surface` even on failure. Cairo reports errors through a surface's status,
// not a null pointer. The members must be reset beforehand, or the old surface would leak.
bool TextImage::adopt(_cairo_surface* surface, int width, int height) {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        JWLogError("TextBuilder: failed to create a %dx%d image", width, height);
        cairo_surface_destroy(surface);
        return false;
    }
    mSurface = surface;
    mWidth = width;
    mHeight = height;
    mStride = cairo_image_surface_get_stride(surface);
    return true;
}

bool TextImage::create(int width, int height) {
    reset();
    if (!sizeAllowed(width, height)) {
        return false;
    }
    return adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), width, height);
}

bool TextImage::wrap(unsigned char* pixels, int width, int height) {
    reset();
    if (!pixels || !sizeAllowed(width, height)) {
        return false;
    }
    // Rows are packed, 400 bytes for a width of 100. Cairo does not copy the pixels, so they must
    // outlive the surface.
    return adopt(cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, width * 4), width,
                 height);
}

uint32_t* TextImage::data() {
    if (!mSurface) {
        return nullptr;
    }
    // Flushing finishes pending drawing before the pixels are touched directly.
    cairo_surface_flush(mSurface);
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(mSurface));
}

} // namespace Core
} // namespace Orvane
