// "reverse": a clip reversed, picture and sound, through the reverser;
// "extract-audio": a clip's sound alone as an M4A file.

#include "Commands.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include "InterruptGuard.h"
#include "PlayerCommon.h"
#include "foundation/FileManager.h"
#include "media/VideoFrameReader.h"
#include "platform/MainQueue.h"
#include "postprocess/OutputFile.h"
#include "postprocess/QZReverseVideo.h"

namespace OrvanePlayer {

namespace {

// IN -o OUT, nothing else, OUT named for one of `extensions`. Answers 0
// when parsed, else the exit code.
int parseInOut(const char* name, const char* format, const char* extensions, int argc, char** argv,
               std::string& input, std::string& output) {
    const std::string command = name;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" || arg == "--output") {
            // The argument after -o is taken whatever it starts with, so "-o -x.mp4" names the
            // output "-x.mp4" and is not refused as an option.
            if (i + 1 >= argc) {
                return usageError(command + ": " + arg + " needs a file name");
            }
            // Stepping i here keeps the loop from reading the name again as the input. A repeated
            // -o replaces the earlier name.
            output = argv[++i];
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            // A lone "-" passes as an input name. An empty argument passes too, but leaves input
            // empty, so a later argument can still fill it.
            return usageError(command + ": unknown option " + arg);
        } else if (input.empty()) {
            input = arg;
        } else {
            return usageError(command + ": one input only");
        }
    }
    // Tests the strings, not whether the options were seen, so names given as "" are refused here
    // as well.
    if (input.empty() || output.empty()) {
        return usageError(command + " needs IN and -o OUT");
    }
    // Asked before the readability test, so that a folder is answered as a usage error in its own
    // words.
    if (Orvane::Core::FileManager::isDirectory(input)) {
        return usageError(command + ": " + input + " is a folder, not a video file");
    }
    const std::string unreadable = unreadableFile(input);
    if (!unreadable.empty()) {
        return failure("cannot read " + input + ": " + unreadable);
    }
    if (const int refused = refuseInputAsOutput(output, {input})) {
        return refused;
    }
    if (const int code = checkOutput(command, output, format, extensions)) {
        return code;
    }
    // The sound and the forward picture are written there first.
    if (const int refused = refuseWithoutTempFolder()) {
        return refused;
    }
    // Failures are reported in one line of the command's own; the engine's
    // lines are shown only when asked.
    applyLogLevel(0);
    // On a nonzero code input and output may already be filled; callers use them only after 0.
    return 0;
}

// Why the file cannot be reversed (the reverser itself would only say
// that it has no output); empty when it is a video that lasts some time,
// whose upright picture size `width` x `height` then gets.
std::string notReversible(const std::string& path, int& width, int& height) {
    // The context belongs to this function from here on; the single close below comes before every
    // later return.
    AVFormatContext* format = Orvane::Core::VideoFrameReader::openFile(path);
    if (format == nullptr) {
        return "not a video file, or a broken one";
    }
    // A cover picture attached to a video is not its picture: the reverser
    // reads the first video stream that is not one, as every other reader
    // of the engine does.
    bool video = false;
    // Remembers that a cover was seen, only to choose the message when no real video stream turns
    // up.
    bool picture = false;
    std::string size;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            const bool attached = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
            // Holds for the first stream that is not a cover. The video flag is raised only after
            // this test; raised before it, the size would never be taken.
            if (!attached && !video) {
                size = videoSizeProblem(stream->codecpar->width, stream->codecpar->height, "picture");
                const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
                // The angle is in degrees, and NaN for a matrix that cannot be inverted, which the
                // isfinite test keeps away from lround.
                const double turn =
                    matrix != nullptr ? av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix)) : 0.0;
                // An odd number of quarter turns swaps the sides: 90 gives 1, so 1920x1080 becomes
                // 1080x1920, while 180 gives 2 and changes nothing. For -90 the remainder is -1,
                // hence the comparison with 0 and not with 1.
                const bool quarter = std::isfinite(turn) && std::lround(turn / 90.0) % 2 != 0;
                width = quarter ? stream->codecpar->height : stream->codecpar->width;
                height = quarter ? stream->codecpar->width : stream->codecpar->height;
            }
            video = video || !attached;
            picture = picture || attached;
        }
    }
    // An unknown duration is a negative value in FFmpeg, so it counts as lasting no time. This and
    // the demuxer's name are taken now because closing sets format to null.
    const bool lasts = format->duration > 0;
    const std::string demuxer = format->iformat != nullptr ? format->iformat->name : "";
    avformat_close_input(&format);
    if (!video) {
        return picture ? "a still picture, not a video" : "no video track in it";
    }
    // Matches parts of names, as FFmpeg has one demuxer per picture format, such as png_pipe. A
    // picture can report a duration of one frame, so the duration test alone would not stop it.
    if (demuxer.find("image2") != std::string::npos || demuxer.find("_pipe") != std::string::npos) {
        return "a still picture, not a video";
    }
    if (!size.empty()) {
        return size;
    }
    return lasts ? std::string() : "the video lasts no time";
}

// A file that cannot be opened answers false, the same as one without sound.
bool hasAudioTrack(const std::string& path) {
    bool audio = false;
    if (AVFormatContext* format = Orvane::Core::VideoFrameReader::openFile(path)) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            audio = audio || format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        }
        avformat_close_input(&format);
    }
    return audio;
}

} // namespace

