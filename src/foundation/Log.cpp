#include "foundation/Log.h"

#include <cstdio>
#include <mutex>
#include <string>

#include <easylogging++.h>

#include "foundation/Assert.h"

// The library's global storage, created at load time with its default log
// builder; the crash handler stays inactive (no signal handlers).
INITIALIZE_EASYLOGGINGPP

namespace Orvane {
namespace Core {

namespace Log {
std::atomic<int> LOGGER_LOG_LEVEL{1};
std::atomic<bool> LOGGER_INIT{false};
} // namespace Log

namespace {

constexpr const char* kLoggerName = "OrvaneCore";
constexpr const char* kLogFormat = "%datetime [%level] [%logger] : %msg";
constexpr size_t kMessageBufferSize = 4096;

// Held while the logger is set up. Not std::call_once: a set-up that
// throws (std::bad_alloc) would unwind through the C library's
// pthread_once, which makes it load the unwinder library, and with no
// memory for that the C library aborts the process.
std::mutex gInitMutex;

el::Level libraryLevel(int level) {
    switch (level) {
    case 1: return el::Level::Trace;
    case 2: return el::Level::Debug;
    case 3: return el::Level::Info;
    case 4: return el::Level::Warning;
    case 5: return el::Level::Error;
    case 6: return el::Level::Fatal;
    default: return el::Level::Info;
    }
}

void writeLine(el::Level level, const char* text) {
    // The writer locks the logger for the whole line, so lines of different
    // threads never mix.
    el::base::Writer(level, __FILE__, __LINE__, ELPP_FUNC).construct(1, kLoggerName) << text;
}

// Formats into the fixed buffer; a longer message is formatted again into a
// buffer of its own size rather than cut or overrun.
void formatAndWrite(el::Level level, const char* format, va_list arguments) {
    char buffer[kMessageBufferSize];
    va_list again;
    va_copy(again, arguments);
    const int needed = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    if (needed < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(needed) < sizeof(buffer)) {
        va_end(again);
        writeLine(level, buffer);
        return;
    }
    std::string large(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(&large[0], large.size(), format, again);
    va_end(again);
    large.resize(static_cast<size_t>(needed));
    writeLine(level, large.c_str());
}

} // namespace

void setLoggerLevel(int level) {
    if (level > 6) {
        level = 6;
    } else if (level < 1) {
        level = 0;
    }
    Log::LOGGER_LOG_LEVEL.store(level);
}

void initLogger() {
    if (Log::LOGGER_INIT.load()) {
        return;
    }
    const std::lock_guard<std::mutex> lock(gInitMutex);
    if (!Log::LOGGER_INIT.load()) {
        el::Configurations configuration;
        configuration.setToDefault();
        el::Loggers::addFlag(el::LoggingFlag::AutoSpacing);
        // Fatal lines are diagnostics only; they never end the host's process.
        el::Loggers::addFlag(el::LoggingFlag::DisableApplicationAbortOnFatalLog);
        configuration.setGlobally(el::ConfigurationType::Format, kLogFormat);
        configuration.setGlobally(el::ConfigurationType::Filename, "/dev/null");
        el::Loggers::reconfigureLogger(kLoggerName, configuration);
        // An info line: said only where info lines are wanted.
        const int threshold = Log::LOGGER_LOG_LEVEL.load();
        if (threshold != 0 && threshold <= 3) {
            writeLine(el::Level::Info, "Logger init");
        }
        Log::LOGGER_INIT.store(true);
    }
}

void JWPrintLog(int level, const char* format, va_list arguments) {
    const int threshold = Log::LOGGER_LOG_LEVEL.load();
    if (threshold == 0 || level < threshold) {
        return;
    }
    initLogger();
    formatAndWrite(libraryLevel(level), format, arguments);
}

#define ORVANE_DEFINE_LOG_FUNCTION(name, level)                                                     \
    void name(const char* format, ...) {                                                           \
        va_list arguments;                                                                         \
        va_start(arguments, format);                                                               \
        JWPrintLog(level, format, arguments);                                                      \
        va_end(arguments);                                                                         \
    }

ORVANE_DEFINE_LOG_FUNCTION(JWLogTrace, 1)
ORVANE_DEFINE_LOG_FUNCTION(JWLogDebug, 2)
ORVANE_DEFINE_LOG_FUNCTION(JWLogInfo, 3)
ORVANE_DEFINE_LOG_FUNCTION(JWLogWarn, 4)
ORVANE_DEFINE_LOG_FUNCTION(JWLogError, 5)
ORVANE_DEFINE_LOG_FUNCTION(JWLogFatal, 6)

#undef ORVANE_DEFINE_LOG_FUNCTION

void QZPrint(const char* format, ...) {
    initLogger();
    va_list arguments;
    va_start(arguments, format);
    formatAndWrite(el::Level::Info, format, arguments);
    va_end(arguments);
}

void ReportBrokenPrecondition(const char* function, const char* file, int line, const char* condition) {
    initLogger();
    char buffer[kMessageBufferSize];
    std::snprintf(buffer, sizeof(buffer), "Assertion failed: (%s), function %s, file %s, line %d.",
                  condition ? condition : "", function ? function : "", file ? file : "", line);
    writeLine(el::Level::Error, buffer);
}

} // namespace Core
} // namespace Orvane
