#pragma once

#include <string>

#include "foundation/Log.h"

// The host layer's log: one line per message on standard error, in the form
// "[ERROR] [QZJWSdk] <message>", judged against a threshold of its own. The
// frame providers that stand in for platform readers (video files, camera)
// write here rather than to the engine log.
//
// Levels: 1 trace, 2 debug, 3 info, 4 warning, 5 error, 6 fatal. A message is
// written when its level is at least the threshold; a threshold of 0 counts
// as 1, so by default every message of level 1 or more is written. The
// threshold has no upper bound (7 or more silences levels 1 to 6).

namespace Orvane {
namespace Core {

// Sets the host threshold and the engine log threshold together, as the
// host's log-level setting does.
void HostLogSetLevel(int level);

// The host threshold as set (0 until set).
int HostLogLevel();

// Writes the message at the level when the level reaches the threshold.
// Levels 1 to 6 get their tag ("[TRACE] [QZJWSdk] " ... "[FATAL] [QZJWSdk] "),
// any other level "[QZJWSdk] ". Never fails.
void HostPrintLog(const std::string& message, int level);

// printf-style form of HostPrintLog.
void HostPrintLogf(int level, const char* format, ...) ORVANE_PRINTF_FORMAT(2, 3);

// Keeps every engine and host layer line away (and FFmpeg's, which reach the
// engine's log) for its lifetime, then puts back the thresholds it found:
// for probes whose complaints would only repeat the caller's own line.
class SilencedLog {
public:
    SilencedLog();
    ~SilencedLog();
    SilencedLog(const SilencedLog&) = delete;
    SilencedLog& operator=(const SilencedLog&) = delete;

private:
    int mHostLevel;
    int mEngineLevel;
};

} // namespace Core
} // namespace Orvane
