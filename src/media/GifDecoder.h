#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GifFileType;

namespace Orvane {
namespace Core {

// Decodes a whole GIF file into memory with giflib and draws any of its
// frames into a 32-bit canvas, applying the disposal rules (keep, clear to
// transparent, restore previous) and transparency.
//
// Pixels are 32-bit words with red in the lowest byte: in memory R, G, B, A.
// A colour-table entry is opaque; cleared areas are 0 (transparent black).
//
// Canvases (and frames) larger than kMaxSide per side or kMaxPixels in all
// are refused, as are files without frames: headers can ask for any size.
// Only regular files are read, and none over kMaxFileBytes; files whose
// frames together decode past kMaxDecodedBytes are refused as well.
//
// Frames are either all kept decoded (a byte a pixel each), or decoded one
// at a time when drawn: the file is then read once when opened, every frame
// checked, and only where each frame starts is kept; drawing a frame reads
// that frame again from the file. Drawing from nothing starts at the last
// frame at or before the one asked for that covers the whole screen without
// transparency, not at the first frame, when no restore needs a canvas saved
// before it.
class GifDecoder {
public:
    enum class Frames {
        // The header only (screen size and global colour table).
        None,
        // Every frame decoded when opened and kept.
        AllKept,
        // Each frame decoded from the file when drawn.
        WhenDrawn,
    };

    static constexpr int kMaxSide = 16384;
    static constexpr int64_t kMaxPixels = 256LL * 1024 * 1024;
    // Decoding keeps every frame and extension block in memory, so larger
    // files are refused from their size, before anything is read. The file
    // itself is read through a small buffer, never copied whole.
    static constexpr int64_t kMaxFileBytes = 256LL * 1024 * 1024;
    // Every frame stays decoded (a byte a pixel) while the file is open, and
    // a frame of one colour compresses to a thousandth of its pixels, so a
    // small file can ask for gigabytes. The frames' pixels together are
    // bounded, counted from their descriptors before anything is decoded.
    static constexpr int64_t kMaxDecodedBytes = 512LL * 1024 * 1024;

    // Opens the file; with decode, reads all of it, otherwise the header
    // only (screen size and global colour table). Failures leave no handle
    // and log "Gif load failed" or "Gif slurp failed".
    GifDecoder(const std::string& path, bool decode);
    GifDecoder(const std::string& path, Frames frames);
    virtual ~GifDecoder();

    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    GifFileType* getGif() const { return mGif; }
    // Logical screen size; 0 without a handle.
    int getWidth() const;
    int getHeight() const;
    // Number of frames; 0 without a handle.
    int getFrameCount() const;
    // The bytes the decoded frames take (a byte a pixel; frames decoded
    // when drawn: the one frame decoded and the saved canvas); 0 without a
    // handle.
    int64_t decodedBytes() const;
    // Frames decoded when drawn: lets go of the frame decoded last and of
    // the saved canvas (the next draw from a frame before starts afresh).
    void letGoOfDrawState();
    // NETSCAPE2.0 loop count (0 when absent).
    int getDefaultLoopCount() const { return mLoopCount; }
    // Display time of each frame in milliseconds (GIF delay x 10).
    const std::vector<int>& getFrameDelayMs() const { return mFrameDelayMs; }
    // The time a frame of that delay is shown for: a delay of 0 shows the
    // frame for kZeroDelayShownMs, any other delay (10 ms included) as it
    // is. Every reader of GIFs times frames by this rule.
    static constexpr int kZeroDelayShownMs = 100;
    static int shownDelayMs(int storedMs) { return storedMs > 0 ? storedMs : kZeroDelayShownMs; }
    uint32_t getBackgroundColor() const { return mBgColor; }
    // Whether frame i carries a graphics control block (and so a delay of
    // its own); false for a frame out of range.
    bool hasControlBlock(int i) const;
    // The frame whose saved canvas frame i restores when disposed, or -1.
    int getRestoringFrame(int i) const;
    // Whether the canvas after frame i is saved for a later restore.
    bool getPreservedFrame(int i) const;

    // Brings the canvas `out` (width x height pixels, rows of `stride`
    // pixels) from the state after frame previousFrameNr (-1: nothing drawn)
    // to the state of frame frameNr.
    void drawFrame(int frameNr, uint32_t* out, int previousFrameNr);
    void drawFrame(int frameNr, uint32_t* out, int stride, int previousFrameNr);

    // Saves the part of the canvas that the frames up to the last one
    // restoring frame frameNr's canvas can change (the bounding box of their
    // rectangles), and puts it back.
    void savePreserveBuffer(const uint32_t* out, int stride, int frameNr);
    void restorePreserveBuffer(uint32_t* out, int stride);

private:
    bool openDecoded(const std::string& path, bool keepFrames);
    // Reads every block but keeps no frame's pixels (each is decoded into
    // mRaster to check it); records where each frame starts.
    bool indexFrames(void* input);
    // Frame i's indices: kept, or decoded from the file into mRaster.
    const unsigned char* rasterOf(int i);
    bool readRaster(int i);
    // The frame that drawing frameNr from nothing starts at.
    int firstFrameToDraw(int frameNr) const;
    bool openHeader(const std::string& path);
    void analyseFrames();
    void close();

    GifFileType* mGif = nullptr;
    std::string mPath;
    // Frames decoded when drawn: the file offset of each frame's image
    // separator, and the frame decoded last.
    bool mFramesWhenDrawn = false;
    std::vector<int64_t> mFrameOffsets;
    std::vector<unsigned char> mRaster;
    int mRasterFrame = -1;
    // Whether each frame covers the screen without transparency, and so
    // draws the same canvas after any frame before it.
    std::vector<bool> mOpaqueCovers;
    int mLoopCount = 0;
    uint32_t mBgColor = 0;
    std::vector<int> mFrameDelayMs;
    std::vector<bool> mPreservedFrames;
    std::vector<int> mRestoringFrames;
    // For each saved frame, the part of the canvas that a restore puts back
    // (left, top, right, bottom on the screen; empty for other frames).
    struct Box {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };
    std::vector<Box> mPreservedBoxes;
    int mPreserveBufferFrame = -1;
    Box mPreserveBox;
    std::vector<uint32_t> mPreserveBuffer;
};

} // namespace Core
} // namespace Orvane
