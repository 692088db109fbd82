#include "gpu/PixelReadback.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/GLBase.h"

namespace Orvane {
namespace Core {

PixelReadback::PixelReadback(int width, int height, int slots)
    : mWidth(std::max(0, width)), mHeight(std::max(0, height)), mSlots(std::max(1, slots)),
      mBytes(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight) * 4) {
    if (GLBase::getOpenGLVersion() > 2 && mBytes > 0) {
        // Storage comes with a slot's first read: a driver may clear it, and
        // a run that never needs every slot (reads collected at once, an
        // encoder that keeps up) does not pay for the rest.
        mBuffers.reserve(static_cast<size_t>(mSlots));
        for (int i = 0; i < mSlots; ++i) {
            mBuffers.push_back(OwnedBuffer::generate());
        }
        mStored.assign(static_cast<size_t>(mSlots), false);
    } else {
        mMemory.resize(static_cast<size_t>(mSlots));
    }
}

PixelReadback::~PixelReadback() = default;

bool PixelReadback::taken(int slot) const {
    if (std::find(mPending.begin(), mPending.end(), slot) != mPending.end()) {
        return true;
    }
    return std::any_of(mLent.begin(), mLent.end(),
                       [slot](const std::pair<int, const uint8_t*>& lent) { return lent.first == slot; });
}

namespace {

// A read-back buffer that cannot be mapped is one the driver had no memory
// for (its storage, or the mapping): the frame cannot be had, and the job
// fails as for any allocation.
[[noreturn]] void unmappable(OpenGLSuite* gl) {
    JWLogError("PixelReadback: cannot map the read-back buffer (GL error 0x%x)", gl->glGetError());
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    throw std::bad_alloc();
}

} // namespace

int PixelReadback::freeSlot() const {
    if (mBytes == 0) {
        return -1;
    }
    // The first free slot: the ring uses no more slots than are ever in use
    // at once (the order of the reads is kept by mPending).
    for (int slot = 0; slot < mSlots; ++slot) {
        if (!taken(slot)) {
            return slot;
        }
    }
    return -1;
}

bool PixelReadback::start() {
    const int slot = freeSlot();
    if (slot < 0) {
        return false;
    }
    OpenGLSuite* gl = Driver::GL();
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!mBuffers.empty()) {
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, mBuffers[static_cast<size_t>(slot)].get());
        if (!mStored[static_cast<size_t>(slot)]) {
            gl->glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(mBytes), nullptr, GL_STREAM_READ);
            mStored[static_cast<size_t>(slot)] = true;
        }
        gl->glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    } else {
        std::vector<uint8_t>& memory = mMemory[static_cast<size_t>(slot)];
        memory.resize(mBytes);
        gl->glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, memory.data());
    }
    mPending.push_back(slot);
    return true;
}

bool PixelReadback::collect(uint8_t* pixels) {
    if (mPending.empty() || pixels == nullptr) {
        return false;
    }
    const int slot = mPending.front();
    mPending.pop_front();
    if (mBuffers.empty()) {
        std::memcpy(pixels, mMemory[static_cast<size_t>(slot)].data(), mBytes);
        return true;
    }
    OpenGLSuite* gl = Driver::GL();
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, mBuffers[static_cast<size_t>(slot)].get());
    const void* mapped =
        gl->glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(mBytes), GL_MAP_READ_BIT);
    if (mapped == nullptr) {
        unmappable(gl);
    }
    std::memcpy(pixels, mapped, mBytes);
    gl->glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return true;
}

const uint8_t* PixelReadback::lend() {
    if (mPending.empty()) {
        return nullptr;
    }
    const int slot = mPending.front();
    mPending.pop_front();
    const uint8_t* pixels = nullptr;
    if (mBuffers.empty()) {
        pixels = mMemory[static_cast<size_t>(slot)].data();
    } else {
        OpenGLSuite* gl = Driver::GL();
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, mBuffers[static_cast<size_t>(slot)].get());
        pixels = static_cast<const uint8_t*>(
            gl->glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(mBytes), GL_MAP_READ_BIT));
        if (pixels == nullptr) {
            unmappable(gl);
        }
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    if (pixels != nullptr) {
        mLent.emplace_back(slot, pixels);
    }
    return pixels;
}

bool PixelReadback::giveBack(const uint8_t* pixels) {
    auto lent =
        std::find_if(mLent.begin(), mLent.end(), [pixels](const std::pair<int, const uint8_t*>& entry) {
            return entry.second == pixels;
        });
    if (pixels == nullptr || lent == mLent.end()) {
        return false;
    }
    const int slot = lent->first;
    mLent.erase(lent);
    if (!mBuffers.empty()) {
        OpenGLSuite* gl = Driver::GL();
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, mBuffers[static_cast<size_t>(slot)].get());
        gl->glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    return true;
}

} // namespace Core
} // namespace Orvane
