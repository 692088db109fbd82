/*
 * Reads JPEG headers and decodes JPEG pixels through libjpeg into malloc'd buffers that pass to
 * the caller. Both entry points take an open FILE or a block of memory and read it from its start,
 * so the orientation found by readJpegHeader can be handed to decodeJpeg for the same source. A
 * libjpeg error jumps back to the setjmp of the entry point, which releases what it holds and
 * reports failure. halvePixels works on pixels already decoded, one halving a call.
 */
#include "media/JpegDecode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include <jpeglib.h>

namespace Orvane {
namespace Core {

namespace {

// manager must stay the first member: libjpeg hands back a pointer to it, which jpegErrorExit
// casts to the whole struct.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that this handler never returns, and its default one ends the process.
void jpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Warnings (a stream cut short, corrupt data) leave the decode going, as
// with the library's decode; nothing is printed.
void jpegQuiet(j_common_ptr) {}

// The pixel of the stored picture (storedWidth wide, storedHeight high, top
// row first) shown at (x, y) from the top left under an EXIF orientation.
void storedPlace(int orientation, int x, int y, int storedWidth, int storedHeight, int& sx, int& sy) {
    switch (orientation) {
    case 2:
        sx = storedWidth - 1 - x;
        sy = y;
        break;
    case 3:
        sx = storedWidth - 1 - x;
        sy = storedHeight - 1 - y;
        break;
    case 4:
        sx = x;
        sy = storedHeight - 1 - y;
        break;
    // From here to 8 the axes swap: x runs over the stored height and y over the stored width.
    case 5:
        sx = y;
        sy = x;
        break;
    // With 4 x 3 stored pixels, shown (0, 0) comes from stored (0, 2), the bottom left, and shown
    // (2, 0) from stored (0, 0).
    case 6:
        sx = y;
        sy = storedHeight - 1 - x;
        break;
    case 7:
        sx = storedWidth - 1 - y;
        sy = storedHeight - 1 - x;
        break;
    case 8:
        sx = storedWidth - 1 - y;
        sy = x;
        break;
    default:
        sx = x;
        sy = y;
        break;
    }
}

// The stored picture (top row first) as displayed, bottom row first.
void turn(const uint32_t* stored, int storedWidth, int storedHeight, int orientation, uint32_t* shown,
          int shownWidth, int shownHeight) {
    for (int y = 0; y < shownHeight; ++y) {
        // y counts from the top but the buffer from the bottom: of 4 rows, y = 0 fills row 3.
        uint32_t* row = shown + static_cast<size_t>(shownHeight - 1 - y) * static_cast<size_t>(shownWidth);
        for (int x = 0; x < shownWidth; ++x) {
            int sx = 0;
            int sy = 0;
            storedPlace(orientation, x, y, storedWidth, storedHeight, sx, sy);
            row[x] =
                stored[static_cast<size_t>(sy) * static_cast<size_t>(storedWidth) + static_cast<size_t>(sx)];
        }
    }
}

// Takes bytes from the most significant down, whatever the host's byte order: 01 12 big-endian and
// 12 01 little-endian both give 0x0112.
uint32_t tiffValue(const unsigned char* at, int bytes, bool bigEndian) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= static_cast<uint32_t>(at[bigEndian ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
    }
    return value;
}

// The Orientation entry (a short) of an EXIF block's first image directory;
// 1 when it holds none. Every offset is checked against the block.
int exifOrientationOf(const unsigned char* block, size_t length) {
    static const unsigned char kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    // 14 is the 6-byte identifier plus the 8-byte TIFF header, so the fixed reads below stay
    // inside the block.
    if (length < 14 || std::memcmp(block, kExif, sizeof(kExif)) != 0) {
        return 1;
    }
    const unsigned char* tiff = block + 6;
    const size_t size = length - 6;
    const bool bigEndian = tiff[0] == 'M' && tiff[1] == 'M';
    if (!bigEndian && !(tiff[0] == 'I' && tiff[1] == 'I')) {
        return 1;
    }
    // Offsets count from the TIFF header, not from the start of the block.
    const uint32_t directory = tiffValue(tiff + 4, 4, bigEndian);
    // The first test must come first, as the unsigned subtraction would wrap for an offset past
    // the end.
    if (directory > size || size - directory < 2) {
        return 1;
    }
    const uint32_t entries = tiffValue(tiff + directory, 2, bigEndian);
    for (uint32_t i = 0; i < entries; ++i) {
        // Entries of 12 bytes follow a 2-byte count: with the directory at 8, entry 1 starts at
        // 22.
        const size_t at = directory + 2 + static_cast<size_t>(i) * 12;
        // The count comes from the file and may promise more entries than the block holds.
        if (at + 12 > size) {
            break;
        }
        const unsigned char* entry = tiff + at;
        if (tiffValue(entry, 2, bigEndian) == 0x0112 && tiffValue(entry + 2, 2, bigEndian) == 3 &&
            tiffValue(entry + 4, 4, bigEndian) >= 1) {
            // A short fills the first two bytes of the 4-byte value field; reading all four
            // big-endian would turn 6 into 0x60000.
            const uint32_t orientation = tiffValue(entry + 8, 2, bigEndian);
            return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 1;
        }
    }
    return 1;
}

// The file wins when both are given, and is rewound because an earlier header read has moved its
// position. Memory is not copied, so it must outlive the decompressor.
void setSource(jpeg_decompress_struct& info, FILE* file, const unsigned char* data, size_t size) {
    if (file != nullptr) {
        std::fseek(file, 0, SEEK_SET);
        jpeg_stdio_src(&info, file);
    } else {
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    }
}

// malloc'd pixels of `bytes`; a large picture asks for huge pages for the
// parts of it that hold whole ones, as the first touch of each small page
// costs a fault (a whole phone photo touched 12,000 of them).
unsigned char* allocatePixels(size_t bytes) {
    unsigned char* pixels = static_cast<unsigned char*>(std::malloc(bytes));
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    if (pixels != nullptr && bytes >= 2 * kHugePage) {
        // Start is rounded up and end down, so the advice touches no memory outside this block: 4
        // MiB beginning 1 MiB past a boundary leaves one whole huge page.
        const uintptr_t start = (reinterpret_cast<uintptr_t>(pixels) + kHugePage - 1) & ~(kHugePage - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(pixels) + bytes) & ~(kHugePage - 1);
        if (end > start) {
            // Advice only: without huge pages the picture takes small ones.
            ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
        }
    }
    return pixels;
}

} // namespace

// Gives the size as stored, not turned by the orientation. out is written only after the header
// has been read without error.
bool readJpegHeader(FILE* file, const unsigned char* data, size_t size, JpegHeader& out) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    // jpeg_std_error fills in every handler, so the two replacements must follow it; err must be
    // set before jpeg_create_decompress, which can already report errors.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.output_message = jpegQuiet;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    setSource(info, file, data, size);
    // Must precede jpeg_read_header, which otherwise skips these markers. The limit covers the
    // longest marker, whose length field has 16 bits.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    out.width = static_cast<int>(info.image_width);
    out.height = static_cast<int>(info.image_height);
    out.orientation = 1;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
        // Other data such as XMP also uses APP1, hence the identifier test; the first Exif block
        // decides.
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 &&
            std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
            out.orientation = exifOrientationOf(marker->data, marker->data_length);
            break;
        }
    }
    jpeg_destroy_decompress(&info);
    return true;
}

