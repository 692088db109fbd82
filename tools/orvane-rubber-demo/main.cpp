// orvane-rubber-demo: drives the rubber effect as a host does. It loads a
// template whose main composition has a "puppet" layer, bends that layer's
// picture (DIR/assets/figure.png) with three rubber points inside a fixed
// outline, drags the first point to the right over frames 10-20, lets it go
// and writes every frame of the template as a PNG image.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "composition/tree/RenderContext.h"
#include "effects/puppet/RubberEffect.h"
#include "foundation/Log.h"
#include "foundation/TimeUnit.h"
#include "gpu/Driver.h"
#include "gpu/GLContextPool.h"
#include "template/Config.h"

#include "../orvane-player/PlayerCommon.h"

using namespace Orvane::Core;

namespace {

const char* kUsage = "usage: orvane-rubber-demo DIR -o out%04d.png\n"
                     "  DIR holds a template with a \"puppet\" layer and assets/figure.png\n";

// Both ends count: the point is updated on frames 10 through 20, eleven times in all.
constexpr long long kDragStart = 10;
constexpr long long kDragEnd = 20;

int fail(const std::string& reason) {
    std::fprintf(stderr, "orvane-rubber-demo: %s\n", reason.c_str());
    return 1;
}

// out%04d.png style names: exactly one %d or %0Nd field.
bool frameName(const std::string& pattern, long long frame, std::string& name) {
    // A second percent sign anywhere is refused, so "%%" cannot stand for a literal one.
    const size_t percent = pattern.find('%');
    if (percent == std::string::npos || pattern.find('%', percent + 1) != std::string::npos) {
        return false;
    }
    size_t end = percent + 1;
    int width = 0;
    // Stopping once width reaches 16 keeps a long run of digits from overflowing it. "%04d" gives
    // 4 and "%016d" gives 16, while "%17d" leaves 17 and is refused below. A plain "%d" leaves 0,
    // meaning no padding.
    while (end < pattern.size() && pattern[end] >= '0' && pattern[end] <= '9' && width < 16) {
        width = width * 10 + (pattern[end] - '0');
        ++end;
    }
    if (end >= pattern.size() || pattern[end] != 'd' || width > 16) {
        return false;
    }
    std::string number = std::to_string(frame);
    // Padding is with zeros even for "%4d", and a longer number is never cut: with width 4, frame
    // 7 becomes "0007" and 12345 stays whole.
    if (static_cast<int>(number.size()) < width) {
        number.insert(0, static_cast<size_t>(width) - number.size(), '0');
    }
    name = pattern.substr(0, percent) + number + pattern.substr(end + 1);
    return true;
}

int render(const std::string& folder, const std::string& output) {
    Config config(folder);
    // Writing the rate test as a negated "greater than" also turns away NaN.
    if (!config.isValid() || config.mainCompWidth() <= 0 || config.mainCompHeight() <= 0 ||
        !(config.frameRate() > 0.0) || config.duration() == 0) {
        return fail("not a playable template folder: " + folder);
    }
    const int width = config.outputWidth();
    const int height = config.outputHeight();
    void* glContext = GLContextGet(width, height, nullptr);
    if (glContext == nullptr) {
        return fail("no OpenGL ES context could be made");
    }
    GLContextMakeCurrent(glContext);
    int result = 0;
    {
        // The inner block destroys the render context while the GL context is still held; nothing
        // returns from inside it, so the release after it always runs.
        RenderContext context(&config, glContext, false, 0u, -1);
        // A diamond around the figure; points are (kind, x, y) in layer pixels.
        float outline[] = {80, 8, 152, 80, 80, 152, 8, 80};
        // The 8 and 9 passed below count floats, not points: four outline corners of two values
        // and three points of three.
        float points[] = {0, 50, 80, 1, 110, 80, 2, 80, 50};
        const std::string image = folder + "/assets/figure.png";
        RubberEffect* effect = context.isTemplateLoaded()
                                   ? RubberEffect::SetupRubberEffect(&context, image.c_str(), outline, 8, points, 9)
                                   : nullptr;
        // Null also covers a template that did not load. The non-zero result keeps the frame loop
        // from starting, so effect is not dereferenced.
        if (effect == nullptr) {
            result = fail("the template has no \"puppet\" layer");
        }
        const long long frames = static_cast<long long>(config.duration());
        const double fps = config.frameRate();
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        std::vector<uint8_t> topFirst(pixels.size());
        const size_t rowBytes = static_cast<size_t>(width) * 4;
        for (long long frame = 0; result == 0 && frame < frames; ++frame) {
            if (frame == kDragStart) {
                effect->startDrag(0);
            }
            // x goes from 50 at frame 10, where the point already sits, to 10 at frame 20, in
            // steps of 4; y stays at 80.
            if (frame >= kDragStart && frame <= kDragEnd) {
                effect->updateRubberPoint(0, Vec2(50.0f - 4.0f * static_cast<float>(frame - kDragStart), 80.0f));
            }
            context.setCurrentCompTime(TimeUnit(frame, fps));
            // The release comes after the last position and the new time are set, but before frame
            // 20 is drawn.
            if (frame == kDragEnd) {
                effect->endDrag(0);
            }
            context.draw(GLTexture());
            context.beginReadContent();
            Driver::GL()->glPixelStorei(GL_PACK_ALIGNMENT, 1);
            Driver::GL()->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            context.endReadContent();
            // glReadPixels returns the bottom row first and the PNG is written top first, so
            // output row 0 is taken from row height - 1.
            for (int y = 0; y < height; ++y) {
                std::memcpy(&topFirst[static_cast<size_t>(y) * rowBytes],
                            &pixels[static_cast<size_t>(height - 1 - y) * rowBytes], rowBytes);
            }
            std::string name;
            // The result can be ignored because main has already tried this pattern, and
            // acceptance does not depend on the frame number.
            frameName(output, frame, name);
            if (!OrvanePlayer::writeRgbaPng(name, topFirst.data(), width, height)) {
                result = fail("cannot write " + name);
            }
        }
    }
    GLContextDoneUse(glContext);
    return result;
}

} // namespace

// Exit codes: 0 for success or help, 1 when rendering fails, 2 for bad arguments.
int main(int argc, char** argv) {
    std::string folder;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // A trailing -o without a value falls through to the usage error, as does a second folder;
        // a repeated -o replaces the earlier one.
        if ((arg == "-o" || arg == "--output") && i + 1 < argc) {
            output = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && folder.empty()) {
            folder = arg;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    std::string probe;
    // The length test must come first: size() - 4 is unsigned and would wrap for a shorter name,
    // making compare throw.
    if (folder.empty() || output.size() < 4 || output.compare(output.size() - 4, 4, ".png") != 0 ||
        !frameName(output, 0, probe)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    setLoggerLevel(4);
    return render(folder, output);
}
