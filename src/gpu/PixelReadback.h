#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

// Reads frames back from GL through pixel-buffer objects, so that the read
// of one frame is collected only after the next one has been drawn: the
// driver copies the pixels while the caller goes on. A buffer gets its
// storage when first read into, so slots never in use at once cost nothing. Without
// OpenGL ES 3 each read is made at once into memory of its own.
//
// A read is either collected (copied out) or lent: its buffer stays mapped
// and its pixels are read in place, by any thread, until the caller gives
// it back; the slot is then free for another read. Lending saves a copy of
// every frame.
//
// Pixels are RGBA, 8 bits a channel, rows packed and bottom row first (as
// GL reads them). Needs the context current on every call, destruction
// included.
class PixelReadback {
public:
    // `slots` reads may be in flight before the oldest must be collected.
    PixelReadback(int width, int height, int slots = 2);
    ~PixelReadback();

    PixelReadback(const PixelReadback&) = delete;
    PixelReadback& operator=(const PixelReadback&) = delete;

    // Starts reading width x height pixels at the origin of the bound read
    // frame buffer. False when no slot is free (collect, or give back a lent
    // read, first).
    bool start();
    // Copies the oldest read into `pixels` (width x height x 4 bytes). False
    // when none is in flight; std::bad_alloc when the buffer cannot be mapped
    // (the driver had no memory for it).
    bool collect(uint8_t* pixels);

    // The oldest read's pixels in place (width x height x 4 bytes), valid
    // until giveBack; the slot stays taken until then. Null when none is in
    // flight; std::bad_alloc when the buffer cannot be mapped.
    const uint8_t* lend();
    // Ends a lend: the pixels are no longer read and the slot is free. False
    // for a pointer that lend did not give.
    bool giveBack(const uint8_t* pixels);

    int inFlight() const { return static_cast<int>(mPending.size()); }
    int lent() const { return static_cast<int>(mLent.size()); }
    bool hasFreeSlot() const { return freeSlot() >= 0; }
    int slots() const { return mSlots; }
    bool usesBufferObjects() const { return !mBuffers.empty(); }

private:
    int freeSlot() const;
    bool taken(int slot) const;

    int mWidth;
    int mHeight;
    int mSlots;
    size_t mBytes;
    // Buffer-object names, the first free one taken; empty without OpenGL
    // ES 3.
    std::vector<OwnedBuffer> mBuffers;
    // Whether each buffer has its storage yet.
    std::vector<bool> mStored;
    // Slots in flight, oldest first.
    std::deque<int> mPending;
    // Lent slots and the pixels each lent.
    std::vector<std::pair<int, const uint8_t*>> mLent;
    // Reads made at once when there are no buffer objects.
    std::vector<std::vector<uint8_t>> mMemory;
};

} // namespace Core
} // namespace Orvane
