/*
 * Holds what the commands share: the data stream and its first write error, log thresholds,
 * one-line diagnostics that double as exit codes, and helpers for numbers, paths, outputs and PNG
 * files. FFmpeg's lines pass through a callback that maps their level, joins their pieces and
 * hands whole lines to the engine's log. The message functions escape their text first, and
 * usageError and failure return the exit code, so a caller can print and return in one statement.
 */
#include "PlayerCommon.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <png.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "media/HostLog.h"
#include "media/VideoFrameReader.h"
#include "platform/Mp4Writer.h"
#include "platform/TempFolder.h"
#include "postprocess/OutputFile.h"
#include "postprocess/QZVideoCompositor.h"

namespace OrvanePlayer {

FILE* gData = stdout;

namespace {
std::string gDataError;
} // namespace

void flushData() {
    // Cleared so that a stale errno is never taken for the reason. If an earlier write failed but
    // this flush succeeds, ferror still reports it while errno stays 0, and the text falls back to
    // "write error".
    errno = 0;
    if ((std::fflush(gData) != 0 || std::ferror(gData) != 0) && gDataError.empty()) {
        gDataError = errno != 0 ? std::strerror(errno) : "write error";
    }
}

std::string dataError() {
    return gDataError;
}
int gLogLevel = -1;

namespace {

void engineLog(int level, const char* format, ...) ORVANE_PRINTF_FORMAT(2, 3);
void engineLog(int level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Orvane::Core::JWPrintLog(level, format, arguments);
    va_end(arguments);
}

// FFmpeg's levels on the engine's (6 fatal ... 1 trace).
int engineLevel(int ffmpegLevel) {
    // FFmpeg's numbers fall as severity rises and the engine's do the opposite, so the tests must
    // run from the most severe down. A level between two names takes the next less severe one:
    // AV_LOG_VERBOSE lies above INFO and below DEBUG and gives 2.
    if (ffmpegLevel <= AV_LOG_FATAL) return 6;
    if (ffmpegLevel <= AV_LOG_ERROR) return 5;
    if (ffmpegLevel <= AV_LOG_WARNING) return 4;
    if (ffmpegLevel <= AV_LOG_INFO) return 3;
    if (ffmpegLevel <= AV_LOG_DEBUG) return 2;
    return 1;
}

// FFmpeg writes a line in pieces; each thread's pieces are joined here and
// the whole line goes to the engine's log.
void ffmpegLine(void* context, int ffmpegLevel, const char* format, va_list arguments) {
    const int level = engineLevel(ffmpegLevel);
    const int threshold = Orvane::Core::Log::LOGGER_LOG_LEVEL.load();
    // Zero means off and needs its own test, because no level is below 0.
    if (threshold == 0 || level < threshold) {
        return;
    }
    // FFmpeg updates this flag on each call to say whether the next piece begins a line, so it
    // must survive between calls; otherwise the prefix would turn up in the middle of joined
    // lines.
    thread_local int printPrefix = 1;
    thread_local std::string pending;
    char piece[1024];
    av_log_format_line2(context, ffmpegLevel, format, arguments, piece, sizeof(piece), &printPrefix);
    pending += piece;
    if (!pending.empty() && pending.back() == '\n') {
        pending.pop_back();
        // The joined line may hold percent signs, so it goes in as an argument and not as the
        // format. It is logged at the level of its last piece.
        engineLog(level, "%s", pending.c_str());
        pending.clear();
    }
}

} // namespace

// An unknown name leaves `level` as it was.
bool parseLogLevel(const std::string& name, int& level) {
    const char* names[] = {"quiet", "error", "warning", "info", "debug"};
    const int levels[] = {0, 5, 4, 3, 2};
    for (int k = 0; k < 5; ++k) {
        if (name == names[k]) {
            level = levels[k];
            return true;
        }
    }
    return false;
}

const char* logLevelNames() {
    return "quiet, error, warning, info or debug";
}

void silenceLog() {
    // The host layer's threshold has no "off": above every level.
    Orvane::Core::HostLogSetLevel(7);
    Orvane::Core::setLoggerLevel(0);
}

void applyLogLevel(int fallback) {
    // Zero counts as a given level, since quiet is a choice of its own; only a negative value
    // falls back.
    const int level = gLogLevel >= 0 ? gLogLevel : fallback;
    if (level <= 0) {
        silenceLog();
    } else {
        Orvane::Core::HostLogSetLevel(level);
    }
}

bool quiet() {
    return gLogLevel == 0;
}

void warning(const std::string& text) {
    if (!quiet()) {
        std::fprintf(stderr, "orvane-player: warning: %s\n", printable(text).c_str());
    }
}

std::string videoSizeProblem(long long width, long long height, const std::string& what) {
    constexpr long long kMaxSide = Orvane::Platform::Mp4Writer::kMaxSide;
    const std::string size = "its " + std::to_string(width) + "x" + std::to_string(height) + " " + what;
    // The order matters: once both sides are known to be within kMaxSide, their product below
    // cannot overflow. The area needs its own test, as 16384x16384 passes the side limit yet has
    // 268435456 pixels.
    if (width < 2 || height < 2) {
        return size + " is smaller than the 2x2 pixels an H.264 video needs";
    }
    if (width > kMaxSide || height > kMaxSide) {
        return size + " is larger than the " + std::to_string(kMaxSide) + " pixels a side an H.264 video can have";
    }
    if (width * height > QZVideoCompositor::kMaxGifVideoPixels) {
        return size + ", " + std::to_string(width * height) + " pixels, is larger than the " +
               std::to_string(QZVideoCompositor::kMaxGifVideoPixels) + " pixels an H.264 video can hold";
    }
    return std::string();
}

void oddSizeWarning(int width, int height) {
    const int shown = Orvane::Core::Log::LOGGER_LOG_LEVEL.load();
    // A threshold of 1 to 4 lets warnings through to the log. At 0 the log is off, so the line is
    // printed here, unless quiet() holds it back.
    if ((width % 2 == 0 && height % 2 == 0) || (shown > 0 && shown <= 4)) {
        return;
    }
    warning("odd size " + std::to_string(width) + "x" + std::to_string(height) + "; the video is " +
            std::to_string(width & ~1) + "x" + std::to_string(height & ~1));
}

void decodeForEncoding() {
    Orvane::Core::VideoFrameReader::setPixelsPerDecoderThread(1920LL * 1088);
    Orvane::Core::VideoFrameReader::setKeepProbedFiles(true);
}

void routeFfmpegLog() {
    av_log_set_callback(ffmpegLine);
}

// Writes top-row-first RGBA rows as an 8-bit RGBA PNG. Written with libpng
// itself: the engine's image writer stores an opaque picture without its
// alpha channel, and the output promises four channels.
bool writeRgbaPng(const std::string& path, const uint8_t* rgba, int width, int height, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // Encoded in memory, then written with every write and the close
    // checked: libpng's own file writing keeps the reason to itself.
    png_alloc_size_t size = 0;
    std::vector<uint8_t> encoded;
    // With no buffer, libpng only works out the size needed; the second call, with the same
    // arguments, fills the buffer. The stride of width * 4 means that rows must be packed without
    // padding.
    bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, rgba, width * 4, nullptr) != 0;
    if (ok) {
        encoded.resize(size);
        ok = png_image_write_to_memory(&image, encoded.data(), &size, 0, rgba, width * 4, nullptr) != 0;
    }
    std::string reason = ok ? std::string() : std::string(image.message);
    png_image_free(&image);
    // Nothing is written when encoding failed, and `reason` then keeps libpng's message; otherwise
    // writeFile supplies the reason.
    ok = ok && OutputFile::writeFile(path, encoded.data(), size, reason);
    if (!ok && error != nullptr) {
        *error = reason;
    }
    return ok;
}

