/*
 * Opens GIF files through giflib and composes their frames onto a 32-bit canvas supplied by the
 * caller. A file is opened for its header alone, with the indices of its frames kept, or with just
 * the file offset of each frame, in which case drawing decodes a frame again when it needs it.
 * Opening with frames first checks the sizes, then loads or indexes, then works out delays,
 * restore targets and opaque frames, which drawFrame() relies on. Drawing changes the cached
 * raster and the saved canvas without a lock, so one decoder must not draw on two threads at once.
 */
#include "media/GifDecoder.h"

#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/FileManager.h"
#include "foundation/Log.h"

namespace Orvane {
namespace Core {

namespace {

int getDelayMs(const GraphicsControlBlock& gcb) {
    // GIF delays count hundredths of a second: 7 becomes 70 ms. A delay of 0 stays 0.
    return gcb.DelayTime * 10;
}

// True for both disposals that take a frame off the canvas before the next one: clearing its
// rectangle and going back to an earlier canvas.
bool willBeCleared(const GraphicsControlBlock& gcb) {
    return gcb.DisposalMode == DISPOSE_BACKGROUND || gcb.DisposalMode == DISPOSE_PREVIOUS;
}

uint32_t gifColorToColor8888(const GifColorType& color) {
    // Red sits in the lowest byte, so on a little-endian machine the bytes in memory run R, G, B,
    // A. Pure red gives 0xFF0000FF.
    return 0xFF000000u | (static_cast<uint32_t>(color.Blue) << 16) |
           (static_cast<uint32_t>(color.Green) << 8) | static_cast<uint32_t>(color.Red);
}

// Whether frame `target` covers frame `covered` completely.
bool checkIfCover(const SavedImage& target, const SavedImage& covered) {
    const GifImageDesc& t = target.ImageDesc;
    const GifImageDesc& c = covered.ImageDesc;
    return t.Left <= c.Left && c.Left + c.Width <= t.Left + t.Width && t.Top <= c.Top &&
           c.Top + c.Height <= t.Top + t.Height;
}

// The part of a frame inside the screen, never negative.
void getCopySize(const GifImageDesc& desc, int width, int height, int& copyWidth, int& copyHeight) {
    // Clips at the right and bottom edges: a frame 100 wide at Left 60 on a screen 120 wide copies
    // 60 pixels. A frame that starts past the edge would give a negative size, which becomes 0 and
    // skips the copy loops.
    copyWidth = std::max(0, std::min(desc.Width, width - desc.Left));
    copyHeight = std::max(0, std::min(desc.Height, height - desc.Top));
}

void setLineColor(uint32_t* dst, uint32_t color, int count) {
    std::fill(dst, dst + count, color);
}

void copyLine(uint32_t* dst, const GifByteType* src, const ColorMapObject* colorMap, int transparent,
              int count) {
    for (int i = 0; i < count; ++i) {
        const int index = src[i];
        // A skipped pixel keeps what the canvas already shows. That covers the transparent index
        // and also an index past the end of the colour map, which would read outside Colors. With
        // NO_TRANSPARENT_COLOR (-1) no byte value matches.
        if (index != transparent && index < colorMap->ColorCount) {
            dst[i] = gifColorToColor8888(colorMap->Colors[index]);
        }
    }
}

GraphicsControlBlock controlBlock(GifFileType* gif, int index) {
    GraphicsControlBlock gcb;
    // These defaults stand when the frame has no graphics control extension: it stays on the
    // canvas, has no delay and is fully opaque.
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 0;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, index, &gcb);
    return gcb;
}

// The sides are taken as 64-bit values so that their product cannot overflow before it is
// compared.
bool sizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= GifDecoder::kMaxSide && height <= GifDecoder::kMaxSide &&
           width * height <= GifDecoder::kMaxPixels;
}

// Reads a GIF file in order through a buffer, for the size check and then
// for giflib, so that no copy of the whole file is made.
class FileInput {
public:
    // Takes ownership of the descriptor; the destructor closes it. Copying is deleted because two
    // owners would close it twice.
    explicit FileInput(int fd) : mFd(fd) {}
    ~FileInput() { ::close(mFd); }
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;

