#include "media/ImageLoader.h"

#include <FreeImage.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "media/JpegDecode.h"

namespace Orvane {
namespace Core {

ImageLoader* ImageLoader::m_inst = nullptr;

namespace {

// The recognised formats, in the order in which content is tested, with
// their type codes. The library knows more formats; these are taken by name
// and every other one counts as unrecognised.
struct KnownFormat {
    const char* name;
    int type;
    FREE_IMAGE_FORMAT fif;
};

KnownFormat gFormats[] = {
    {"BMP", ImageLoader::ImageTypeBMP, FIF_UNKNOWN},  {"JPEG", ImageLoader::ImageTypeJPEG, FIF_UNKNOWN},
    {"PNG", ImageLoader::ImageTypePNG, FIF_UNKNOWN},  {"GIF", ImageLoader::ImageTypeGIF, FIF_UNKNOWN},
    {"J2K", ImageLoader::ImageTypeOther, FIF_UNKNOWN}, {"JP2", ImageLoader::ImageTypeJP2, FIF_UNKNOWN},
};

std::once_flag gInitOnce;

void initialiseLibrary() {
    std::call_once(gInitOnce, [] {
        FreeImage_Initialise(FALSE);
        for (KnownFormat& format : gFormats) {
            format.fif = FreeImage_GetFIFFromFormat(format.name);
        }
    });
}

int typeOf(FREE_IMAGE_FORMAT fif) {
    if (fif == FIF_UNKNOWN) {
        return ImageLoader::ImageTypeNone;
    }
    for (const KnownFormat& format : gFormats) {
        if (format.fif == fif) {
            return format.type;
        }
    }
    return ImageLoader::ImageTypeNone;
}

bool usesExifRotation(FREE_IMAGE_FORMAT fif, bool jp2Too) {
    const int type = typeOf(fif);
    return type == ImageLoader::ImageTypeJPEG || (jp2Too && type == ImageLoader::ImageTypeJP2);
}

uint32_t bigEndian32(const unsigned char* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

uint32_t littleEndian32(const unsigned char* bytes) {
    return (uint32_t{bytes[3]} << 24) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[0];
}

// A picture's bytes, read at any offset: the file about to be decoded or the
// caller's memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual unsigned long long size() = 0;
    // Up to `count` bytes from `offset`; how many were read.
    virtual size_t readAt(unsigned long long offset, unsigned char* out, size_t count) = 0;
};

class MemoryBytes : public ByteSource {
public:
    MemoryBytes(const unsigned char* data, size_t size) : mData(data), mSize(size) {}
    unsigned long long size() override { return mSize; }
    size_t readAt(unsigned long long offset, unsigned char* out, size_t count) override {
        if (offset >= mSize) {
            return 0;
        }
        const size_t length = static_cast<size_t>(std::min<unsigned long long>(count, mSize - offset));
        std::memcpy(out, mData + offset, length);
        return length;
    }

private:
    const unsigned char* mData;
    size_t mSize;
};

// Reads through the stream's own position; the caller puts it back.
class FileBytes : public ByteSource {
public:
    explicit FileBytes(FILE* file) : mFile(file) {}
    unsigned long long size() override {
        struct stat info;
        return ::fstat(::fileno(mFile), &info) == 0 && info.st_size > 0
                   ? static_cast<unsigned long long>(info.st_size)
                   : 0;
    }
    size_t readAt(unsigned long long offset, unsigned char* out, size_t count) override {
        if (offset > static_cast<unsigned long long>(std::numeric_limits<off_t>::max()) ||
            ::fseeko(mFile, static_cast<off_t>(offset), SEEK_SET) != 0) {
            return 0;
        }
        return std::fread(out, 1, count, mFile);
    }

private:
    FILE* mFile;
};

// Whether a picture of the declared size may be decoded; logs a refusal.
bool declaredSizeFits(long long width, long long height, const std::string& what) {
    if (width <= 0 || height <= 0 || height <= ImageLoader::kMaxImagePixels / width) {
        return true;
    }
    JWLogError("%s is %lld x %lld pixels, past the limit of %lld pixels", what.c_str(), width, height,
               ImageLoader::kMaxImagePixels);
    return false;
}

// The bytes read for a size at a fixed place: a GIF's logical screen, a
// JPEG 2000 codestream's size marker.
constexpr size_t kHeadBytes = 24;

// The image area a JPEG 2000 codestream's size marker declares (it must
// follow the start marker); false when the bytes do not hold it.
bool codestreamSize(const unsigned char* head, size_t length, long long& width, long long& height) {
    if (length < kHeadBytes || head[2] != 0xFF || head[3] != 0x51) {
        return false;
    }
    const uint32_t right = bigEndian32(head + 8);
    const uint32_t bottom = bigEndian32(head + 12);
    const uint32_t left = bigEndian32(head + 16);
    const uint32_t top = bigEndian32(head + 20);
    width = right > left ? right - left : 0;
    height = bottom > top ? bottom - top : 0;
    return true;
}

// A box of a JP2 file: where its content starts and where it ends.
struct Jp2Box {
    uint32_t type = 0;
    unsigned long long content = 0;
    unsigned long long end = 0;
};

constexpr uint32_t kJp2HeaderBox = 0x6a703268;      // "jp2h"
constexpr uint32_t kJp2ImageHeaderBox = 0x69686472; // "ihdr"
constexpr uint32_t kJp2CodestreamBox = 0x6a703263;  // "jp2c"
// Boxes looked at on each level: a real file has a handful.
constexpr int kMaxJp2Boxes = 64;

// The box at `at` inside a span ending at `end`; false when its header does
// not fit or its length is shorter than the header. A length of 0 runs to
// the end of the span, and a box that runs past the span is cut at its end,
// as the decoder reads it.
bool readJp2Box(ByteSource& bytes, unsigned long long at, unsigned long long end, Jp2Box& box) {
    unsigned char header[16];
    if (at >= end || end - at < 8 || bytes.readAt(at, header, 8) < 8) {
        return false;
    }
    unsigned long long length = bigEndian32(header);
    unsigned long long headerBytes = 8;
    if (length == 1) {
        if (end - at < 16 || bytes.readAt(at + 8, header + 8, 8) < 8) {
            return false;
        }
        length = (static_cast<unsigned long long>(bigEndian32(header + 8)) << 32) | bigEndian32(header + 12);
        headerBytes = 16;
    } else if (length == 0) {
        length = end - at;
    }
    if (length < headerBytes) {
        return false;
    }
    box.type = bigEndian32(header + 4);
    box.content = at + headerBytes;
    box.end = length > end - at ? end : at + length;
    return true;
}

// Whether the sizes a JP2 file declares fit: its image header box's (in its
// header box) and its codestream's size marker, from which the decoder
// allocates the picture; logs a refusal. The decoder walks any number of
// boxes, so a file whose sizes lie past the boxes looked at is refused.
bool jp2SizesFit(ByteSource& bytes, const std::string& what) {
    const unsigned long long end = bytes.size();
    const auto tooManyBoxes = [&what]() {
        JWLogError("%s has more than %d boxes before its image header or codestream", what.c_str(),
                   kMaxJp2Boxes);
        return false;
    };
    Jp2Box box;
    unsigned long long at = 0;
    int i = 0;
    for (; i < kMaxJp2Boxes && readJp2Box(bytes, at, end, box); ++i, at = box.end) {
        if (box.type == kJp2HeaderBox) {
            Jp2Box inner;
            unsigned long long innerAt = box.content;
            int j = 0;
            for (; j < kMaxJp2Boxes && readJp2Box(bytes, innerAt, box.end, inner); ++j, innerAt = inner.end) {
                unsigned char fields[8];
                if (inner.type == kJp2ImageHeaderBox && inner.end - inner.content >= sizeof(fields) &&
                    bytes.readAt(inner.content, fields, sizeof(fields)) == sizeof(fields)) {
                    if (!declaredSizeFits(bigEndian32(fields + 4), bigEndian32(fields), what)) {
                        return false;
                    }
                    break;
                }
            }
            if (j == kMaxJp2Boxes) {
                return tooManyBoxes();
            }
        } else if (box.type == kJp2CodestreamBox) {
            unsigned char head[kHeadBytes];
            const size_t length = bytes.readAt(
                box.content, head,
                static_cast<size_t>(std::min<unsigned long long>(sizeof(head), box.end - box.content)));
            long long width = 0;
            long long height = 0;
            return !codestreamSize(head, length, width, height) || declaredSizeFits(width, height, what);
        }
    }
    return i == kMaxJp2Boxes ? tooManyBoxes() : true;
}

// The BMP info header's compressions.
constexpr uint32_t kBmpUncompressed = 0;
constexpr uint32_t kBmpRle8 = 1;
constexpr uint32_t kBmpRle4 = 2;
constexpr uint32_t kBmpBitFields = 3;

// The bytes a BMP's header takes (file header and the common info header).
constexpr size_t kBmpHeadBytes = 34;

// Whether the decoder reads a BMP of this compression at this depth: RLE8
// is defined for 8 bits a pixel, RLE4 for 4, bit fields for 16 and 32. The
// decoder takes any other compression at 16 to 32 bits as uncompressed rows.
bool bmpCompressionSuitsDepth(uint32_t compression, long long bits) {
    switch (compression) {
    case kBmpUncompressed:
        return true;
    case kBmpRle8:
        return bits == 8;
    case kBmpRle4:
        return bits == 4;
    case kBmpBitFields:
        return bits == 16 || bits == 32;
    default:
        return false;
    }
}

// Whether a BMP may be given to the decoder; logs a refusal. The decoder
// allocates and clears the declared picture first and then reads an
// uncompressed BMP row by row, going on past the end of the file, so a few
// bytes could otherwise ask for millions of rows: its compression must suit
// its depth, an uncompressed file must hold its rows, and a large RLE
// picture must come with RLE data in proportion (see
// ImageLoader::kMaxRlePixelsPerByte). The old short header is left to the
// decoder.
bool bmpFits(ByteSource& bytes, const std::string& what) {
    unsigned char head[kBmpHeadBytes];
    if (bytes.readAt(0, head, sizeof(head)) < sizeof(head) || head[0] != 'B' || head[1] != 'M' ||
        littleEndian32(head + 14) < 40) {
        return true;
    }
    const uint32_t compression = littleEndian32(head + 30);
    const long long bits = head[28] | (head[29] << 8);
    if (!bmpCompressionSuitsDepth(compression, bits)) {
        JWLogError("%s declares BMP compression %u at %lld bits a pixel, which the decoder cannot read",
                   what.c_str(), compression, bits);
        return false;
    }
    const long long width = static_cast<int32_t>(littleEndian32(head + 18));
    const long long height =
        std::llabs(static_cast<long long>(static_cast<int32_t>(littleEndian32(head + 22))));
    if (width <= 0 || height <= 0 || bits <= 0) {
        return true;
    }
    const unsigned long long fileSize = bytes.size();
    if (compression == kBmpRle8 || compression == kBmpRle4) {
        const unsigned long long offset = littleEndian32(head + 10);
        const unsigned long long data = fileSize > offset ? fileSize - offset : 0;
        const unsigned long long pixels = static_cast<unsigned long long>(width * height);
        const unsigned long long perByte = ImageLoader::kMaxRlePixelsPerByte;
        if (width * height <= ImageLoader::kMaxRlePixelsAnyStream ||
            (pixels + perByte - 1) / perByte <= data) {
            return true;
        }
        JWLogError("%s declares %lld x %lld pixels in %llu bytes of RLE data, more than %llu pixels a byte",
                   what.c_str(), width, height, data, perByte);
        return false;
    }
    const unsigned long long rows = static_cast<unsigned long long>((width * bits + 31) / 32 * 4) * height;
    if (littleEndian32(head + 10) + rows <= fileSize) {
        return true;
    }
    JWLogError("%s declares %lld x %lld pixels in %llu bytes of rows, more than its %llu bytes hold", what.c_str(),
               width, height, rows, fileSize);
    return false;
}

// Whether what the bytes declare, outside the decoder's header-only load,
// may be decoded; logs a refusal. GIF's logical screen and a JPEG 2000
// codestream's image area lie at fixed places, a JP2 file's sizes in its
// boxes, and a BMP's rows in its header and its RLE stream.
bool bytesDeclareFittingPicture(FREE_IMAGE_FORMAT fif, ByteSource& bytes, const std::string& what) {
    const int type = typeOf(fif);
    if (type == ImageLoader::ImageTypeBMP) {
        return bmpFits(bytes, what);
    }
    if (type == ImageLoader::ImageTypeJP2) {
        return jp2SizesFit(bytes, what);
    }
    unsigned char head[kHeadBytes];
    const size_t length = bytes.readAt(0, head, sizeof(head));
    long long width = 0;
    long long height = 0;
    if (type == ImageLoader::ImageTypeGIF && length >= 10) {
        width = head[6] | (head[7] << 8);
        height = head[8] | (head[9] << 8);
    } else if (type != ImageLoader::ImageTypeOther || !codestreamSize(head, length, width, height)) {
        return true;
    }
    return declaredSizeFits(width, height, what);
}

unsigned DLL_CALLCONV readProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    return static_cast<unsigned>(std::fread(buffer, size, count, static_cast<FILE*>(handle)));
}

unsigned DLL_CALLCONV writeProc(void*, unsigned, unsigned, fi_handle) {
    return 0;
}

int DLL_CALLCONV seekProc(fi_handle handle, long offset, int origin) {
    return std::fseek(static_cast<FILE*>(handle), offset, origin);
}

long DLL_CALLCONV tellProc(fi_handle handle) {
    return std::ftell(static_cast<FILE*>(handle));
}

// An image file opened for the library through a descriptor checked to be a
// regular file.
class ImageFile {
public:
    explicit ImageFile(const std::string& path) {
        mIO.read_proc = readProc;
        mIO.write_proc = writeProc;
        mIO.seek_proc = seekProc;
        mIO.tell_proc = tellProc;
        const int fd = FileManager::openRegular(path);
        if (fd >= 0) {
            mFile = ::fdopen(fd, "rb");
            if (mFile == nullptr) {
                ::close(fd);
            }
        }
    }
    ~ImageFile() {
        if (mFile != nullptr) {
            std::fclose(mFile);
        }
    }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    bool isOpen() const { return mFile != nullptr; }
    FILE* handle() const { return mFile; }

