// The template commands: "info" describes a template folder as JSON and
// "render" plays it into PNG images or an MP4 file.

#include "Commands.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PlayerCommon.h"
#include "composition/tree/RenderContext.h"
#include "composition/tree/TemplateAudioFeeder.h"
#include "foundation/Common.h"
#include "foundation/Log.h"
#include "foundation/TimeUnit.h"
#include "gpu/Driver.h"
#include "gpu/GLContextPool.h"
#include "platform/Mp4Writer.h"
#include "template/Config.h"
#include "template/RenderSettings.h"

using namespace Orvane::Core;

namespace OrvanePlayer {

namespace {

const char* kUsage =
    "usage: orvane-player info DIR\n"
    "       orvane-player render DIR --frame N -o out.png\n"
    "       orvane-player render DIR [--frames A-B] -o out%04d.png\n"
    "       orvane-player render DIR [--frames A-B] -o out.mp4\n"
    "options:\n"
    "  --media FILE...          files for the template's replaceable assets\n"
    "  --scale PERCENT          resolution ratio (default 100)\n"
    "  --preset NAME            x264 preset for MP4 output (default medium)\n"
    "  --crf N                  x264 constant quality for MP4 output (default 18)\n"
    "  --loglevel LEVEL         quiet, error, warning (default), info or debug\n"
    "  --help, --version\n";

// A frame-number field of an output name: "%d" or "%0Nd"; only one.
struct NamePattern {
    bool present = false;
    std::string before;
    std::string after;
    int width = 0;
};

// False when the name holds a '%' that is not one such field (or several).
bool parsePattern(const std::string& name, NamePattern& pattern) {
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            continue;
        }
        if (pattern.present) {
            return false;
        }
        size_t j = i + 1;
        int width = 0;
        if (j < name.size() && name[j] == '0') {
            ++j;
        }
        while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])) && width < 100) {
            width = width * 10 + (name[j] - '0');
            ++j;
        }
        if (j >= name.size() || name[j] != 'd' || width > 16) {
            return false;
        }
        pattern.present = true;
        pattern.before = name.substr(0, i);
        pattern.after = name.substr(j + 1);
        pattern.width = width;
        i = j;
    }
    return true;
}

std::string patternName(const NamePattern& pattern, long long frame) {
    std::string number = std::to_string(frame);
    if (static_cast<int>(number.size()) < pattern.width) {
        number.insert(0, static_cast<size_t>(pattern.width) - number.size(), '0');
    }
    return pattern.before + number + pattern.after;
}

struct Options {
    std::string command;
    std::string folder;
    std::string output;
    std::vector<std::string> media;
    long long frame = -1;
    bool hasFrames = false;
    long long firstFrame = 0;
    long long lastFrame = -1;
    long long scale = 100;
    std::string preset = "medium";
    long long crf = 18;
    int logLevel = 4;
};

