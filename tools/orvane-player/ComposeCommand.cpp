// "compose": re-exports a video (or an animated GIF) through the video
// compositor: cut, at a lower rate, resized or transformed, described, with
// timed watermarks and music at set volumes.

#include "Commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "InterruptGuard.h"
#include "MediaCheck.h"
#include "PlayerCommon.h"
#include "audio/TrackLevels.h"
#include "foundation/FileManager.h"
#include "platform/Mp4Writer.h"
#include "postprocess/OutputFile.h"
#include "postprocess/QZVideoCompositor.h"

namespace OrvanePlayer {

namespace {

// Comma-separated finite decimals; exactly `least` to `most` of them.
bool parseNumbers(const std::string& text, size_t least, size_t most, std::vector<double>& values) {
    values.clear();
    size_t begin = 0;
    while (begin <= text.size()) {
        const size_t comma = text.find(',', begin);
        const std::string part =
            text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        char* end = nullptr;
        const double value = std::strtod(part.c_str(), &end);
        if (part.empty() || end == nullptr || *end != '\0' || !std::isfinite(value)) {
            return false;
        }
        values.push_back(value);
        if (comma == std::string::npos) {
            break;
        }
        begin = comma + 1;
    }
    return values.size() >= least && values.size() <= most;
}

// The largest --size side: the largest picture the engine encodes.
constexpr long long kMaxSide = Orvane::Platform::Mp4Writer::kMaxSide;

// Times are counted in microseconds in 64 bits, and sums of them must not
// overflow: a time past 2^53 µs (some 285 years) is refused.
constexpr double kMaxSeconds = 9007199254.740992;

bool timesInBound(const std::vector<double>& values) {
    for (const double value : values) {
        if (value > kMaxSeconds) {
            return false;
        }
    }
    return true;
}

// The usage line for an option whose time lies past the bound.
int timeTooLarge(const std::string& option, const std::string& value) {
    return usageError("compose: " + option + " takes times up to " + numberText(std::floor(kMaxSeconds)) +
                      " seconds: " + value);
}

MediaTime seconds(double value) {
    return MediaTime::fromSeconds(value, 1000000);
}

// A range given as S[,D] in seconds: no duration means up to the end (0).
MediaTimeRange rangeOf(const std::vector<double>& values) {
    return MediaTimeRange(seconds(values[0]), seconds(values.size() > 1 ? values[1] : 0.0));
}

// A volume as a track's "vol" takes one: louder than +24 dB a full-scale
// sound would only be clipped to a square wave. A larger value is held to
// the bound with a line.
float heldVolume(const std::string& option, double volume) {
    constexpr double kLoudest = Orvane::Audio::kMaxTrackVolume;
    if (volume > kLoudest) {
        warning(option + " " + numberText(volume) + " held to " + numberText(kLoudest) +
                ", the loudest a volume goes (1 is the sound as recorded)");
        volume = kLoudest;
    }
    return static_cast<float>(volume);
}

struct WatermarkItem {
    std::string path;
    bool timed = false;
    MediaTimeRange at;
};

struct MusicItem {
    std::string path;
    bool hasVolume = false;
    float volume = 1.0f;
    bool loop = false;
    bool hasAt = false;
    MediaTimeRange at;
    bool hasCut = false;
    MediaTimeRange cut;
};

struct ComposeOptions {
    std::string input;
    std::string output;
    bool hasRange = false;
    std::vector<double> range;
    int fps = 0;
    int width = 0;
    int height = 0;
    bool hasTransform = false;
    QZAffineTransform transform;
    bool hasMeta = false;
    std::string meta;
    bool hasSourceVolume = false;
    float sourceVolume = 1.0f;
    bool retry = false;
    int quality = 1;
    std::vector<WatermarkItem> watermarks;
    std::vector<MusicItem> musics;
};

bool parseQuality(const std::string& text, int& quality) {
    const char* names[] = {"low", "medium", "highest", "passthrough"};
    for (int i = 0; i < 4; ++i) {
        if (text == names[i] || text == std::to_string(i)) {
            quality = i;
            return true;
        }
    }
    return false;
}

// 0: parsed; otherwise the exit status of a usage error already printed.
int parseOptions(int argc, char** argv, ComposeOptions& options) {
    // Which item --at and the music modifiers belong to.
    enum class Last { None, Watermark, Music } last = Last::None;
    std::vector<double> numbers;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool takesValue = arg == "-o" || arg == "--output" || arg == "--range" || arg == "--fps" ||
                                arg == "--size" || arg == "--transform" || arg == "--meta" ||
                                arg == "--source-volume" || arg == "--quality" || arg == "--watermark" ||
                                arg == "--at" || arg == "--music" || arg == "--volume" || arg == "--cut";
        if (takesValue && i + 1 >= argc) {
            return usageError("compose: " + arg + " needs a value");
        }
        const std::string value = takesValue ? argv[i + 1] : std::string();
        i += takesValue ? 1 : 0;
        if (arg == "-o" || arg == "--output") {
            options.output = value;
        } else if (arg == "--range") {
            if (!parseNumbers(value, 1, 2, options.range) || options.range[0] < 0 ||
                (options.range.size() > 1 && options.range[1] <= 0)) {
                return usageError("compose: --range takes START[,DURATION] in seconds, START not negative, "
                                  "DURATION above 0: " +
                                  value);
            }
            if (!timesInBound(options.range)) {
                return timeTooLarge(arg, value);
            }
            options.hasRange = true;
        } else if (arg == "--fps") {
            long long fps = 0;
            if (!parseInt(value, fps) || fps <= 0 || fps > 1000) {
                return usageError("compose: --fps takes a whole rate above 0: " + value);
            }
            options.fps = static_cast<int>(fps);
        } else if (arg == "--size") {
            const size_t x = value.find('x');
            long long w = 0;
            long long h = 0;
            if (x == std::string::npos || !parseInt(value.substr(0, x), w) || !parseInt(value.substr(x + 1), h) ||
                w < 2 || h < 2) {
                return usageError("compose: --size takes WIDTHxHEIGHT, each 2 or more: " + value);
            }
            if (w > kMaxSide || h > kMaxSide) {
                return usageError("compose: --size takes at most " + std::to_string(kMaxSide) + "x" +
                                  std::to_string(kMaxSide) + ": " + value);
            }
            if (w % 2 != 0 || h % 2 != 0) {
                return usageError("compose: --size takes an even WIDTHxHEIGHT: " + value);
            }
            // The largest picture H.264 defines, as gif2mp4 holds a GIF's
            // canvas to: past it the encoder fails only once the job runs.
            if (w * h > QZVideoCompositor::kMaxGifVideoPixels) {
                return usageError("compose: --size " + value + ", " + std::to_string(w * h) +
                                  " pixels, is larger than the " +
                                  std::to_string(QZVideoCompositor::kMaxGifVideoPixels) +
                                  " pixels an H.264 video can hold");
            }
            options.width = static_cast<int>(w);
            options.height = static_cast<int>(h);
        } else if (arg == "--transform") {
            if (!parseNumbers(value, 6, 6, numbers)) {
                return usageError("compose: --transform takes A,B,C,D,TX,TY: " + value);
            }
            options.transform =
                QZAffineTransform{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]};
            options.hasTransform = true;
        } else if (arg == "--meta") {
            options.meta = value;
            options.hasMeta = true;
        } else if (arg == "--source-volume") {
            if (!parseNumbers(value, 1, 1, numbers) || numbers[0] < 0) {
                return usageError("compose: --source-volume takes a volume of 0 or more: " + value);
            }
            options.sourceVolume = heldVolume(arg, numbers[0]);
            options.hasSourceVolume = true;
        } else if (arg == "--retry") {
            options.retry = true;
        } else if (arg == "--quality") {
            if (!parseQuality(value, options.quality)) {
                return usageError("compose: --quality takes low, medium, highest, passthrough or 0 to 3: " +
                                  value);
            }
        } else if (arg == "--watermark") {
            options.watermarks.push_back(WatermarkItem{value, false, MediaTimeRange()});
            last = Last::Watermark;
        } else if (arg == "--music") {
            options.musics.push_back(MusicItem());
            options.musics.back().path = value;
            last = Last::Music;
        } else if (arg == "--at") {
            if (last == Last::None) {
                return usageError("compose: --at follows --watermark or --music");
            }
            if (!parseNumbers(value, last == Last::Watermark ? 2 : 1, 2, numbers) || numbers[0] < 0 ||
                (numbers.size() > 1 && numbers[1] < 0)) {
                return usageError("compose: --at takes START,DURATION in seconds, not negative: " + value);
            }
            if (!timesInBound(numbers)) {
                return timeTooLarge(arg, value);
            }
            if (last == Last::Watermark) {
                options.watermarks.back().timed = true;
                options.watermarks.back().at = rangeOf(numbers);
            } else {
                options.musics.back().hasAt = true;
                options.musics.back().at = rangeOf(numbers);
            }
        } else if (arg == "--volume" || arg == "--loop" || arg == "--cut") {
            if (last != Last::Music) {
                return usageError("compose: " + arg + " follows --music");
            }
            MusicItem& music = options.musics.back();
            if (arg == "--loop") {
                music.loop = true;
            } else if (arg == "--volume") {
                if (!parseNumbers(value, 1, 1, numbers) || numbers[0] < 0) {
                    return usageError("compose: --volume takes a volume of 0 or more: " + value);
                }
                music.hasVolume = true;
                music.volume = heldVolume(arg, numbers[0]);
            } else {
                // A length of 0 would play the music to its end: refused as
                // --range refuses a duration of 0.
                if (!parseNumbers(value, 1, 2, numbers) || numbers[0] < 0 ||
                    (numbers.size() > 1 && numbers[1] <= 0)) {
                    return usageError(
                        "compose: --cut takes START[,LENGTH] in seconds, START not negative, LENGTH "
                        "above 0: " +
                        value);
                }
                if (!timesInBound(numbers)) {
                    return timeTooLarge(arg, value);
                }
                music.hasCut = true;
                music.cut = rangeOf(numbers);
            }
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return usageError("compose: unknown option " + arg);
        } else if (options.input.empty()) {
            options.input = arg;
        } else {
            return usageError("compose: one input only");
        }
    }
    if (options.input.empty() || options.output.empty()) {
        return usageError("compose needs IN and -o OUT.mp4");
    }
    return 0;
}