    FREE_IMAGE_FORMAT formatFromContent() {
        if (mFile == nullptr) {
            return FIF_UNKNOWN;
        }
        for (const KnownFormat& format : gFormats) {
            std::fseek(mFile, 0, SEEK_SET);
            if (format.fif != FIF_UNKNOWN && FreeImage_ValidateFromHandle(format.fif, &mIO, mFile)) {
                return format.fif;
            }
        }
        return FIF_UNKNOWN;
    }

    FIBITMAP* decode(FREE_IMAGE_FORMAT fif, int flags) {
        if (mFile == nullptr) {
            return nullptr;
        }
        std::fseek(mFile, 0, SEEK_SET);
        return FreeImage_LoadFromHandle(fif, &mIO, mFile, flags);
    }

    // Whether what the file declares may be decoded (true when it cannot be
    // told before decoding); logs a refusal.
    bool declaredSizeFits(FREE_IMAGE_FORMAT fif, const std::string& path) {
        if (mFile == nullptr) {
            return true;
        }
        const std::string what = "image(" + path + ")";
        if (FreeImage_FIFSupportsNoPixels(fif)) {
            if (FIBITMAP* header = decode(fif, FIF_LOAD_NOPIXELS)) {
                const long long width = FreeImage_GetWidth(header);
                const long long height = FreeImage_GetHeight(header);
                FreeImage_Unload(header);
                if (!::Orvane::Core::declaredSizeFits(width, height, what)) {
                    return false;
                }
            }
        }
        FileBytes bytes(mFile);
        const bool fits = bytesDeclareFittingPicture(fif, bytes, what);
        std::fseek(mFile, 0, SEEK_SET);
        return fits;
    }

private:
    FreeImageIO mIO;
    FILE* mFile = nullptr;
};

// A decoder that ran out of memory tells no more than a broken file would
// (null), but the memory allocator leaves ENOMEM behind: the file is not to
// blame and the job cannot go on, as when an allocation of the engine's own
// fails.
void throwIfOutOfMemory() {
    if (errno == ENOMEM) {
        throw std::bad_alloc();
    }
}

// The format of a file: from its content, else from its name. A path that
// exists but is not a regular file is never read and has no format.
FREE_IMAGE_FORMAT formatOfFile(const std::string& path, ImageFile& file, bool& notRegular) {
    notRegular = FileManager::exist(path) && !FileManager::isFile(path);
    if (notRegular) {
        return FIF_UNKNOWN;
    }
    FREE_IMAGE_FORMAT fif = file.formatFromContent();
    if (fif == FIF_UNKNOWN) {
        fif = FreeImage_GetFIFFromFilename(path.c_str());
        if (typeOf(fif) == ImageLoader::ImageTypeNone) {
            fif = FIF_UNKNOWN;
        }
    }
    return fif;
}

// The format of a file about to be decoded; a path that is not a regular
// file is logged as a failed load.
FREE_IMAGE_FORMAT formatToDecode(const std::string& path, ImageFile& file) {
    bool notRegular = false;
    const FREE_IMAGE_FORMAT fif = formatOfFile(path, file, notRegular);
    if (notRegular) {
        JWLogError("image(%s) load failed!", path.c_str());
    }
    return fif;
}

// Decodes a file of a recognised format with the library's flags; null, with
// a log line, when the format cannot be read or the decode fails.
FIBITMAP* decodeFile(ImageFile& file, const std::string& path, FREE_IMAGE_FORMAT fif, int flags) {
    const bool headerOnly = (flags & FIF_LOAD_NOPIXELS) != 0 && FreeImage_FIFSupportsNoPixels(fif);
    if (FreeImage_FIFSupportsReading(fif) && !headerOnly && !file.declaredSizeFits(fif, path)) {
        return nullptr;
    }
    errno = 0;
    FIBITMAP* dib = FreeImage_FIFSupportsReading(fif) ? file.decode(fif, flags) : nullptr;
    if (dib == nullptr) {
        throwIfOutOfMemory();
        JWLogError("image(%s) load failed!", path.c_str());
    }
    return dib;
}

// Whether what the bytes declare may be decoded (true when it cannot be
// told before decoding); logs a refusal. Leaves the stream at its start.
bool memoryDeclaredSizeFits(FREE_IMAGE_FORMAT fif, FIMEMORY* stream, const unsigned char* data, size_t size) {
    const std::string what = "image data";
    if (FreeImage_FIFSupportsNoPixels(fif)) {
        FreeImage_SeekMemory(stream, 0, SEEK_SET);
        FIBITMAP* header = FreeImage_LoadFromMemory(fif, stream, FIF_LOAD_NOPIXELS);
        FreeImage_SeekMemory(stream, 0, SEEK_SET);
        if (header != nullptr) {
            const long long width = FreeImage_GetWidth(header);
            const long long height = FreeImage_GetHeight(header);
            FreeImage_Unload(header);
            if (!declaredSizeFits(width, height, what)) {
                return false;
            }
        }
    }
    MemoryBytes bytes(data, size);
    return bytesDeclareFittingPicture(fif, bytes, what);
}

FREE_IMAGE_FORMAT formatOfMemory(FIMEMORY* stream) {
    for (const KnownFormat& format : gFormats) {
        FreeImage_SeekMemory(stream, 0, SEEK_SET);
        if (format.fif != FIF_UNKNOWN && FreeImage_ValidateFromMemory(format.fif, stream)) {
            FreeImage_SeekMemory(stream, 0, SEEK_SET);
            return format.fif;
        }
    }
    FreeImage_SeekMemory(stream, 0, SEEK_SET);
    return FIF_UNKNOWN;
}

// EXIF orientations 5 to 8 turn the picture by a quarter.
bool exifSwapsSides(FIBITMAP* dib) {
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, dib, "Orientation", &tag) || tag == nullptr) {
        return false;
    }
    if (FreeImage_GetTagID(tag) != 274 || FreeImage_GetTagType(tag) != FIDT_SHORT || FreeImage_GetTagCount(tag) < 1 ||
        FreeImage_GetTagValue(tag) == nullptr) {
        return false;
    }
    const WORD orientation = *static_cast<const WORD*>(FreeImage_GetTagValue(tag));
    return orientation >= 5 && orientation <= 8;
}