// Decodes at 1/denom and turns by the orientation the caller passes; the stream's own is not
// looked up here. out is filled only for kDecoded.
JpegResult decodeJpeg(FILE* file, const unsigned char* data, size_t size, int denom, int orientation,
                      JpegPixels& out) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.output_message = jpegQuiet;
    // Set before each step that may jump back here; nothing with a
    // destructor lives in this function.
    unsigned char* volatile target = nullptr;
    // Without volatile, a local changed after setjmp has no defined value once longjmp returns. At
    // most one of the two is set, and freeing the null one does nothing.
    unsigned char* volatile stored = nullptr;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        std::free(target);
        std::free(stored);
        return JpegResult::kFailed;
    }
    jpeg_create_decompress(&info);
    setSource(info, file, data, size);
    jpeg_read_header(&info, TRUE);
    // libjpeg does not convert CMYK or YCCK to RGB, so these get a result of their own, before any
    // pixels are allocated.
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK ||
        (info.num_components != 1 && info.num_components != 3)) {
        jpeg_destroy_decompress(&info);
        return JpegResult::kOtherColours;
    }
    // These settings must stand between jpeg_read_header, which resets them to defaults, and
    // jpeg_start_decompress, which fixes them.
    info.out_color_space = JCS_EXT_BGRA;
    info.scale_num = 1;
    // Sides round up: 4001 pixels at denom 8 give 501.
    info.scale_denom = static_cast<unsigned int>(denom);
    // This and the plain upsampling below trade some accuracy for speed.
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const size_t bytes = rowBytes * static_cast<size_t>(height);
    const bool turned = orientation >= 2 && orientation <= 8;
    // Upright pictures are written bottom row first where they end; turned
    // ones top row first into a picture of their own, then turned.
    unsigned char* rows = allocatePixels(bytes);
    if (rows == nullptr) {
        jpeg_destroy_decompress(&info);
        return JpegResult::kOutOfMemory;
    }
    // Records the buffer where the error branch finds it, as the reads below may jump.
    if (turned) {
        stored = rows;
    } else {
        target = rows;
    }
    // jpeg_read_scanlines may deliver fewer lines than asked for, so each pass starts again from
    // output_scanline.
    while (info.output_scanline < info.output_height) {
        JSAMPROW lines[16];
        const int first = static_cast<int>(info.output_scanline);
        const int count =
            static_cast<int>(std::min<JDIMENSION>(16, info.output_height - info.output_scanline));
        for (int i = 0; i < count; ++i) {
            const int row = turned ? first + i : height - 1 - (first + i);
            lines[i] = rows + rowBytes * static_cast<size_t>(row);
        }
        jpeg_read_scanlines(&info, lines, static_cast<JDIMENSION>(count));
    }
    jpeg_finish_decompress(&info);
    // No libjpeg call follows, so no jump can free rows a second time after the plain frees below.
    jpeg_destroy_decompress(&info);
    if (!turned) {
        out.pixels = rows;
        out.width = width;
        out.height = height;
        return JpegResult::kDecoded;
    }
    // A 400 x 300 picture is shown as 300 x 400; the byte count stays the same.
    const bool swaps = orientation >= 5;
    const int shownWidth = swaps ? height : width;
    const int shownHeight = swaps ? width : height;
    unsigned char* shown = allocatePixels(bytes);
    if (shown == nullptr) {
        std::free(rows);
        return JpegResult::kOutOfMemory;
    }
    turn(reinterpret_cast<const uint32_t*>(rows), width, height, orientation,
         reinterpret_cast<uint32_t*>(shown), shownWidth, shownHeight);
    std::free(rows);
    out.pixels = shown;
    out.width = shownWidth;
    out.height = shownHeight;
    return JpegResult::kDecoded;
}

