/*
 * Paints an image by asking a callback for each pixel and saves it through FreeImage in the chosen
 * format. Drawing is the same for all formats; the switch only picks the file type, the save flags
 * and, for GIF, a palette copy. addExifOrientation works on a finished JPEG by splicing a metadata
 * segment into its bytes, so it has to run after the image is written.
 */
#include "TestImage.h"

#include <FreeImage.h>

#include <string>

#include "ScopedTempDir.h"

namespace Orvane {
namespace Test {

bool writeTestImage(const std::string& path, TestImageFormat format, int width, int height,
                    const TestPixelFunction& pixel) {
    // An empty callback is refused here because calling it would throw.
    if (width <= 0 || height <= 0 || !pixel) {
        return false;
    }
    // Only PNG32 keeps the alpha from the callback; for the other formats it is ignored.
    const bool alpha = format == TestImageFormat::PNG32;
    FIBITMAP* dib = FreeImage_Allocate(width, height, alpha ? 32 : 24);
    if (dib == nullptr) {
        return false;
    }
    const int bytes = alpha ? 4 : 3;
    for (int line = 0; line < height; ++line) {
        // FreeImage stores the bottom row first.
        BYTE* row = FreeImage_GetScanLine(dib, line);
        const int y = height - 1 - line;
        for (int x = 0; x < width; ++x) {
            const Rgba8 c = pixel(x, y);
            BYTE* p = row + x * bytes;
            // FreeImage's byte order depends on the platform, and these index constants hide the
            // difference.
            p[FI_RGBA_RED] = c.r;
            p[FI_RGBA_GREEN] = c.g;
            p[FI_RGBA_BLUE] = c.b;
            if (alpha) {
                p[FI_RGBA_ALPHA] = c.a;
            }
        }
    }
    FREE_IMAGE_FORMAT fif = FIF_UNKNOWN;
    int flags = 0;
    FIBITMAP* save = dib;
    switch (format) {
    case TestImageFormat::BMP24: fif = FIF_BMP; break;
    case TestImageFormat::PNG32: fif = FIF_PNG; break;
    case TestImageFormat::JPEG:
        fif = FIF_JPEG;
        flags = JPEG_QUALITYSUPERB;
        break;
    case TestImageFormat::GIF8:
        fif = FIF_GIF;
        // GIF needs a palette, so an 8-bit copy is saved in place of the 24-bit bitmap. The copy
        // is a second bitmap to unload, and it is null when quantising fails.
        save = FreeImage_ColorQuantize(dib, FIQ_WUQUANT);
        break;
    case TestImageFormat::TIFF: fif = FIF_TIFF; break;
    case TestImageFormat::J2K: fif = FIF_J2K; break;
    case TestImageFormat::JP2: fif = FIF_JP2; break;
    }
    const bool ok = save != nullptr && FreeImage_Save(fif, save, path.c_str(), flags) != FALSE;
    if (save != nullptr && save != dib) {
        FreeImage_Unload(save);
    }
    FreeImage_Unload(dib);
    return ok;
}

bool addExifOrientation(const std::string& jpegPath, int orientation) {
    std::string data = readFileBytes(jpegPath);
    // A JPEG starts with FF D8; anything else is refused and the file stays untouched.
    if (data.size() < 2 || static_cast<unsigned char>(data[0]) != 0xFF || static_cast<unsigned char>(data[1]) != 0xD8) {
        return false;
    }
    // APP1 "Exif\0\0", little-endian TIFF header, IFD0 with one SHORT entry.
    const unsigned char tiff[] = {
        'I', 'I', 42, 0, 8, 0, 0, 0,                                        // header, IFD0 at 8
        1, 0,                                                               // one entry
        0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<unsigned char>(orientation), 0, 0, 0, // Orientation
        0, 0, 0, 0,                                                         // no next IFD
    };
    std::string segment;
    // The length counts its own two bytes and the six of the identifier, but not the marker: 2 + 6
    // + 26 = 34, stored high byte first as 00 22.
    const size_t length = 2 + 6 + sizeof(tiff);
    segment.push_back(static_cast<char>(0xFF));
    segment.push_back(static_cast<char>(0xE1));
    segment.push_back(static_cast<char>((length >> 8) & 0xFF));
    segment.push_back(static_cast<char>(length & 0xFF));
    // The explicit 6 keeps the two null characters, at which a plain string append would stop.
    segment.append("Exif\0\0", 6);
    segment.append(reinterpret_cast<const char*>(tiff), sizeof(tiff));
    data.insert(2, segment);
    return writeFileBytes(jpegPath, data.data(), data.size());
}

} // namespace Test
} // namespace Orvane