// The size of a decoded image as shown: turned by a quarter when its EXIF
// orientation says so.
void displaySize(FIBITMAP* dib, FREE_IMAGE_FORMAT fif, int& width, int& height) {
    width = static_cast<int>(FreeImage_GetWidth(dib));
    height = static_cast<int>(FreeImage_GetHeight(dib));
    if (usesExifRotation(fif, true) && exifSwapsSides(dib)) {
        std::swap(width, height);
    }
}

bool isStandard32(FIBITMAP* dib) {
    const FREE_IMAGE_COLOR_TYPE color = FreeImage_GetColorType(dib);
    return FreeImage_GetImageType(dib) == FIT_BITMAP && FreeImage_GetBPP(dib) == 32 &&
           (color == FIC_RGB || color == FIC_RGBALPHA);
}

// Copies the 32-bit image's rows, bottom row first, into a packed buffer.
unsigned char* copyPixels(FIBITMAP* dib, int width, int height) {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    unsigned char* pixels = static_cast<unsigned char*>(std::malloc(rowBytes * static_cast<size_t>(height)));
    if (pixels == nullptr) {
        return nullptr;
    }
    if (FreeImage_GetPitch(dib) == rowBytes) {
        std::memcpy(pixels, FreeImage_GetBits(dib), rowBytes * static_cast<size_t>(height));
    } else {
        for (int y = 0; y < height; ++y) {
            std::memcpy(pixels + rowBytes * static_cast<size_t>(y), FreeImage_GetScanLine(dib, y), rowBytes);
        }
    }
    return pixels;
}

