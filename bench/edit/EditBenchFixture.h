#pragma once

// What the edit drawing benchmarks share: Mesa's software rasteriser on a
// surfaceless display, chosen before any GL call, and a GL context beside a
// temporary folder holding one test picture, made once for the run.

#include <cstdlib>
#include <string>

#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"

namespace Orvane {
namespace Bench {

[[maybe_unused]] static const bool kSoftwareRasteriser = [] {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    return true;
}();

// A current GL context and "clip.png", a width x height PNG of a gradient,
// in a folder removed at exit.
struct PictureFixture {
    PictureFixture(int width, int height) : png(dir.file("clip.png")) {
        Test::writeTestImage(png, Test::TestImageFormat::PNG32, width, height,
                             [](int x, int y) { return Test::Rgba8(x % 256, y % 256, 128, 255); });
    }

    Test::ScopedGLContext gl;
    Test::ScopedTempDir dir;
    std::string png;
};

} // namespace Bench
} // namespace Orvane
