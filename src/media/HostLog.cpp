#include "media/HostLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace Orvane {
namespace Core {

namespace {

std::atomic<int> gHostLogLevel{0};

const char* levelTag(int level) {
    switch (level) {
    case 1: return "[TRACE] [QZJWSdk] ";
    case 2: return "[DEBUG] [QZJWSdk] ";
    case 3: return "[INFO] [QZJWSdk] ";
    case 4: return "[WARN] [QZJWSdk] ";
    case 5: return "[ERROR] [QZJWSdk] ";
    case 6: return "[FATAL] [QZJWSdk] ";
    default: return "[QZJWSdk] ";
    }
}

bool levelPasses(int level) {
    int threshold = gHostLogLevel.load(std::memory_order_relaxed);
    if (threshold == 0) {
        threshold = 1;
    }
    return level >= threshold;
}

} // namespace

void HostLogSetLevel(int level) {
    // The engine judges its lines as the host layer does: 0 counts as 1, and
    // 7 or more silences every level (the engine's threshold of 0).
    setLoggerLevel(level <= 0 ? 1 : (level > 6 ? 0 : level));
    gHostLogLevel.store(level, std::memory_order_relaxed);
}

int HostLogLevel() {
    return gHostLogLevel.load(std::memory_order_relaxed);
}

void HostPrintLog(const std::string& message, int level) {
    if (!levelPasses(level)) {
        return;
    }
    // One write per line so that lines from several threads never interleave.
    std::string line(levelTag(level));
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void HostPrintLogf(int level, const char* format, ...) {
    if (format == nullptr || !levelPasses(level)) {
        return;
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) {
        va_end(args);
        return;
    }
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    HostPrintLog(std::string(text.data(), static_cast<size_t>(length)), level);
}

SilencedLog::SilencedLog() : mHostLevel(HostLogLevel()), mEngineLevel(Log::LOGGER_LOG_LEVEL.load()) {
    // The host threshold has no "off": above every level.
    HostLogSetLevel(7);
    setLoggerLevel(0);
}

SilencedLog::~SilencedLog() {
    HostLogSetLevel(mHostLevel);
    setLoggerLevel(mEngineLevel);
}

} // namespace Core
} // namespace Orvane