// A 16-bit greyscale image (a PNG's 16-bit grey) as an opaque 32-bit one,
// each grey rounded to 8 bits: the library's conversion to 32 bits takes no
// 16-bit grey. Null when it cannot be made.
FIBITMAP* greyTo32Bits(FIBITMAP* dib) {
    const unsigned width = FreeImage_GetWidth(dib);
    const unsigned height = FreeImage_GetHeight(dib);
    FIBITMAP* image = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 32, FI_RGBA_RED_MASK,
                                         FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (image == nullptr) {
        return nullptr;
    }
    for (unsigned y = 0; y < height; ++y) {
        const uint16_t* row = reinterpret_cast<const uint16_t*>(FreeImage_GetScanLine(dib, static_cast<int>(y)));
        BYTE* out = FreeImage_GetScanLine(image, static_cast<int>(y));
        for (unsigned x = 0; x < width; ++x) {
            const unsigned sample = row[x];
            const BYTE grey = static_cast<BYTE>((sample * 255u + 32767u) / 65535u);
            out[4 * x + FI_RGBA_RED] = grey;
            out[4 * x + FI_RGBA_GREEN] = grey;
            out[4 * x + FI_RGBA_BLUE] = grey;
            out[4 * x + FI_RGBA_ALPHA] = 255;
        }
    }
    return image;
}