// 0 when parsed; otherwise the exit code (help and version print and end).
int parseArguments(int argc, char** argv, Options& options, bool& done) {
    done = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto needValue = [&](std::string& value) -> bool {
            if (i + 1 >= argc) {
                return false;
            }
            value = argv[++i];
            return true;
        };
        std::string value;
        if (arg == "--help" || arg == "-h") {
            printUsage(gData);
            done = true;
            return 0;
        }
        if (arg == "--version") {
            std::fprintf(gData, "orvane-player %s\n", QZVersion().c_str());
            done = true;
            return 0;
        }
        if (arg == "-o" || arg == "--output") {
            if (!needValue(options.output)) return usageError("-o needs a file name");
        } else if (arg == "--frame") {
            if (!needValue(value) || !parseInt(value, options.frame) || options.frame < 0) {
                return usageError("--frame needs a frame number (0 or more)");
            }
        } else if (arg == "--frames") {
            if (!needValue(value)) return usageError("--frames needs A-B");
            const size_t dash = value.find('-', 1);
            if (dash == std::string::npos || !parseInt(value.substr(0, dash), options.firstFrame) ||
                !parseInt(value.substr(dash + 1), options.lastFrame) || options.firstFrame < 0 ||
                options.lastFrame < options.firstFrame) {
                return usageError("--frames needs A-B with 0 <= A <= B");
            }
            options.hasFrames = true;
        } else if (arg == "--media") {
            while (i + 1 < argc && std::strncmp(argv[i + 1], "-", 1) != 0) {
                options.media.push_back(argv[++i]);
            }
            if (options.media.empty()) return usageError("--media needs at least one file");
        } else if (arg == "--scale") {
            if (!needValue(value) || !parseInt(value, options.scale) || options.scale < 1 || options.scale > 1000) {
                return usageError("--scale needs a percentage from 1 to 1000");
            }
        } else if (arg == "--preset") {
            if (!needValue(options.preset) || options.preset.empty()) return usageError("--preset needs a name");
        } else if (arg == "--crf") {
            if (!needValue(value) || !parseInt(value, options.crf) || options.crf < 0 || options.crf > 51) {
                return usageError("--crf needs a number from 0 to 51");
            }
        } else if (arg == "--loglevel") {
            if (!needValue(value)) return usageError("--loglevel needs a level");
            const char* names[] = {"quiet", "error", "warning", "info", "debug"};
            const int levels[] = {0, 5, 4, 3, 2};
            int found = -1;
            for (int k = 0; k < 5; ++k) {
                if (value == names[k]) found = levels[k];
            }
            if (found < 0) return usageError("unknown log level " + value);
            options.logLevel = found;
        } else if (!arg.empty() && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty()) {
        return usageError("no command");
    }
    options.command = positional[0];
    if (options.command != "info" && options.command != "render") {
        return usageError("unknown command " + options.command);
    }
    if (positional.size() != 2) {
        return usageError(options.command + " needs exactly one template folder");
    }
    options.folder = positional[1];
    if (options.command == "render") {
        if (options.output.empty()) return usageError("render needs -o");
        const bool png = endsWith(options.output, ".png");
        const bool mp4 = endsWith(options.output, ".mp4");
        if (!png && !mp4) return usageError("the output must be a .png or .mp4 file");
        if (options.frame >= 0 && !png) return usageError("--frame needs a .png output");
        if (options.frame >= 0 && options.hasFrames) return usageError("--frame and --frames exclude each other");
        NamePattern pattern;
        if (!parsePattern(options.output, pattern)) {
            return usageError("the output name may hold one frame number field (%d or %0Nd) and no other '%'");
        }
        if (png && options.frame < 0 && !pattern.present) {
            return usageError("a .png output needs --frame N or a frame number field such as %04d");
        }
        if (options.frame >= 0 && pattern.present) {
            return usageError("--frame writes one file: leave the frame number field out");
        }
    }
    return 0;
}

// The loaded template: a Config with the caller's media and scale. Empty
// reason when it can be played.
std::string checkTemplate(Config& config) {
    if (!config.isValid()) {
        return "not a valid template folder: " + config.folder();
    }
    if ((config.templateType() & kTemplateTypeDynamic) != 0) {
        return "dynamic templates are not supported yet";
    }
    if (config.mainCompWidth() <= 0 || config.mainCompHeight() <= 0 || !(config.frameRate() > 0.0)) {
        return "the template has no usable main composition (size or frame rate is 0)";
    }
    return std::string();
}

int runInfo(const Options& options) {
    Config config(options.folder);
    const std::string reason = checkTemplate(config);
    if (!reason.empty()) {
        return failure(reason);
    }
    const double fps = config.frameRate();
    const unsigned long long frames = config.duration();
    std::string version;
    for (char c : config.version()) {
        if (c == '"' || c == '\\') {
            version += '\\';
        }
        if (static_cast<unsigned char>(c) >= 0x20) {
            version += c;
        }
    }
    std::fprintf(gData,
                 "{\"valid\": true, \"width\": %d, \"height\": %d, \"fps\": %s, \"duration\": %s, "
                 "\"frames\": %llu, \"type\": %d, \"version\": \"%s\"}\n",
                 config.mainCompWidth(), config.mainCompHeight(), numberText(fps).c_str(),
                 numberText(static_cast<double>(frames) / fps).c_str(), frames, config.templateType(),
                 version.c_str());
    std::fflush(gData);
    return 0;
}

// Renders the frames first..last (inclusive) and hands each to `sink` as
// bottom-row-first RGBA rows of width x height.
template <typename Sink>
int renderFrames(RenderContext& context, long long first, long long last, int width, int height, Sink sink) {
    const double fps = context.frameRate();
    context.setCurrentCompTime(TimeUnit(first, fps));
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    const long long count = last - first + 1;
    for (long long frame = first; frame <= last; ++frame) {
        context.draw(GLTexture());
        context.beginReadContent();
        Driver::GL()->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        Driver::GL()->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        context.endReadContent();
        const int result = sink(frame, pixels);
        if (result != 0) {
            if (count > 1) std::fputc('\n', stderr);
            return result;
        }
        if (count > 1) {
            std::fprintf(stderr, "\rorvane-player: frame %lld/%lld", frame - first + 1, count);
            std::fflush(stderr);
        }
        if (frame < last) {
            context.stepForward();
        }
    }
    if (count > 1) {
        std::fputc('\n', stderr);
    }
    return 0;
}