// Averages 2 x 2 blocks into a new malloc'd picture that the caller frees; the input is untouched
// and the row order kept.
unsigned char* halvePixels(const unsigned char* pixels, int width, int height, int& outWidth,
                           int& outHeight) {
    outWidth = (width + 1) / 2;
    outHeight = (height + 1) / 2;
    unsigned char* half = static_cast<unsigned char*>(
        std::malloc(static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight) * 4));
    if (half == nullptr) {
        return nullptr;
    }
    for (int y = 0; y < outHeight; ++y) {
        const int y0 = y * 2;
        // An odd last row is paired with itself: height 5 at y = 2 gives y0 = y1 = 4.
        const int y1 = std::min(y0 + 1, height - 1);
        unsigned char* out = half + static_cast<size_t>(y) * static_cast<size_t>(outWidth) * 4;
        for (int x = 0; x < outWidth; ++x) {
            const int x0 = x * 2;
            const int x1 = std::min(x0 + 1, width - 1);
            const unsigned char* taps[4] = {
                pixels + (static_cast<size_t>(y0) * static_cast<size_t>(width) + static_cast<size_t>(x0)) * 4,
                pixels + (static_cast<size_t>(y0) * static_cast<size_t>(width) + static_cast<size_t>(x1)) * 4,
                pixels + (static_cast<size_t>(y1) * static_cast<size_t>(width) + static_cast<size_t>(x0)) * 4,
                pixels +
                    (static_cast<size_t>(y1) * static_cast<size_t>(width) + static_cast<size_t>(x1)) * 4};
            // Colours are weighted by alpha so transparent pixels don't tint the result: one
            // opaque 200 among three clear pixels gives (51000 + 127) / 255 = 200, with alpha 64.
            unsigned alpha = 0;
            unsigned weighed[3] = {0, 0, 0};
            for (const unsigned char* tap : taps) {
                alpha += tap[3];
                for (int c = 0; c < 3; ++c) {
                    weighed[c] += static_cast<unsigned>(tap[c]) * tap[3];
                }
            }
            for (int c = 0; c < 3; ++c) {
                // Adding half the divisor rounds to nearest; a fully transparent block becomes
                // zero instead of dividing by zero.
                out[x * 4 + c] =
                    alpha == 0 ? 0 : static_cast<unsigned char>((weighed[c] + alpha / 2) / alpha);
            }
            out[x * 4 + 3] = static_cast<unsigned char>((alpha + 2) / 4);
        }
    }
    return half;
}

} // namespace Core
} // namespace Orvane