// The image as 32-bit RGB(A), made anew (the caller unloads it) unless it is
// one already; null when it cannot be converted.
FIBITMAP* to32Bits(FIBITMAP* dib) {
    if (isStandard32(dib)) {
        return dib;
    }
    return FreeImage_GetImageType(dib) == FIT_UINT16 ? greyTo32Bits(dib) : FreeImage_ConvertTo32Bits(dib);
}

// The packed 32-bit pixels of an image of exactly width x height, converted
// first when it is not 32-bit RGB(A); null when the conversion or the copy
// fails or the size differs. Leaves the image loaded.
unsigned char* pixelsOf(FIBITMAP* dib, int width, int height) {
    errno = 0;
    FIBITMAP* image = to32Bits(dib);
    if (image == nullptr) {
        throwIfOutOfMemory();
        return nullptr;
    }
    unsigned char* pixels = nullptr;
    if (static_cast<int>(FreeImage_GetWidth(image)) == width &&
        static_cast<int>(FreeImage_GetHeight(image)) == height) {
        pixels = copyPixels(image, width, height);
    }
    if (image != dib) {
        FreeImage_Unload(image);
    }
    if (pixels == nullptr) {
        throwIfOutOfMemory();
    }
    return pixels;
}

// Hands decoded pixels to the caller, or logs failMessage without them.
unsigned char* handOver(unsigned char* pixels, ColorFormat& format, bool& upright,
                        const std::string& failMessage) {
    if (pixels == nullptr) {
        JWLogError("%s", failMessage.c_str());
        return nullptr;
    }
    format = ColorFormatRGBA;
    upright = true;
    return pixels;
}

// The rest of a decode once the image is in memory: size checks, 32-bit
// conversion and the copy. Unloads dib.
unsigned char* finishDecode(FIBITMAP* dib, int& width, int& height, ColorFormat& format, bool& upright,
                            const std::string& sizeMessage, const std::string& failMessage) {
    width = static_cast<int>(FreeImage_GetWidth(dib));
    height = static_cast<int>(FreeImage_GetHeight(dib));
    if (width == 0 || height == 0) {
        FreeImage_Unload(dib);
        JWLogError("%s", sizeMessage.c_str());
        return nullptr;
    }
    unsigned char* pixels = pixelsOf(dib, width, height);
    FreeImage_Unload(dib);
    return handOver(pixels, format, upright, failMessage);
}

std::string withPath(const char* pattern, const std::string& path) {
    std::string text(pattern);
    const size_t at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, path);
    }
    return text;
}

std::atomic<unsigned long long> gPixelDecodes{0};

// Halves a decode (freed) until it is no wider than `width` and no higher
// than `height`; null when no memory.
unsigned char* halveTo(unsigned char* pixels, int& width, int& height, int targetWidth, int targetHeight) {
    while (pixels != nullptr && (width > targetWidth || height > targetHeight) && (width > 1 || height > 1)) {
        int halfWidth = 0;
        int halfHeight = 0;
        unsigned char* half = halvePixels(pixels, width, height, halfWidth, halfHeight);
        std::free(pixels);
        pixels = half;
        width = halfWidth;
        height = halfHeight;
    }
    return pixels;
}

// A JPEG checked before a job, decoded at level 3, kept for the file's next
// decode while the file stays as it was.
struct KeptCheck {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    int width = 0;
    int height = 0;
    unsigned char* pixels = nullptr;
};

constexpr int kCheckLevel = 3;

std::mutex gKeptChecksMutex;
std::vector<KeptCheck> gKeptChecks;
long long gKeptCheckBytes = 0;

bool sameFile(const KeptCheck& kept, const std::string& path, const struct stat& info) {
    return kept.path == path && kept.device == info.st_dev && kept.inode == info.st_ino &&
           kept.size == info.st_size && kept.changed.tv_sec == info.st_mtim.tv_sec &&
           kept.changed.tv_nsec == info.st_mtim.tv_nsec;
}