    // Up to count bytes; fewer only at the end of the file or on an error.
    size_t read(unsigned char* out, size_t count) {
        size_t done = 0;
        while (done < count) {
            if (mPosition == mEnd && !fill()) {
                break;
            }
            const size_t part = std::min(count - done, mEnd - mPosition);
            std::memcpy(out + done, mBuffer + mPosition, part);
            mPosition += part;
            done += part;
        }
        // Counts bytes handed out, not bytes fetched into the buffer. indexFrames() depends on
        // this to learn the exact offset of a record.
        mConsumed += static_cast<int64_t>(done);
        return done;
    }

    // The bytes read so far from the start of the file.
    int64_t consumed() const { return mConsumed; }

    bool skip(size_t count) {
        // Reads the bytes rather than seeking past them, since a seek beyond the end of the file
        // succeeds and would hide that the file is cut short.
        unsigned char scratch[256];
        while (count > 0) {
            const size_t part = std::min(count, sizeof(scratch));
            if (read(scratch, part) != part) {
                return false;
            }
            count -= part;
        }
        return true;
    }

    bool rewind() { return seek(0); }

    bool seek(int64_t offset) {
        // Drops the buffered bytes, which belong to the old position, and sets the count to the
        // offset so that consumed() still measures from the start of the file.
        mPosition = mEnd = 0;
        mConsumed = offset;
        return ::lseek(mFd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
    }

private:
    bool fill() {
        for (;;) {
            const ssize_t got = ::read(mFd, mBuffer, sizeof(mBuffer));
            // A read interrupted by a signal is tried again. Any other error ends up as an empty
            // buffer, the same as the end of the file.
            if (got < 0 && errno == EINTR) {
                continue;
            }
            mPosition = 0;
            mEnd = got > 0 ? static_cast<size_t>(got) : 0;
            return mEnd > 0;
        }
    }

    int mFd;
    unsigned char mBuffer[16384];
    size_t mPosition = 0;
    size_t mEnd = 0;
    int64_t mConsumed = 0;
};

// Walks the blocks of a GIF file and refuses it when the screen or any frame
// is larger than the limits, or the frames together decode to more than
// kMaxDecodedBytes; `why` then says which. A damaged structure is left for
// giflib to report.
bool sizesWithinLimits(FileInput& input, std::string& why) {
    // Six bytes of signature and version, then the seven of the screen descriptor, with width at
    // 6, height at 8 and flags at 10. Sizes are little-endian: bytes 0x40 0x01 are 320.
    unsigned char header[13];
    auto u16 = [](const unsigned char* at) { return static_cast<int64_t>(at[0] | (at[1] << 8)); };
    if (input.read(header, sizeof(header)) != sizeof(header)) {
        return true;
    }
    if (!sizeAllowed(u16(header + 6), u16(header + 8))) {
        why = "the screen is larger than the size limits";
        return false;
    }
    // The low three bits of the flags give the colour table's size as 2 << n entries of three
    // bytes: n = 7 means 256 entries, 768 bytes to skip.
    if ((header[10] & 0x80) && !input.skip(3u * (2u << (header[10] & 7)))) {
        return true;
    }
    // Data comes as chunks with a length byte in front, and a length of 0 ends the chain. False
    // means that the file ended inside it.
    auto skipSubBlocks = [&input]() {
        unsigned char length = 0;
        while (input.read(&length, 1) == 1) {
            if (length == 0) {
                return true;
            }
            if (!input.skip(length)) {
                return false;
            }
        }
        return false;
    };
    int64_t frames = 0;
    int64_t decodedBytes = 0;
    unsigned char type = 0;
    while (input.read(&type, 1) == 1) {
        if (type == 0x2C) {
            unsigned char descriptor[10]; // the image descriptor and the LZW minimum code size
            if (input.read(descriptor, 9) != 9) {
                return true;
            }
            // Each pixel decodes to one index byte, so this number is also the frame's decoded
            // size in bytes. The position of the frame plays no part in it.
            const int64_t pixels = u16(descriptor + 4) * u16(descriptor + 6);
            if (pixels > GifDecoder::kMaxPixels) {
                why = "a frame is larger than the size limits";
                return false;
            }
            ++frames;
            decodedBytes += pixels;
            // The sum is checked from the descriptors alone, before anything is decompressed, so a
            // small file that unpacks to a huge amount is refused without allocating for it.
            if (decodedBytes > GifDecoder::kMaxDecodedBytes) {
                why = "frames 1 to " + std::to_string(frames) + " decode to " + std::to_string(decodedBytes) +
                      " bytes, past the limit of " + std::to_string(GifDecoder::kMaxDecodedBytes >> 20) +
                      " MiB";
                return false;
            }
            const unsigned char flags = descriptor[8];
            if ((flags & 0x80) && !input.skip(3u * (2u << (flags & 7)))) {
                return true;
            }
            if (input.read(descriptor + 9, 1) != 1 || !skipSubBlocks()) {
                return true;
            }
        } else if (type == 0x21) {
            if (!input.skip(1) || !skipSubBlocks()) { // the label, then the data
                return true;
            }
        } else {
            // The trailer ends the walk here, and so does an unknown block type.
            return true;
        }
    }
    return true;
}

// The read callback for DGifOpen(). UserData is the FileInput of the function that opened the
// file; openDecoded() sets it to null once loading is done, because that FileInput is a local, and
// a read after that gets 0 bytes.
int readFromFile(GifFileType* gif, GifByteType* buffer, int length) {
    FileInput* input = static_cast<FileInput*>(gif->UserData);
    if (input == nullptr || length <= 0) {
        return 0;
    }
    return static_cast<int>(input->read(buffer, static_cast<size_t>(length)));
}

// The indices of the frame whose descriptor giflib has just read, rows in
// order whatever the frame's interlacing, into `out` (width x height).
bool readFrameLines(GifFileType* gif, const GifImageDesc& desc, GifByteType* out) {
    if (!desc.Interlace) {
        return DGifGetLine(gif, out, desc.Width * desc.Height) == GIF_OK;
    }
    // Interlaced rows arrive in four passes. For a height of 10 they are rows 0 and 8, then 4,
    // then 2 and 6, then 1, 3, 5, 7 and 9; each is written straight to its final place.
    static const int kOffsets[] = {0, 4, 2, 1};
    static const int kJumps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = kOffsets[pass]; y < desc.Height; y += kJumps[pass]) {
            if (DGifGetLine(gif, out + static_cast<size_t>(y) * static_cast<size_t>(desc.Width),
                            desc.Width) != GIF_OK) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

GifDecoder::GifDecoder(const std::string& path, bool decode)
    : GifDecoder(path, decode ? Frames::AllKept : Frames::None) {}

GifDecoder::GifDecoder(const std::string& path, Frames frames) {
    // With None no frames are loaded, so getFrameCount() answers 0 and drawFrame() returns at
    // once.
    if (frames == Frames::None) {
        openHeader(path);
    } else {
        openDecoded(path, frames == Frames::AllKept);
    }
}

GifDecoder::~GifDecoder() {
    close();
}

namespace {

// A GIF giflib had no memory for is not a broken one: the job fails as for
// any allocation (std::bad_alloc).
void throwIfGifNoMemory(int error) {
    if (error == D_GIF_ERR_NOT_ENOUGH_MEM) {
        throw std::bad_alloc();
    }
}

} // namespace

// Frees giflib's structure with its saved images. Clearing the pointer lets the failure paths and
// the destructor both call this.
void GifDecoder::close() {
    if (mGif != nullptr) {
        int error = 0;
        DGifCloseFile(mGif, &error);
        mGif = nullptr;
    }
}

bool GifDecoder::openHeader(const std::string& path) {
    const int fd = FileManager::openRegular(path);
    int error = 0;
    // giflib owns the descriptor from here, also when opening fails.
    mGif = fd >= 0 ? DGifOpenFileHandle(fd, &error) : nullptr;
    // Runs before the checks below so that a lack of memory leaves as an exception and is not
    // logged as a broken file. The error is still 0 when the file could not be opened.
    throwIfGifNoMemory(error);
    if (mGif == nullptr || !sizeAllowed(mGif->SWidth, mGif->SHeight)) {
        close();
        JWLogError("Gif load failed");
        return false;
    }
    return true;
}

// Works from cheap checks to costly ones: file size, block walk, then giflib. The first two refuse
// a file before giflib allocates anything for it.
bool GifDecoder::openDecoded(const std::string& path, bool keepFrames) {
    const int fd = FileManager::openRegular(path);
    if (fd < 0) {
        JWLogError("Gif load failed");
        return false;
    }
    FileInput input(fd);
    struct stat info;
    if (::fstat(fd, &info) != 0 || info.st_size > kMaxFileBytes) {
        JWLogError("Gif load failed: larger than the limit of %lld MiB: %s",
                   static_cast<long long>(kMaxFileBytes >> 20), path.c_str());
        return false;
    }
    std::string why;
    if (!sizesWithinLimits(input, why)) {
        JWLogError("Gif load failed: %s: %s", why.c_str(), path.c_str());
        return false;
    }
    bool loaded = false;
    // The size walk has moved the file position, and giflib has to start at the signature.
    if (input.rewind()) {
        int error = 0;
        mGif = DGifOpen(&input, readFromFile, &error);
        throwIfGifNoMemory(error);
        if (mGif != nullptr && sizeAllowed(mGif->SWidth, mGif->SHeight)) {
            // Set before the frames are read: from here a failure logs its own message, and the
            // null mGif makes the function return false further down without the general message.
            loaded = true;
            mFramesWhenDrawn = !keepFrames;
            mPath = path;
            if ((keepFrames ? DGifSlurp(mGif) : (indexFrames(&input) ? GIF_OK : GIF_ERROR)) != GIF_OK) {
                // The code is read before close() frees the structure that holds it. close() also
                // has to come before a possible throw, because the destructor does not run for a
                // constructor that throws.
                const int slurpError = mGif->Error;
                close();
                throwIfGifNoMemory(slurpError);
                JWLogError("Gif slurp failed");
            } else if (mGif->ImageCount <= 0 || mGif->SavedImages == nullptr) {
                close();
                JWLogError("Gif has no frames");
            } else {
                // Nothing is read after the slurp; the file closes here.
                mGif->UserData = nullptr;
            }
        }
    }
    if (!loaded) {
        close();
        JWLogError("Gif load failed");
        return false;
    }
    if (mGif == nullptr) {
        return false;
    }
    analyseFrames();
    return true;
}

// Does the work of DGifSlurp() without keeping the pixels: every frame is decoded into the same
// mRaster, which checks its data and moves the file on to the next record, while its offset,
// descriptor and extensions are kept. RasterBits stays null, which is how rasterOf() knows to
// decode again.
bool GifDecoder::indexFrames(void* input) {
    FileInput& file = *static_cast<FileInput*>(input);
    mFrameOffsets.clear();
    mGif->ExtensionBlocks = nullptr;
    mGif->ExtensionBlockCount = 0;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    do {
        // Taken before the record type is read, so it points at the introducer byte. readRaster()
        // seeks there and reads the record type again.
        const int64_t at = file.consumed();
        if (DGifGetRecordType(mGif, &type) == GIF_ERROR) {
            return false;
        }
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(mGif) == GIF_ERROR) {
                return false;
            }
            // DGifGetImageDesc() has just appended this entry and raised ImageCount.
            SavedImage& frame = mGif->SavedImages[mGif->ImageCount - 1];
            const GifImageDesc& desc = frame.ImageDesc;
            // Checked before the resize, as the size comes from the file and an empty frame has no
            // rows to decode.
            if (desc.Width <= 0 || desc.Height <= 0 ||
                static_cast<int64_t>(desc.Width) * desc.Height > GifDecoder::kMaxPixels) {
                return false;
            }
            mFrameOffsets.push_back(at);
            mRaster.resize(static_cast<size_t>(desc.Width) * static_cast<size_t>(desc.Height));
            if (!readFrameLines(mGif, desc, mRaster.data())) {
                return false;
            }
            // Extensions stand before the image they apply to, so those gathered so far move to
            // this frame. Clearing the pointer passes the ownership on; otherwise closing would
            // free the blocks twice and the next frame would add to them.
            frame.ExtensionBlocks = mGif->ExtensionBlocks;
            frame.ExtensionBlockCount = mGif->ExtensionBlockCount;
            mGif->ExtensionBlocks = nullptr;
            mGif->ExtensionBlockCount = 0;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int function = 0;
            GifByteType* data = nullptr;
            if (DGifGetExtension(mGif, &function, &data) == GIF_ERROR) {
                return false;
            }
            // giflib puts the length of the chunk in data[0] and its bytes after it.
            if (data != nullptr && GifAddExtensionBlock(&mGif->ExtensionBlockCount, &mGif->ExtensionBlocks,
                                                        function, data[0], &data[1]) == GIF_ERROR) {
                return false;
            }
            for (;;) {
                if (DGifGetExtensionNext(mGif, &data) == GIF_ERROR) {
                    return false;
                }
                if (data == nullptr) {
                    break;
                }
                // Later chunks are stored as continuation blocks, the form in which
                // analyseFrames() looks for the loop count.
                if (GifAddExtensionBlock(&mGif->ExtensionBlockCount, &mGif->ExtensionBlocks,
                                         CONTINUE_EXT_FUNC_CODE, data[0], &data[1]) == GIF_ERROR) {
                    return false;
                }
            }
        }
    } while (type != TERMINATE_RECORD_TYPE);
    // The frame checked last is not kept: drawing decodes what it draws.
    std::vector<unsigned char>().swap(mRaster);
    return mGif->ImageCount > 0;
}

// Decodes one frame again without going through those before it. A new giflib handle reads the
// header, then the input jumps to the stored offset; this works because giflib reads only through
// the callback and the compressed data of each image stands alone.
bool GifDecoder::readRaster(int i) {
    const int fd = FileManager::openRegular(mPath);
    if (fd < 0) {
        JWLogError("Gif frame %d could not be read again: %s", i, mPath.c_str());
        return false;
    }
    FileInput input(fd);
    int error = 0;
    GifFileType* gif = DGifOpen(&input, readFromFile, &error);
    if (gif == nullptr) {
        JWLogError("Gif frame %d could not be read again: %s", i, mPath.c_str());
        return false;
    }
    const GifImageDesc& expected = mGif->SavedImages[i].ImageDesc;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    bool ok = input.seek(mFrameOffsets[static_cast<size_t>(i)]) && DGifGetRecordType(gif, &type) == GIF_OK &&
              type == IMAGE_DESC_RECORD_TYPE && DGifGetImageDesc(gif) == GIF_OK;
    if (ok) {
        // The file changed since it was opened: its frames are not these.
        const GifImageDesc& desc = gif->Image;
        ok = desc.Left == expected.Left && desc.Top == expected.Top && desc.Width == expected.Width &&
             desc.Height == expected.Height && desc.Interlace == expected.Interlace;
    }
    if (ok) {
        // Marks the cache as empty before it is overwritten, so a decode that fails halfway is not
        // taken later for the frame it held before.
        mRasterFrame = -1;
        mRaster.resize(static_cast<size_t>(expected.Width) * static_cast<size_t>(expected.Height));
        ok = readFrameLines(gif, expected, mRaster.data());
    }
    DGifCloseFile(gif, &error);
    if (!ok) {
        JWLogError("Gif frame %d could not be read again: %s", i, mPath.c_str());
        return false;
    }
    mRasterFrame = i;
    return true;
}

// Answers the frame's indices, or null when they cannot be had. In the mode that decodes on
// drawing the pointer leads into mRaster, which holds one frame, so it is good until another frame
// is asked for or letGoOfDrawState() runs.
const unsigned char* GifDecoder::rasterOf(int i) {
    const SavedImage& frame = mGif->SavedImages[i];
    if (frame.RasterBits != nullptr || !mFramesWhenDrawn) {
        return frame.RasterBits;
    }
    if (mRasterFrame == i || readRaster(i)) {
        return mRaster.data();
    }
    return nullptr;
}

// Frees both drawing buffers; swapping with an empty vector gives the memory back, where clear()
// would keep the capacity. The next drawFrame() that has to restore a canvas finds no match for
// frame -1 and draws afresh.
void GifDecoder::letGoOfDrawState() {
    if (!mFramesWhenDrawn) {
        return;
    }
    std::vector<unsigned char>().swap(mRaster);
    mRasterFrame = -1;
    std::vector<uint32_t>().swap(mPreserveBuffer);
    mPreserveBufferFrame = -1;
}

int GifDecoder::firstFrameToDraw(int frameNr) const {
    // From frameNr down: a frame that covers the screen opaquely and that no
    // restore until frameNr reaches back past.
    int earliestRestore = frameNr;
    for (int j = frameNr; j > 0; --j) {
        // The restore of frameNr itself happens when a later frame is drawn, so it does not count
        // here.
        if (j < frameNr) {
            const int restoring = getRestoringFrame(j);
            earliestRestore = restoring >= 0 ? std::min(earliestRestore, restoring) : earliestRestore;
        }
        // Say frameNr is 6, frame 4 covers the screen and frame 5 restores the canvas of frame 2.
        // At j = 4 the earliest restore is 2, so 4 is refused, as starting there would never save
        // that canvas; frame 2 can serve if it covers the screen too.
        if (mOpaqueCovers[static_cast<size_t>(j)] && earliestRestore >= j) {
            return j;
        }
    }
    return 0;
}

// Fills the tables that drawing looks up. With disposals keep, previous, previous, keep, the
// restoring frames become -1, 0, 0, -1 and frame 0 is marked as preserved.
void GifDecoder::analyseFrames() {
    const int count = mGif->ImageCount;
    mOpaqueCovers.assign(static_cast<size_t>(count), false);
    mFrameDelayMs.assign(static_cast<size_t>(count), 0);
    mPreservedFrames.assign(static_cast<size_t>(count), false);
    mRestoringFrames.assign(static_cast<size_t>(count), -1);
    mPreservedBoxes.assign(static_cast<size_t>(count), Box());
    int lastUncleared = -1;
    for (int i = 0; i < count; ++i) {
        const SavedImage& frame = mGif->SavedImages[i];
        for (int k = 0; k < frame.ExtensionBlockCount; ++k) {
            const ExtensionBlock& block = frame.ExtensionBlocks[k];
            // The loop count is in the chunk after this application block, so a block with none
            // behind it is passed over.
            if (block.Function != APPLICATION_EXT_FUNC_CODE || block.ByteCount != 11 ||
                block.Bytes == nullptr || std::memcmp(block.Bytes, "NETSCAPE2.0", 11) != 0 ||
                k + 1 >= frame.ExtensionBlockCount) {
                continue;
            }
            const ExtensionBlock& data = frame.ExtensionBlocks[k + 1];
            if (data.Function == CONTINUE_EXT_FUNC_CODE && data.ByteCount == 3 && data.Bytes != nullptr &&
                data.Bytes[0] == 1) {
                // Low byte first: the bytes 1, 5, 0 give 5 and 1, 0, 1 give 256. If several such
                // blocks exist, the last one counts.
                mLoopCount = data.Bytes[1] | (data.Bytes[2] << 8);
            }
        }
        const GraphicsControlBlock gcb = controlBlock(mGif, i);
        mFrameDelayMs[static_cast<size_t>(i)] = getDelayMs(gcb);
        const GifImageDesc& own = frame.ImageDesc;
        // A frame that restores the previous canvas is left out even when it fills the screen:
        // once it is disposed of, the canvas shows older content that a start from this frame
        // would lack.
        mOpaqueCovers[static_cast<size_t>(i)] = gcb.TransparentColor == NO_TRANSPARENT_COLOR &&
                                                gcb.DisposalMode != DISPOSE_PREVIOUS && own.Left <= 0 &&
                                                own.Top <= 0 && own.Left + own.Width >= mGif->SWidth &&
                                                own.Top + own.Height >= mGif->SHeight;
        // Before the first frame that stays there is no canvas to go back to, and the entry
        // remains -1.
        if (gcb.DisposalMode == DISPOSE_PREVIOUS && lastUncleared >= 0) {
            mPreservedFrames[static_cast<size_t>(lastUncleared)] = true;
            mRestoringFrames[static_cast<size_t>(i)] = lastUncleared;
            // Between the save and this restore only frames that are cleared
            // again were drawn, each inside its rectangle: the canvas outside
            // their bounding box is as it was saved.
            Box& box = mPreservedBoxes[static_cast<size_t>(lastUncleared)];
            for (int k = lastUncleared + 1; k <= i; ++k) {
                const GifImageDesc& desc = mGif->SavedImages[k].ImageDesc;
                const int left = std::max(0, std::min(desc.Left, mGif->SWidth));
                const int top = std::max(0, std::min(desc.Top, mGif->SHeight));
                const int right = std::min(mGif->SWidth, left + std::max(0, desc.Width));
                const int bottom = std::min(mGif->SHeight, top + std::max(0, desc.Height));
                // A frame without visible area changes no pixel, and its corner would only stretch
                // the box.
                if (right <= left || bottom <= top) {
                    continue;
                }
                if (box.right <= box.left || box.bottom <= box.top) {
                    box = Box{left, top, right, bottom};
                } else {
                    // Grows to the union: (10,10)-(30,30) with (20,5)-(50,25) gives
                    // (10,5)-(50,30). When several frames restore the same canvas, one box ends up
                    // covering them all.
                    box = Box{std::min(box.left, left), std::min(box.top, top), std::max(box.right, right),
                              std::max(box.bottom, bottom)};
                }
            }
        }
        // Comes after the restore step, so a frame is never considered as its own target.
        if (!willBeCleared(gcb)) {
            lastUncleared = i;
        }
    }
    const ColorMapObject* global = mGif->SColorMap;
    // The background colour is used just when the file has a global table that contains it and the
    // first frame has no transparent index; otherwise mBgColor keeps its value.
    if (global != nullptr && controlBlock(mGif, 0).TransparentColor == NO_TRANSPARENT_COLOR &&
        mGif->SBackGroundColor >= 0 && mGif->SBackGroundColor < global->ColorCount) {
        mBgColor = gifColorToColor8888(global->Colors[mGif->SBackGroundColor]);
    }
}

int GifDecoder::getWidth() const {
    return mGif != nullptr ? mGif->SWidth : 0;
}

int GifDecoder::getHeight() const {
    return mGif != nullptr ? mGif->SHeight : 0;
}

int GifDecoder::getFrameCount() const {
    return mGif != nullptr ? mGif->ImageCount : 0;
}

int64_t GifDecoder::decodedBytes() const {
    if (mGif == nullptr || mGif->SavedImages == nullptr) {
        return 0;
    }
    if (mFramesWhenDrawn) {
        // Counts the memory held now, which changes with drawing: one byte per pixel for the
        // raster, four for the saved canvas. With kept frames the sum below is fixed: 30 frames of
        // 500 x 400 make 6,000,000 bytes.
        return static_cast<int64_t>(mRaster.capacity() + mPreserveBuffer.capacity() * sizeof(uint32_t));
    }
    int64_t bytes = 0;
    for (int i = 0; i < mGif->ImageCount; ++i) {
        const GifImageDesc& desc = mGif->SavedImages[i].ImageDesc;
        bytes += static_cast<int64_t>(desc.Width) * desc.Height;
    }
    return bytes;
}

bool GifDecoder::hasControlBlock(int i) const {
    if (mGif == nullptr || i < 0 || i >= mGif->ImageCount) {
        return false;
    }
    GraphicsControlBlock gcb;
    return DGifSavedExtensionToGCB(mGif, i, &gcb) == GIF_OK;
}

int GifDecoder::getRestoringFrame(int i) const {
    // Also answers -1 while the table is empty, as after opening the header alone.
    return i >= 0 && i < static_cast<int>(mRestoringFrames.size()) ? mRestoringFrames[static_cast<size_t>(i)]
                                                                   : -1;
}

bool GifDecoder::getPreservedFrame(int i) const {
    return i >= 0 && i < static_cast<int>(mPreservedFrames.size()) &&
           mPreservedFrames[static_cast<size_t>(i)];
}

void GifDecoder::drawFrame(int frameNr, uint32_t* out, int previousFrameNr) {
    drawFrame(frameNr, out, getWidth(), previousFrameNr);
}

// Brings the canvas to frameNr. With previousFrameNr at 0 or above, out must still hold that frame
// as drawn here, and just the frames after it are applied; a negative value ignores what out
// holds. If previousFrameNr is not below frameNr, nothing is drawn. The stride is in pixels, not
// bytes.
void GifDecoder::drawFrame(int frameNr, uint32_t* out, int stride, int previousFrameNr) {
    if (mGif == nullptr || out == nullptr || frameNr < 0 || frameNr >= mGif->ImageCount ||
        mGif->SavedImages == nullptr) {
        return;
    }
    const int width = mGif->SWidth;
    const int height = mGif->SHeight;
    int start = std::max(previousFrameNr + 1, 0);
    bool afresh = previousFrameNr < 0;
    // Looks at the frames that will be disposed of on the way. Going from 4 to 6, those are 4 and
    // 5; if 5 restores the canvas of frame 3 but the buffer holds that of 0, the step cannot be
    // done from here and the canvas is rebuilt.
    for (int i = std::max(start - 1, 0); i <= frameNr - 1; ++i) {
        const int restoring = getRestoringFrame(i);
        if (restoring >= 0 && restoring != mPreserveBufferFrame) {
            afresh = true;
        }
    }
    if (afresh) {
        start = firstFrameToDraw(frameNr);
    }
    for (int j = start; j <= frameNr; ++j) {
        if (j == start && afresh) {
            // A later starting frame covers every pixel: the colour under it
            // never shows.
            for (int y = 0; y < height; ++y) {
                setLineColor(out + static_cast<size_t>(y) * stride, j == 0 ? mBgColor : 0u, width);
            }
        } else {
            const SavedImage& previous = mGif->SavedImages[j - 1];
            const GraphicsControlBlock previousGcb = controlBlock(mGif, j - 1);
            const GraphicsControlBlock currentGcb = controlBlock(mGif, j);
            // An opaque frame that covers the previous one replaces all its pixels, so the
            // clearing or restoring can be skipped.
            const bool covered = currentGcb.TransparentColor == NO_TRANSPARENT_COLOR &&
                                 checkIfCover(mGif->SavedImages[j], previous);
            if (willBeCleared(previousGcb) && !covered) {
                if (previousGcb.DisposalMode == DISPOSE_BACKGROUND) {
                    int copyWidth = 0;
                    int copyHeight = 0;
                    getCopySize(previous.ImageDesc, width, height, copyWidth, copyHeight);
                    for (int y = 0; y < copyHeight; ++y) {
                        uint32_t* row = out + previous.ImageDesc.Left +
                                        static_cast<size_t>(previous.ImageDesc.Top + y) * stride;
                        // Clears to transparent, not to mBgColor, which is used just when the
                        // canvas starts at frame 0.
                        setLineColor(row, 0, copyWidth);
                    }
                } else {
                    restorePreserveBuffer(out, stride);
                }
            }
            // Must come after the disposal above and before frame j is drawn: at this point the
            // canvas is exactly as frame j - 1 left it.
            if (getPreservedFrame(j - 1)) {
                savePreserveBuffer(out, stride, j - 1);
            }
        }
        const GraphicsControlBlock gcb = controlBlock(mGif, j);
        // A frame on the way that will be taken off again is not drawn, which also spares decoding
        // it. The target frame is always drawn, since it is the one to be seen.
        if (j != frameNr && willBeCleared(gcb)) {
            continue;
        }
        const SavedImage& frame = mGif->SavedImages[j];
        // A frame's own colour table goes before the global one.
        const ColorMapObject* colorMap =
            frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : mGif->SColorMap;
        const GifByteType* raster = colorMap != nullptr ? rasterOf(j) : nullptr;
        // Without colours or pixels the frame is left out and the canvas keeps what it shows.
        if (raster == nullptr) {
            continue;
        }
        int copyWidth = 0;
        int copyHeight = 0;
        getCopySize(frame.ImageDesc, width, height, copyWidth, copyHeight);
        for (int y = 0; y < copyHeight; ++y) {
            uint32_t* row =
                out + frame.ImageDesc.Left + static_cast<size_t>(frame.ImageDesc.Top + y) * stride;
            // Steps by the frame's full width, even when clipping makes copyWidth smaller.
            const GifByteType* source = raster + static_cast<size_t>(y) * frame.ImageDesc.Width;
            copyLine(row, source, colorMap, gcb.TransparentColor, copyWidth);
        }
    }
}

// Keeps a copy of the canvas for a later restore, limited to the box that analyseFrames() found:
// (10,5)-(50,30) takes 40 x 25 = 1000 pixels. If the buffer already holds this frame, it is left
// as it is.
void GifDecoder::savePreserveBuffer(const uint32_t* out, int stride, int frameNr) {
    if (mGif == nullptr || frameNr == mPreserveBufferFrame || frameNr < 0 ||
        frameNr >= static_cast<int>(mPreservedBoxes.size())) {
        return;
    }
    // Stored beside the pixels because the restore needs the same rectangle to put the rows back.
    mPreserveBox = mPreservedBoxes[static_cast<size_t>(frameNr)];
    const int width = std::max(0, mPreserveBox.right - mPreserveBox.left);
    const int height = std::max(0, mPreserveBox.bottom - mPreserveBox.top);
    mPreserveBuffer.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    for (int y = 0; y < height; ++y) {
        std::memcpy(mPreserveBuffer.data() + static_cast<size_t>(y) * width,
                    out + static_cast<size_t>(mPreserveBox.top + y) * stride + mPreserveBox.left,
                    static_cast<size_t>(width) * sizeof(uint32_t));
    }
    mPreserveBufferFrame = frameNr;
}

// The buffer and its frame number stay as they are, so several frames in a row can return to the
// same canvas.
void GifDecoder::restorePreserveBuffer(uint32_t* out, int stride) {
    if (mGif == nullptr || mPreserveBufferFrame < 0) {
        JWLogError("Gif: no saved canvas to restore");
        return;
    }
    const int width = std::max(0, mPreserveBox.right - mPreserveBox.left);
    const int height = std::max(0, mPreserveBox.bottom - mPreserveBox.top);
    for (int y = 0; y < height; ++y) {
        std::memcpy(out + static_cast<size_t>(mPreserveBox.top + y) * stride + mPreserveBox.left,
                    mPreserveBuffer.data() + static_cast<size_t>(y) * width,
                    static_cast<size_t>(width) * sizeof(uint32_t));
    }
}

} // namespace Core
} // namespace Orvane
