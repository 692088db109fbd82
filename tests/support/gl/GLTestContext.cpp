/*
 * Lends tests a current GL context, small RGBA textures and pixel read-back. Texture work and
 * reads go through Driver::GL() and act on the current context, so one has to be current from
 * before a TestTexture is made until it is destroyed. Both TestTexture constructors fill an array
 * of rows in memory order for uploadTexture; readFrameBuffer hands back GL's bottom-first rows and
 * leaves the flip to its caller.
 */
#include "GLTestContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gpu/Driver.h"
#include "gpu/GLContextPool.h"

namespace Orvane {
namespace Test {

using Core::Driver;

ScopedGLContext::ScopedGLContext() : mContext(Core::GLContextGet(0, 0, nullptr)) {
    if (mContext != nullptr) {
        Core::GLContextMakeCurrent(mContext);
    }
}

ScopedGLContext::~ScopedGLContext() {
    if (mContext != nullptr) {
        Core::GLContextDoneUse(mContext);
    }
}

int Rgba8::maxDifference(const Rgba8& o) const {
    // Alpha counts like a colour: (0, 0, 0, 0) against (0, 0, 0, 255) gives 255.
    const int dr = std::abs(int(r) - int(o.r));
    const int dg = std::abs(int(g) - int(o.g));
    const int db = std::abs(int(b) - int(o.b));
    const int da = std::abs(int(a) - int(o.a));
    return std::max(std::max(dr, dg), std::max(db, da));
}

Rgba8 Rgba8::fromFloats(float vr, float vg, float vb, float va) {
    auto toByte = [](float v) {
        // 0.5 becomes 127.5 and rounds to 128; 1.2 ends at 255. NaN ends at 0, since std::max
        // keeps its first argument when the comparison is false.
        const float c = std::min(1.f, std::max(0.f, v));
        return static_cast<int>(std::lround(c * 255.f));
    };
    return Rgba8(toByte(vr), toByte(vg), toByte(vb), toByte(va));
}

std::ostream& operator<<(std::ostream& os, const Rgba8& p) {
    // Without the int casts a uint8_t would print as a character.
    return os << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
}

namespace {

unsigned int uploadTexture(int width, int height, const Rgba8* rows) {
    Core::OpenGLSuite* gl = Driver::GL();
    GLuint id = 0;
    gl->glGenTextures(1, &id);
    gl->glBindTexture(GL_TEXTURE_2D, id);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The default minifying filter needs mipmaps; with level 0 alone the texture would be
    // incomplete.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows are packed: 3 pixels take 12 bytes, where an alignment of 8 would make GL step 16.
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

} // namespace

TestTexture::TestTexture(int width, int height, const std::vector<Rgba8>& topRowFirst, bool uploadFlipped)
    : mId(0), mWidth(width), mHeight(height), mFlipped(uploadFlipped) {
    std::vector<Rgba8> rows(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // GL way up: memory row 0 is the bottom of the image.
        const int source = uploadFlipped ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            // With height 4, memory row 0 takes given row 3 unless uploadFlipped is set.
            const size_t from = static_cast<size_t>(source) * width + x;
            // A list that is too short is filled up with transparent black.
            rows[static_cast<size_t>(y) * width + x] = from < topRowFirst.size() ? topRowFirst[from] : Rgba8();
        }
    }
    mId = uploadTexture(width, height, rows.data());
}

TestTexture::TestTexture(int width, int height, const Rgba8& fill)
    : mId(0), mWidth(width), mHeight(height), mFlipped(false) {
    std::vector<Rgba8> rows(static_cast<size_t>(width) * height, fill);
    mId = uploadTexture(width, height, rows.data());
}

TestTexture::~TestTexture() {
    if (mId != 0) {
        GLuint id = mId;
        Driver::GL()->glDeleteTextures(1, &id);
    }
}

std::vector<Rgba8> readFrameBuffer(int x, int y, int width, int height) {
    std::vector<Rgba8> pixels(static_cast<size_t>(width) * height);
    Core::OpenGLSuite* gl = Driver::GL();
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

} // namespace Test
} // namespace Orvane