int runRender(const Options& options) {
    Config config(options.folder);
    if (!options.media.empty()) {
        config.setReplaceableFilePaths(options.media, false);
    }
    config.getSettings()->setResolutionRatio(static_cast<int>(options.scale));
    TemplateAudioFeeder::addMusicTrack(config);
    std::string reason = checkTemplate(config);
    if (!reason.empty()) {
        return failure(reason);
    }
    const long long frames = static_cast<long long>(config.duration());
    if (frames == 0) {
        return failure("the template's main composition has no frames");
    }
    long long first = 0;
    long long last = frames - 1;
    if (options.frame >= 0) {
        first = last = options.frame;
    } else if (options.hasFrames) {
        first = options.firstFrame;
        last = options.lastFrame;
    }
    if (last >= frames) {
        return failure("frames " + std::to_string(first) + "-" + std::to_string(last) +
                       " lie outside the template's frames 0-" + std::to_string(frames - 1));
    }
    const int width = config.outputWidth();
    const int height = config.outputHeight();
    if (width <= 0 || height <= 0) {
        return failure("the scaled size is empty");
    }

    void* glContext = GLContextGet(width, height, nullptr);
    if (glContext == nullptr) {
        return failure("no OpenGL ES context could be made");
    }
    GLContextMakeCurrent(glContext);
    int result = 0;
    {
        RenderContext context(&config, glContext, false, 0u, -1);
        if (!context.isValid() || !context.isTemplateLoaded()) {
            result = failure("the template could not be loaded");
        } else if (endsWith(options.output, ".mp4")) {
            Orvane::Platform::Mp4VideoSettings video;
            video.width = width;
            video.height = height;
            video.preset = options.preset;
            video.crf = static_cast<int>(options.crf);
            if (!Orvane::Platform::Mp4Writer::rateFromFps(config.frameRate(), video.fpsNum, video.fpsDen)) {
                result = failure("the template's frame rate cannot be written");
            } else {
                if (width % 2 != 0 || height % 2 != 0) {
                    std::fprintf(stderr,
                                 "orvane-player: warning: %dx%d is odd; the last column or row is dropped\n", width,
                                 height);
                }
                TemplateAudioFeeder audio;
                audio.prepare(context, config);
                Orvane::Platform::Mp4Writer writer;
                if (!writer.open(options.output, video, audio.audioSettings())) {
                    result = failure("cannot write " + options.output);
                } else {
                    audio.start(first);
                    result = renderFrames(context, first, last, width, height,
                                          [&](long long frame, std::vector<uint8_t>& pixels) {
                                              if (!writer.appendVideoFrame(pixels.data(), width * 4, false,
                                                                           frame - first)) {
                                                  return failure("encoding frame " + std::to_string(frame) +
                                                                 " failed");
                                              }
                                              if (!audio.appendFrameAudio(writer, frame)) {
                                                  return failure("encoding the sound of frame " +
                                                                 std::to_string(frame) + " failed");
                                              }
                                              return 0;
                                          });
                    if (!writer.finish() && result == 0) {
                        result = failure("cannot finish " + options.output);
                    }
                }
            }
        } else {
            NamePattern pattern;
            parsePattern(options.output, pattern);
            std::vector<uint8_t> topFirst(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
            const size_t rowBytes = static_cast<size_t>(width) * 4;
            result = renderFrames(context, first, last, width, height,
                                  [&](long long frame, std::vector<uint8_t>& pixels) {
                                      for (int y = 0; y < height; ++y) {
                                          std::memcpy(&topFirst[static_cast<size_t>(y) * rowBytes],
                                                      &pixels[static_cast<size_t>(height - 1 - y) * rowBytes],
                                                      rowBytes);
                                      }
                                      const std::string path =
                                          pattern.present ? patternName(pattern, frame) : options.output;
                                      if (!writeRgbaPng(path, topFirst.data(), width, height)) {
                                          return failure("cannot write " + path);
                                      }
                                      return 0;
                                  });
        }
    }
    GLContextDoneUse(glContext);
    return result;
}

} // namespace

const char* templateUsage() {
    return kUsage;
}

int runTemplateCommand(int argc, char** argv) {
    Options options;
    bool done = false;
    int result = parseArguments(argc, argv, options, done);
    if (result == 0 && !done) {
        // The logger sets itself up with the first line that passes.
        setLoggerLevel(options.logLevel);
        result = options.command == "info" ? runInfo(options) : runRender(options);
    }
    return result;
}

} // namespace OrvanePlayer