std::string withOutputName(std::string text, const std::string& partPath, const std::string& output) {
    // An empty partPath would match at every position, so it skips the loop. Each search resumes
    // behind the inserted name, so an output that itself contains partPath is not replaced again
    // without end.
    for (size_t at = partPath.empty() ? std::string::npos : text.find(partPath); at != std::string::npos;
         at = text.find(partPath, at + output.size())) {
        text.replace(at, partPath.size(), output);
    }
    return text;
}

std::string printable(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are kept, which leaves UTF-8 names readable. The cast to unsigned is
        // needed for that: as a negative char they would fail the comparison with 0x20. An escape
        // byte comes out as \x1b.
        if (byte >= 0x20 && byte != 0x7f) {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\r') {
            shown += "\\r";
        } else {
            char code[8];
            std::snprintf(code, sizeof(code), "\\x%02x", byte);
            shown += code;
        }
    }
    return shown;
}

int usageError(const std::string& reason) {
    std::fprintf(stderr, "orvane-player: %s (see --help)\n", printable(reason).c_str());
    return kExitUsage;
}

int failure(const std::string& reason) {
    std::fprintf(stderr, "orvane-player: %s\n", printable(reason).c_str());
    return kExitFailed;
}

int refuseOutput(const std::string& path) {
    if (path == "-") {
        return usageError("-o -: the output goes to a named file, not to standard output");
    }
    std::string error;
    if (OutputFile::replaceable(path, error)) {
        return 0;
    }
    const std::string line = "cannot write " + path + ": " + error;
    // The exit code hangs on this exact text from OutputFile::replaceable: if the wording changes
    // there, such a path ends in kExitFailed instead. The line is printed directly because
    // usageError would add the pointer to --help.
    if (error == "not a regular file") {
        std::fprintf(stderr, "orvane-player: %s\n", printable(line).c_str());
        return kExitUsage;
    }
    return failure(line);
}

