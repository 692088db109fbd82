#pragma once

// A project document whose edit shows one solid colour after another: each
// segment a full-size still image for its span of seconds. Written by hand,
// as a host's saved project would read, with the images beside it.

#include <string>
#include <vector>

#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"

namespace Orvane {
namespace Test {

struct ColourSegment {
    Rgba8 colour;
    double seconds = 0.0;
};

// The document's text; the images go into `dir` as colour0.png, colour1.png...
inline std::string colourDocument(const ScopedTempDir& dir, int width, int height, int fps,
                                  const std::vector<ColourSegment>& segments) {
    std::string tracks;
    std::string ids;
    double start = 0.0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const std::string name = "colour" + std::to_string(i) + ".png";
        const Rgba8 colour = segments[i].colour;
        writeTestImage(dir.file(name), TestImageFormat::PNG32, width, height,
                       [colour](int, int) { return colour; });
        const std::string id = "track_" + std::to_string(i);
        tracks += std::string(i == 0 ? "" : ",") + "{\"type\": 0, \"base\": {\"id\": \"" + id +
                  "\", \"t_sta\": " + std::to_string(start) +
                  ", \"t_off\": 0.0, \"t_dur\": " + std::to_string(segments[i].seconds) + ", \"mat\": [" +
                  std::to_string(width / 2.0) + ", " + std::to_string(height / 2.0) +
                  ", 1, 1, 0, 1]}, \"media\": {\"speed\": 1.0, \"pack\": {\"type\": 4, \"w\": " +
                  std::to_string(width) + ", \"h\": " + std::to_string(height) + ", \"path\": \"" +
                  dir.file(name) + "\"}}}";
        ids += std::string(i == 0 ? "" : ", ") + "\"" + id + "\"";
        start += segments[i].seconds;
    }
    const long long frames = static_cast<long long>(start * fps + 0.5);
    return "{\"options\": {\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
           ", \"fps\": " + std::to_string(fps) + ", \"audio\": true}, \"composite\": [], \"base\": {\"dur_f\": " +
           std::to_string(frames) + ", \"tracks\": [" + tracks + "], \"groups\": [{\"id\": \"group_0\", \"tracks\": [" +
           ids + "]}]}}";
}

} // namespace Test
} // namespace Orvane
