#include "FrameOutput.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PlayerCommon.h"
#include "gpu/Driver.h"
#include "platform/Mp4Writer.h"

using namespace Orvane::Core;

namespace OrvanePlayer {

namespace {

void progress(long long frame, long long first, long long count) {
    if (count > 1 && !quiet()) {
        std::fprintf(stderr, "\rorvane-player: frame %lld/%lld", frame - first + 1, count);
        std::fflush(stderr);
    }
}

int writeMp4(ExportFrameSource& source, const Options& options, long long first, long long last, int width,
             int height, TemplateAudioFeeder* audio) {
    Orvane::Platform::Mp4VideoSettings video;
    video.width = width;
    video.height = height;
    video.preset = options.preset;
    video.crf = static_cast<int>(options.crf);
    if (!Orvane::Platform::Mp4Writer::rateFromFps(source.frameRate(), video.fpsNum, video.fpsDen)) {
        return failure("the frame rate cannot be written");
    }
    if (width % 2 != 0 || height % 2 != 0) {
        warning(std::to_string(width) + "x" + std::to_string(height) +
                " is odd; the last column or row is dropped");
    }
    const long long count = last - first + 1;
    Mp4Exporter exporter(source);
    exporter.setFrameCallback([&](long long frame) { progress(frame, first, count); });
    if (audio != nullptr) {
        audio->start(first);
        exporter.setAudio(audio->audioSettings(), [audio](Orvane::Platform::Mp4Writer& writer, long long frame) {
            return audio->appendFrameAudio(writer, frame);
        });
    }
    const bool exported = exporter.run(options.output, video, first, last);
    if (count > 1 && !quiet()) {
        std::fputc('\n', stderr);
    }
    return exported ? 0 : failure(exporter.error());
}

int writePngs(ExportFrameSource& source, const Options& options, long long first, long long last, int width,
              int height) {
    NamePattern pattern;
    parsePattern(options.output, pattern);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(height));
    std::vector<uint8_t> topFirst(pixels.size());
    const long long count = last - first + 1;
    source.seekFrame(first);
    int result = 0;
    for (long long frame = first; frame <= last && result == 0; ++frame) {
        source.drawFrame();
        source.beginRead();
        Driver::GL()->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        Driver::GL()->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        source.endRead();
        for (int y = 0; y < height; ++y) {
            std::memcpy(&topFirst[static_cast<size_t>(y) * rowBytes],
                        &pixels[static_cast<size_t>(height - 1 - y) * rowBytes], rowBytes);
        }
        const std::string path = pattern.present ? patternName(pattern, frame) : options.output;
        if (!writeRgbaPng(path, topFirst.data(), width, height)) {
            result = failure("cannot write " + path);
            break;
        }
        progress(frame, first, count);
        if (frame < last) {
            source.stepForward();
        }
    }
    if (count > 1 && !quiet()) {
        std::fputc('\n', stderr);
    }
    return result;
}

} // namespace

int writeFrames(ExportFrameSource& source, const Options& options, long long first, long long last, int width,
                int height, TemplateAudioFeeder* audio) {
    if (endsWith(options.output, ".mp4")) {
        return writeMp4(source, options, first, last, width, height, audio);
    }
    return writePngs(source, options, first, last, width, height);
}

} // namespace OrvanePlayer