// Takes the kept check of the file, if any (the caller frees its pixels);
// true when one was kept for it.
bool takeKeptCheck(const std::string& path, FILE* file, KeptCheck& taken) {
    struct stat info {};
    if (file == nullptr || ::fstat(::fileno(file), &info) != 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(gKeptChecksMutex);
    for (auto it = gKeptChecks.begin(); it != gKeptChecks.end(); ++it) {
        if (it->path == path) {
            const bool same = sameFile(*it, path, info);
            taken = *it;
            gKeptCheckBytes -= static_cast<long long>(it->width) * it->height * 4;
            gKeptChecks.erase(it);
            if (!same) {
                std::free(taken.pixels);
                taken.pixels = nullptr;
            }
            return taken.pixels != nullptr;
        }
    }
    return false;
}

// Keeps a check's decode (taken) when the bound allows; frees it otherwise.
void keepCheck(const std::string& path, FILE* file, const JpegPixels& decoded) {
    struct stat info {};
    const long long bytes = static_cast<long long>(decoded.width) * decoded.height * 4;
    std::lock_guard<std::mutex> lock(gKeptChecksMutex);
    if (::fstat(::fileno(file), &info) != 0 || gKeptCheckBytes + bytes > ImageLoader::kMaxKeptCheckBytes) {
        std::free(decoded.pixels);
        return;
    }
    for (auto it = gKeptChecks.begin(); it != gKeptChecks.end(); ++it) {
        if (it->path == path) {
            gKeptCheckBytes -= static_cast<long long>(it->width) * it->height * 4;
            std::free(it->pixels);
            gKeptChecks.erase(it);
            break;
        }
    }
    KeptCheck kept;
    kept.path = path;
    kept.device = info.st_dev;
    kept.inode = info.st_ino;
    kept.size = info.st_size;
    kept.changed = info.st_mtim;
    kept.width = decoded.width;
    kept.height = decoded.height;
    kept.pixels = decoded.pixels;
    gKeptChecks.push_back(kept);
    gKeptCheckBytes += bytes;
}

// A JPEG's header, read by libjpeg without decoding a pixel (the library's
// header-only load starts the decode, which for a progressive JPEG reads
// every scan): its size as displayed and its orientation. False (logged)
// when the declared size may not be decoded; a header that cannot be read
// leaves the sizes 0, for the library's decode to tell.
bool jpegHeaderFits(FILE* file, const unsigned char* data, size_t size, JpegHeader& out,
                    const std::string& what) {
    if (!readJpegHeader(file, data, size, out)) {
        out = JpegHeader();
        return true;
    }
    if (!declaredSizeFits(out.width, out.height, what)) {
        return false;
    }
    if (out.orientation >= 5) {
        std::swap(out.width, out.height);
    }
    return true;
}

// A JPEG decoded by libjpeg at a level, straight or from a kept check;
// kOtherColours when it is to be decoded by the library.
JpegResult decodeJpegAtLevel(FILE* file, const unsigned char* data, size_t size, const JpegHeader& header,
                             int level, JpegPixels& out) {
    errno = 0;
    const JpegResult result =
        decodeJpeg(file, data, size, 1 << std::min(level, kCheckLevel), header.orientation, out);
    if (result != JpegResult::kDecoded) {
        return result;
    }
    ++gPixelDecodes;
    return JpegResult::kDecoded;
}

// The decode at the level asked for: halved from what was decoded, the
// level's sides taken from the picture's displayed size.
unsigned char* toLevel(unsigned char* pixels, int& width, int& height, int fullWidth, int fullHeight,
                       int level) {
    if (pixels == nullptr || level <= 0) {
        return pixels;
    }
    unsigned char* scaled = halveTo(pixels, width, height, ImageLoader::levelSide(fullWidth, level),
                                    ImageLoader::levelSide(fullHeight, level));
    if (scaled == nullptr) {
        errno = ENOMEM;
    }
    return scaled;
}

// Hands over a JPEG decoded by libjpeg at the level asked for.
unsigned char* handOverJpeg(const JpegPixels& decoded, const JpegHeader& header, int level, int& width,
                            int& height, ColorFormat& format, bool& upright, const std::string& failMessage) {
    width = decoded.width;
    height = decoded.height;
    unsigned char* pixels = toLevel(decoded.pixels, width, height, header.width, header.height, level);
    if (pixels == nullptr) {
        throwIfOutOfMemory();
    }
    return handOver(pixels, format, upright, failMessage);
}

// The rest of a decode by the library, at the level asked for. Unloads dib.
unsigned char* finishDecodeAtLevel(FIBITMAP* dib, int level, int& width, int& height, ColorFormat& format,
                                   bool& upright, const std::string& sizeMessage,
                                   const std::string& failMessage) {
    ++gPixelDecodes;
    unsigned char* pixels = finishDecode(dib, width, height, format, upright, sizeMessage, failMessage);
    if (pixels == nullptr || level == 0) {
        return pixels;
    }
    errno = 0;
    pixels = toLevel(pixels, width, height, width, height, level);
    if (pixels == nullptr) {
        throwIfOutOfMemory();
    }
    return pixels;
}

} // namespace

ImageLoader::ImageLoader() {
    initialiseLibrary();
}

ImageLoader::~ImageLoader() {
    if (m_inst == this) {
        m_inst = nullptr;
    }
}

ImageLoader* ImageLoader::instance() {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (m_inst == nullptr) {
        m_inst = new ImageLoader();
    }
    return m_inst;
}

int ImageLoader::getImageType(const std::string& path) {
    initialiseLibrary();
    ImageFile file(path);
    bool notRegular = false;
    return typeOf(formatOfFile(path, file, notRegular));
}

bool ImageLoader::getImageInfo(const std::string& path, int& width, int& height) {
    initialiseLibrary();
    ImageFile file(path);
    const FREE_IMAGE_FORMAT fif = formatToDecode(path, file);
    if (fif == FIF_UNKNOWN) {
        return false;
    }
    JpegHeader header;
    if (typeOf(fif) == ImageTypeJPEG && readJpegHeader(file.handle(), nullptr, 0, header)) {
        const bool swaps = header.orientation >= 5;
        width = swaps ? header.height : header.width;
        height = swaps ? header.width : header.height;
        return true;
    }
    FIBITMAP* dib = decodeFile(file, path, fif, FIF_LOAD_NOPIXELS);
    if (dib == nullptr) {
        return false;
    }
    displaySize(dib, fif, width, height);
    FreeImage_Unload(dib);
    return true;
}

bool ImageLoader::getImageInfo(const char* data, unsigned long size, int& width, int& height) {
    initialiseLibrary();
    if (data == nullptr || size == 0 || size > 0xFFFFFFFFul) {
        return false;
    }
    FIMEMORY* stream = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(data)), static_cast<DWORD>(size));
    if (stream == nullptr) {
        return false;
    }
    const FREE_IMAGE_FORMAT fif = formatOfMemory(stream);
    if (fif == FIF_UNKNOWN) {
        FreeImage_CloseMemory(stream);
        return false;
    }
    const bool readable =
        FreeImage_FIFSupportsReading(fif) &&
        (FreeImage_FIFSupportsNoPixels(fif) ||
         memoryDeclaredSizeFits(fif, stream, reinterpret_cast<const unsigned char*>(data), size));
    FIBITMAP* dib = readable ? FreeImage_LoadFromMemory(fif, stream, FIF_LOAD_NOPIXELS) : nullptr;
    if (dib == nullptr) {
        FreeImage_CloseMemory(stream);
        JWLogError("image data load failed!");
        return false;
    }
    displaySize(dib, fif, width, height);
    FreeImage_Unload(dib);
    FreeImage_CloseMemory(stream);
    return true;
}