void addMusic(QZVideoCompositor& compositor, const MusicItem& music) {
    const float v = music.volume;
    if (music.loop && music.hasAt) {
        compositor.addRepeatMusic(music.path, music.at, music.hasCut ? music.cut : MediaTimeRange(), v);
    } else if (music.loop && music.hasCut) {
        compositor.addRepeatMusic(music.path, music.cut, v);
    } else if (music.loop) {
        compositor.addRepeatMusic(music.path, v);
    } else if (music.hasAt || music.hasCut) {
        compositor.addMusic(music.path, music.hasAt ? music.at : MediaTimeRange(),
                            music.hasCut ? music.cut : MediaTimeRange(), v, false);
    } else if (music.hasVolume) {
        compositor.addMusic(music.path, MediaTime::zero(), compositor.mTimeRange, v);
    } else {
        compositor.addMusic(music.path);
    }
}

// One line for the first watermark or music that cannot be used: left out,
// the output would lack what was asked for.
std::string extrasProblem(const ComposeOptions& options) {
    for (const WatermarkItem& watermark : options.watermarks) {
        const std::string problem = pictureProblem(watermark.path);
        if (!problem.empty()) {
            return "cannot use --watermark " + watermark.path + ": " + problem;
        }
    }
    for (const MusicItem& music : options.musics) {
        std::string problem = unreadableFile(music.path);
        if (problem.empty()) {
            const std::unique_ptr<Orvane::Core::MediaAsset> asset =
                QZVideoCompositor::getAssetFromUrl(music.path);
            if (asset == nullptr) {
                problem = "not a sound or video file, or a broken one";
            } else if (asset->audioTracks().empty()) {
                problem = "no sound in it";
            } else {
                // A stream without a sample (a WAV header alone) is no
                // sound either: read as the mix reads it.
                problem = soundProblem(music.path);
            }
        }
        if (!problem.empty()) {
            return "cannot use --music " + music.path + ": " + problem;
        }
    }
    return std::string();
}

