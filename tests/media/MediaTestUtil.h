#pragma once

// Shared helpers of the media tests: media files generated once per test
// program, log capture, and reading back texture contents.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gpu/Driver.h"
#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestVideo.h"

namespace Orvane {
namespace Test {

// A folder for the whole test program, removed at exit.
inline const ScopedTempDir& mediaDir() {
    static ScopedTempDir dir("orvane-media");
    return dir;
}

inline std::string mediaPath(const std::string& name) {
    return mediaDir().file(name);
}

// Writes a video once per program; later calls return the same path.
inline std::string cachedVideo(const std::string& name, const TestVideoParams& params) {
    const std::string path = mediaPath(name);
    if (readFileBytes(path).empty()) {
        EXPECT_TRUE(writeTestVideo(path, params)) << name;
    }
    return path;
}

// 60 frames at 30 fps, 64 x 48, H.264 with B-frames and a key frame every
// 10 frames; frame k carries index k.
inline std::string indexVideo() {
    TestVideoParams params;
    params.frames = 60;
    return cachedVideo("index60.mp4", params);
}

// Owns a malloc'd frame copy.
struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};
using FrameData = std::unique_ptr<unsigned char, FreeDeleter>;

// The texture's pixels in storage order (the first row uploaded first),
// 4 bytes each, read through a frame buffer. A context must be current.
inline std::vector<uint8_t> readTexturePixels(unsigned int texture, int width, int height) {
    Core::OpenGLSuite* gl = Core::Driver::GL();
    GLint previous = 0;
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    gl->glGenFramebuffers(1, &fbo);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    gl->glDeleteFramebuffers(1, &fbo);
    return pixels;
}

} // namespace Test
} // namespace Orvane
