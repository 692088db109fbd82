// "gif2mp4": converts an animated GIF into an H.264 MP4 that keeps each
// frame's delay, through the video compositor's frame writer.

#include "Commands.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <unistd.h>

#include "InterruptGuard.h"
#include "PlayerCommon.h"
#include "foundation/FileManager.h"
#include "media/ImageLoader.h"
#include "postprocess/OutputFile.h"
#include "postprocess/QZVideoCompositor.h"

namespace OrvanePlayer {

namespace {

// A folder or a JSON document is a template or a project, not a GIF.
std::string wrongKind(const std::string& input) {
    if (Orvane::Core::FileManager::isDirectory(input)) {
        return input + " is a folder (a template?), not a GIF file";
    }
    // Only a regular file is looked into, and only its start: a FIFO is
    // never waited on, nor a huge file read.
    const int fd = Orvane::Core::FileManager::openRegular(input);
    if (fd < 0) {
        return std::string(); // told by the caller
    }
    char start[4096];
    const ssize_t got = ::read(fd, start, sizeof(start));
    ::close(fd);
    for (ssize_t i = 0; i < got; ++i) {
        if (!std::isspace(static_cast<unsigned char>(start[i]))) {
            return start[i] == '{' || start[i] == '['
                       ? input + " is a JSON document (a project?), not a GIF file"
                       : std::string();
        }
    }
    return std::string();
}

// A still picture is not something to animate: named by its format
// rather than left to the reader, which says it is neither a video nor a
// GIF. Empty for anything else.
std::string stillPicture(const std::string& input) {
    switch (Orvane::Core::ImageLoader::instance()->getImageType(input)) {
    case Orvane::Core::ImageLoader::ImageTypeJPEG:
        return "JPEG";
    case Orvane::Core::ImageLoader::ImageTypeJP2:
    case Orvane::Core::ImageLoader::ImageTypeOther:
        return "JPEG 2000";
    case Orvane::Core::ImageLoader::ImageTypeBMP:
        return "BMP";
    case Orvane::Core::ImageLoader::ImageTypePNG:
        return "PNG";
    default:
        return std::string();
    }
}

struct GifCompletion {
    std::mutex mutex;
    std::condition_variable signal;
    bool done = false;
    bool ok = false;
};

} // namespace

int runGif2Mp4(int argc, char** argv) {
    std::string input;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" || arg == "--output") {
            if (i + 1 >= argc) {
                return usageError("gif2mp4: " + arg + " needs a file name");
            }
            output = argv[++i];
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return usageError("gif2mp4: unknown option " + arg);
        } else if (input.empty()) {
            input = arg;
        } else {
            return usageError("gif2mp4: one input only");
        }
    }
    if (input.empty() || output.empty()) {
        return usageError("gif2mp4 needs IN.gif and -o OUT.mp4");
    }
    // Every failure is reported in one line of this command's own, so the
    // engine's, the host layer's and FFmpeg's lines are shown only when asked.
    applyLogLevel(0);
    // Whatever is not a GIF, however it is told, is one failure (exit 1)
    // naming the input.
    const std::string kind = wrongKind(input);
    if (!kind.empty()) {
        return failure(kind);
    }
    const std::string unreadable = unreadableFile(input);
    if (!unreadable.empty()) {
        return failure("cannot read " + input + ": " + unreadable);
    }
    const std::string still = stillPicture(input);
    if (!still.empty()) {
        return failure(input + " is a still " + still + " picture, not a GIF file");
    }
    if (const int refused = refuseInputAsOutput(output, {input})) {
        return refused;
    }
    if (const int code = checkOutput("gif2mp4", output, "MP4", ".mp4 .m4v")) {
        return code;
    }
    OutputFile out(output);
    std::string error;
    if (!out.reserve(error)) {
        return failure("cannot write " + output + ": " + error);
    }
    std::string why;
    auto compositor = QZVideoCompositor::create(input, out.partPath(), &why);
    if (compositor == nullptr) {
        return failure("cannot convert " + input + ": " +
                       (why.empty() ? "not a GIF file, or a broken one" : why));
    }
    if (InterruptGuard::interrupted()) {
        return OrvanePlayer::cancelled();
    }
    if (!compositor->isGif) {
        return failure("not a GIF file: " + input);
    }
    const int width = static_cast<int>(compositor->gifSize.width);
    const int height = static_cast<int>(compositor->gifSize.height);
    // Told before any frame is drawn, not as a file that could not be
    // written once the work is done.
    const std::string size = videoSizeProblem(width, height, "canvas");
    if (!size.empty()) {
        return failure("cannot convert " + input + ": " + size);
    }
    oddSizeWarning(width, height);
    if (!compositor->initWithOutputURL(out.partPath())) {
        return failure("cannot write " + output);
    }

    GifCompletion completion;
    compositor->writerBuffer([&completion](bool ok) {
        std::lock_guard<std::mutex> lock(completion.mutex);
        completion.ok = ok;
        completion.done = true;
        completion.signal.notify_all();
    });
    const int total = static_cast<int>(compositor->gifDelaysMs().size());
    int shown = -1;
    bool cancelled = false;
    {
        std::unique_lock<std::mutex> lock(completion.mutex);
        while (!completion.signal.wait_for(lock, std::chrono::milliseconds(100), [&] { return completion.done; })) {
            if (InterruptGuard::interrupted() && !cancelled) {
                cancelled = true;
                compositor->cancelWriting();
            }
            const int percent = total > 0 ? compositor->fedFrameCount() * 100 / total : 0;
            if (percent != shown && !quiet()) {
                shown = percent;
                std::fprintf(stderr, "\rorvane-player: gif2mp4 %d%%", percent);
            }
        }
    }
    cancelled = cancelled || InterruptGuard::interrupted();
    if (completion.ok && !cancelled && shown != 100 && !quiet()) {
        std::fprintf(stderr, "\rorvane-player: gif2mp4 100%%");
        shown = 100;
    }
    if (shown >= 0) {
        std::fputc('\n', stderr);
    }
    const std::string writerError = withOutputName(compositor->writerErrorText(), out.partPath(), output);
    compositor.reset();
    // The last look before the earlier file is replaced.
    if (cancelled || InterruptGuard::interrupted()) {
        out.discard();
        return OrvanePlayer::cancelled();
    }
    if (!completion.ok) {
        // A full disk names the output and why; other failures the input.
        return failure(writerError.rfind("cannot write ", 0) == 0
                           ? writerError
                           : "cannot convert " + input + ": the video could not be written");
    }
    if (!out.commit(error)) {
        return failure("cannot write " + output + ": " + error);
    }
    return 0;
}

const char kGif2Mp4Usage[] = "       orvane-player gif2mp4 IN.gif -o OUT.mp4\n"
                            "                           an animated GIF as H.264 keeping each frame's delay\n";

} // namespace OrvanePlayer