int refuseInputAsOutput(const std::string& output, const std::vector<std::string>& inputs,
                        const std::string& shown) {
    for (const std::string& input : inputs) {
        // Equal names are caught even if no such file exists; sameFile then finds one file reached
        // by two names, such as a link.
        if (!input.empty() && (input == output || OutputFile::sameFile(input, output))) {
            return usageError("the output would replace the input: " + (shown.empty() ? output : shown));
        }
    }
    return 0;
}

int refuseWithoutTempFolder() {
    if (!Orvane::Platform::TempFolder::path().empty()) {
        return 0;
    }
    return failure(Orvane::Platform::TempFolder::problem());
}

bool endsWith(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    // Only the text is lowered, so `suffix` must be given in lower case.
    std::string tail = text.substr(text.size() - suffix.size());
    for (char& c : tail) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return tail == suffix;
}

bool parseInt(const std::string& text, long long& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    // Overflow shows up in errno and trailing characters in `end`. `value` is written even on
    // failure: "12x" leaves 12 there and returns false. As with strtoll, leading spaces and a sign
    // are accepted.
    return errno == 0 && end != nullptr && *end == '\0';
}

std::string numberText(double value) {
    char text[32];
    // A whole number as digits: "%.1g" would write 30 as "3e+01".
    if (std::fabs(value) < 1e15 && value == std::floor(value)) {
        std::snprintf(text, sizeof(text), "%.0f", value);
        return text;
    }
    // Precision grows until the text reads back equal: 29.97 gives 30 with two or three digits and
    // matches with four. Seventeen digits are enough for every finite double, so the loop needs no
    // further case.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof(text), "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) {
            break;
        }
    }
    return text;
}

int checkOutput(const std::string& command, const std::string& output, const std::string& format,
                const std::string& extensions) {
    if (const int refused = refuseOutput(output)) {
        return refused;
    }
    const size_t slash = output.find_last_of('/');
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // The dot is sought in the last path component only, so "v1.2/out" has no extension, and
    // neither has a name like ".out" whose only dot comes first.
    if (dot == std::string::npos || dot == 0) {
        return 0;
    }
    std::istringstream allowed(extensions);
    std::string extension;
    std::string shown;
    while (allowed >> extension) {
        if (endsWith(name, extension)) {
            return 0;
        }
        shown += (shown.empty() ? "" : " or ") + extension;
    }
    // For ".mp4 .m4v" the loop has built ".mp4 or .m4v" by now, as no entry matched.
    return usageError(command + " writes " + format + ": name the output " + shown + ", not " + output);
}

std::string readDocument(const std::string& path, std::string& text) {
    text.clear();
    const std::string unreadable = unreadableFile(path);
    if (!unreadable.empty()) {
        return unreadable;
    }
    using Orvane::Core::FileManager;
    if (FileManager::readFile(path, text)) {
        return std::string();
    }
    // errno must still be the one readFile left, so no call may come between the two. The shift by
    // 20 turns bytes into MiB.
    if (errno == EFBIG) {
        return "larger than the " + std::to_string(FileManager::kMaxDocumentBytes >> 20) + " MiB allowed for a document";
    }
    return "not a readable regular file";
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // "/a.json" would otherwise give an empty string, which chdir does not accept.
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace OrvanePlayer
