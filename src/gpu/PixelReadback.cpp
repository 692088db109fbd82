#include "gpu/PixelReadback.h"

#include <algorithm>
#include <cstring>

#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/GLBase.h"

namespace Orvane {
namespace Core {

PixelReadback::PixelReadback(int width, int height, int slots)
    : mWidth(std::max(0, width)), mHeight(std::max(0, height)), mSlots(std::max(1, slots)),
      mBytes(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight) * 4) {
    OpenGLSuite* gl = Driver::GL();
    if (GLBase::getOpenGLVersion() > 2 && mBytes > 0) {
        mBuffers.assign(static_cast<size_t>(mSlots), 0u);
        gl->glGenBuffers(mSlots, mBuffers.data());
        for (unsigned int name : mBuffers) {
            gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, name);
            gl->glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(mBytes), nullptr, GL_STREAM_READ);
        }
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    } else {
        mMemory.resize(static_cast<size_t>(mSlots));
    }
}

PixelReadback::~PixelReadback() {
    if (!mBuffers.empty()) {
        Driver::GL()->glDeleteBuffers(static_cast<GLsizei>(mBuffers.size()), mBuffers.data());
    }
}

bool PixelReadback::start() {
    if (static_cast<int>(mPending.size()) >= mSlots || mBytes == 0) {
        return false;
    }
    OpenGLSuite* gl = Driver::GL();
    const int slot = mNext;
    mNext = (mNext + 1) % mSlots;
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!mBuffers.empty()) {
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, mBuffers[static_cast<size_t>(slot)]);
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
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, mBuffers[static_cast<size_t>(slot)]);
    const void* mapped = gl->glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(mBytes),
                                              GL_MAP_READ_BIT);
    bool ok = mapped != nullptr;
    if (ok) {
        std::memcpy(pixels, mapped, mBytes);
        gl->glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    } else {
        JWLogError("PixelReadback: cannot map the read-back buffer (GL error 0x%x)", gl->glGetError());
    }
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return ok;
}

} // namespace Core
} // namespace Orvane
