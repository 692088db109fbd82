#pragma once

#include <atomic>
#include <cstdarg>

// Leveled logging front end of the engine. Messages are formatted printf-style
// and written to the "OrvaneCore" logger, which prints to standard output.
// Levels: 1 trace, 2 debug, 3 info, 4 warning, 5 error, 6 fatal.

#if defined(__GNUC__) || defined(__clang__)
#define ORVANE_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define ORVANE_PRINTF_FORMAT(fmtIndex, firstArg)
#endif

namespace Orvane {
namespace Core {

namespace Log {
// Threshold: 0 turns the level functions off; otherwise a message is written
// when its level is at least the threshold. Initially 1.
extern std::atomic<int> LOGGER_LOG_LEVEL;
// Set once the logger has been configured.
extern std::atomic<bool> LOGGER_INIT;
} // namespace Log

// Stores the threshold: above 6 becomes 6, below 1 becomes 0.
void setLoggerLevel(int level);

// Configures the "OrvaneCore" logger once and writes "Logger init" when
// the threshold lets info lines through; later calls return at once. Safe
// to call from several threads.
void initLogger();

// Common sink of the level functions; drops the message unformatted when
// the threshold is 0 or the level is below it.
void JWPrintLog(int level, const char* format, va_list arguments) ORVANE_PRINTF_FORMAT(2, 0);

void JWLogTrace(const char* format, ...) ORVANE_PRINTF_FORMAT(1, 2);
void JWLogDebug(const char* format, ...) ORVANE_PRINTF_FORMAT(1, 2);
void JWLogInfo(const char* format, ...) ORVANE_PRINTF_FORMAT(1, 2);
void JWLogWarn(const char* format, ...) ORVANE_PRINTF_FORMAT(1, 2);
void JWLogError(const char* format, ...) ORVANE_PRINTF_FORMAT(1, 2);
void JWLogFatal(const char* format, ...) ORVANE_PRINTF_FORMAT(1, 2);

// Writes at the info level whatever the threshold.
void QZPrint(const char* format, ...) ORVANE_PRINTF_FORMAT(1, 2);

} // namespace Core
} // namespace Orvane