// Where a music file's sound ends, from the file's start: a stream that
// starts later is silent before it.
MediaTime soundEnd(const Orvane::Core::MediaAsset& asset) {
    const Orvane::Core::MediaAssetRange& sound = asset.audioTracks().front().range;
    return MediaTime(sound.start, sound.timescale) + MediaTime(sound.duration, sound.timescale);
}

// A usage line for a time that starts at or after the end of what it
// points into (the input for --range and --at, the music for --cut): the
// job would have nothing to cut, or place it where the output has ended.
std::string timePastEnd(const ComposeOptions& options, const MediaTime& inputEnd) {
    auto past = [](const std::string& option, const MediaTime& start, const std::string& file,
                   const MediaTime& end) {
        return "compose: " + option + " starts at " + numberText(start.seconds()) + " s, at or after the end of " +
               file + " (" + numberText(end.seconds()) + " s)";
    };
    if (options.hasRange && seconds(options.range[0]) >= inputEnd) {
        return past("--range", seconds(options.range[0]), options.input, inputEnd);
    }
    for (const WatermarkItem& watermark : options.watermarks) {
        if (watermark.timed && watermark.at.start >= inputEnd) {
            return past("--at", watermark.at.start, options.input, inputEnd);
        }
    }
    for (const MusicItem& music : options.musics) {
        if (music.hasAt && music.at.start >= inputEnd) {
            return past("--at", music.at.start, options.input, inputEnd);
        }
        if (!music.hasCut) {
            continue;
        }
        const std::unique_ptr<Orvane::Core::MediaAsset> asset = QZVideoCompositor::getAssetFromUrl(music.path);
        if (asset != nullptr && !asset->audioTracks().empty()) {
            const MediaTime end = soundEnd(*asset);
            if (music.cut.start >= end) {
                return past("--cut", music.cut.start, music.path, end);
            }
        }
    }
    return std::string();
}

