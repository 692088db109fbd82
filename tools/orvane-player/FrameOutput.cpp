/*
 * Draws a range of frames from a source and writes them either into one MP4 or as PNG pictures,
 * chosen by the ending of the output name. Both ways first refuse an output that is also an input,
 * then reserve a part file, write into it, and commit it over the real name only after a last
 * check for an interrupt. The MP4 way hands the frame loop to the exporter and is called back for
 * progress, stopping and sound. The PNG way runs the loop itself, so it must prepare and seek the
 * source before drawing, and step it between frames.
 */
#include "FrameOutput.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "InterruptGuard.h"
#include "PlayerCommon.h"
#include "gpu/Driver.h"
#include "gpu/GLAllocationFailure.h"
#include "platform/Mp4Writer.h"
#include "postprocess/OutputFile.h"

using namespace Orvane::Core;

namespace OrvanePlayer {

namespace {

// Shows a position within the range, not the frame's own number: with first 30 and count 10, frame
// 34 prints 5/10. The carriage return keeps rewriting one line, so the callers end it with a
// newline under the same condition.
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
    // The rate is turned into a fraction before anything is reserved, so a rate that has none ends
    // the run with no output touched.
    if (!Orvane::Platform::Mp4Writer::rateFromFps(source.frameRate(), video.fpsNum, video.fpsDen)) {
        return failure("the frame rate cannot be written");
    }
    oddSizeWarning(width, height);
    const long long count = last - first + 1;
    if (InterruptGuard::interrupted()) {
        return cancelled();
    }
    if (const int refused = refuseInputAsOutput(options.output, options.inputs, options.shownOutput)) {
        return refused;
    }
    OutputFile out(options.output);
    std::string error;
    if (!out.reserve(error)) {
        return failure("cannot write " + options.output + ": " + error);
    }
    Mp4Exporter exporter(source);
    // The callbacks hold references to this function's locals, which is sound because the exporter
    // is itself a local and runs before they go.
    exporter.setFrameCallback([&](long long frame) { progress(frame, first, count); });
    exporter.setStopCheck([] { return InterruptGuard::interrupted(); });
    if (audio != nullptr) {
        // The range may begin past frame 0, so the sound is started at the same first frame as the
        // picture before the run asks for any.
        audio->start(first);
        exporter.setAudio(audio->audioSettings(), [audio](Orvane::Platform::Mp4Writer& writer, long long frame) {
            return audio->appendFrameAudio(writer, frame);
        });
    }
    const bool exported = exporter.run(out.partPath(), video, first, last);
    if (count > 1 && !quiet()) {
        std::fputc('\n', stderr);
    }
    // The last look before the earlier file is replaced.
    if (InterruptGuard::interrupted()) {
        return cancelled();
    }
    // Tested after the interrupt, so a run the user stopped ends as cancelled and not as an export
    // error.
    if (!exported) {
        // Told by the name the user gave, not the hidden part file's.
        return failure(withOutputName(exporter.error(), out.partPath(), options.output));
    }
    if (!out.commit(error)) {
        return failure("cannot write " + options.output + ": " + error);
    }
    return 0;
}

int writePngs(ExportFrameSource& source, const Options& options, long long first, long long last, int width,
              int height) {
    NamePattern pattern;
    parsePattern(options.output, pattern);
    NamePattern shownPattern;
    const bool shownAs = !options.shownOutput.empty() && parsePattern(options.shownOutput, shownPattern);
    // Four bytes a pixel, widened before multiplying so the sizes are not worked out in int: 1920
    // x 1080 gives rows of 7680 bytes and a buffer of 8294400.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(height));
    std::vector<uint8_t> topFirst(pixels.size());
    const long long count = last - first + 1;
    // Every frame goes to a part file beside its name; all of them are
    // renamed over their names once the last one is written, so a failed or
    // cancelled run leaves earlier frames as they were.
    std::vector<std::unique_ptr<OutputFile>> files;
    // All names are checked before the source is prepared, so a refusal on the last one costs no
    // drawing.
    for (long long frame = first; frame <= last; ++frame) {
        const std::string path = pattern.present ? patternName(pattern, frame) : options.output;
        if (const int refused = refuseOutput(path)) {
            return refused;
        }
        const std::string shown = !shownAs              ? std::string()
                                  : shownPattern.present ? patternName(shownPattern, frame)
                                                         : options.shownOutput;
        if (const int refused = refuseInputAsOutput(path, options.inputs, shown)) {
            return refused;
        }
        files.push_back(std::make_unique<OutputFile>(path));
    }
    std::string unreadable;
    if (!source.prepare(width, height, unreadable)) {
        return failure("cannot read the frames: " + unreadable);
    }
    source.seekFrame(first);
    int result = 0;
    for (long long frame = first; frame <= last && result == 0; ++frame) {
        if (InterruptGuard::interrupted()) {
            break;
        }
        // The list starts at the first frame of the range: with first 100, frame 103 uses entry 3.
        OutputFile& file = *files[static_cast<size_t>(frame - first)];
        std::string error;
        if (!file.reserve(error)) {
            result = failure("cannot write " + file.path() + ": " + error);
            break;
        }
        source.drawFrame();
        // A frame drawn without a render target or a texture it needed
        // would be written with parts missing (black where they belong).
        const std::string missing = GLAllocationFailure::take();
        if (!missing.empty()) {
            result = failure(GLAllocationFailure::message(missing));
            break;
        }
        source.beginRead();
        // Rows must be packed without padding to match rowBytes. An alignment of 8 left set
        // elsewhere would pad a 3-pixel row from 12 bytes to 16 and overrun the buffer.
        Driver::GL()->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        Driver::GL()->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        source.endRead();
        // OpenGL returns the bottom row first and PNG wants the top one first, so at height 1080
        // output row 0 is copied from row 1079.
        for (int y = 0; y < height; ++y) {
            std::memcpy(&topFirst[static_cast<size_t>(y) * rowBytes],
                        &pixels[static_cast<size_t>(height - 1 - y) * rowBytes], rowBytes);
        }
        if (!writeRgbaPng(file.partPath(), topFirst.data(), width, height, &error)) {
            result = failure("cannot write " + file.path() + ": " + error);
            break;
        }
        progress(frame, first, count);
        // No step after the last frame, so the source is never moved past the range.
        if (frame < last) {
            source.stepForward();
        }
    }
    if (count > 1 && !quiet()) {
        std::fputc('\n', stderr);
    }
    // An interrupt leaves the loop with result still 0. It has to become a cancel here, or the
    // renames below would run on an unfinished set; an earlier error keeps its own code.
    if (result == 0 && InterruptGuard::interrupted()) {
        result = cancelled();
    }
    for (size_t i = 0; i < files.size() && result == 0; ++i) {
        std::string error;
        if (!files[i]->commit(error)) {
            result = failure("cannot write " + files[i]->path() + ": " + error);
        }
    }
    return result;
}

} // namespace

int writeFrames(ExportFrameSource& source, const Options& options, long long first, long long last, int width,
                int height, TemplateAudioFeeder* audio) {
    // Sound goes only to the MP4; for any other ending the feeder is left unused.
    if (endsWith(options.output, ".mp4")) {
        return writeMp4(source, options, first, last, width, height, audio);
    }
    return writePngs(source, options, first, last, width, height);
}

} // namespace OrvanePlayer
