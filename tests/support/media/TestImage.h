#pragma once

// Writers of still images for tests, made with FreeImage.

#include <functional>
#include <string>

#include "../gl/GLTestContext.h"

namespace Orvane {
namespace Test {

enum class TestImageFormat {
    BMP24,
    PNG32,
    JPEG,
    GIF8, // palette image (colours quantised)
    TIFF,
    J2K,
    JP2,
};

// Colour of the pixel at (x, y), origin top-left.
using TestPixelFunction = std::function<Rgba8(int x, int y)>;

bool writeTestImage(const std::string& path, TestImageFormat format, int width, int height,
                    const TestPixelFunction& pixel);

// Puts an EXIF block holding only the Orientation tag (1 to 8) right after
// the start marker of a JPEG file.
bool addExifOrientation(const std::string& jpegPath, int orientation);

} // namespace Test
} // namespace Orvane