// One warning for each --range or --at that starts before the end of the
// input but reaches past it (a length in milliseconds, say, where seconds
// are meant): the job cuts it to what the input holds.
void warnTimesPastEnd(const ComposeOptions& options, const MediaTime& inputEnd) {
    auto reaching = [&options, &inputEnd](const std::string& option, const MediaTimeRange& range) {
        if (range.duration > MediaTime::zero() && range.start + range.duration > inputEnd) {
            warning("compose: " + option + " " + numberText(range.start.seconds()) + "," +
                    numberText(range.duration.seconds()) + " ends at " +
                    numberText((range.start + range.duration).seconds()) + " s, past the end of " +
                    options.input + " (" + numberText(inputEnd.seconds()) + " s); it is cut there");
        }
    };
    if (options.hasRange) {
        reaching("--range", rangeOf(options.range));
    }
    for (const WatermarkItem& watermark : options.watermarks) {
        if (watermark.timed) {
            reaching("--at", watermark.at);
        }
    }
    for (const MusicItem& music : options.musics) {
        if (music.hasAt) {
            reaching("--at", music.at);
        }
    }
}

// The compositor draws the picture through its transform onto a canvas of
// the output size, so a size alone would crop or pad. This transform scales
// the upright picture (the input's own turn included) to fit the size,
// centred.
QZAffineTransform fitTransform(const QZVideoCompositor& compositor, const QZSize& size) {
    const QZSize upright = compositor.mRenderSize;
    const QZAffineTransform turn = compositor.mRenderTransform;
    if (!(upright.width > 0.0) || !(upright.height > 0.0)) {
        return turn;
    }
    const double scale = std::min(size.width / upright.width, size.height / upright.height);
    return QZAffineTransform{turn.a * scale,
                             turn.b * scale,
                             turn.c * scale,
                             turn.d * scale,
                             turn.tx * scale + (size.width - upright.width * scale) / 2.0,
                             turn.ty * scale + (size.height - upright.height * scale) / 2.0};
}

