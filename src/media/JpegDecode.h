#pragma once

#include <cstddef>
#include <cstdio>

namespace Orvane {
namespace Core {

// A JPEG decoded by libjpeg straight into the image loader's layout (B, G,
// R, A, rows from the bottom image row up, packed, as displayed after its
// EXIF orientation), with the settings the library's own decode used (fast
// integer DCT, no smooth upsampling), so that the pixels are those it gave:
// no zeroed picture, no 24-bit copy converted to 32 bits, no copy out.
enum class JpegResult {
    kDecoded,
    // The stream is broken or cannot be read.
    kFailed,
    // CMYK or YCCK: the caller decodes it another way.
    kOtherColours,
    kOutOfMemory,
};

struct JpegPixels {
    // malloc'd; the caller frees them.
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// What a JPEG's header says, read without decoding a pixel: its stored
// size and its EXIF orientation (1 to 8; 1 without one, as the library's
// decode reads it: the first EXIF block's first image directory, a short).
struct JpegHeader {
    int width = 0;
    int height = 0;
    int orientation = 1;
};
// False when the stream's header cannot be read.
bool readJpegHeader(FILE* file, const unsigned char* data, size_t size, JpegHeader& out);

// Decodes the stream at `file` (from its start) or, when file is null, the
// `size` bytes at `data`, scaled by 1/denom (1, 2, 4 or 8) by the decoder's
// DCT scaling, turned as EXIF orientation `orientation` (1 to 8) says.
JpegResult decodeJpeg(FILE* file, const unsigned char* data, size_t size, int denom, int orientation,
                      JpegPixels& out);

// The picture halved (each side ceil(side / 2)), each pixel the mean of the
// up to four it covers, their colours weighed by their alpha; null when no
// memory. The input stays the caller's.
unsigned char* halvePixels(const unsigned char* pixels, int width, int height, int& outWidth, int& outHeight);

} // namespace Core
} // namespace Orvane