// Runs the reverser asynchronously and turns its callbacks into a blocking command by pumping a
// queue on this thread. The callbacks write plain locals without a lock, which relies on their
// running from that queue.
int runReverse(int argc, char** argv) {
    std::string input;
    std::string output;
    if (const int code = parseInOut("reverse", "MP4", ".mp4 .m4v", argc, argv, input, output)) {
        return code;
    }
    int width = 0;
    int height = 0;
    const std::string why = notReversible(input, width, height);
    if (!why.empty()) {
        return failure("cannot reverse " + input + ": " + why);
    }
    oddSizeWarning(width, height);
    // In place before the reverser is made and removed only after it is destroyed, so the queue
    // covers its whole life.
    auto queue = std::make_shared<Orvane::Platform::ManualMainQueue>();
    Orvane::Platform::MainQueue::install(queue);
    auto reverser = QZReverseVideo::create(input, output);
    bool done = false;
    int shown = -1;
    reverser->exportAsynchronously([&done]() { done = true; },
                                   [&shown](float progress) {
                                       // Rounds down, so 0.999 shows 99 and 100 appears only at
                                       // full progress. Starting shown at -1 lets 0 be printed.
                                       const int percent = static_cast<int>(std::floor(progress * 100.0f));
                                       if (percent != shown && !quiet()) {
                                           shown = percent;
                                           std::fprintf(stderr, "\rorvane-player: reversing %d%%", percent);
                                       }
                                   });
    bool cancelled = false;
    while (!done) {
        queue->runUntil([&done]() { return done; }, std::chrono::milliseconds(100));
        // Looked at between slices of up to 100 ms, and the cancel is sent once. The loop still
        // waits for done, because the callbacks hold references to locals of this function.
        if (!done && !cancelled && InterruptGuard::interrupted()) {
            cancelled = true;
            reverser->cancelExport();
        }
    }
    // Runs what is still queued while the locals the callbacks refer to exist.
    queue->runPending();
    if (shown >= 0) {
        std::fputc('\n', stderr);
    }
    // Status and error are copied out because the reverser is destroyed before they are judged.
    const int status = reverser->status();
    const auto error = reverser->error();
    reverser.reset();
    Orvane::Platform::MainQueue::install(nullptr);
    // The local flag hides the function of the same name, hence the qualified call below.
    if (cancelled || status == QZReverseVideo::kStatusCancelled) {
        return OrvanePlayer::cancelled();
    }
    if (status != QZReverseVideo::kStatusCompleted) {
        return failure("cannot reverse " + input + ": " + (error ? error->message() : std::string("failed")));
    }
    return 0;
}

int runExtractAudio(int argc, char** argv) {
    std::string input;
    std::string output;
    if (const int code = parseInOut("extract-audio", "M4A", ".m4a .mp4", argc, argv, input, output)) {
        return code;
    }
    if (!hasAudioTrack(input)) {
        return failure("no audio track in " + input);
    }
    OutputFile out(output);
    std::string error;
    if (!out.reserve(error)) {
        return failure("cannot write " + output + ": " + error);
    }
    // The sound is written straight into the part file: nothing the length
    // of the input goes through the temporary folder.
    auto reverser = QZReverseVideo::create(input, out.partPath());
    // Unlike in runReverse, no queue is pumped here, so the result is handed over under a lock.
    std::mutex mutex;
    std::condition_variable signal;
    bool called = false;
    bool ok = false;
    reverser->accessAudioFromVideoCompletion([&](const std::string&, bool success) {
        std::lock_guard<std::mutex> lock(mutex);
        ok = success;
        called = true;
        // Notified with the lock held, so the waiter cannot move on and destroy signal during the
        // call.
        signal.notify_all();
    }, out.partPath());
    int shown = -1;
    bool stopped = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Gives false after 100 ms without the callback, which runs the body for one look at
        // interrupt and progress; true ends the loop.
        while (!signal.wait_for(lock, std::chrono::milliseconds(100), [&]() { return called; })) {
            if (InterruptGuard::interrupted() && !stopped) {
                stopped = true;
                reverser->cancelAudioExport();
            }
            const int percent = static_cast<int>(std::floor(reverser->audioExportProgress() * 100.0f));
            if (percent != shown && !quiet()) {
                shown = percent;
                std::fprintf(stderr, "\rorvane-player: extract-audio %d%%", percent);
            }
        }
    }
    // An export that ends within the first wait has shown no percentage yet, and a longer one may
    // have stopped at, say, 97; both get a closing 100.
    if (ok && !InterruptGuard::interrupted() && shown != 100 && !quiet()) {
        std::fprintf(stderr, "\rorvane-player: extract-audio 100%%");
        shown = 100;
    }
    if (shown >= 0) {
        std::fputc('\n', stderr);
    }
    // Read before the reverser goes, which in turn happens before the part file is discarded or
    // committed.
    const std::string writeError = reverser->audioExportError();
    reverser.reset();
    // The last look before the earlier file is replaced.
    if (InterruptGuard::interrupted()) {
        out.discard();
        return cancelled();
    }
    // The reverser was given only the part path, so its message goes through withOutputName with
    // both names.
    if (!ok) {
        return failure("cannot extract the sound of " + input +
                       (writeError.empty() ? "" : ": " + withOutputName(writeError, out.partPath(), output)));
    }
    if (!out.commit(error)) {
        return failure("cannot write " + output + ": " + error);
    }
    return 0;
}

// The seven leading spaces line the command up with the text after "usage: " in the template
// usage.
const char kReverseUsage[] = "       orvane-player reverse IN -o OUT.mp4\n"
                             "                           the clip played backwards, picture and sound\n";
const char kExtractAudioUsage[] =
    "       orvane-player extract-audio IN -o OUT.m4a\n"
    "                           the clip's sound alone, from its first sample (a sound\n"
    "                           that starts later than the picture starts the file)\n";

} // namespace OrvanePlayer