// Applies the settings, then the watermarks and music in order (each one
// checked by extrasProblem).
void configure(QZVideoCompositor& compositor, const ComposeOptions& options) {
    if (options.hasRange) {
        const MediaTime start = seconds(options.range[0]);
        const MediaTime duration =
            options.range.size() > 1 ? seconds(options.range[1]) : compositor.mTimeRange.end() - start;
        compositor.setOutputRange(MediaTimeRange(start, duration));
    }
    if (options.fps > 0) {
        compositor.setOutputFrameRate(options.fps);
    }
    if (options.width > 0) {
        const QZSize size{static_cast<double>(options.width), static_cast<double>(options.height)};
        if (!options.hasTransform) {
            compositor.setOutputTransform(fitTransform(compositor, size));
        }
        compositor.setOutputSize(size);
    }
    if (options.hasTransform) {
        compositor.setOutputTransform(options.transform);
    }
    if (options.hasMeta) {
        compositor.setOutputMetaString(options.meta);
    }
    if (options.hasSourceVolume) {
        compositor.setSourceVolume(options.sourceVolume);
    }
    compositor.setNeedRetryWhenSomeError(options.retry);
    for (const WatermarkItem& watermark : options.watermarks) {
        if (watermark.timed) {
            compositor.addWatermark(watermark.path, watermark.at);
        } else {
            compositor.addWatermark(watermark.path);
        }
    }
    for (const MusicItem& music : options.musics) {
        const std::unique_ptr<Orvane::Core::MediaAsset> asset =
            QZVideoCompositor::getAssetFromUrl(music.path);
        if (asset == nullptr || asset->audioTracks().empty()) {
            continue;
        }
        // The looping forms take a part of the music with a length: a part
        // without one runs to the music's end.
        MusicItem item = music;
        if (item.loop && (item.hasAt || item.hasCut) && !(item.cut.duration > MediaTime::zero())) {
            item.cut.duration = soundEnd(*asset) - item.cut.start;
            item.hasCut = true;
        }
        addMusic(compositor, item);
    }
}

struct Completion {
    std::mutex mutex;
    std::condition_variable signal;
    bool done = false;
    bool ok = false;
};

} // namespace