int ImageLoader::levelSide(int side, int level) {
    level = std::max(0, std::min(level, kMaxLevel));
    return static_cast<int>((static_cast<long long>(side) + (1LL << level) - 1) >> level);
}

int ImageLoader::levelFor(int width, int height, double needWidth, double needHeight) {
    if (!(needWidth > 0.0) || !(needHeight > 0.0)) {
        needWidth = std::max(needWidth, 1.0);
        needHeight = std::max(needHeight, 1.0);
    }
    int level = 0;
    while (level < kMaxLevel && levelSide(width, level + 1) >= needWidth &&
           levelSide(height, level + 1) >= needHeight) {
        ++level;
    }
    return level;
}

unsigned long long ImageLoader::pixelDecodeCount() {
    return gPixelDecodes.load();
}

unsigned char* ImageLoader::load(const std::string& path, int& width, int& height, ColorFormat& format,
                                 bool& upright) {
    return load(path, 0, width, height, format, upright);
}

unsigned char* ImageLoader::load(const std::string& path, int level, int& width, int& height,
                                 ColorFormat& format, bool& upright) {
    initialiseLibrary();
    level = std::max(0, std::min(level, kMaxLevel));
    ImageFile file(path);
    const FREE_IMAGE_FORMAT fif = formatToDecode(path, file);
    if (fif == FIF_UNKNOWN) {
        return nullptr;
    }
    const std::string failMessage = withPath("image(%s) load failed!", path);
    if (typeOf(fif) == ImageTypeJPEG && FreeImage_FIFSupportsReading(fif)) {
        JpegHeader header;
        if (!jpegHeaderFits(file.handle(), nullptr, 0, header, "image(" + path + ")")) {
            return nullptr;
        }
        if (header.width > 0 && header.height > 0) {
            JpegPixels decoded;
            KeptCheck kept;
            JpegResult result = JpegResult::kDecoded;
            // A kept check serves one load: a larger level decodes anew.
            if (takeKeptCheck(path, file.handle(), kept) && level < kCheckLevel) {
                std::free(kept.pixels);
                kept.pixels = nullptr;
            }
            if (kept.pixels != nullptr) {
                decoded.pixels = kept.pixels;
                decoded.width = kept.width;
                decoded.height = kept.height;
            } else {
                result = decodeJpegAtLevel(file.handle(), nullptr, 0, header, level, decoded);
            }
            if (result == JpegResult::kOutOfMemory) {
                throw std::bad_alloc();
            }
            if (result == JpegResult::kFailed) {
                throwIfOutOfMemory();
                JWLogError("%s", failMessage.c_str());
                return nullptr;
            }
            if (result == JpegResult::kDecoded) {
                return handOverJpeg(decoded, header, level, width, height, format, upright, failMessage);
            }
            // CMYK and YCCK pictures: the library's decode below.
        }
    }
    FIBITMAP* dib = decodeFile(file, path, fif, usesExifRotation(fif, true) ? JPEG_EXIFROTATE : 0);
    if (dib == nullptr) {
        return nullptr;
    }
    return finishDecodeAtLevel(dib, level, width, height, format, upright,
                               withPath("image(%s) size = 0 !", path), failMessage);
}

bool ImageLoader::checkDecodes(const std::string& path) {
    initialiseLibrary();
    {
        ImageFile file(path);
        const FREE_IMAGE_FORMAT fif = formatToDecode(path, file);
        if (fif == FIF_UNKNOWN) {
            return false;
        }
        if (typeOf(fif) == ImageTypeJPEG && FreeImage_FIFSupportsReading(fif)) {
            JpegHeader header;
            if (!jpegHeaderFits(file.handle(), nullptr, 0, header, "image(" + path + ")")) {
                return false;
            }
            if (header.width > 0 && header.height > 0) {
                JpegPixels decoded;
                const JpegResult result =
                    decodeJpegAtLevel(file.handle(), nullptr, 0, header, kCheckLevel, decoded);
                if (result == JpegResult::kOutOfMemory) {
                    throw std::bad_alloc();
                }
                if (result == JpegResult::kDecoded) {
                    keepCheck(path, file.handle(), decoded);
                    return true;
                }
                if (result == JpegResult::kFailed) {
                    throwIfOutOfMemory();
                    JWLogError("image(%s) load failed!", path.c_str());
                    return false;
                }
            }
        }
    }
    int width = 0;
    int height = 0;
    ColorFormat format = ColorFormatRGBA;
    bool upright = true;
    unsigned char* pixels = load(path, width, height, format, upright);
    std::free(pixels);
    return pixels != nullptr && width > 0 && height > 0;
}

unsigned char* ImageLoader::load(unsigned char* data, unsigned int size, int& width, int& height,
                                 ColorFormat& format, bool& upright) {
    return load(data, size, 0, width, height, format, upright);
}

