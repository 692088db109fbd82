#pragma once

#include <string>

#include "media/VideoSourceMetadata.h"

namespace Orvane {
namespace Core {

// The engine's still-image decoder over FreeImage (JPEG through libjpeg
// itself, into the caller's layout at once). Recognises exactly BMP,
// JPEG, PNG, GIF, JPEG 2000 codestreams (J2K) and JP2 files, telling the
// format from the content and, when the content is not recognised, from the
// file name. Decoded pixels are malloc'd (the caller frees them), 4 bytes per
// pixel in the order B, G, R, A, rows from the bottom image row up, packed;
// every successful decode reports ColorFormatRGBA and upright = true.
//
// A picture may be decoded at a level: level k is the picture halved k
// times, each side ceil(side / 2^k), as a mip level. A JPEG is decoded
// straight at its level up to 3 (the decoder's DCT scaling by 1/2, 1/4,
// 1/8), other pictures and the levels past 3 are halved from the decode.
//
// Any thread may call it at any time; what checkDecodes keeps is guarded.
class ImageLoader {
public:
    // Image types answered by getImageType.
    enum ImageType {
        ImageTypeNone = 0,
        ImageTypeJPEG = 1,
        ImageTypeJP2 = 2,
        ImageTypeBMP = 3,
        ImageTypeGIF = 4,
        ImageTypePNG = 5,
        ImageTypeOther = 6, // the JPEG 2000 codestream
    };

    // Pictures are decoded only up to this many pixels (512 MiB as 4-byte
    // pixels, above any camera's): a file of a few bytes can declare any
    // size, which the decoder would allocate before reading a pixel. The
    // size is read from the header first (for BMP, JPEG and PNG through the
    // decoder, for GIF and J2K from their fixed fields, for JP2 from its
    // image header box and its codestream); a larger picture is refused with
    // a log line.
    static constexpr long long kMaxImagePixels = 1LL << 27;
    // An RLE-compressed BMP declaring more pixels than kMaxRlePixelsAnyStream
    // (1024 x 1024) may declare at most kMaxRlePixelsPerByte pixels a byte of
    // its RLE data. The decoder allocates, clears and converts the whole
    // declared picture whatever the stream holds, and the stream's escapes
    // (end of line, end of bitmap, a move of up to 255 rows) let a few bytes
    // stand for any number of pixels. A run gives at most 255 pixels for 2
    // bytes, so what encoders write stays below the bound.
    static constexpr long long kMaxRlePixelsAnyStream = 1LL << 20;
    static constexpr long long kMaxRlePixelsPerByte = 256;

    static ImageLoader* instance();
    virtual ~ImageLoader();

    // One of ImageType; 0 for anything else (and for a path that exists but
    // is not a regular file).
    int getImageType(const std::string& path);

    // The image's size without decoding its pixels; JPEG and JP2 files with
    // an EXIF orientation of 5 to 8 report it turned by a quarter.
    bool getImageInfo(const std::string& path, int& width, int& height);
    bool getImageInfo(const char* data, unsigned long size, int& width, int& height);

    // Levels asked for are held to this one (a 4000-pixel side at 3 pixels).
    static constexpr int kMaxLevel = 10;
    // The smallest level of a width x height picture (its largest k) whose
    // sides are at least needWidth x needHeight; 0 when none is smaller.
    static int levelFor(int width, int height, double needWidth, double needHeight);
    // A side at a level: ceil(side / 2^level).
    static int levelSide(int side, int level);

    unsigned char* load(const std::string& path, int& width, int& height, ColorFormat& format, bool& upright);
    // At a level (0: whole); width and height are those of the level.
    unsigned char* load(const std::string& path, int level, int& width, int& height, ColorFormat& format,
                        bool& upright);
    // The caller's bytes stay the caller's.
    unsigned char* load(unsigned char* data, unsigned int size, int& width, int& height, ColorFormat& format,
                        bool& upright);
    unsigned char* load(unsigned char* data, unsigned int size, int level, int& width, int& height,
                        ColorFormat& format, bool& upright);
    // Whether the file decodes as load() decodes it (a header alone passes
    // pictures the decode then refuses). A JPEG is read through whole at its
    // smallest DCT scale, which meets every fault its whole decode would;
    // that decode is kept (up to kMaxKeptCheckBytes in all) and handed to
    // the next load() of the unchanged file at level 3 or above, so a
    // picture checked before a job is not decoded again to be drawn small.
    bool checkDecodes(const std::string& path);
    static constexpr long long kMaxKeptCheckBytes = 64LL << 20;
    // Pictures decoded into pixels since the process started (headers and
    // decodes handed over by a check not counted).
    static unsigned long long pixelDecodeCount();
    // Decodes the file scaled and centre-cropped to cover exactly
    // targetWidth x targetHeight pixels.
    unsigned char* load(const std::string& path, ColorFormat& format, int targetWidth, int targetHeight,
                        bool& upright);

    // Writes height rows (top row first, pitch bytes apart) of R, G, B, A
    // pixels as a PNG file.
    bool saveToPng(unsigned char* pixels, int width, int height, int pitch, const std::string& path);

    // Copies width x 4 x height bytes (bytesPerPixel does not change that).
    void convertPixel(unsigned char* dst, unsigned char* src, int width, int height, int bytesPerPixel);

private:
    ImageLoader();

    static ImageLoader* m_inst;
};

} // namespace Core
} // namespace Orvane