int runCompose(int argc, char** argv) {
    ComposeOptions options;
    const int parsed = parseOptions(argc, argv, options);
    if (parsed != 0) {
        return parsed;
    }
    // Failures are reported in one line of this command's own; the
    // engine's lines are shown only when asked.
    applyLogLevel(0);
    if (Orvane::Core::FileManager::isDirectory(options.input)) {
        return usageError("compose: " + options.input + " is a folder, not a video or GIF file");
    }
    const std::string unreadable = unreadableFile(options.input);
    if (!unreadable.empty()) {
        return failure("cannot read " + options.input + ": " + unreadable);
    }
    std::vector<std::string> inputs = {options.input};
    for (const WatermarkItem& watermark : options.watermarks) {
        inputs.push_back(watermark.path);
    }
    for (const MusicItem& music : options.musics) {
        inputs.push_back(music.path);
    }
    if (const int refused = refuseInputAsOutput(options.output, inputs)) {
        return refused;
    }
    if (const int code = checkOutput("compose", options.output, "MP4", ".mp4 .m4v")) {
        return code;
    }
    const std::string problem = extrasProblem(options);
    if (!problem.empty()) {
        return failure(problem);
    }
    OutputFile out(options.output);
    std::string error;
    if (!out.reserve(error)) {
        return failure("cannot write " + options.output + ": " + error);
    }
    std::string why;
    auto compositor = QZVideoCompositor::create(options.input, out.partPath(), &why);
    if (compositor == nullptr) {
        return failure("cannot read " + options.input + ": " +
                       (why.empty() ? "not a video or GIF file, or a broken one" : why));
    }
    // Without --size the output takes the input's upright size, which the
    // encoder must be able to take.
    if (options.width == 0) {
        const std::string size = videoSizeProblem(std::llround(compositor->mRenderSize.width),
                                                  std::llround(compositor->mRenderSize.height), "picture");
        if (!size.empty()) {
            return failure("cannot compose " + options.input + ": " + size + "; give --size");
        }
    }
    const std::string pastEnd = timePastEnd(options, compositor->mTimeRange.end());
    if (!pastEnd.empty()) {
        return usageError(pastEnd);
    }
    warnTimesPastEnd(options, compositor->mTimeRange.end());
    // The compositor only lowers a rate: frames it does not have are not made up.
    if (options.fps > compositor->mFrameRate && compositor->mFrameRate > 0) {
        warning("--fps " + std::to_string(options.fps) + " is above the " + std::to_string(compositor->mFrameRate) +
                " fps of " + options.input + "; the source's rate is kept");
    }
    configure(*compositor, options);

    Completion completion;
    compositor->finish(options.quality, [&completion](bool ok) {
        std::lock_guard<std::mutex> lock(completion.mutex);
        completion.ok = ok;
        completion.done = true;
        completion.signal.notify_all();
    });
    int shown = -1;
    bool cancelled = false;
    {
        std::unique_lock<std::mutex> lock(completion.mutex);
        while (!completion.signal.wait_for(lock, std::chrono::milliseconds(100),
                                           [&] { return completion.done; })) {
            if (InterruptGuard::interrupted() && !cancelled) {
                cancelled = true;
                compositor->cancel();
            }
            const int percent = static_cast<int>(compositor->progress() * 100.0f);
            if (percent != shown && !quiet()) {
                shown = percent;
                std::fprintf(stderr, "\rorvane-player: compose %d%%", percent);
            }
        }
    }
    cancelled = cancelled || InterruptGuard::interrupted();
    if (completion.ok && !cancelled && shown != 100 && !quiet()) {
        std::fprintf(stderr, "\rorvane-player: compose 100%%");
        shown = 100;
    }
    if (shown >= 0) {
        std::fputc('\n', stderr);
    }
    const std::string exportError = withOutputName(compositor->errorText(), out.partPath(), options.output);
    const std::string fallback = compositor->passthroughFallbackReason();
    compositor.reset();
    // The last look before the earlier file is replaced.
    if (cancelled || InterruptGuard::interrupted()) {
        out.discard();
        return OrvanePlayer::cancelled();
    }
    if (!completion.ok) {
        return failure("Export video error: " +
                       (exportError.empty() ? "the video could not be written" : exportError));
    }
    if (!out.commit(error)) {
        return failure("cannot write " + options.output + ": " + error);
    }
    if (!fallback.empty()) {
        warning("passthrough not possible: " + fallback + "; re-encoded at the highest quality");
    }
    return 0;
}

const char kComposeUsage[] = "       orvane-player compose IN -o OUT.mp4 [--range S[,D]] [--fps N] [--size "
                             "WxH] [--transform A,B,C,D,TX,TY]\n"
                             "                           [--meta TEXT] [--source-volume V] [--retry] "
                             "[--quality low|medium|highest|passthrough]\n"
                             "                           [--watermark PNG [--at S,D]]... [--music FILE "
                             "[--volume V] [--loop] [--at A[,W]]\n"
                             "                           [--cut S[,L]]]...\n"
                             "                           re-exports a video or GIF cut, re-timed, resized or "
                             "turned, with watermarks and music\n";

} // namespace OrvanePlayer