unsigned char* ImageLoader::load(unsigned char* data, unsigned int size, int level, int& width, int& height,
                                 ColorFormat& format, bool& upright) {
    initialiseLibrary();
    level = std::max(0, std::min(level, kMaxLevel));
    if (data == nullptr || size == 0) {
        JWLogError("image load from memory failed!");
        return nullptr;
    }
    FIMEMORY* stream = FreeImage_OpenMemory(data, size);
    if (stream == nullptr) {
        JWLogError("image load from memory failed!");
        return nullptr;
    }
    const FREE_IMAGE_FORMAT fif = formatOfMemory(stream);
    if (fif == FIF_UNKNOWN) {
        FreeImage_CloseMemory(stream);
        return nullptr;
    }
    if (typeOf(fif) == ImageTypeJPEG && FreeImage_FIFSupportsReading(fif)) {
        JpegHeader header;
        if (!jpegHeaderFits(nullptr, data, size, header, "image data")) {
            FreeImage_CloseMemory(stream);
            JWLogError("image load from memory failed!");
            return nullptr;
        }
        if (header.width > 0 && header.height > 0) {
            JpegPixels decoded;
            const JpegResult result = decodeJpegAtLevel(nullptr, data, size, header, level, decoded);
            if (result == JpegResult::kOutOfMemory) {
                FreeImage_CloseMemory(stream);
                throw std::bad_alloc();
            }
            if (result != JpegResult::kOtherColours) {
                FreeImage_CloseMemory(stream);
                if (result == JpegResult::kFailed) {
                    throwIfOutOfMemory();
                    JWLogError("image load from memory failed!");
                    return nullptr;
                }
                return handOverJpeg(decoded, header, level, width, height, format, upright,
                                    "image load from memory failed!");
            }
        }
    }
    FIBITMAP* dib =
        FreeImage_FIFSupportsReading(fif) && memoryDeclaredSizeFits(fif, stream, data, size)
            ? FreeImage_LoadFromMemory(fif, stream, usesExifRotation(fif, false) ? JPEG_EXIFROTATE : 0)
            : nullptr;
    FreeImage_CloseMemory(stream);
    if (dib == nullptr) {
        JWLogError("image load from memory failed!");
        return nullptr;
    }
    return finishDecodeAtLevel(dib, level, width, height, format, upright, "image size = 0 !",
                               "image load from memory failed!");
}

unsigned char* ImageLoader::load(const std::string& path, ColorFormat& format, int targetWidth, int targetHeight,
                                 bool& upright) {
    initialiseLibrary();
    ImageFile file(path);
    const FREE_IMAGE_FORMAT fif = formatToDecode(path, file);
    if (fif == FIF_UNKNOWN) {
        return nullptr;
    }
    if (targetWidth <= 0 || targetHeight <= 0) {
        JWLogError("image(%s) size = 0 !", path.c_str());
        return nullptr;
    }
    FIBITMAP* dib = decodeFile(file, path, fif, usesExifRotation(fif, false) ? JPEG_EXIFROTATE : 0);
    if (dib == nullptr) {
        return nullptr;
    }
    const int w = static_cast<int>(FreeImage_GetWidth(dib));
    const int h = static_cast<int>(FreeImage_GetHeight(dib));
    if (w == 0 || h == 0) {
        FreeImage_Unload(dib);
        JWLogError("image(%s) size = 0 !", path.c_str());
        return nullptr;
    }
    // Scaled as 32-bit RGB(A): the library's scaling of 16-bit samples
    // writes past its output.
    FIBITMAP* standard = to32Bits(dib);
    if (standard != dib) {
        FreeImage_Unload(dib);
        dib = standard;
        if (dib == nullptr) {
            JWLogError("image(%s) load failed!", path.c_str());
            return nullptr;
        }
    }
    FIBITMAP* scaled = dib;
    if (w != targetWidth || h != targetHeight) {
        const float s = std::max(static_cast<float>(targetWidth) / static_cast<float>(w),
                                 static_cast<float>(targetHeight) / static_cast<float>(h));
        const float windowWidth = static_cast<float>(targetWidth) / s;
        const float windowHeight = static_cast<float>(targetHeight) / s;
        const int left = static_cast<int>((static_cast<float>(w) - windowWidth) / 2.0f);
        const int right = static_cast<int>((static_cast<float>(w) + windowWidth) / 2.0f);
        const int top = static_cast<int>((static_cast<float>(h) - windowHeight) / 2.0f);
        const int bottom = static_cast<int>((static_cast<float>(h) + windowHeight) / 2.0f);
        scaled = FreeImage_RescaleRect(dib, targetWidth, targetHeight, left, top, right, bottom, FILTER_CATMULLROM, 0);
        if (scaled == nullptr) {
            // The caller cannot learn another size: no buffer rather than one
            // of the wrong size.
            FreeImage_Unload(dib);
            JWLogError("image(%s) scale failed!", path.c_str());
            return nullptr;
        }
    }
    unsigned char* pixels = pixelsOf(scaled, targetWidth, targetHeight);
    if (scaled != dib) {
        FreeImage_Unload(scaled);
    }
    FreeImage_Unload(dib);
    return handOver(pixels, format, upright, withPath("image(%s) load failed!", path));
}

bool ImageLoader::saveToPng(unsigned char* pixels, int width, int height, int pitch, const std::string& path) {
    initialiseLibrary();
    if (pixels == nullptr || width <= 0 || height <= 0 || pitch < width * 4 || path.empty()) {
        return false;
    }
    FIBITMAP* dib = FreeImage_ConvertFromRawBits(pixels, width, height, pitch, 32, 0xff0000, 0x00ff00, 0x0000ff, TRUE);
    if (dib == nullptr) {
        return false;
    }
    // R, G, B, A in, the library's B, G, R, A out.
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < width; ++x) {
            std::swap(row[x * 4], row[x * 4 + 2]);
        }
    }
    const bool saved = FreeImage_Save(FIF_PNG, dib, path.c_str(), PNG_DEFAULT) != FALSE;
    FreeImage_Unload(dib);
    return saved;
}

void ImageLoader::convertPixel(unsigned char* dst, unsigned char* src, int width, int height, int) {
    std::memcpy(dst, src, static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
}

} // namespace Core
} // namespace Orvane
